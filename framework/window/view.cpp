#include "framework/window/view.h"

#include "framework/window/window.h"

namespace fw {
namespace {

// A view as a child element.
class ViewElement final : public Element {
 public:
  explicit ViewElement(AnyView view) : view_(std::move(view)) {}

  layout::NodeId request_layout(Window& window, App& app) override {
    if (view_.is_cached()) return window.request_layout(to_style(*view_.cache_style()), {});
    window.enter_view(view_.entity_id());
    struct Exit {
      Window& w;
      ~Exit() { w.exit_view(); }
    } exit{window};
    element_ = window.render_view(view_, app);
    return element_.request_layout(window, app);
  }

  void prepaint(const Bounds& bounds, Window& window, App& app) override {
    auto id = view_.entity_id();
    if (view_.is_cached()) {
      if (window.try_reuse_view(id, bounds)) {
        reused_ = true;
        return;
      }
      window.enter_view(id);
      window.begin_cached_prepaint(id, bounds);
      element_ = window.render_view(view_, app);
      element_.layout_as_root(bounds.origin,
                              {layout::AvailableSpace::definite(bounds.size.width),
                               layout::AvailableSpace::definite(bounds.size.height)},
                              window, app);
      element_.prepaint(window, app);
      window.end_cached_prepaint(id);
      window.exit_view();
      return;
    }
    window.enter_view(id);
    element_.prepaint(window, app);
    window.exit_view();
  }

  void paint(const Bounds&, Window& window, App& app) override {
    auto id = view_.entity_id();
    if (reused_) {
      window.reuse_view_paint(id);
      return;
    }
    window.enter_view(id);
    if (view_.is_cached()) window.begin_cached_paint(id);
    element_.paint(window, app);
    if (view_.is_cached()) window.end_cached_paint(id);
    window.exit_view();
  }

 private:
  AnyView view_;
  AnyElement element_;
  bool reused_ = false;
};

}  // namespace

AnyView AnyView::cached(const StyleRefinement& style) const {
  AnyView copy = *this;
  copy.cache_style_ = style;
  return copy;
}

AnyElement AnyView::into_element() && { return AnyElement(ViewElement(std::move(*this))); }

}  // namespace fw
