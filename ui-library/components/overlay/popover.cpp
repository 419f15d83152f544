/*
 * Builds the trigger and, while the presence says the panel is mounted, the floating content, its
 * dismissal handlers and its motion. Open state is settled first and drives presence, focus and
 * hover state, all keyed under the popover's id, so they last from render to render although the
 * popover itself is consumed. Handlers do not touch that state directly: they go through the one
 * setter, or through a shared dismiss request that carries it. The wrapper also reports the
 * trigger's bounds into the floating layout, which placement, width and outside-press checks read.
 */
#include "ui-library/components/overlay/popover.h"

#include <memory>
#include <utility>

#include "framework/element/div.h"
#include "ui-library/components/overlay/hover_intent.h"
#include "ui-library/components/overlay/open_state.h"
#include "ui-library/components/overlay/presence.h"
#include "ui-library/theme/design.h"

namespace vorl::components {

namespace {

// 100 ms, which the presence applies to opening as well as closing.
constexpr std::uint32_t kPopoverExitNs = 100'000'000;

}  // namespace

fw::AnyElement Popover::render(fw::Window& window, fw::App& app) && {
  const theme::ResolvedTheme& theme = theme::current_resolved_theme(app);
  // The binding and the callback are moved out here, so later code must report changes through
  // `state.set_open`.
  OpenState state = use_controllable_open(id, open, std::move(open_binding), default_open,
                                          std::move(on_open_change), window, app);
  // Disabling hides the panel without calling the setter: a kept flag or model that is true stays
  // true, and the panel shows again once enabled.
  const bool is_open = state.open && !disabled;
  fw::Entity<FloatingLayout> layout = use_floating_layout(id, window, app);
  // The state calls come before the early return for an unmounted panel. With motion off, a
  // closing panel is unmounted in the same render, and focus is given back only if the focus state
  // still sees that closing.
  const OverlayPresence presence = use_presence_state(fw::child_id(id, "presence"), is_open,
                                                      kPopoverExitNs, true, true, window, app);
  const bool press = mode == PopoverMode::Press;
  const bool autofocus = press && !custom_trigger;
  const fw::FocusHandle focus =
      use_overlay_focus(fw::child_id(id, "focus"), is_open, autofocus, std::nullopt, window, app);
  fw::Entity<HoverIntent> hover = use_hover_card_state(id, window, app);

  // Shared because the blocker, Escape and the outside press all dismiss through the same request,
  // and their handlers outlive this call.
  auto request = std::make_shared<DismissRequest>();
  request->close.set_open = state.set_open;
  request->dismissible = dismissible;
  request->on_close_prevented = on_close_prevented;

  fw::Div trigger_box = fw::div().id(fw::child_id(id, "trigger")).flex_grow(0).flex_shrink(0);
  if (!anchor.point && !disabled) {
    if (press) {
      trigger_box = fw::Div(
          std::move(trigger_box)
              .on_click([set_open = state.set_open, is_open](const fw::ClickEvent& e,
                                                             fw::Window& w, fw::App& a) {
                // Enter and Space open through the key listener below; their click must not
                // close again what they opened.
                if (e.from_keyboard || !set_open) return;
                set_open(!is_open, w, a);
              })
              .on_key_down([set_open = state.set_open, is_open](const fw::KeyDownEvent& e,
                                                                fw::Window& w, fw::App& a) {
                // `is_open` is the value of the render that made this listener. When already open
                // the key is left alone and goes on propagating.
                if (is_open || (e.keystroke.key != "enter" && e.keystroke.key != "space")) return;
                w.stop_propagation();
                if (set_open) set_open(true, w, a);
              }));
    } else {
      trigger_box = fw::Div(std::move(trigger_box)
                                .on_hover(hover_intent_listener({HoverPart::Trigger, open_delay,
                                                                 close_delay, is_open,
                                                                 state.set_open},
                                                                hover)));
    }
  }
  if (custom_trigger) {
    trigger_box.child(std::move(*custom_trigger));
  } else if (trigger) {
    trigger_box.child(std::move(*trigger));
  }

  fw::Div wrapper =
      fw::div().id(id).relative().on_children_bounds(record_trigger_bounds(layout, is_open));
  wrapper.child(std::move(trigger_box));
  // A modal hover card gets no blocker. While a modal panel closes, the blocker is already gone
  // although the content is still drawn, so the page can be pressed again.
  const bool blocking = is_open && modal && press;
  if (blocking) {
    wrapper.child(render_blocker_layer(
        fw::div()
            .id(fw::child_id(id, "blocker"))
            .w(fw::layout::percent(100))
            .h(fw::layout::percent(100))
            .block_mouse()
            .on_mouse_down(fw::MouseButton::Left,
                           [request](const fw::MouseDownEvent&, fw::Window& w, fw::App& a) {
                             dismiss_overlay(*request, w, a);
                           }),
        window));
  }
  if (!presence.mounted) return wrapper;

  const FloatingLayout& l = layout.read(app);
  FloatingPlacement resolved = mirror_floating_alignment(placement, window.layout_direction());
  // Mirroring for right-to-left layout comes first, so the fit is judged on the side and alignment
  // really used. A point anchor skips this step and never flips.
  if (!anchor.point) resolved = resolve_floating_placement(resolved, l, floating_boundary(window));

  const fw::Hsla shade{0, 0, 0, 0.1f};
  fw::Div content =
      fw::div()
          .id(fw::child_id(id, "content"))
          .relative()
          .bg(theme.surface)
          .border(1)
          .border_color(theme.line)
          .rounded(theme.radius_px)
          .shadow({fw::BoxShadow{.offset = {0, 10}, .blur = 15, .spread = -3, .color = shade},
                   fw::BoxShadow{.offset = {0, 4}, .blur = 6, .spread = -4, .color = shade}});
  // The trigger's width wins over `content_width`, but only once the trigger has been measured;
  // until then `content_width` applies if set.
  if (match_trigger_width && l.trigger) {
    content = fw::Div(std::move(content).w(fw::px(l.trigger->size.width)));
  } else if (content_width) {
    content = fw::Div(std::move(content).w(fw::px(*content_width)));
  }
  for (auto& c : children) content.child(std::move(c));
  if (auto arrow_el = render_floating_arrow(arrow, resolved, theme, l)) {
    content.child(std::move(*arrow_el));
  }
  content = dismiss_on_escape(std::move(content), request);
  // Content and trigger share one hover state, so reaching the content within the close delay
  // keeps the card open.
  if (!press) {
    content = fw::Div(std::move(content).on_hover(hover_intent_listener(
        {HoverPart::Content, open_delay, close_delay, is_open, state.set_open}, hover)));
  }
  // With a blocker up, the blocker handles outside presses; listening here too would give one
  // press two routes to a dismissal.
  if (is_open && !blocking) {
    // Presses on the trigger are left to its own click.
    content = fw::Div(std::move(content).on_mouse_down_out(
        [request, layout](const fw::MouseDownEvent& e, fw::Window& w, fw::App& a) {
          // The bounds are read when the press happens, not when the listener was made. Without
          // this test the press would close the panel and the click that follows could open it
          // again.
          if (auto t = trigger_in_window(layout.read(a)); t && t->contains(e.position)) return;
          dismiss_overlay(*request, w, a);
        }));
  }
  // The content tracks the focus handle in every mode, since moving focus in and giving it back
  // depend on it; Tab is held inside only while blocking.
  content = trap_focus_within(std::move(content), focus, blocking);

  fw::AnyElement moving = animate_floating_content(
      presence, std::move(content), fw::child_id(id, "content-motion"), resolved.side);
  if (anchor.point) {
    wrapper.child(render_point_anchored_layer(*anchor.point, resolved, kLayerPopover,
                                              std::move(moving), layout));
  } else {
    std::optional<fw::Size> trigger_size;
    if (l.trigger) trigger_size = l.trigger->size;
    wrapper.child(render_trigger_anchored_layer(resolved, kLayerPopover, std::move(moving), layout,
                                                trigger_size));
  }
  return wrapper;
}

}  // namespace vorl::components
