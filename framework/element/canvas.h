#pragma once
// A styled box that draws with code: `prepaint(bounds, window, app)` returns any value, which
// `paint(bounds, value, window, app)` gets; each runs once per frame with the box's bounds in
// window coordinates.

#include <optional>
#include <type_traits>
#include <utility>

#include "framework/element/element.h"
#include "framework/style/styled.h"
#include "framework/window/window.h"

namespace fw {

template <class Prepaint, class Paint>
class Canvas final : public Element, public Styled<Canvas<Prepaint, Paint>> {
 public:
  using State = std::invoke_result_t<Prepaint&, const Bounds&, Window&, App&>;

  Canvas(Prepaint prepaint, Paint paint)
      : prepaint_(std::move(prepaint)), paint_(std::move(paint)) {}

  layout::NodeId request_layout(Window& window, App&) override {
    return window.request_layout(to_style(refinement_), {});
  }
  void prepaint(const Bounds& bounds, Window& window, App& app) override {
    state_.emplace(prepaint_(bounds, window, app));
  }
  void paint(const Bounds& bounds, Window& window, App& app) override {
    if (state_) paint_(bounds, *state_, window, app);
  }

 private:
  friend class Styled<Canvas>;
  StyleRefinement& style_refinement() { return refinement_; }
  Prepaint prepaint_;
  Paint paint_;
  StyleRefinement refinement_;
  std::optional<State> state_;
};

template <class Prepaint, class Paint>
Canvas<Prepaint, Paint> canvas(Prepaint prepaint, Paint paint) {
  return Canvas<Prepaint, Paint>(std::move(prepaint), std::move(paint));
}

}  // namespace fw
