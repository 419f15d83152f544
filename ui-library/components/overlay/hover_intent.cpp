/*
 * Turns pointer, focus and press events into calls of an overlay's open setter. A hover event goes
 * from the listener to start_hover_intent, which records it in keyed state shared by trigger and
 * content, then calls the setter at once or spawns hover_intent_wait. The spawned task is stored
 * in that state, so the next hover event or a closing press cancels it by dropping it. Tooltips
 * add a second keyed state, whose focus listener calls the setter without a delay unless a press
 * has marked it dismissed.
 */
#include "ui-library/components/overlay/hover_intent.h"

#include <utility>

#include "ui-library/components/action/key_glyph.h"

namespace vorl::components {

namespace {

// Holds the state weakly, because the state owns this task through `pending` and a strong handle
// would form a cycle. `target` is a raw pointer, usable only while `alive` has not expired, hence
// the check after the wait and again inside the update.
fw::Task<void> hover_intent_wait(fw::AsyncApp cx, fw::WeakEntity<HoverIntent> intent,
                                 std::weak_ptr<const void> alive, fw::Window* target,
                                 fw::Duration delay, bool wanted, OpenSetter set_open) {
  co_await cx.foreground().timer(delay);
  if (alive.expired()) co_return;  // the window has closed
  static_cast<void>(cx.update([&](fw::App& app) {
    auto strong = intent.upgrade();
    if (!strong || alive.expired()) return;
    bool still = false;
    strong->update(app, [&](HoverIntent& h, fw::Context<HoverIntent>&) {
      still = (h.trigger_hovered || h.content_hovered) == wanted;
      // Dropping our own handle lets this run finish; the frame goes at its end.
      if (still) h.pending.reset();
    });
    if (still && set_open) set_open(wanted, *target, app);
  }));
}

}  // namespace

fw::Entity<HoverIntent> use_hover_card_state(const fw::ElementId& id, fw::Window& window,
                                             fw::App& app) {
  return window.with_keyed_state<HoverIntent>(fw::child_id(id, "hover"), app, HoverIntent{});
}

void start_hover_intent(const HoverRule& rule, bool hovered, const fw::Entity<HoverIntent>& intent,
                        fw::Window& window, fw::App& app) {
  bool wanted = false;
  std::optional<fw::Task<void>> dropped;
  intent.update(app, [&](HoverIntent& h, fw::Context<HoverIntent>&) {
    (rule.part == HoverPart::Trigger ? h.trigger_hovered : h.content_hovered) = hovered;
    dropped = std::exchange(h.pending, std::nullopt);
    wanted = h.trigger_hovered || h.content_hovered;
  });
  // The old task is destroyed here, after the update has returned, so tearing down its frame and
  // the setter copy in it does not happen while the state is being updated.
  dropped.reset();
  // Moving from trigger to content with the overlay open: the leave gives wanted = false and
  // starts a close; entering the content drops that close above, gives wanted = true, equal to
  // rule.open, and stops here, so the overlay stays open.
  if (wanted == rule.open) return;
  const fw::Duration delay = wanted ? rule.open_delay : rule.close_delay;
  if (delay <= fw::Duration::zero()) {
    if (rule.set_open) rule.set_open(wanted, window, app);
    return;
  }
  fw::AsyncApp cx = app.to_async();
  fw::Task<void> task = cx.foreground().spawn(hover_intent_wait(
      cx, intent.downgrade(), window.lifetime(), &window, delay, wanted, rule.set_open));
  intent.update(app, [&](HoverIntent& h, fw::Context<HoverIntent>&) { h.pending = std::move(task); });
}

fw::HoverHandler hover_intent_listener(HoverRule rule, fw::Entity<HoverIntent> intent) {
  return [rule = std::move(rule), intent = std::move(intent)](bool hovered, fw::Window& window,
                                                              fw::App& app) {
    start_hover_intent(rule, hovered, intent, window, app);
  };
}

fw::Entity<TooltipTriggerState> use_tooltip_trigger_state(const fw::ElementId& id,
                                                          fw::Window& window, fw::App& app) {
  auto state = window.with_keyed_state<TooltipTriggerState>(fw::child_id(id, "trigger-focus"), app,
                                                            TooltipTriggerState{});
  // Later renders find the listener in place; without this return each one would subscribe again.
  if (state.read(app).focus_listener) return state;
  // The state owns the subscription and with it this callback, so a strong capture would keep the
  // state alive for ever.
  fw::WeakEntity<TooltipTriggerState> weak = state.downgrade();
  fw::Subscription sub = window.on_focus_change(
      [weak](const fw::FocusChange& change, fw::Window& w, fw::App& a) {
        auto strong = weak.upgrade();
        if (!strong) return;
        const TooltipTriggerState& s = strong->read(a);
        const fw::FocusId focus = s.focus.id();
        OpenSetter on_change = s.on_change;
        if (!on_change) return;
        // The conditions guard opening only: losing focus closes even when the trigger is disabled
        // or dismissed.
        if (change.entered(focus)) {
          if (!s.enabled || s.dismissed) return;
          if (s.keyboard_focus_only && w.last_input_kind() != fw::InputKind::Keyboard) return;
          on_change(true, w, a);
        } else if (change.left(focus)) {
          on_change(false, w, a);
        }
      });
  state.update(app, [&](TooltipTriggerState& s, fw::Context<TooltipTriggerState>&) {
    s.focus_listener = std::move(sub);
  });
  return state;
}

void close_tooltip_on_press(const fw::Entity<TooltipTriggerState>& state,
                            const fw::Entity<HoverIntent>& intent, const OpenSetter& set_open,
                            bool closes_on_press, bool open, fw::Window& window, fw::App& app) {
  // Set before the early return, so that focus arriving with the press does not open the tooltip
  // even when a press doesn't close it.
  state.update(
      app, [](TooltipTriggerState& s, fw::Context<TooltipTriggerState>&) { s.dismissed = true; });
  if (!closes_on_press) return;
  std::optional<fw::Task<void>> dropped;
  intent.update(app, [&](HoverIntent& h, fw::Context<HoverIntent>&) {
    h.trigger_hovered = false;
    dropped = std::exchange(h.pending, std::nullopt);
  });
  dropped.reset();
  if (open && set_open) set_open(false, window, app);
}

std::vector<std::string> tooltip_content_step(const std::string& text,
                                              const std::vector<std::string>& keys) {
  std::vector<std::string> pieces;
  if (!text.empty()) pieces.push_back(text);
  for (const auto& key : keys) {
    const velpra::text::SharedString glyph = key_name_glyph(key);
    if (!glyph.empty()) pieces.push_back(glyph.str());
  }
  return pieces;
}

}  // namespace vorl::components
