#pragma once
// Actions, key bindings and key contexts.
//
// An action is a named intent, "namespace::Name", registered with a documentation text before the
// first binding uses it. A binding maps a keystroke text ("ctrl-k", "shift-tab", "secondary-z";
// "secondary" is ctrl on this desktop) to an action, optionally only while a key context is on
// the focused element's path. Registration and binding happen at start-up: an unknown action or
// a keystroke text that does not parse stops the program there.
//
// A key-down goes, in this fixed order: to the app's keystroke interceptors (which may stop it),
// to capture-phase key listeners (window to focused element), to the bindings that match (the
// deepest context first, then the later registration; each action dispatched capture then bubble
// along the focus path, then to the app's action handlers, until a handler does not `propagate()`),
// to bubble-phase key listeners (focused element to window), then Enter or Space clicks a focused
// clickable element, and finally a produced character goes to the focused text-input handler.

#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/app/subscription.h"
#include "framework/window/input.h"

namespace fw {

class App;
class Window;

struct KeystrokeError {
  std::string text;    // the text that did not parse
  std::string reason;  // what was wrong with it
  std::string display() const;
};

// Parses "ctrl-shift-k", "secondary-z", "shift-tab", "-", "ctrl--". Modifier names: ctrl
// (control), alt, shift, platform (super, cmd, win), fn, secondary (= ctrl here).
std::expected<Keystroke, KeystrokeError> parse_keystroke(std::string_view text);
// The binding text of a keystroke ("ctrl-shift-k").
std::string keystroke_text(const Keystroke& keystroke);
// A label for people and assistive technology ("Ctrl+Shift+K").
std::string keystroke_label(const Keystroke& keystroke);

// An action: its full name is its identity.
struct Action {
  std::string name;
  friend bool operator==(const Action&, const Action&) = default;
};

struct ActionInfo {
  std::string name;
  std::string documentation;
};

// Registers actions (a name must be "snake_case::PascalCase", once; otherwise the program stops).
void register_actions(App& app, std::span<const ActionInfo> actions);
void register_action(App& app, std::string name, std::string documentation);
// Every registered action, in registration order.
std::vector<ActionInfo> registered_actions(App& app);
bool is_action_registered(App& app, std::string_view name);

struct KeyBindingText {
  std::string keystroke;
  std::string action;
  std::optional<std::string> context;  // none: everywhere
};

struct KeyBinding {
  Keystroke keystroke;
  Action action;
  std::optional<std::string> context;
};

// Adds bindings in order; a text that does not parse or names an unknown action stops the program.
void bind_keys(App& app, std::span<const KeyBindingText> bindings);
// The bindings that apply to `keystroke` with `contexts` (window to focused element) in force,
// in the order they are tried.
std::vector<KeyBinding> bindings_for(App& app, const Keystroke& keystroke,
                                     std::span<const std::string> contexts);
// The bindings of an action (for menus and accessible key shortcuts).
std::vector<KeyBinding> bindings_of(App& app, std::string_view action);

// A keystroke on its way: the window it came to and the key contexts in force there.
struct KeystrokeEvent {
  KeyDownEvent event;
  std::vector<std::string> contexts;
};

// Sees every key-down of the app's windows before bindings and listeners; returning true stops
// the keystroke. Ends when the subscription is dropped.
Subscription intercept_keystrokes(
    App& app, std::function<bool(const KeystrokeEvent&, Window&, App&)> interceptor);

// App-wide handler of an action, after every element handler (bubble phase). Like element
// handlers it consumes the action unless it calls `window.propagate()`.
Subscription on_app_action(App& app, std::string action,
                           std::function<void(const Action&, Window&, App&)> handler);

namespace detail {
// For the window's dispatch.
bool run_keystroke_interceptors(App& app, const KeystrokeEvent& event, Window& window);
// Runs the app-wide handlers of `action`; true when one consumed it.
bool run_app_action_handlers(App& app, const Action& action, Window& window);
}  // namespace detail

}  // namespace fw
