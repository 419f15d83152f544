#include "ui-library/components/focus.h"

#include <algorithm>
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
  // The stop a run of Tabs would reach first inside the container, found without focusing the
  // stops on the way: the first move goes from where the focus stands, as Tab's would, the rest
  // along the tab order.
  const auto first = window.tab_target(forward);
  if (!first) return;
  const auto stops = window.tab_stops(container.id());
  const std::size_t n = stops.size();
  const auto at = std::ranges::find_if(stops, [&](const auto& s) { return s.id == *first; });
  if (at == stops.end()) return;
  const auto from = static_cast<std::size_t>(at - stops.begin());
  const std::optional<fw::FocusId> start = window.focused();
  const std::size_t moves = std::min(n, static_cast<std::size_t>(kMaxFocusMoves));
  for (std::size_t k = 0; k < moves; ++k) {
    const std::size_t i = forward ? (from + k) % n : (from + n - k) % n;
    if (stops[i].inside) {
      window.focus_as_tab(stops[i].id);
      return;
    }
    if (start && stops[i].id == *start) return;  // round to where it began
  }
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
