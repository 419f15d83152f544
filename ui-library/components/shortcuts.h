#pragma once
// Keyboard shortcuts written as short texts: "meta_k" (Ctrl+K), "escape", "shift_/", and two-key
// sequences "g-h". A set is attached to one window and one view; it sees each keystroke of that
// window before the ordinary dispatch. A sequence must complete within its time-out (800 ms), a
// key that also starts a sequence waits for the time-out before it acts, and plain keys stay
// silent while the user types in a text field. UI thread only.

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "framework/app/app.h"
#include "framework/app/subscription.h"
#include "framework/time/instant.h"
#include "framework/window/input.h"

namespace fw {
class Window;
}

namespace vorl::components {

struct ShortcutKeys {
  std::string key;  // ASCII lower case, normalised; empty matches nothing
  bool control = false;
  bool platform = false;  // never set by the parser: the Super key never matches
  bool alt = false;
  bool shift = false;
  friend bool operator==(const ShortcutKeys&, const ShortcutKeys&) = default;
};

struct ShortcutSequence {
  std::string first, second;  // ASCII lower case, normalised
  friend bool operator==(const ShortcutSequence&, const ShortcutSequence&) = default;
};

// Runs a shortcut; the caller binds the view it acts on (see `view_shortcut`).
using ShortcutCallback = std::function<void(fw::Window& window, fw::App& app)>;

struct ShortcutEntry {
  std::variant<ShortcutSequence, ShortcutKeys> trigger;
  ShortcutCallback callback;
  bool allowed_while_typing = false;
};

inline constexpr fw::Duration kShortcutSequenceTimeout = std::chrono::milliseconds(800);

struct ShortcutSet {
  std::vector<ShortcutEntry> entries;  // in binding order
  fw::Duration timeout = kShortcutSequenceTimeout;
};

// " " → "space", "esc" → "escape", "del" → "delete", "arrowup" → "up" (and down, left, right);
// anything else as it is (compared exactly).
std::string normalize_key_name(std::string_view name);

// "meta_k" → Ctrl+K. Parts split at "_"; the last is the key, the others modifier words ("alt",
// "option"; "ctrl", "meta", "command"; "shift"), other words skipped. Never fails.
ShortcutKeys parse_shortcut_keys(std::string_view text);

// Whether the keystroke triggers the shortcut (by key or by the character it types; shift is
// compared only where it changes which key it is).
bool matches_shortcut(const ShortcutKeys& shortcut, const fw::Keystroke& keystroke);

// Whether a key context of the focus path is a text field's.
bool focus_is_in_text_field(std::span<const std::string> contexts);

// Appends the entry of `text`: "g-h" (with "-" and no "_") is a sequence, anything else a
// combination. Not allowed while typing.
void bind_shortcut_text(ShortcutSet& set, std::string_view text, ShortcutCallback callback);

// A callback that runs `f` on the view's state inside an update of it; nothing once the view is
// gone.
template <class T, class F>
ShortcutCallback view_shortcut(fw::WeakEntity<T> view, F f) {
  return [view = std::move(view), f = std::move(f)](fw::Window& window, fw::App& app) mutable {
    static_cast<void>(
        view.update(app, [&](T& state, fw::Context<T>& cx) { f(state, window, cx); }));
  };
}

// Attaches the set to `window`: it sees the window's keystrokes until the returned subscription
// (owned by the view that attached it) is dropped.
[[nodiscard]] fw::Subscription attach_shortcuts(ShortcutSet set, fw::Window& window, fw::App& app);

}  // namespace vorl::components
