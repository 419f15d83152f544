/*
 * Draws a dashboard panel and the drag handle at its end edge. The panel turns its limits and
 * callbacks into a resize request, gets back a control for its id, and uses that control for the
 * width, the handle and the child that measures it. The handle stores no size: it hands presses
 * and keys to its callbacks and keeps only whether it is hovered. Both follow the breakpoint width
 * of the dashboard context, so below the wide limit the handle is absent and the panel fills its
 * row.
 */
#include "ui-library/components/dashboard/panel.h"

#include <algorithm>
#include <string>
#include <variant>

#include "framework/element/div.h"
#include "ui-library/components/action/tint.h"
#include "ui-library/components/dashboard/group.h"
#include "ui-library/components/dashboard/resize.h"
#include "ui-library/components/forms/shared.h"
#include "ui-library/components/motion/animated.h"
#include "ui-library/components/overlay/floating.h"
#include "ui-library/components/scrolling.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

constexpr float kResizeHitAreaWidth = 12;

}  // namespace

// The limit itself counts as wide: 639.9 gives 16 and 640 gives 24. The bars use this too, so
// their content lines up with the panel's.
float dashboard_side_padding(float viewport_width) { return viewport_width >= 640 ? 24.0f : 16.0f; }

fw::AnyElement wrap_element_in_deferred_layer(fw::AnyElement element, std::uint32_t priority) {
  return wrap_in_deferred_layer(std::move(element), static_cast<std::int32_t>(priority));
}

fw::AnyElement DashboardResizeHandle::render(fw::Window& window, fw::App& app) && {
  const DashboardContext context = current_dashboard_context(window, app);
  const theme::ResolvedTheme& t = theme::current_resolved_theme(app);
  // Kept by the window under the handle's id, because the handle object is consumed by each
  // render.
  const fw::Entity<bool> hovered =
      window.with_keyed_state<bool>(fw::child_id(id, "hovered"), app, false);
  const fw::ElementId hit_id = fw::child_id(id, "hit-area");
  const fw::FocusHandle focus = use_keyed_focus_handle(hit_id, window, app);
  focus.tab_stop(true);
  // `active` keeps the line visible while the pointer is outside the strip.
  const bool highlighted = hovered.read(app) || active;

  fw::accessibility::Properties a11y;
  a11y.role = fw::accessibility::Role::Separator;
  a11y.name = label ? *label : std::string();
  a11y.orientation = fw::accessibility::Orientation::Vertical;
  a11y.focusable = true;
  if (value_range) {
    a11y.value_now = value_range->value;
    a11y.min = value_range->min;
    a11y.max = value_range->max;
  }

  fw::Div hit =
      fw::div()
          .id(hit_id)
          .accessibility(std::move(a11y))
          .track_focus(focus)
          .on_hover([weak = hovered.downgrade()](bool on, fw::Window& w, fw::App& a) {
            (void)weak.update(a, [&](bool& flag, fw::Context<bool>& cx) {
              // Reached through a weak reference, so the hover callback does not keep the state
              // alive; if the state is gone, the update result is ignored.
              flag = on;
              cx.notify();
            });
            w.refresh();
          })
          .on_mouse_down(fw::MouseButton::Left,
                         [down = on_pointer_down, reset = on_reset](const fw::MouseDownEvent& press,
                                                                    fw::Window& w, fw::App& a) {
                           w.prevent_default();
                           w.stop_propagation();
                           // A double click calls both callbacks: its first press has count 1 and
                           // goes to `down`, its second has count 2 and goes to `reset`.
                           if (press.click_count < 2) {
                             if (down) (*down)(press, w, a);
                           } else if (reset) {
                             (*reset)(press, w, a);
                           }
                         })
          .on_key_down([step = on_step, reset = on_reset](const fw::KeyDownEvent& key,
                                                          fw::Window& w, fw::App& a) {
            const std::string& name = key.keystroke.key;
            if (name == "right") {
              if (step) (*step)(1, w, a);
            } else if (name == "left") {
              if (step) (*step)(-1, w, a);
            } else if (name == "home") {
              // The reset callback takes a mouse press, so the key sends a made-up one with count
              // 2, the count that means reset for the pointer.
              if (reset) {
                (*reset)(fw::MouseDownEvent{.modifiers = key.keystroke.modifiers, .click_count = 2},
                         w, a);
              }
            } else {
              // Other keys leave before propagation is stopped, so they still reach the
              // surrounding elements. The three handled keys are stopped even when no callback is
              // set.
              return;
            }
            w.stop_propagation();
          });
  hit.absolute()
      .top(fw::px(0))
      .bottom(fw::px(0))
      .left(fw::px(-kResizeHitAreaWidth / 2))
      .w(fw::px(kResizeHitAreaWidth))
      .cursor(fw::Cursor::ResizeLeftRight);
  // Without a contrast overlay in the theme the hover background stays transparent.
  if (show_line) {
    motion::AnimatedElement line = motion::animated(
        fw::child_id(id, "line"), fw::AnyElement(fw::div().size_full().bg(t.line_strong)));
    line.animate.opacity = highlighted ? 1.0f : 0.0f;
    // Starts invisible, so a handle that is highlighted on its first draw fades in.
    line.initial = motion::MotionValues{.opacity = 0};
    // The theme's transition time (83 ms by default); with motion off the line jumps.
    line.transition = motion::Timed{motion::CubicBezier{0, 0, 0.2f, 1}, tint_duration(app)};
    // The strip starts 6 px before the root, so an offset of 5 puts the 1 px line on the last
    // pixel before it, along the panel's end edge.
    hit.child(
        fw::div().absolute().top(fw::px(0)).bottom(fw::px(0)).left(fw::px(5)).w(fw::px(1)).child(
            std::move(line).into_element()));
  }

  fw::Div root;
  root.id(id);
  // Zero width: the handle takes no room in the row, and its 12 px strip lies half over each
  // neighbour.
  root.relative().flex_none().w(fw::px(0)).h_full();
  if (context.viewport_width < kDashboardWideWidth) root.hidden();
  root.child(wrap_element_in_deferred_layer(fw::AnyElement(std::move(hit)), 1));
  return fw::AnyElement(std::move(root));
}

fw::AnyElement DashboardPanel::render(fw::Window& window, fw::App& app) && {
  const DashboardContext context = current_dashboard_context(window, app);
  const theme::ResolvedTheme& t = theme::current_resolved_theme(app);
  const bool wide = context.viewport_width >= kDashboardWideWidth;

  ResizeRequest request;
  request.config = ResizeConfig{.min_size = min_size,
                                .max_size = max_size,
                                .default_size = default_size,
                                .collapsed_size = 0,
                                .unit = context.unit,
                                .mirrored = false,
                                .collapsible = false};
  request.controlled_size = controlled_size;
  request.on_resize = on_resize;
  request.container_width = context.width;
  // The storage key contains the panel's id, so panels in one group need different ids to keep
  // separate sizes. A panel that cannot be resized stores nothing.
  if (resizable && context.storage) {
    request.binding =
        ResizeStorageBinding{context.storage_key + "-panel-" + fw::to_string(id), context.storage};
  }
  const ResizeControl control = dashboard_resize_state(id, request, window, app);
  // Zero or less means no fixed size, and the panel then grows to fill the free space.
  const float shown = shown_resize_size(control);

  // Content.
  std::vector<fw::AnyElement> content;
  std::optional<ScrollAreaHandle> body_area;  // the sectioned body's
  if (!children.empty()) {
    // Header, body and footer are ignored in this case, and `body_area` stays empty, so no focus
    // handler is added below.
    content = std::move(children);
  } else {
    for (auto& e : header) content.push_back(std::move(e));
    const float pad = dashboard_side_padding(context.viewport_width);
    if (body_scroll) {
      SectionedScroll scroll = std::move(*body_scroll);
      fw::StyleRefinement& s = scroll.style;
      // These settings overwrite the caller's. The zero basis and zero minimum height give the
      // body just the height left by header and footer; otherwise it would grow with its content
      // and have nothing to scroll.
      s.flex_grow = 1;
      s.flex_shrink = 1;
      s.flex_basis = fw::percent(0);
      s.width = fw::percent(100);
      s.min_height = fw::px(0);
      s.padding.top = s.padding.bottom = s.padding.left = s.padding.right = fw::px(pad);
      if (!scroll.gap) scroll.gap = pad;
      // The same scrollbar as the default body's, bound to the sectioned scroll's position: the
      // panel keeps the handle when the caller gives none.
      if (!scroll.handle) {
        scroll.handle = window.with_element_state<ScrollAreaHandle>(
            fw::child_id(id, "body-scroll"), [](std::optional<ScrollAreaHandle> kept, fw::Window&) {
              // The first draw creates a handle and later draws return the kept one, so the scroll
              // position lasts. The pair holds the value to use now and the value to keep.
              ScrollAreaHandle h = kept.value_or(ScrollAreaHandle());
              return std::pair(h, h);
            });
      }
      // Taken before `scroll` is moved into the content, since the scrollbar and the focus handler
      // need the handle afterwards.
      const fw::ScrollHandle position = scroll.handle->scroll_handle();
      body_area = scroll.handle;
      content.push_back(fw::AnyElement(std::move(scroll)));
      content.push_back(
          Scrollbar{position, fw::child_id(id, "body-scrollbar"), std::nullopt, 0}.into_element());
    } else {
      fw::Div box;
      box.id(fw::child_id(id, "body"));
      box.flex().flex_col().flex_grow(1).flex_shrink(1).flex_basis(fw::percent(0)).min_h(fw::px(0));
      box.p(fw::px(pad)).gap(fw::px(pad));
      for (auto& e : body) box.child(std::move(e));
      fw::ScrollHandle handle;
      // Fills `handle`, so it must run before the scrollbar is built from it.
      box = make_scrollable(std::move(box), 0, window, &handle);
      box.child(
          Scrollbar{handle, fw::child_id(id, "body-scrollbar"), std::nullopt, 0}.into_element());
      content.push_back(fw::AnyElement(std::move(box)));
    }
    for (auto& e : footer) content.push_back(std::move(e));
  }

  const bool show_handle = resizable && wide;
  std::optional<DashboardResizeHandle> handle;
  if (show_handle) {
    handle = build_resize_handle(control, fw::child_id(id, "handle"), "Resize panel", app);
    if (customize_handle) handle = customize_handle(std::move(*handle));
  }

  fw::Div panel;
  panel.id(id);
  panel.relative().flex().flex_col().h_full().min_w(fw::px(0));
  if (shown > 0) {
    panel.flex_grow(0).flex_shrink(0);
    if (wide) {
      panel.w(fw::px(dashboard_size_in_px(shown, control.unit, control.container_width)));
    } else {
      panel.w_full();
    }
  } else {
    panel.flex_grow(1).flex_shrink(1).flex_basis(fw::percent(0)).w_full();
  }
  fw::Edges<float> border;
  // A visible handle brings the border back even with `hide_end_border` set. Narrow panels get
  // none, and the edges stay at their defaults for the measuring child.
  if (wide && (!hide_end_border || show_handle)) border = end_edge_border(panel, t.line, window);
  if (body_area) {
    // A press in the page that nothing took the focus with (its header too) gives it to the
    // body's scroll area, so the page's scroll keys act after any click in it.
    panel = fw::Div(std::move(panel).on_mouse_down(
        fw::MouseButton::Left,
        [area = *body_area](const fw::MouseDownEvent&, fw::Window& w, fw::App&) {
          const auto focus = area.focus();
          // Leaves the focus alone when something inside already handled the press, or when the
          // area has no focus handle yet.
          if (!focus || w.default_prevented()) return;
          w.focus(*focus);
          // Marks the press as handled, so an enclosing element that makes the same check does not
          // take the focus back.
          w.prevent_default();
        }));
  }
  // Measured with its border, so a drag that has not moved keeps the width.
  panel.child(resize_measure_element(control, border));
  for (auto& e : content) panel.child(std::move(e));

  if (!handle) return fw::AnyElement(std::move(panel));
  fw::Div row;
  row.flex().flex_row().h_full();
  // With a handle, the row takes the panel's place in the parent layout, so it needs the same
  // growing rules. The test is the exact opposite of the one that gave the panel its fixed size.
  if (!(shown > 0)) row.flex_grow(1).flex_shrink(1).flex_basis(fw::percent(0)).min_w(fw::px(0));
  row.child(fw::AnyElement(std::move(panel)));
  row.child(fw::AnyElement(std::move(*handle)));
  return fw::AnyElement(std::move(row));
}

}  // namespace vorl::components
