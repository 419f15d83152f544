#pragma once
// A list of rows of one height that builds only the rows in view. Its scroll state (the offset,
// and a row to bring into view at the next layout) is kept as element state under its id, or in
// a handle the caller holds.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "framework/element/element.h"
#include "framework/style/styled.h"
#include "framework/window/window.h"

namespace fw {

// Where a row brought into view lands: the least move that shows it, at the top, or centred.
enum class ScrollStrategy : std::uint8_t { Nearest, Top, Center };

struct UniformListScroll {
  float offset = 0;                   // px scrolled from the top
  std::optional<std::size_t> reveal;  // a row to bring into view at the next layout
  ScrollStrategy reveal_strategy = ScrollStrategy::Nearest;
  float viewport_height = 0;          // as last laid out
  float content_height = 0;
  std::size_t first_visible = 0, end_visible = 0;  // the rows built in the last frame
};

// A shared handle to a list's scroll state.
class UniformListScrollHandle {
 public:
  UniformListScrollHandle() : state_(std::make_shared<UniformListScroll>()) {}
  void scroll_to_item(std::size_t index, ScrollStrategy strategy = ScrollStrategy::Nearest) {
    state_->reveal = index;
    state_->reveal_strategy = strategy;
  }
  void set_offset(float offset) { state_->offset = offset; }
  const UniformListScroll& state() const { return *state_; }
  float max_offset() const {
    return std::max(0.0f, state_->content_height - state_->viewport_height);
  }

 private:
  friend class UniformList;
  std::shared_ptr<UniformListScroll> state_;
};

// Builds the rows [begin, end).
using RenderRows = std::move_only_function<std::vector<AnyElement>(std::size_t begin,
                                                                   std::size_t end, Window&, App&)>;

class UniformList final : public Element, public Styled<UniformList> {
 public:
  UniformList(ElementId id, std::size_t count, float row_height, RenderRows rows);

  UniformList&& track_scroll(const UniformListScrollHandle& handle) && {
    handle_ = handle;
    return std::move(*this);
  }

  const ElementId* id() const override { return &id_; }
  layout::NodeId request_layout(Window& window, App& app) override;
  void prepaint(const Bounds& bounds, Window& window, App& app) override;
  void paint(const Bounds& bounds, Window& window, App& app) override;

 private:
  friend class Styled<UniformList>;
  StyleRefinement& style_refinement() { return refinement_; }

  ElementId id_;
  std::size_t count_;
  float row_height_;
  RenderRows rows_;
  StyleRefinement refinement_;
  std::optional<UniformListScrollHandle> handle_;
  std::vector<AnyElement> built_;
  Bounds inner_;
};

inline UniformList uniform_list(ElementId id, std::size_t count, float row_height,
                                RenderRows rows) {
  return UniformList(std::move(id), count, row_height, std::move(rows));
}

}  // namespace fw
