/*
 * Renders a panel against one window edge and slides it in and out from there.
 * `use_dialog_overlay` supplies open state, presence and dismissal; while presence is unmounted
 * only the trigger is returned. Otherwise the panel's measured size gives the offset that puts it
 * off screen, and backdrop and panel go together into one top layer.
 */
#include "ui-library/components/overlay/slideover.h"

#include <algorithm>
#include <utility>

#include "ui-library/components/overlay/floating.h"

namespace vorl::components {

// The 640 test uses the full window width, not what is left after the inset. Inset at 640, 608 is
// available and the cap gives 448; at 639 the panel takes all 607. Windows narrower than the inset
// give 0.
float slideover_panel_width(float window_width, bool inset) {
  const float available = std::max(window_width - (inset ? 32.0f : 0.0f), 0.0f);
  return window_width >= 640 ? std::min(available, 448.0f) : available;
}

// Moves the trigger and body out of the record, so a record renders once.
fw::AnyElement Slideover::render(fw::Window& window, fw::App& app) && {
  const theme::ResolvedTheme& theme = theme::current_resolved_theme(app);
  DialogOverlayRun run = use_dialog_overlay(*this, window, app);

  fw::Div root;
  root.id(id);
  if (trigger) root.child(overlay_trigger(id, std::move(*trigger), run.open.set_open));
  if (!run.presence.mounted) return fw::AnyElement(std::move(root));

  const fw::Size viewport = window.viewport_size();
  auto [measured, size_state] = use_measured_size(fw::child_id(id, "size"), window, app);
  const bool horizontal = side == OverlaySide::Left || side == OverlaySide::Right;
  // Before the panel was measured it slides from a whole viewport away.
  const float distance = horizontal ? (measured ? measured->width : viewport.width)
                                    : (measured ? measured->height : viewport.height);
  motion::MotionValues hidden;
  switch (side) {
    case OverlaySide::Left:
      hidden.x = -distance;
      break;
    case OverlaySide::Right:
      hidden.x = distance;
      break;
    case OverlaySide::Top:
      hidden.y = -distance;
      break;
    case OverlaySide::Bottom:
      hidden.y = distance;
      break;
  }

  fw::Div panel;
  panel.id(fw::child_id(id, "content"));
  // A press on the panel is not a press on the backdrop beneath it.
  (void)std::move(panel).block_mouse();
  panel.flex()
      .flex_col()
      .overflow_hidden()
      .bg(theme.surface)
      .border(1)
      .border_color(theme.line)
      .shadow(overlay_panel_shadows());
  if (inset) panel.rounded(theme.radius_px * 4 / 3);
  if (horizontal) {
    panel.w(fw::px(slideover_panel_width(viewport.width, inset)));
  } else {
    panel.max_h(fw::px(std::max(viewport.height - (inset ? 32.0f : 0.0f), 0.0f)));
  }
  // Copied before the body is moved from, since `dialog_panel` needs the title afterwards.
  const std::string name = title;
  for (auto& part : render_overlay_body(std::move(static_cast<OverlayBody&>(*this)), id, theme,
                                        run.close, true, {}, window, app)) {
    panel.child(std::move(part));
  }
  panel = dialog_panel(std::move(panel), run, name, modal);
  panel = place_edge_panel(std::move(panel), side, inset, 0, safe_area_insets(window));
  fw::AnyElement content = animate_overlay_content(
      run.presence, std::move(panel), fw::child_id(id, "content-motion"), hidden, true);

  fw::Div layout =
      fw::div().relative().size_full().on_children_bounds(record_measured_size(size_state));
  // The closure keeps its own copy because it runs after `run` is gone.
  auto dismiss = run.dismiss;
  if (auto blocker = overlay_backdrop(
          id, modal, overlay, overlay, run.presence, overlay_backdrop_colour(theme),
          [dismiss](fw::Window& w, fw::App& a) { dismiss_overlay(*dismiss, w, a); })) {
    layout.child(std::move(*blocker));
  }
  // Added after the backdrop so that the panel lies over it.
  layout.child(std::move(content));
  root.child(top_layer(std::move(layout), window));
  return fw::AnyElement(std::move(root));
}

}  // namespace vorl::components
