/*
 * Carries a view through a frame's layout, prepaint and paint. A plain view renders during layout
 * and keeps that element for the later passes. A cached one only takes a box there; prepaint,
 * knowing the final bounds, replays the last output or renders anew, and paint follows that choice
 * through `reused_`. The rest copies view handles and keeps the app's set of views that render
 * alone.
 */
#include "framework/window/view.h"

#include <unordered_set>

#include "framework/window/render_alone.h"
#include "framework/window/window.h"
#include "framework/window/window_impl.h"

namespace fw {

layout::NodeId ViewElement::request_layout(Window& window, App& app) {
  if (view_.is_cached()) return window.request_layout(to_style(*view_.cache_style()), {});
  // Read before `enter_view`, after which the current view would be this one, not its parent.
  const std::optional<EntityId> parent = window.current_view();
  layout::NodeId node;
  {
    window.enter_view(view_.entity_id());
    struct Exit {
      Window& w;
      ~Exit() { w.exit_view(); }
    } exit{window};
    element_ = window.render_view(view_, app);
    node = element_.request_layout(window, app);
  }
  window.note_laid_out_view(node, view_.entity_id(), parent);
  return node;
}

void ViewElement::prepaint(const Bounds& bounds, Window& window, App& app) {
  auto id = view_.entity_id();
  if (view_.is_cached()) {
    if (window.try_reuse_view(id, bounds)) {
      reused_ = true;
      return;
    }
    window.enter_view(id);
    // `enter_view` has listed this view already, so the marks taken here begin one past its own
    // entry; `splice_prepaint` finds the parent at `begin.views - 1`.
    window.begin_cached_prepaint(view_, bounds);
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

void ViewElement::paint(const Bounds&, Window& window, App& app) {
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

AnyView AnyView::cached(const StyleRefinement& style) const {
  AnyView copy = *this;
  copy.cache_style_ = style;
  return copy;
}

// The cache style is copied along, so an element made from the weak copy still takes the cached
// path.
AnyView AnyView::weak() const {
  AnyView copy = *this;
  copy.source_ = source_->weak();
  return copy;
}

namespace {
struct AloneViews {
  std::unordered_set<EntityId> views;
};
}  // namespace

void render_alone(App& app, EntityId view) { app.global_or_default<AloneViews>().views.insert(view); }

void stop_render_alone(App& app, EntityId view) {
  if (auto* alone = app.try_global<AloneViews>()) alone->views.erase(view);
}

bool renders_alone(App& app, EntityId view) {
  const auto* alone = app.try_global<AloneViews>();
  // With no set yet, no view renders alone, and `mark_chain` marks every parent dirty.
  return alone && alone->views.contains(view);
}

AnyElement AnyView::into_element() && { return AnyElement(ViewElement(std::move(*this))); }

}  // namespace fw
