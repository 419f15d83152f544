/*
 * Decides whether a link preloads and through which navigator, keeps the link's state in step with
 * that answer, and starts the preload on hover or focus. The `link_preload_intent` overloads build
 * on each other: the window one keeps the state between renders, the next adds the focus
 * subscription to a new state, the innermost updates target, navigator and window. Hover and focus
 * read only what the last such call stored.
 */
#include "ui-library/router/preload_intent.h"

#include <variant>

#include "framework/app/app.h"
#include "framework/window/window.h"
#include "ui-library/router/windows.h"

namespace vorl::router {

namespace {

// The navigator a link's intents go to, as `intent_navigator` says, without a copy of the given
// one: a link asks on every render. `from_window` holds the window's when that one is chosen.
const std::shared_ptr<Navigator>* chosen_navigator(const LinkTarget& target, PreloadMode mode,
                                                   const std::shared_ptr<Navigator>& navigator,
                                                   std::optional<WindowId> window, fw::App& app,
                                                   std::shared_ptr<Navigator>& from_window) {
  if (!std::holds_alternative<Location>(target) && !std::holds_alternative<Href>(target)) {
    return nullptr;
  }
  if (mode == PreloadMode::Off) return nullptr;
  const std::shared_ptr<Navigator>* chosen = &navigator;
  // The window's navigator is looked up only when none is given. The result may point into
  // `from_window` or at the caller's `navigator`, so both must outlive its use.
  if (!navigator && window) {
    from_window = window_link_navigator(*window, app);
    chosen = &from_window;
  }
  if (!*chosen) return nullptr;
  // Only RouterDefault asks the router: with Intent a link preloads even when the router's links
  // do not.
  if (mode == PreloadMode::RouterDefault && (*chosen)->intent_preload_off()) return nullptr;
  return chosen;
}

}  // namespace

std::shared_ptr<Navigator> intent_navigator(const LinkTarget& target, PreloadMode mode,
                                            std::shared_ptr<Navigator> navigator,
                                            std::optional<WindowId> window, fw::App& app) {
  std::shared_ptr<Navigator> from_window;
  const auto* chosen = chosen_navigator(target, mode, navigator, window, app, from_window);
  return chosen ? *chosen : nullptr;
}

const std::shared_ptr<IntentState>& link_preload_intent(std::shared_ptr<IntentState>& state,
                                                        const LinkTarget& target, PreloadMode mode,
                                                        const std::shared_ptr<Navigator>& navigator,
                                                        std::optional<WindowId> window,
                                                        fw::App& app, bool same_target) {
  std::shared_ptr<Navigator> from_window;
  const auto* chosen = chosen_navigator(target, mode, navigator, window, app, from_window);
  if (!chosen) {
    // If this was the last owner, a hover still waiting finds its weak pointer expired and
    // preloads nothing.
    state.reset();
    return state;
  }
  if (!state) {
    state = std::make_shared<IntentState>();
    state->target = target;
    state->navigator = *chosen;
  } else if ((!same_target && !(state->target == target)) || state->navigator != *chosen) {
    // Changed in place, so the focus subscription and a waiting hover survive a new target.
    // `same_target` spares only the target comparison; a different navigator still leads here.
    state->target = target;
    state->navigator = *chosen;
  }
  state->window = window;
  return state;
}

const std::shared_ptr<IntentState>& link_preload_intent(std::shared_ptr<IntentState>& state,
                                                        const std::optional<fw::FocusHandle>& focus,
                                                        fw::Window& window,
                                                        const LinkTarget& target, PreloadMode mode,
                                                        const std::shared_ptr<Navigator>& navigator,
                                                        std::optional<WindowId> window_id,
                                                        fw::App& app, bool same_target) {
  // Read before the call below, which fills `state`.
  const bool fresh = !state;
  const auto& result =
      link_preload_intent(state, target, mode, navigator, window_id, app, same_target);
  // Subscribed once per state: a `focus` given on a later render is ignored until the state has
  // been cleared and made anew.
  if (result && fresh) new_intent_state(result, focus, window);
  return result;
}

void new_intent_state(const std::shared_ptr<IntentState>& state,
                      const std::optional<fw::FocusHandle>& focus, fw::Window& window) {
  if (focus) state->focus_handle = *focus;
  // The state owns the subscription, so a strong pointer in its callback would keep both alive for
  // good.
  std::weak_ptr<IntentState> weak = state;
  state->focus_in = window.on_focus_in(state->focus_handle, [weak](fw::Window&, fw::App&) {
    if (auto s = weak.lock()) intent_focus_gained(*s);
  });
}

std::shared_ptr<IntentState> link_preload_intent(fw::Window& window, const fw::ElementId& link_id,
                                                 const LinkTarget& target, PreloadMode mode,
                                                 std::shared_ptr<Navigator> navigator,
                                                 std::optional<WindowId> window_id, fw::App& app) {
  return window.with_element_state<std::shared_ptr<IntentState>>(
      fw::child_id(link_id, "preload"), [&](std::optional<std::shared_ptr<IntentState>> kept, fw::Window& w) {
        std::shared_ptr<IntentState> state = kept ? std::move(*kept) : nullptr;
        auto result =
            link_preload_intent(state, std::nullopt, w, target, mode, navigator, window_id, app);
        // `result` is a copy, not a reference to `state`, so it stays set when `state` is moved
        // into the window's storage.
        return std::pair(result, std::move(state));
      });
}

void set_intent(const std::shared_ptr<IntentState>& state, bool on, fw::App& app) {
  if (!state) return;
  // A repeated hover start also restarts the delay: starts at 0 and 30 ms preload once, at 80 ms.
  state->pending = {};
  if (!on) return;
  std::weak_ptr<IntentState> weak = state;
  // Copied at hover start: a render that changes the target during the wait does not change what
  // this hover preloads.
  LinkTarget target = state->target;
  std::shared_ptr<Navigator> navigator = state->navigator;
  std::optional<WindowId> window = state->window;
  state->pending = app.spawn([weak, target, navigator, window](fw::AsyncApp cx) -> fw::Task<void> {
    co_await cx.foreground().timer(kIntentDelay);
    (void)cx.update([&](fw::App& a) {
      if (a.shutting_down() || weak.expired()) return;
      // Checked when the delay ends, and only if the state names a window and the app has router
      // windows.
      if (window && router_windows(a) && !router_window_is_open(*window, a)) return;
      navigator->preload(target);
    });
  });
}

void intent_focus_gained(const IntentState& state) {
  // A waiting hover is left alone, so it still preloads when its delay ends.
  if (state.navigator) state.navigator->preload(state.target);
}

}  // namespace vorl::router
