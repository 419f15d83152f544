/*
 * Renders tooltips in two forms: a plain text view for elements that register one, and a `Tooltip`
 * element that wraps its trigger and manages hover, press, escape and placement itself. Both draw
 * the same bubble and the same default content. A `Tooltip` render resolves its settings, updates
 * its keyed state, works out the hover delays, and adds the floating layer only while presence is
 * mounted. Tooltips share one app-wide clock of the last closing, which lets the next one open
 * without delay.
 */
#include "ui-library/components/overlay/tooltip.h"

#include <algorithm>
#include <utility>

#include "framework/element/div.h"
#include "framework/element/text.h"
#include "ui-library/components/action/button.h"
#include "ui-library/components/action/kbd.h"
#include "ui-library/components/action/key_glyph.h"
#include "ui-library/components/layout/breakpoints.h"
#include "ui-library/components/overlay/hover_intent.h"
#include "ui-library/components/overlay/open_state.h"
#include "ui-library/components/overlay/presence.h"
#include "ui-library/components/providers.h"
#include "ui-library/theme/design.h"

namespace vorl::components {

namespace {

constexpr std::uint32_t kTooltipExitNs = 100'000'000;
// Used as the trigger's close delay unless `skip_content_hover` is set, in which case the delay is
// zero.
constexpr auto kTooltipCloseGrace = std::chrono::milliseconds(100);
constexpr FloatingPlacement kTooltipPlacement{8, 0, FloatingSide::Bottom, FloatingAlign::Center};

// The tooltip's fields resolved against the provider defaults and settings.
struct TooltipResolved {
  fw::Duration delay;
  std::chrono::milliseconds skip_delay;
  FloatingPlacement placement;
  bool arrow;
  bool keep_open_on_press;
  bool skip_content_hover;
  bool keyboard_focus_only;
};

// The tooltip's own field wins, then the component defaults, then the provider settings or a
// constant. The skip delay and `keyboard_focus_only` come from the settings alone.
TooltipResolved resolve_tooltip(const Tooltip& t, fw::App& app) {
  TooltipDefaults d;
  visit_component_defaults<TooltipDefaults>(app, [&](const TooltipDefaults& e) {
    // A value already found is kept, so the first visited entry that sets a field wins: entries
    // with no delay, 300 ms and 500 ms, in that order, give 300 ms.
    if (!d.delay) d.delay = e.delay;
    if (!d.placement) d.placement = e.placement;
    if (!d.arrow) d.arrow = e.arrow;
    if (!d.keep_open_on_press) d.keep_open_on_press = e.keep_open_on_press;
    if (!d.skip_content_hover) d.skip_content_hover = e.skip_content_hover;
  });
  const TooltipSettings s = tooltip_provider_config(app);
  return {
      .delay = t.delay.value_or(d.delay.value_or(fw::Duration(s.delay))),
      .skip_delay = s.skip_delay,
      .placement = t.placement.value_or(d.placement.value_or(kTooltipPlacement)),
      .arrow = t.arrow.value_or(d.arrow.value_or(false)),
      .keep_open_on_press = t.keep_open_on_press.value_or(
          d.keep_open_on_press.value_or(s.keep_open_on_press)),
      .skip_content_hover = t.skip_content_hover.value_or(
          d.skip_content_hover.value_or(s.skip_content_hover)),
      .keyboard_focus_only = s.keyboard_focus_only,
  };
}

}  // namespace

fw::AnyElement tooltip_default_content(const std::string& text,
                                       const std::vector<std::string>& keys) {
  fw::Div row = fw::div().flex().items_center().gap(fw::rems(0.25f));
  if (!text.empty()) {
    // The zero minimum width lets the text shrink and be cut short, while the key caps are
    // `flex_none` and keep their size.
    row.child(fw::div().min_w(fw::px(0)).overflow_hidden().truncate().child(fw::text(text)));
  }
  if (!keys.empty()) {
    fw::Div caps = fw::div().flex().items_center().flex_none().gap(fw::rems(0.125f));
    // The dot separates text from keys, so it is left out when there is no text before it.
    if (!text.empty()) caps.child(fw::div().mr(fw::rems(0.125f)).child(fw::text("·")));
    for (const auto& key : keys) {
      caps.child(Kbd(key)
                     .size(KbdSize::Sm)
                     .color(theme::ColorRole::Secondary)
                     .variant(theme::ColorVariant::Soft));
    }
    row.child(std::move(caps));
  }
  return row;
}

// Leaves id, font family and accessible name to the caller; `text_tooltip_element` and
// `Tooltip::render` each add what they need.
fw::Div tooltip_bubble(fw::App& app) {
  const theme::ResolvedTheme& t = theme::current_resolved_theme(app);
  const fw::Hsla shade{0, 0, 0, 0.1f};
  return fw::div()
      .flex()
      .items_center()
      .gap(fw::rems(0.25f))
      .h(fw::rems(1.5f))
      .py(fw::rems(0.25f))
      .px_(fw::rems(0.625f))
      .relative()
      .text_size(fw::rems(0.75f))
      .line_height({fw::LineHeight::Unit::Rem, 1})
      .whitespace_nowrap()
      .text_color(t.text_strong)
      .bg(t.surface)
      .border(1)
      .border_color(t.line)
      .rounded(t.radius_px * 2 / 3)
      .shadow({fw::BoxShadow{.offset = {0, 1}, .blur = 3, .spread = 0, .color = shade},
               fw::BoxShadow{.offset = {0, 1}, .blur = 2, .spread = -1, .color = shade}});
}

fw::AnyElement text_tooltip_element(const TextTooltip& tip, fw::App& app) {
  const theme::ResolvedTheme& t = theme::current_resolved_theme(app);
  fw::accessibility::Properties props;
  props.name = tooltip_label(tip.text, tip.keys);
  return fw::AnyElement(tooltip_bubble(app)
                            .font_family(t.sans_font)
                            .accessibility(std::move(props))
                            .child(tooltip_default_content(tip.text, tip.keys)));
}

fw::AnyElement TextTooltip::render(fw::Window&, fw::Context<TextTooltip>& cx) {
  return text_tooltip_element(*this, cx);
}

fw::Div register_text_tooltip(fw::Div div, std::string text, std::vector<std::string> keys,
                              fw::App& app) {
  // Read when the div is built, so a changed provider delay takes effect at the next render that
  // registers the tooltip.
  const auto delay = tooltip_provider_config(app).delay;
  return std::move(div).tooltip(
      delay, [text = std::move(text), keys = std::move(keys)](fw::Window&, fw::App& a) {
        // Passes copies, not moves: the builder can run again for a later hover and must still
        // have its text and keys.
        return new_text_tooltip_view(text, keys, a).into_element();
      });
}

fw::AnyView new_text_tooltip_view(std::string text, std::vector<std::string> keys, fw::App& app) {
  return fw::AnyView(app.new_entity<TextTooltip>(TextTooltip{std::move(text), std::move(keys)}));
}

Tooltip new_tooltip(std::string id, std::string text, fw::AnyElement trigger) {
  Tooltip tip(fw::ElementId(std::move(id)), std::move(trigger));
  tip.text = std::move(text);
  return tip;
}

// Joins the pieces with single spaces and none in front: "Save", "Ctrl" and "S" give "Save Ctrl
// S".
std::string tooltip_label(const std::string& text, const std::vector<std::string>& keys) {
  std::string label;
  for (const auto& piece : tooltip_content_step(text, keys)) {
    if (!label.empty()) label += ' ';
    label += piece;
  }
  return label;
}

fw::AnyElement Tooltip::render(fw::Window& window, fw::App& app) && {
  const theme::ResolvedTheme& theme = theme::current_resolved_theme(app);
  const TooltipResolved r = resolve_tooltip(*this, app);
  const bool has_content = !text.empty() || !kbds.empty() || !children.empty();
  const bool enabled = has_content && !disabled;

  OpenState state = use_controllable_open(id, open, std::move(open_binding), default_open,
                                          std::move(on_open_change), window, app);
  // A tooltip that is disabled or has nothing to show stays closed even when its open state says
  // otherwise. The state itself is not changed, so it can show once it is enabled again.
  const bool is_open = state.open && enabled;
  fw::Entity<FloatingLayout> layout = use_floating_layout(id, window, app);
  fw::Entity<HoverIntent> hover = use_hover_card_state(id, window, app);
  const OverlayPresence presence = use_presence_state(fw::child_id(id, "presence"), is_open,
                                                      kTooltipExitNs, true, false, window, app);
  fw::Entity<TooltipTriggerState> trigger_state = use_tooltip_trigger_state(id, window, app);
  bool was_open = false;
  // Refreshed on each render, because the trigger's handlers run between renders and read the
  // callback and flags from here.
  trigger_state.update(app, [&](TooltipTriggerState& s, fw::Context<TooltipTriggerState>&) {
    s.on_change = state.set_open;
    s.enabled = enabled;
    s.keyboard_focus_only = r.keyboard_focus_only;
    // Stores this render's value and returns the previous one, which is how the closing below is
    // noticed.
    was_open = std::exchange(s.was_open, is_open);
  });

  // The skip window counts from the end of the exit. The exit runs on the layer animation without
  // rendering, so its end is taken at the render that starts it.
  const fw::Instant now = app.now();
  TooltipClock& clock = app.global_or_default<TooltipClock>();
  fw::Instant closing = now;
  if (was_open && !is_open && presence.mounted && presence.duration) closing += *presence.duration;
  // Covers a close without animation too: presence is then unmounted at once, but `was_open` still
  // marks the change and the closing time is `now`.
  if ((presence.mounted || was_open) && !is_open) {
    // The later time must win. A close at 1000 ms with a 100 ms exit records 1100; a render at
    // 1050 during that exit offers only 1050 and must not pull it back.
    clock.last_closing = clock.last_closing ? std::max(*clock.last_closing, closing) : closing;
  }
  fw::Duration open_delay = r.delay;
  // With the closing at 1100 ms and a skip delay of 300 ms, a render before 1400 gives its trigger
  // no opening delay.
  if (clock.last_closing && now < *clock.last_closing + r.skip_delay) open_delay = {};
  const fw::Duration close_delay =
      r.skip_content_hover ? fw::Duration{} : fw::Duration(kTooltipCloseGrace);

  fw::Div trigger_box = fw::div().id(fw::child_id(id, "trigger")).track_focus(
      trigger_state.read(app).focus);
  // With a point anchor the trigger gets none of these handlers, so hovering or pressing it does
  // not drive the tooltip.
  if (enabled && !anchor.point) {
    trigger_box = fw::Div(
        std::move(trigger_box)
            .on_hover(hover_intent_listener(
                {HoverPart::Trigger, open_delay, close_delay, is_open, state.set_open}, hover))
            .on_mouse_down(
                fw::MouseButton::Left,
                [trigger_state, hover, set_open = state.set_open, closes = !r.keep_open_on_press,
                 is_open](const fw::MouseDownEvent&, fw::Window& w, fw::App& a) {
                  close_tooltip_on_press(trigger_state, hover, set_open, closes, is_open, w, a);
                })
            .on_mouse_up(fw::MouseButton::Left,
                         [trigger_state](const fw::MouseUpEvent&, fw::Window&, fw::App& a) {
                           trigger_state.update(
                               a, [](TooltipTriggerState& s, fw::Context<TooltipTriggerState>&) {
                                 s.dismissed = false;
                               });
                         })
            .on_key_down([set_open = state.set_open, is_open](const fw::KeyDownEvent& e,
                                                              fw::Window& w, fw::App& a) {
              // While closed, escape passes on to whatever surrounds the trigger. While open it is
              // stopped here, so one press closes the tooltip and not also a dialog around it.
              if (!is_open || e.keystroke.key != "escape") return;
              w.stop_propagation();
              if (set_open) set_open(false, w, a);
            }));
  }
  trigger_box.child(std::move(trigger));

  fw::Div wrapper = fw::div().id(id).relative().on_children_bounds(
      record_trigger_bounds(layout, is_open));
  wrapper.child(std::move(trigger_box));
  // The hooks for open state, layout, hover, presence and trigger have all run by now, so a hidden
  // tooltip keeps its state between renders.
  if (!presence.mounted) return wrapper;

  const FloatingLayout& l = layout.read(app);
  FloatingPlacement placement = mirror_floating_alignment(r.placement, window.layout_direction());
  // Alignment is mirrored for the layout direction first, then fitted to the boundary using the
  // measured layout. A point-anchored tooltip skips this fitting.
  if (!anchor.point) placement = resolve_floating_placement(placement, l, floating_boundary(window));

  fw::Div content = tooltip_bubble(app).id(fw::child_id(id, "content"));
  if (children.empty()) {
    // Read through the breakpoints so the view redraws when the width crosses 1024 px.
    const bool wide = reached_breakpoint_width(window) >= kTooltipKeysMinWidth;
    // The accessible name includes the keys even when the window is too narrow to show them.
    content = fw::Div(std::move(content).accessible_name(tooltip_label(text, kbds)));
    content.child(tooltip_default_content(text, wide ? kbds : std::vector<std::string>{}));
  } else {
    // Custom children replace the default text and keys, and no accessible name is set for them
    // here.
    for (auto& c : children) content.child(std::move(c));
  }
  // Uses the resolved placement, so the arrow matches the side the bubble really ended up on.
  if (auto arrow_el = render_floating_arrow(r.arrow, placement, theme, l)) {
    content.child(std::move(*arrow_el));
  }
  // Trigger and content report to the same hover state; the trigger's 100 ms close delay gives the
  // pointer time to cross from one to the other.
  if (!r.skip_content_hover) {
    content = fw::Div(std::move(content).on_hover(hover_intent_listener(
        {HoverPart::Content, {}, {}, is_open, state.set_open}, hover)));
  }
  fw::AnyElement moving = animate_floating_content(
      presence, std::move(content), fw::child_id(id, "content-motion"), placement.side);
  if (anchor.point) {
    wrapper.child(
        render_point_anchored_layer(*anchor.point, placement, kLayerTooltip, std::move(moving), layout));
  } else {
    // Stays empty until the trigger's bounds have been recorded.
    std::optional<fw::Size> trigger_size;
    if (l.trigger) trigger_size = l.trigger->size;
    wrapper.child(render_trigger_anchored_layer(placement, kLayerTooltip, std::move(moving), layout,
                                                trigger_size));
  }
  return wrapper;
}

// Only text and keys are carried over from the button. Delay, placement and the rest stay unset,
// so the defaults and provider settings decide them.
void install_button_tooltips(fw::App& app) {
  set_button_tooltip_builder(app, [](fw::ElementId id, std::string text,
                                     std::vector<std::string> keys, fw::AnyElement trigger,
                                     fw::Window&, fw::App&) -> fw::AnyElement {
    Tooltip tooltip(std::move(id), std::move(trigger));
    tooltip.text = std::move(text);
    tooltip.kbds = std::move(keys);
    return tooltip;
  });
}

}  // namespace vorl::components
