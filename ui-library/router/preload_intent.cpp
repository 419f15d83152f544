#include "ui-library/router/preload_intent.h"

#include <variant>

#include "framework/app/app.h"
#include "framework/window/window.h"
#include "ui-library/router/windows.h"

namespace vorl::router {

std::shared_ptr<Navigator> intent_navigator(const LinkTarget& target, PreloadMode mode,
                                            std::shared_ptr<Navigator> navigator,
                                            std::optional<WindowId> window, fw::App& app) {
  if (!std::holds_alternative<Location>(target) && !std::holds_alternative<Href>(target)) {
    return nullptr;
  }
  if (mode == PreloadMode::Off) return nullptr;
  if (!navigator && window) navigator = window_link_navigator(*window, app);
  if (!navigator) return nullptr;
  if (mode == PreloadMode::RouterDefault && navigator->intent_preload_off()) return nullptr;
  return navigator;
}

std::shared_ptr<IntentState> link_preload_intent(std::shared_ptr<IntentState>& state,
                                                 const LinkTarget& target, PreloadMode mode,
                                                 std::shared_ptr<Navigator> navigator,
                                                 std::optional<WindowId> window, fw::App& app,
                                                 bool same_target) {
  auto chosen = intent_navigator(target, mode, std::move(navigator), window, app);
  if (!chosen) {
    state.reset();
    return nullptr;
  }
  if (!state) {
    state = std::make_shared<IntentState>();
    state->target = target;
    state->navigator = std::move(chosen);
  } else if ((!same_target && !(state->target == target)) || state->navigator != chosen) {
    state->target = target;
    state->navigator = std::move(chosen);
  }
  state->window = window;
  return state;
}

std::shared_ptr<IntentState> link_preload_intent(std::shared_ptr<IntentState>& state,
                                                 const std::optional<fw::FocusHandle>& focus,
                                                 fw::Window& window, const LinkTarget& target,
                                                 PreloadMode mode,
                                                 std::shared_ptr<Navigator> navigator,
                                                 std::optional<WindowId> window_id, fw::App& app,
                                                 bool same_target) {
  const bool fresh = !state;
  auto result =
      link_preload_intent(state, target, mode, std::move(navigator), window_id, app, same_target);
  if (result && fresh) {
    if (focus) result->focus_handle = *focus;
    std::weak_ptr<IntentState> weak = result;
    result->focus_in = window.on_focus_in(result->focus_handle, [weak](fw::Window&, fw::App&) {
      if (auto s = weak.lock()) intent_focus_gained(*s);
    });
  }
  return result;
}

std::shared_ptr<IntentState> link_preload_intent(fw::Window& window, const fw::ElementId& link_id,
                                                 const LinkTarget& target, PreloadMode mode,
                                                 std::shared_ptr<Navigator> navigator,
                                                 std::optional<WindowId> window_id, fw::App& app) {
  return window.with_element_state<std::shared_ptr<IntentState>>(
      link_id, [&](std::optional<std::shared_ptr<IntentState>> kept, fw::Window& w) {
        std::shared_ptr<IntentState> state = kept ? std::move(*kept) : nullptr;
        auto result = link_preload_intent(state, std::nullopt, w, target, mode,
                                          std::move(navigator), window_id, app);
        return std::pair(result, std::move(state));
      });
}

void set_intent(const std::shared_ptr<IntentState>& state, bool on, fw::App& app) {
  if (!state) return;
  state->pending = {};
  if (!on) return;
  std::weak_ptr<IntentState> weak = state;
  LinkTarget target = state->target;
  std::shared_ptr<Navigator> navigator = state->navigator;
  std::optional<WindowId> window = state->window;
  state->pending = app.spawn([weak, target, navigator, window](fw::AsyncApp cx) -> fw::Task<void> {
    co_await cx.foreground().timer(kIntentDelay);
    (void)cx.update([&](fw::App& a) {
      if (a.shutting_down() || weak.expired()) return;
      if (window && router_windows(a) && !router_window_is_open(*window, a)) return;
      navigator->preload(target);
    });
  });
}

void intent_focus_gained(const IntentState& state) {
  if (state.navigator) state.navigator->preload(state.target);
}

}  // namespace vorl::router
