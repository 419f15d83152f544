#include "ui-library/components/focus.h"

#include <array>
#include <memory>
#include <optional>
#include <utility>

#include "framework/app/app.h"
#include "framework/window/keymap.h"
#include "framework/window/window.h"

namespace vorl::components {

void register_focus_bindings(fw::App& app) {
  const std::array<fw::KeyBindingText, 2> bindings = {{
      {"tab", std::string(kFocusNextAction), std::nullopt},
      {"shift-tab", std::string(kFocusPreviousAction), std::nullopt},
  }};
  fw::bind_keys(app, bindings);
}

void move_focus_within(const fw::FocusHandle& container, bool forward, fw::Window& window,
                       fw::App&) {
  const std::optional<fw::FocusId> start = window.focused();
  std::optional<fw::FocusId> first_reached;
  for (int moves = 0; moves < kMaxFocusMoves; ++moves) {
    if (forward) {
      window.focus_next();
    } else {
      window.focus_prev();
    }
    const std::optional<fw::FocusId> now = window.focused();
    if (!now) break;
    if (container.contains_focused(window)) return;
    // A full cycle, or back where it began: nothing inside can be reached.
    if (now == first_reached || now == start) break;
    if (!first_reached) first_reached = now;
  }
  window.restore_focus(start);
}

fw::Div trap_focus(fw::Div div, const fw::FocusHandle& handle) {
  return std::move(div)
      .on_action(std::string(kFocusNextAction),
                 [handle](const fw::Action&, fw::Window& window, fw::App& app) {
                   move_focus_within(handle, true, window, app);
                 })
      .on_action(std::string(kFocusPreviousAction),
                 [handle](const fw::Action&, fw::Window& window, fw::App& app) {
                   move_focus_within(handle, false, window, app);
                 });
}

void use_autofocus(const fw::ElementId& id, const fw::FocusHandle& handle, fw::Duration delay,
                   fw::Window& window, fw::App& app) {
  const bool first = window.with_element_state<bool>(
      fw::child_id(id, "autofocus"), [](std::optional<bool> done, fw::Window&) {
        return std::pair<bool, bool>(!done.value_or(false), true);
      });
  if (!first) return;
  if (delay == fw::Duration::zero()) {
    window.defer_after_draw([handle](fw::Window& w, fw::App&) { handle.focus(w); });
    return;
  }
  // Detached: it focuses even if the element was hidden meanwhile, as long as the window lives.
  const fw::AsyncApp cx = app.to_async();
  cx.foreground()
      .spawn([cx, handle, delay, target = &window, alive = window.lifetime()]() -> fw::Task<void> {
        co_await cx.foreground().timer(delay);
        if (alive.expired()) co_return;
        static_cast<void>(cx.update([&](fw::App&) { handle.focus(*target); }));
      })
      .detach();
}

}  // namespace vorl::components
