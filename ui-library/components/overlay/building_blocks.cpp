/*
 * Builds the elements overlays share and routes their close and dismiss requests. Escape and
 * outside presses go through `dismiss_overlay`, which either closes or reports that closing was
 * prevented; `request_overlay_close` is the common end of the closing path and knows nothing of
 * `dismissible`. The panel helpers take a div by value and hand it back, so they can be applied
 * one after another. A measured size is the one thing kept here under a key in the window between
 * renders.
 */
#include "ui-library/components/overlay/building_blocks.h"

#include <algorithm>

#include "framework/element/text.h"

namespace vorl::components {

// Both callbacks are optional; with neither set the call does nothing. `on_close` runs last, so it
// is told after the setter has been called.
void request_overlay_close(const CloseRequest& request, fw::Window& window, fw::App& app) {
  if (request.set_open) request.set_open(false, window, app);
  if (request.on_close) request.on_close(window, app);
}

void dismiss_overlay(const DismissRequest& request, fw::Window& window, fw::App& app) {
  if (request.dismissible) {
    request_overlay_close(request.close, window, app);
  } else if (request.on_close_prevented) {
    request.on_close_prevented(window, app);
  }
}

fw::Div dismiss_on_escape(fw::Div panel, std::shared_ptr<const DismissRequest> request) {
  return std::move(panel).on_key_down(
      [request = std::move(request)](const fw::KeyDownEvent& e, fw::Window& window, fw::App& app) {
        if (e.keystroke.key != "escape") return;
        // Other keys have already returned and keep propagating. Escape is stopped even when the
        // dismissal is prevented, so an outer handler does not act on the same key press.
        window.stop_propagation();
        dismiss_overlay(*request, window, app);
      });
}

fw::Div dismiss_on_outside_press(fw::Div panel, std::shared_ptr<const DismissRequest> request) {
  return std::move(panel).on_mouse_down_out(
      [request = std::move(request)](const fw::MouseDownEvent&, fw::Window& window, fw::App& app) {
        dismiss_overlay(*request, window, app);
      });
}

fw::AnyElement overlay_trigger(const fw::ElementId& id, fw::AnyElement trigger,
                               OpenSetter set_open) {
  fw::Div box;
  box.id(fw::child_id(id, "trigger"));
  return std::move(box)
      .flex_grow(0)
      .flex_shrink(0)
      .on_click([set_open = std::move(set_open)](const fw::ClickEvent&, fw::Window& window,
                                                 fw::App& app) {
        // Always asks for open: a click while the overlay is already open does not toggle it shut.
        if (set_open) set_open(true, window, app);
      })
      .child(std::move(trigger));
}

std::optional<fw::AnyElement> overlay_header(const std::string& title,
                                             const std::optional<std::string>& description,
                                             const theme::ResolvedTheme& theme, bool fill) {
  // A description that is set but empty still counts, so it yields a block.
  if (title.empty() && !description) return std::nullopt;
  fw::Div box = fw::div().flex().flex_col();
  // The zero basis and zero minimum width let a long title give way to its row neighbours instead
  // of pushing them out.
  if (fill) box.flex_grow(1).flex_shrink(1).flex_basis(fw::percent(0)).min_w(fw::px(0));
  if (!title.empty()) {
    box.child(fw::div()
                  .text_size(fw::rems(1))
                  .line_height({fw::LineHeight::Unit::Rem, 1.5f})
                  .font_weight(600)
                  .text_color(theme.text_strong)
                  .child(fw::text(title)));
  }
  if (description) {
    box.child(fw::div()
                  .mt(fw::rems(0.25f))
                  .text_size(fw::rems(0.875f))
                  .line_height({fw::LineHeight::Unit::Rem, 1.25f})
                  .text_color(theme.text_muted)
                  .child(fw::text(*description)));
  }
  return fw::AnyElement(std::move(box));
}

// `a` counts twice, so level 1 does not give the full alpha: 0.5 at level 1 becomes 0.5 × 0.5 =
// 0.25. Full alpha needs a level of at least 1 / a, which is 1.25 for 0.8.
float backdrop_alpha(float a, float level) { return a * std::clamp(level * a, 0.0f, 1.0f); }

std::optional<fw::AnyElement> overlay_backdrop(const fw::ElementId& id, bool present, bool dimmed,
                                               bool pressable, const BackdropFade& fade,
                                               fw::Hsla colour, OverlayCallback on_press) {
  if (!present) return std::nullopt;
  fw::Div base;
  base.id(fw::child_id(id, "overlay"));
  base.absolute().top(fw::px(0)).right(fw::px(0)).bottom(fw::px(0)).left(fw::px(0));
  // The mouse is blocked whether or not the backdrop is dimmed or pressable.
  fw::Div box = std::move(base).block_mouse();
  if (pressable && on_press) {
    // The setter mutates in place and hands back the same div.
    (void)std::move(box).on_mouse_down(
        fw::MouseButton::Left,
        [on_press = std::move(on_press)](const fw::MouseDownEvent&, fw::Window& window,
                                         fw::App& app) { on_press(window, app); });
  }
  // An undimmed backdrop is still returned, without a colour, to block the mouse and take presses;
  // `fade` and `colour` go unused.
  if (!dimmed) return fw::AnyElement(std::move(box));
  if (const auto* level = std::get_if<float>(&fade)) {
    colour.a = backdrop_alpha(colour.a, *level);
    return fw::AnyElement(std::move(box).bg(colour));
  }
  // The level case has returned above, so the variant must hold a presence here.
  const auto& presence = std::get<OverlayPresence>(fade);
  // The motion element fills the container like the box, which then fills the motion element.
  fw::Div filled = std::move(box).bg(colour);
  filled.style().inset = {};
  filled.relative().size_full();
  // `holder` takes over the pinning to all four edges. The "overlay" id stays on the inner box,
  // not on the element returned.
  fw::Div holder =
      fw::div().absolute().top(fw::px(0)).right(fw::px(0)).bottom(fw::px(0)).left(fw::px(0));
  holder.child(animate_overlay_content(presence, std::move(filled), fw::child_id(id, "motion"),
                                       {0, 0, 1, 0, 0, 0}, false));
  return fw::AnyElement(std::move(holder));
}

fw::Edges<float> safe_area_insets(const fw::Window& window) { return window.content_insets(); }

fw::Div place_edge_panel(fw::Div panel, OverlaySide side, bool inset, float offset,
                         const fw::Edges<float>& e) {
  panel.absolute();
  if (inset) {
    // With a right inset of 20, `right` is 36; an offset of 40 then gives -4, which puts the panel
    // 4 px past the window edge. The panel is pinned on three sides, so its extent away from the
    // edge comes from its own size.
    const float top = e.top + 16, right = e.right + 16, bottom = e.bottom + 16, left = e.left + 16;
    switch (side) {
      case OverlaySide::Left:
        panel.top(fw::px(top)).bottom(fw::px(bottom)).left(fw::px(left - offset));
        break;
      case OverlaySide::Right:
        panel.top(fw::px(top)).bottom(fw::px(bottom)).right(fw::px(right - offset));
        break;
      case OverlaySide::Top:
        panel.left(fw::px(left)).right(fw::px(right)).top(fw::px(top - offset));
        break;
      case OverlaySide::Bottom:
        panel.left(fw::px(left)).right(fw::px(right)).bottom(fw::px(bottom - offset));
        break;
    }
    return panel;
  }
  fw::Edges<float> pad = e;
  switch (side) {
    case OverlaySide::Left:
      panel.top(fw::px(0)).bottom(fw::px(0)).left(fw::px(-offset));
      // The inner edge does not touch the window, so its inset is dropped.
      pad.right = 0;
      break;
    case OverlaySide::Right:
      panel.top(fw::px(0)).bottom(fw::px(0)).right(fw::px(-offset));
      pad.left = 0;
      break;
    case OverlaySide::Top:
      panel.left(fw::px(0)).right(fw::px(0)).top(fw::px(-offset));
      pad.bottom = 0;
      break;
    case OverlaySide::Bottom:
      panel.left(fw::px(0)).right(fw::px(0)).bottom(fw::px(-offset));
      pad.top = 0;
      break;
  }
  // With no inset left the panel's own padding stays untouched; otherwise all four sides are
  // written, including the 0 on the inner edge.
  if (pad != fw::Edges<float>{}) {
    panel.pt(fw::px(pad.top)).pr(fw::px(pad.right)).pb(fw::px(pad.bottom)).pl(fw::px(pad.left));
  }
  return panel;
}

fw::AnyElement top_layer(fw::AnyElement content, const fw::Window& window) {
  return viewport_layer(std::move(content), window, kLayerPanel);
}

std::pair<std::optional<fw::Size>, fw::Entity<MeasuredSize>> use_measured_size(
    const fw::ElementId& id, fw::Window& window, fw::App& app) {
  // The empty `MeasuredSize` is the starting state for a new key, so `id` has to stay the same
  // from render to render for a measurement to be found again.
  auto entity = window.with_keyed_state<MeasuredSize>(id, app, MeasuredSize{});
  return {entity.read(app).size, entity};
}

}  // namespace vorl::components
