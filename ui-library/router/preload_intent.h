#pragma once
// Preloading on intent: a link's target is preloaded when the pointer has rested on the link for
// 50 ms, or at once when the link gains keyboard focus, so that the click that usually follows
// finds the data loaded. UI thread only.
//
// The link keeps one `IntentState` under its element id; reporting hover start and end goes
// through `set_intent`, focus gained through `intent_focus_gained`.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "framework/app/subscription.h"
#include "framework/async/task.h"
#include "framework/element/element_id.h"
#include "framework/window/focus.h"
#include "ui-library/router/links.h"
#include "ui-library/router/navigator.h"

namespace fw {
class App;
class Window;
}  // namespace fw

namespace vorl::router {

enum class PreloadMode : std::uint8_t {
  Intent = 0,         // preload on hover or focus
  Off = 1,            // never
  RouterDefault = 2,  // on intent unless the router says links do not
};

inline constexpr std::chrono::milliseconds kIntentDelay{50};

struct IntentState {
  LinkTarget target;
  std::shared_ptr<Navigator> navigator;
  std::optional<WindowId> window;  // the window the link is in
  fw::Task<void> pending;          // the preload waiting out its delay
  fw::FocusHandle focus_handle;    // the link tracks keyboard focus with it
  std::optional<fw::Subscription> focus_in;
};

// The navigator a link's intents go to: the given one, else the window's. None when the target is
// not in the app (only `Location` and `Href` qualify), when there is no navigator, when the mode
// is Off, or when it is RouterDefault and the router says links do not preload.
std::shared_ptr<Navigator> intent_navigator(const LinkTarget& target, PreloadMode mode,
                                            std::shared_ptr<Navigator> navigator,
                                            std::optional<WindowId> window, fw::App& app);

// The link's state, made on first use and brought up to date with the given target and navigator
// afterwards; none (and `state` cleared) when the link does not preload. Gives `state` back.
// `same_target` says the caller knows `target` is the one of the last call, which is then not
// compared again.
const std::shared_ptr<IntentState>& link_preload_intent(std::shared_ptr<IntentState>& state,
                                                        const LinkTarget& target, PreloadMode mode,
                                                        const std::shared_ptr<Navigator>& navigator,
                                                        std::optional<WindowId> window,
                                                        fw::App& app, bool same_target = false);

// The same for a link being drawn: a state made here comes with a subscription that preloads when
// keyboard focus moves into the element of its `focus_handle` (the given one, else a new one),
// which the link tracks. The caller keeps `state` between renders.
const std::shared_ptr<IntentState>& link_preload_intent(std::shared_ptr<IntentState>& state,
                                                        const std::optional<fw::FocusHandle>& focus,
                                                        fw::Window& window,
                                                        const LinkTarget& target, PreloadMode mode,
                                                        const std::shared_ptr<Navigator>& navigator,
                                                        std::optional<WindowId> window_id,
                                                        fw::App& app, bool same_target = false);

// The same with the state kept as element state under the link's child id "preload". The link
// tracks focus with `state->focus_handle`.
std::shared_ptr<IntentState> link_preload_intent(fw::Window& window, const fw::ElementId& link_id,
                                                 const LinkTarget& target, PreloadMode mode,
                                                 std::shared_ptr<Navigator> navigator,
                                                 std::optional<WindowId> window_id, fw::App& app);

// Completes a link's new state: its focus handle (the given one, else its own) and the
// subscription that preloads the target at once when keyboard focus moves into that handle.
void new_intent_state(const std::shared_ptr<IntentState>& state,
                      const std::optional<fw::FocusHandle>& focus, fw::Window& window);

// Hover start: the waiting preload is dropped and a new one waits `kIntentDelay`, then preloads
// the target as it is now, unless the link's window has closed or the app is quitting. Hover end:
// the waiting preload is dropped.
void set_intent(const std::shared_ptr<IntentState>& state, bool on, fw::App& app);

// Keyboard focus moved onto the link: its target is preloaded at once.
void intent_focus_gained(const IntentState& state);

}  // namespace vorl::router
