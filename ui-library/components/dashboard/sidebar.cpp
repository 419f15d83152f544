/*
 * Renders a sidebar description either as a column in the page or as a menu layered over it,
 * depending on the viewport width. Both forms hand their slots to the same section builder, and
 * rendering moves the slots out, so a description serves a single render. The column takes its
 * width from the resize state; the menu takes its position and dimming from a progress kept in
 * window state. Open and collapsed flags come from the caller first and the dashboard context
 * second, and changes go back through callbacks.
 */
#include "ui-library/components/dashboard/sidebar.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

#include "framework/animation/clock.h"
#include "framework/element/div.h"
#include "ui-library/components/dashboard/panel.h"
#include "ui-library/components/dashboard/resize.h"
#include "ui-library/components/motion/easing.h"
#include "ui-library/components/motion/mod.h"
#include "ui-library/components/overlay/floating.h"
#include "ui-library/components/overlay/modal.h"
#include "ui-library/components/overlay/presence.h"
#include "ui-library/components/providers.h"
#include "ui-library/components/scrolling.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

// Minimum width of the inline column in px: a computed width of 0 still gives a 64 px column
// unless the caller's style changes the minimum.
constexpr float kSidebarRailWidth = 64;
constexpr float kSidebarSlideoverMaxWidth = 448;

// One animated run. An empty `started` means at rest, and the value is then `to`, whatever `from`
// and `duration` hold.
struct SidebarMenuProgress {
  float from = 0;
  float to = 0;
  fw::Duration duration{};
  std::optional<fw::Instant> started;
};

// Interpolates linearly by elapsed time and sets `running` while the end is not reached. From 0 to
// 1 over 200 ms, a sample 50 ms in has t = 0.25 and returns 0.25; at 200 ms it returns `to`
// exactly.
float sample_sidebar_menu(const SidebarMenuProgress& m, fw::Instant now, bool& running) {
  running = false;
  if (!m.started || m.duration == fw::Duration::zero()) return m.to;
  // A clock reading earlier than the start counts as no time elapsed, so the value cannot leave
  // the range between `from` and `to`.
  const float elapsed = now < *m.started ? 0 : fw::seconds_between(*m.started, now);
  const float t = elapsed / std::chrono::duration<float>(m.duration).count();
  if (t >= 1) return m.to;
  running = true;
  return m.from + (m.to - m.from) * t;
}

}  // namespace

// The run lives in keyed window state, so the same id must be passed on each frame. A change of
// target restarts from the value currently shown and takes the full duration again: closing a 200
// ms opening at 0.25 runs from 0.25 to 0 over another 200 ms, without a jump.
float use_dashboard_progress(const fw::ElementId& id, float target, fw::Duration duration,
                             fw::Window& window, fw::App& app) {
  const bool allowed = motion::motion_allowed(app);
  const fw::Instant now = fw::animation_now(app);
  auto entity =
      window.with_keyed_state<SidebarMenuProgress>(id, app, [&](fw::Context<SidebarMenuProgress>&) {
        // A new entry starts at rest on its target, so a menu that is open on its first render
        // appears fully open without animating.
        return SidebarMenuProgress{target, target, duration, std::nullopt};
      });
  bool running = false;
  const float p =
      entity.update(app, [&](SidebarMenuProgress& m, fw::Context<SidebarMenuProgress>&) {
        if (m.to != target) {
          bool was_running = false;
          // Sample before overwriting `to`, `duration` and `started`: the old run's values are
          // needed to find where it had got to.
          m.from = sample_sidebar_menu(m, now, was_running);
          m.to = target;
          m.duration = duration;
          m.started =
              duration != fw::Duration::zero() && allowed ? std::optional(now) : std::nullopt;
        }
        if (!allowed) m.started.reset();
        return sample_sidebar_menu(m, now, running);
      });
  if (running && !fw::animation_paused(app)) window.request_animation_frame();
  return p;
}

fw::Duration sidebar_menu_duration(SidebarMenuMode mode) {
  switch (mode) {
    case SidebarMenuMode::Slideover:
      return std::chrono::milliseconds(200);
    case SidebarMenuMode::Full:
      return fw::Duration::zero();
    case SidebarMenuMode::Drawer:
      return std::chrono::milliseconds(500);
  }
  return fw::Duration::zero();
}

// Only the drawn position is eased. The stored progress stays linear, so a reversed run can
// restart from it directly.
float sidebar_menu_eased(SidebarMenuMode mode, float p) {
  if (mode != SidebarMenuMode::Drawer) return p;
  return motion::solve_cubic_bezier_easing(0.32f, 0.72f, 0, 1, p);
}

std::vector<fw::AnyElement> sidebar_menu_sections(SidebarSectionsInput input, fw::Window& window,
                                                  fw::App& app) {
  const theme::ResolvedTheme& t = theme::current_resolved_theme(app);
  std::vector<fw::AnyElement> sections;
  const bool has_header = input.toggle.has_value() || static_cast<bool>(input.header_builder);
  if (has_header) {
    fw::Div row;
    row.flex().flex_row().items_center().flex_none().h(fw::px(64)).gap(fw::px(6));
    row.px_(fw::px(input.padding));
    if (input.toggle && !input.toggle_at_end) row.child(std::move(*input.toggle));
    if (input.header_builder) {
      row.child(input.header_builder(input.show_collapsed, input.in_menu, window, app));
    }
    if (input.toggle && input.toggle_at_end) {
      // The automatic left margin takes up the free space and so pushes the toggle to the row's
      // end, after whatever the header builder made.
      row.child(fw::div().ml(fw::layout::auto_length()).child(std::move(*input.toggle)));
    }
    sections.push_back(fw::AnyElement(std::move(row)));
  }

  const fw::ElementId body_id =
      fw::child_id(input.sidebar_id, input.in_menu ? "menu-body" : "body");
  fw::Div body;
  body.id(body_id);
  // The body takes the height left by the fixed header and footer. The minimum height of 0 lets it
  // shrink below its content and scroll; otherwise long content would push the footer out.
  body.flex().flex_col().gap(fw::rems(1)).flex_1().min_h(fw::px(0));
  body.px_(fw::px(input.padding)).py(fw::rems(0.5f));
  if (has_header && input.separators) body.border_t(1).border_color(t.line);
  if (input.body_builder)
    body.child(input.body_builder(input.show_collapsed, input.in_menu, window, app));
  for (auto& item : input.items) body.child(std::move(item));
  body = with_scrollbars(std::move(body), 0, window);
  sections.push_back(fw::AnyElement(std::move(body)));

  if (input.footer_builder) {
    fw::Div row;
    row.flex().flex_row().items_center().flex_none().gap(fw::px(6));
    row.px_(fw::px(input.padding)).py(fw::rems(0.5f));
    if (input.footer_separator || input.separators) row.border_t(1).border_color(t.line);
    row.child(input.footer_builder(input.show_collapsed, input.in_menu, window, app));
    sections.push_back(fw::AnyElement(std::move(row)));
  }
  return sections;
}

fw::AnyElement DashboardSidebar::render(fw::Window& window, fw::App& app) && {
  const DashboardContext context = current_dashboard_context(window, app);
  if (context.viewport_width >= kDashboardWideWidth) return render_inline(context, window, app);
  return render_menu(context, window, app);
}

fw::AnyElement DashboardSidebar::render_inline(const DashboardContext& context, fw::Window& window,
                                               fw::App& app) {
  const theme::ResolvedTheme& t = theme::current_resolved_theme(app);
  // A sidebar that is not collapsible is shown expanded even when the caller's value or the
  // group's flag says collapsed.
  const bool effective_collapsed = collapsed.value_or(context.sidebar_collapsed) && collapsible;

  ResizeRequest request;
  request.config = ResizeConfig{.min_size = min_size,
                                .max_size = max_size,
                                .default_size = default_size,
                                .collapsed_size = collapsed_size,
                                .unit = context.unit,
                                .mirrored = side == DashboardSide::Right,
                                .collapsible = collapsible};
  request.controlled_size = size;
  request.on_resize = on_resize;
  request.collapsed = effective_collapsed;
  if (collapsible) {
    request.on_collapse = std::make_shared<const CollapseCallback>(
        [own = on_update_collapsed, group = context.set_sidebar_collapsed,
         controlled = collapsed.has_value()](bool collapse, fw::Window& w, fw::App& a) {
          CollapseForwarding forwarding;
          forwarding.on_collapse = own;
          forwarding.controlled = controlled;
          if (group) {
            // This setter captures `w`, `a` and `group` by reference, so it is valid only until
            // the callback returns; `forwarding` must not be kept beyond that.
            forwarding.set_collapsed = std::make_shared<const std::function<void(bool)>>(
                [&](bool v) { (*group)(v, w, a); });
          }
          forward_collapse_change(forwarding, collapse, w, a);
        });
  }
  request.container_width = context.width;
  // The size is bound to storage only when it can change and the group has a storage. A storage
  // key of `main` and an id printed as `nav` give `main-sidebar-nav`, so renaming the id also
  // changes the key.
  if ((collapsible || resizable) && context.storage) {
    request.binding = ResizeStorageBinding{context.storage_key + "-sidebar-" + fw::to_string(id),
                                           context.storage};
  }
  const ResizeControl control = dashboard_resize_state(id, request, window, app);
  const float width_px =
      dashboard_size_in_px(shown_resize_size(control), control.unit, control.container_width);

  fw::accessibility::Properties a11y;
  a11y.role = fw::accessibility::Role::Navigation;
  a11y.name = "Sidebar";
  fw::Div column = fw::div().id(id).accessibility(std::move(a11y));
  column.relative().flex().flex_col().w(fw::px(width_px)).h_full().min_w(fw::px(kSidebarRailWidth));
  column.flex_none();
  fw::Edges<float> border;
  if (side == DashboardSide::Left) border = end_edge_border(column, t.line, window);
  if (style) fw::refine(column.style(), *style);
  column.child(resize_measure_element(control, border));
  SidebarSectionsInput sections{.header_builder = std::move(header),
                                .body_builder = std::move(body),
                                .footer_builder = std::move(footer),
                                .items = std::move(children),
                                .toggle = std::nullopt,
                                .sidebar_id = id,
                                .padding = 16,
                                .show_collapsed = effective_collapsed,
                                .in_menu = false,
                                .footer_separator = footer_border,
                                .separators = false,
                                .toggle_at_end = false};
  for (auto& section : sidebar_menu_sections(std::move(sections), window, app)) {
    column.child(std::move(section));
  }

  std::optional<fw::AnyElement> handle;
  if (resizable) {
    DashboardResizeHandle props =
        build_resize_handle(control, fw::child_id(id, "handle"), "Resize sidebar", app);
    if (handle_with) props = handle_with(std::move(props));
    handle = fw::AnyElement(std::move(props));
  }
  fw::Div row;
  row.flex().flex_row().h_full().flex_none();
  // The handle goes on the side facing the page: before the column for a right-hand sidebar, after
  // it for a left-hand one.
  if (handle && side == DashboardSide::Right) row.child(std::move(*handle));
  row.child(fw::AnyElement(std::move(column)));
  if (handle && side == DashboardSide::Left) row.child(std::move(*handle));
  return fw::AnyElement(std::move(row));
}

fw::AnyElement DashboardSidebar::render_menu(const DashboardContext& context, fw::Window& window,
                                             fw::App& app) {
  const theme::ResolvedTheme& t = theme::current_resolved_theme(app);
  const bool is_open = open.value_or(context.sidebar_open);
  // Asks for the open state: the caller's callback, then the group's unless controlled.
  const DashboardFlagSetter change_open =
      std::make_shared<const std::function<void(bool, fw::Window&, fw::App&)>>(
          [own = on_update_open, group = context.set_sidebar_open, controlled = open.has_value(),
           current = context.sidebar_open](bool wanted, fw::Window& w, fw::App& a) {
            if (own) (*own)(wanted, w, a);
            // `current` is the group's flag as it was when this frame was rendered. Past the
            // inequality test `!current` equals `wanted`, so the group's setter receives the
            // requested value and is skipped when the flag already had it.
            if (!controlled && wanted != current && group) (*group)(!current, w, a);
          });

  const float target = is_open ? 1.0f : 0.0f;
  // Both keyed calls come before the early return so that they also see the closed state. A closed
  // render leaves the progress at rest on 0; without that, the first open render would begin at 1.
  const float p = use_dashboard_progress(fw::child_id(id, "menu"), target,
                                            sidebar_menu_duration(mode), window, app);
  const fw::FocusHandle focus =
      use_overlay_focus(fw::child_id(id, "menu-focus"), is_open, true, std::nullopt, window, app);
  // Visibility follows the progress rather than `is_open`, so a closing menu stays drawn until it
  // has run back to 0. A fresh animated opening samples 0 on its first frame and is still hidden
  // then.
  if (p <= 0) return fw::AnyElement(fw::div().id(id).hidden());
  const float q = sidebar_menu_eased(mode, p);
  const float padding = context.viewport_width >= 640 ? 24.0f : 16.0f;

  std::vector<fw::AnyElement> content;
  if (menu_content) {
    content.push_back(menu_content(false, true, window, app));
  } else {
    std::optional<fw::AnyElement> toggle_element;
    if (toggle) {
      DashboardSidebarToggle button(fw::child_id(id, "menu-toggle"));
      button.side = side == DashboardSide::Right;
      button.open = is_open;
      button.on_toggle = change_open;
      button.hide_when_wide = false;
      if (toggle_with) button = toggle_with(std::move(button));
      toggle_element = fw::AnyElement(std::move(button));
    }
    const bool separators = mode != SidebarMenuMode::Drawer;
    SidebarSlot header_slot = std::move(header);
    // An empty header still counts as a header for the section builder. This keeps the 64 px row
    // and the line under it even with neither a toggle nor a header slot; a drawer in that case
    // has no header row.
    if (!header_slot && separators) {
      header_slot = [](bool, bool, fw::Window&, fw::App&) { return fw::AnyElement(fw::div()); };
    }
    SidebarSectionsInput sections{.header_builder = std::move(header_slot),
                                  .body_builder = std::move(body),
                                  .footer_builder = std::move(footer),
                                  .items = std::move(children),
                                  .toggle = std::move(toggle_element),
                                  .sidebar_id = id,
                                  .padding = padding,
                                  .show_collapsed = false,
                                  .in_menu = true,
                                  .footer_separator = footer_border,
                                  .separators = separators,
                                  .toggle_at_end = toggle_side == DashboardSide::Right};
    content = sidebar_menu_sections(std::move(sections), window, app);
  }

  fw::accessibility::Properties a11y;
  a11y.role = fw::accessibility::Role::Dialog;
  a11y.name = translate_in_current_locale("dashboardSidebarToggle.open", {}, app);
  fw::Div panel = fw::div().id(fw::child_id(id, "menu-panel")).accessibility(std::move(a11y));
  panel.absolute().flex().flex_col().bg(t.surface);
  panel = trap_focus_within(std::move(panel), focus, true);
  // The panel is a child of the overlay, whose press handler closes the menu. Stopping left
  // presses here keeps a click inside the panel from closing it.
  panel = fw::Div(
      std::move(panel)
          .on_mouse_down(fw::MouseButton::Left, [](const fw::MouseDownEvent&, fw::Window& w,
                                                   fw::App&) { w.stop_propagation(); })
          .on_key_down([change_open](const fw::KeyDownEvent& key, fw::Window& w, fw::App& a) {
            if (key.keystroke.key != "escape") return;
            w.stop_propagation();
            (*change_open)(false, w, a);
          }));
  switch (mode) {
    case SidebarMenuMode::Slideover: {
      // Takes the container's full width up to the limit: 400 px gives 400, and 900 px gives 448.
      const float w = std::min(context.width, kSidebarSlideoverMaxWidth);
      panel.top(fw::px(0)).bottom(fw::px(0)).w(fw::px(w));
      // Slides by moving the panel outside its edge: at q = 0.25 and w = 448 the inset is -336 px,
      // and at q = 1 it is 0.
      const fw::Length inset = fw::px(-(1 - q) * w);
      if (side == DashboardSide::Left) {
        panel.left(inset);
      } else {
        panel.right(inset);
      }
      if (context.viewport_width >= 640) panel.shadow(overlay_panel_shadows());
      break;
    }
    case SidebarMenuMode::Full:
      panel.top(fw::px(0)).bottom(fw::px(0)).left(fw::px(0)).right(fw::px(0));
      break;
    case SidebarMenuMode::Drawer: {
      // At q = 0.25 the sheet sits at bottom -75%, and at q = 1 it rests on the bottom edge.
      panel.left(fw::px(0)).right(fw::px(0)).bottom(fw::percent(-(1 - q) * 100));
      panel.max_h(fw::percent(96));
      const float r = t.radius_px * 4 / 3;
      panel.style().corner_radii = {r, r, 0.0f, 0.0f};
      // With no blur or offset and a spread of 1, the shadow acts as a one-pixel outline that
      // takes no layout space.
      panel.shadow({fw::BoxShadow{.offset = {0, 0}, .blur = 0, .spread = 1, .color = t.line}});
      // The drawer's grab bar colour.
      panel.child(fw::div()
                      .flex_none()
                      .w(fw::px(48))
                      .h(fw::px(6))
                      .mt(fw::rems(1))
                      .mx(fw::layout::auto_length())
                      .rounded(9999)
                      .bg(t.surface_emphasis)
                      .opacity(0.7f));
      break;
    }
  }
  for (auto& element : content) panel.child(std::move(element));

  fw::Hsla dim = overlay_backdrop_colour(t);
  // Dimming follows the linear progress `p`, not the eased `q`, and scales the backdrop's own
  // alpha: p = 0.5 multiplies it by 0.375, and a fully open menu by 0.75.
  dim.a *= std::min(1.0f, 0.75f * p);
  fw::Div overlay;
  overlay.id(fw::child_id(id, "overlay"));
  overlay.absolute().top(fw::px(0)).bottom(fw::px(0)).left(fw::px(0)).right(fw::px(0)).bg(dim);
  overlay = fw::Div(std::move(overlay).on_mouse_down(
      fw::MouseButton::Left, [change_open](const fw::MouseDownEvent&, fw::Window& w, fw::App& a) {
        w.stop_propagation();
        (*change_open)(false, w, a);
      }));
  overlay.child(fw::AnyElement(std::move(panel)));

  fw::Div root;
  root.id(id);
  root.absolute().top(fw::px(0)).bottom(fw::px(0)).left(fw::px(0)).right(fw::px(0));
  root.child(wrap_element_in_deferred_layer(fw::AnyElement(std::move(overlay)), 2));
  return fw::AnyElement(std::move(root));
}

}  // namespace vorl::components
