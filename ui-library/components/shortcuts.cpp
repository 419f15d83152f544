/*
 * Turns shortcut text into key chords or two-key sequences and runs their callbacks from an
 * app-wide keystroke interceptor. Entries are gathered with bind_shortcut_text, then handed to
 * attach_shortcuts, whose closure owns the state shared by successive keystrokes. Each keystroke
 * from the attached window is first tried as the end of a sequence, then as a chord. A chord that
 * also starts a sequence is held back by a timer, so that the second key can still replace it.
 */
#include "ui-library/components/shortcuts.h"

#include <algorithm>
#include <array>

#include "base/text/case_mapping.h"
#include "framework/window/keymap.h"
#include "framework/window/window.h"

namespace vorl::components {
namespace {

// For letters and these named keys Shift changes no symbol that could be matched instead, so
// matches_shortcut compares it exactly: "k" does not match Shift+K.
bool shift_is_part_of_the_key(std::string_view key) {
  if (key.size() == 1 && key[0] >= 'a' && key[0] <= 'z') return true;
  constexpr std::array<std::string_view, 8> kKeys = {"up",    "tab",   "left",   "down",
                                                     "right", "enter", "escape", "backspace"};
  return std::ranges::find(kKeys, key) != kKeys.end();
}

struct Pending {
  std::string key;
  fw::Instant at;
};

struct Delayed {
  ShortcutCallback callback;
  fw::Task<void> timer;  // dropping it cancels the wait
};

struct ShortcutHookState {
  std::optional<Pending> pending;
  std::optional<Delayed> delayed;
  ShortcutSet set;
  fw::Window* window = nullptr;
  // Checked before the raw window pointer is used from the timer, which can fire after the window
  // has gone.
  std::weak_ptr<const void> window_alive;
};

bool may_act(const ShortcutEntry& entry, bool typing) {
  return !typing || entry.allowed_while_typing;
}

void run(const ShortcutCallback& callback, fw::Window& window, fw::App& app) {
  if (callback) callback(window, app);
}

// Runs a waiting delayed action now; its timer goes with it.
void flush_delayed(ShortcutHookState& state, fw::Window& window, fw::App& app) {
  if (!state.delayed) return;
  ShortcutCallback callback = std::move(state.delayed->callback);
  state.delayed.reset();
  run(callback, window, app);
}

// Sequence steps carry no modifiers, so a chord with a modifier never has to wait for a second
// key.
bool is_prefix(const ShortcutSet& set, const ShortcutKeys& keys) {
  if (keys.control || keys.platform || keys.alt || keys.shift) return false;
  return std::ranges::any_of(set.entries, [&](const ShortcutEntry& e) {
    const auto* sequence = std::get_if<ShortcutSequence>(&e.trigger);
    return sequence != nullptr && sequence->first == keys.key;
  });
}

fw::Task<void> run_delayed_shortcut(fw::AsyncApp cx, std::weak_ptr<ShortcutHookState> weak,
                                    fw::Duration timeout) {
  co_await cx.foreground().timer(timeout);
  // The state owns this task through its delayed slot, so the task holds it only weakly while
  // waiting; a strong pointer would be a cycle.
  auto state = weak.lock();
  if (!state || state->window_alive.expired() || !state->delayed) co_return;
  // Empty the slot first: the action runs exactly once.
  ShortcutCallback callback = std::move(state->delayed->callback);
  fw::Task<void> self = std::move(state->delayed->timer);
  state->delayed.reset();
  self.detach();  // this very task: let it finish instead of cancelling itself
  fw::Window* window = state->window;
  static_cast<void>(cx.update([&](fw::App& app) { run(callback, *window, app); }));
}

bool handle_shortcut_keystroke(const std::shared_ptr<ShortcutHookState>& state,
                               const fw::KeystrokeEvent& event, fw::Window& window, fw::App& app) {
  if (&window != state->window || event.event.keystroke.key.empty()) return false;
  const bool typing = focus_is_in_text_field(event.contexts);
  const std::string key = velpra::text::ascii_lowercase(event.event.keystroke.key);
  const fw::Instant now = app.to_async().now();
  // Taken out at once, so a remembered key serves only the very next keystroke, whether or not
  // that completes a sequence.
  const std::optional<Pending> pending = std::exchange(state->pending, std::nullopt);

  if (pending) {
    // Clamped to zero should the clock not have advanced. With a timeout of 500 ms, a second key
    // after exactly 500 ms still counts.
    const fw::Duration since = now > pending->at ? now - pending->at : fw::Duration::zero();
    if (since <= state->set.timeout) {
      for (const auto& entry : state->set.entries) {
        const auto* sequence = std::get_if<ShortcutSequence>(&entry.trigger);
        if (sequence == nullptr || sequence->first != pending->key || sequence->second != key)
          continue;
        if (may_act(entry, typing)) {
          state->delayed.reset();  // cancelled without running
          run(entry.callback, window, app);
          return true;
        }
        // The sequence is barred while typing, but the held chord was already accepted, so it runs
        // now and the key itself passes on.
        flush_delayed(*state, window, app);
        return false;
      }
    }
  }

  // This key completes no sequence, so the held chord runs before anything the key triggers. With
  // "g" and "g-i" bound, pressing g then x runs g's action first.
  flush_delayed(*state, window, app);

  // The first matching chord decides, even when typing bars it; later entries for the same keys
  // are not tried.
  for (const auto& entry : state->set.entries) {
    const auto* keys = std::get_if<ShortcutKeys>(&entry.trigger);
    if (keys == nullptr || !matches_shortcut(*keys, event.event.keystroke)) continue;
    const bool prefix = is_prefix(state->set, *keys);
    if (!may_act(entry, typing)) {
      // Still remembered, because a sequence starting with this key may be allowed while typing
      // although the chord is not.
      if (prefix) state->pending = Pending{key, now};
      return false;
    }
    if (prefix) {
      state->pending = Pending{key, now};
      const fw::AsyncApp cx = app.to_async();
      std::weak_ptr<ShortcutHookState> weak = state;
      state->delayed = Delayed{
          .callback = entry.callback,
          .timer = cx.foreground().spawn(run_delayed_shortcut(cx, weak, state->set.timeout)),
      };
    } else {
      run(entry.callback, window, app);
    }
    return true;
  }

  // Kept without checking that a sequence starts with it; the comparison on the next keystroke
  // sorts that out.
  state->pending = Pending{key, now};
  return false;
}

}  // namespace

// Expects lowercase input, which both callers in the parsing code ensure.
std::string normalize_key_name(std::string_view name) {
  if (name == " ") return "space";
  if (name == "esc") return "escape";
  if (name == "del") return "delete";
  if (name == "arrowup") return "up";
  if (name == "arrowdown") return "down";
  if (name == "arrowleft") return "left";
  if (name == "arrowright") return "right";
  return std::string(name);
}

// The last part is the key and the ones before it are modifiers; unknown modifier words are
// ignored. "ctrl_shift_k" gives key "k" with control and shift set.
ShortcutKeys parse_shortcut_keys(std::string_view text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const auto at = text.find('_', start);
    parts.push_back(velpra::text::ascii_lowercase(text.substr(start, at - start)));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  ShortcutKeys keys;
  keys.key = normalize_key_name(parts.back());
  parts.pop_back();
  for (const auto& word : parts) {
    if (word == "alt" || word == "option") {
      keys.alt = true;
    } else if (word == "ctrl" || word == "meta" || word == "command") {
      // All three words set control; the platform flag is left at its default here.
      keys.control = true;
    } else if (word == "shift") {
      keys.shift = true;
    }
  }
  return keys;
}

bool matches_shortcut(const ShortcutKeys& shortcut, const fw::Keystroke& keystroke) {
  if (shortcut.key.empty()) return false;
  const std::string key = velpra::text::ascii_lowercase(keystroke.key);
  const bool by_key = shortcut.key == key;
  // The typed character counts too, so "?" matches by what was typed even when the key is reported
  // under another name.
  const bool by_char =
      keystroke.key_char && shortcut.key == velpra::text::ascii_lowercase(*keystroke.key_char);
  if (!by_key && !by_char) return false;
  const fw::Modifiers& m = keystroke.modifiers;
  if (m.control != shortcut.control || m.platform != shortcut.platform || m.alt != shortcut.alt)
    return false;
  if (shift_is_part_of_the_key(key)) return m.shift == shortcut.shift;
  // For symbols, Shift may merely be needed to type them, so a plain "?" accepts it. It is
  // compared when the shortcut asks for it or when control or platform is held with it.
  if (shortcut.shift || ((m.control || m.platform) && m.shift)) return m.shift == shortcut.shift;
  return true;
}

bool focus_is_in_text_field(std::span<const std::string> contexts) {
  return std::ranges::any_of(contexts, [](const std::string& c) {
    return c == "VorlTextInput" || c == "VorlRichEditor" || c == "CodeEditor";
  });
}

void bind_shortcut_text(ShortcutSet& set, std::string_view text, ShortcutCallback callback) {
  const auto dash = text.find('-');
  // A dash means a sequence only without an underscore: "g-i" is g then i, while "ctrl_-" is a
  // chord on the dash key.
  if (dash != std::string_view::npos && text.find('_') == std::string_view::npos) {
    set.entries.push_back(
        {.trigger =
             ShortcutSequence{
                 normalize_key_name(velpra::text::ascii_lowercase(text.substr(0, dash))),
                 normalize_key_name(velpra::text::ascii_lowercase(text.substr(dash + 1)))},
         .callback = std::move(callback)});
    return;
  }
  set.entries.push_back({.trigger = parse_shortcut_keys(text), .callback = std::move(callback)});
}

fw::Subscription attach_shortcuts(ShortcutSet set, fw::Window& window, fw::App& app) {
  auto state = std::make_shared<ShortcutHookState>();
  state->set = std::move(set);
  state->window = &window;
  state->window_alive = window.lifetime();
  return fw::intercept_keystrokes(
      app, [state](const fw::KeystrokeEvent& event, fw::Window& w, fw::App& a) {
        return handle_shortcut_keystroke(state, event, w, a);
      });
}

}  // namespace vorl::components
