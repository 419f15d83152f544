/*
 * Turns an owner's request into the `ResizeControl` for one render and links a drag to the renders
 * around it. `dashboard_resize_state` loads the stored record, picks the size in force and saves a
 * changed one. The measuring element records the width in prepaint, which a press later takes as
 * the drag's start width. Once `drag_start` is set, the next paint registers the listener that
 * resizes on moves and clears the drag on release, after which a render may save again.
 */
#include "ui-library/components/dashboard/resize.h"

#include <variant>

#include "framework/element/div.h"

namespace vorl::components {
namespace {

class ResizeMeasureElement final : public fw::Element {
 public:
  // An absolute box is placed inside its parent's border, so the negative offsets push it out over
  // the border. With a 1 px end border a 300 px panel would otherwise measure 299, and a drag
  // would begin by shrinking it by that pixel.
  ResizeMeasureElement(ResizeControl control, const fw::Edges<float>& border)
      : control_(std::move(control)),
        box_(fw::AnyElement(fw::div()
                                .absolute()
                                .top(fw::px(-border.top))
                                .bottom(fw::px(-border.bottom))
                                .left(fw::px(-border.left))
                                .right(fw::px(-border.right)))) {}

  fw::layout::NodeId request_layout(fw::Window& window, fw::App& app) override {
    return box_.request_layout(window, app);
  }

  void prepaint(const fw::Bounds& bounds, fw::Window& window, fw::App& app) override {
    // Stored without `notify`, as measuring on each frame is not a change to react to.
    const float width = bounds.size.width;
    (void)control_.state.downgrade().update(
        app, [&](ResizeState& s, fw::Context<ResizeState>&) { s.measured_width = width; });
    box_.prepaint(window, app);
  }

  void paint(const fw::Bounds&, fw::Window& window, fw::App& app) override {
    box_.paint(window, app);
    // The cursor and the listener exist only for paints made during a drag, so starting or ending
    // one has to refresh the window.
    const std::optional<std::pair<float, float>> start = control_.state.read(app).drag_start;
    if (!start) return;
    window.set_window_cursor(fw::Cursor::ResizeLeftRight);
    // `start` is copied and stays the same through the drag, while `control` carries the sizes of
    // the render that painted this element.
    window.on_mouse_event([control = control_, start = *start](const fw::PlatformInput& input,
                                                               fw::DispatchPhase phase,
                                                               fw::Window& w, fw::App& a) {
      if (const auto* move = std::get_if<fw::MouseMoveEvent>(&input)) {
        drag_dashboard_resize(control, start, *move, phase, w, a);
      } else if (std::holds_alternative<fw::MouseUpEvent>(input)) {
        end_dashboard_resize(control.state, phase, w, a);
      }
    });
  }

 private:
  ResizeControl control_;
  fw::AnyElement box_;
};

}  // namespace

std::shared_ptr<const ResizeCallback> uncontrolled_resize_callback(
    const fw::Entity<ResizeState>& state, std::shared_ptr<const ResizeCallback> caller) {
  return std::make_shared<const ResizeCallback>(
      [weak = state.downgrade(), caller = std::move(caller)](float size, fw::Window& window,
                                                             fw::App& app) {
        (void)weak.update(app, [&](ResizeState& s, fw::Context<ResizeState>& cx) {
          // Set before the caller's callback runs, so a render that follows already finds the new
          // size.
          s.own_size = size;
          cx.notify();
        });
        if (caller) (*caller)(size, window, app);
        window.refresh();
      });
}

ResizeControl dashboard_resize_state(const fw::ElementId& id, const ResizeRequest& request,
                                     fw::Window& window, fw::App& app) {
  const ResizeConfig& config = request.config;
  fw::Entity<ResizeState> state =
      window.with_keyed_state<ResizeState>(fw::child_id(id, "resize"), app, ResizeState{});
  const bool wanted_collapsed = request.collapsed && config.collapsible;
  // Read before the block below sets `loaded`, so the render that loads does not also save.
  const bool was_loaded = state.read(app).loaded;

  if (request.binding && !was_loaded) {
    const std::optional<DashboardStoredSize> stored =
        request.binding->storage->get(request.binding->key);
    state.update(app, [&](ResizeState& s, fw::Context<ResizeState>&) {
      s.loaded = true;
      // A controlled size wins over the stored one. The record still becomes `last_saved`, so with
      // 30 stored and 40 controlled the next render writes 40.
      if (!request.controlled_size && stored) s.own_size = stored->size;
      if (stored) {
        s.last_saved = std::pair(stored->size, stored->collapsed);
      } else {
        // With no record, the size in force counts as saved, so a default is not written until
        // something changes.
        const float in_force =
            request.controlled_size.value_or(s.own_size.value_or(config.default_size));
        s.last_saved = std::pair(in_force, wanted_collapsed);
      }
    });
    if (request.on_collapse && stored && config.collapsible && stored->collapsed &&
        !wanted_collapsed) {
      // Deferred because the callback changes the owner, which is being rendered right now.
      window.defer_after_draw([on_collapse = request.on_collapse](fw::Window& w, fw::App& a) {
        (*on_collapse)(true, w, a);
      });
    }
  }

  const ResizeState& s = state.read(app);
  ResizeControl control{.state = state};
  control.on_collapse = request.on_collapse;
  // The owner keeps a controlled size itself, so `own_size` is left alone; without a callback a
  // resize does nothing.
  if (request.controlled_size) {
    control.on_resize =
        request.on_resize
            ? request.on_resize
            : std::make_shared<const ResizeCallback>([](float, fw::Window&, fw::App&) {});
  } else {
    control.on_resize = uncontrolled_resize_callback(state, request.on_resize);
  }
  control.effective_size =
      request.controlled_size.value_or(s.own_size.value_or(config.default_size));
  control.container_width = request.container_width;
  control.min_size = config.min_size;
  control.max_size = config.max_size;
  control.default_size = config.default_size;
  control.collapsed_size = config.collapsed_size;
  control.unit = config.unit;
  control.mirrored = config.mirrored;
  control.collapsible = config.collapsible;
  control.collapsed = request.collapsed;
  control.right_to_left = window.layout_direction() == fw::layout::Direction::Rtl;

  // Skipped during a drag, so a drag ends in one write and not one per move.
  if (request.binding && was_loaded && !s.drag_start) {
    const bool changed = !s.last_saved || s.last_saved->second != wanted_collapsed ||
                         !(s.last_saved->first == control.effective_size);
    if (changed) {
      request.binding->storage->set(request.binding->key, control.effective_size, wanted_collapsed);
      state.update(app, [&](ResizeState& st, fw::Context<ResizeState>&) {
        st.last_saved = std::pair(control.effective_size, wanted_collapsed);
      });
    }
  }
  return control;
}

fw::AnyElement resize_measure_element(const ResizeControl& control,
                                      const fw::Edges<float>& border) {
  return fw::AnyElement(ResizeMeasureElement(control, border));
}

fw::Edges<float> end_edge_border(fw::Div& box, fw::Hsla color, const fw::Window& window) {
  fw::Edges<float> border;
  if (window.layout_direction() == fw::layout::Direction::Rtl) {
    box.border_l(1);
    border.left = 1;
  } else {
    box.border_r(1);
    border.right = 1;
  }
  box.border_color(color);
  return border;
}

}  // namespace vorl::components
