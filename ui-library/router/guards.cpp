/*
 * Stores a router's leave guards and provides the steps for consulting them: choosing those that
 * apply, asking one, and having the user confirm. The steps are independent, so the caller decides
 * in which order guards are asked and what a refusal means. Confirmation is asynchronous, while
 * choosing and asking finish at once.
 */
#include "ui-library/router/guards.h"

#include <algorithm>

#include "framework/app/app.h"
#include "ui-library/router/framework_windows.h"
#include "ui-library/router/hooks.h"
#include "ui-library/router/windows.h"

namespace vorl::router {

// The counter only goes up, so the id of a removed guard is not given out again and a late
// `remove` cannot hit another guard.
std::uint64_t LeaveGuards::add(LeaveGuard guard) {
  std::uint64_t id = next_id++;
  entries.emplace_back(id, std::move(guard));
  return id;
}

void LeaveGuards::remove(std::uint64_t id) {
  std::erase_if(entries, [id](const auto& e) { return e.first == id; });
}

std::vector<LeaveGuard> choose_leave_guards(const LeaveGuards& guards, std::size_t from,
                                            std::span<const std::uint64_t> committed) {
  std::vector<LeaveGuard> chosen;
  // With `from` 1 and committed ids {10, 20, 30}, scope {0, 10} is too shallow, {1, 99} names a
  // replaced page, and {2, 30} is chosen.
  for (const auto& [id, guard] : guards.entries) {
    if (guard.scope) {
      std::size_t depth = guard.scope->depth;
      // A guard of a page no longer shown is skipped.
      if (depth < from || depth >= committed.size()) continue;
      if (committed[depth] != guard.scope->chain_id) continue;
    }
    chosen.push_back(guard);
  }
  return chosen;
}

LeaveDecision call_leave_guard(const LeaveGuard& guard, const LeaveContext& context,
                               std::optional<WindowId> router_window, fw::App& app) {
  if (!guard.check) return LeaveDecision::allow();
  // The open check applies only to a foreign window; a guard naming the router's own window is
  // asked without it.
  if (guard.window && guard.window != router_window && !router_window_is_open(*guard.window, app)) {
    return LeaveDecision::allow();
  }
  std::optional<WindowId> in = guard.window ? guard.window : router_window;
  return app.update([&](fw::App& a) { return (*guard.check)(context, in, a); });
}

namespace {
fw::Task<bool> answered_leave(fw::Task<std::optional<std::size_t>> prompt) {
  std::optional<std::size_t> chosen = co_await std::move(prompt);
  // Index 0 is "Leave" in the button list of `confirm_leave`; "Stay" and an empty answer both
  // compare unequal and give false.
  co_return chosen == std::size_t{0};
}
}  // namespace

fw::Task<bool> confirm_leave(std::string message, std::optional<WindowId> window, fw::App& app) {
  // A hook without a callable is passed over. The hook gets no window when none was given, as the
  // fallback to the active window comes later.
  if (const auto* hook = app.try_global<LeaveConfirmer>(); hook && hook->prompt) {
    std::optional<std::uint64_t> in;
    if (window) in = framework_window(*window).id;
    return hook->prompt(std::move(message), in, app);
  }
  auto windows = router_windows(app);
  if (!windows) return fw::Task<bool>::ready(false);
  if (!window) window = windows->active_window(app);
  if (!window) return fw::Task<bool>::ready(false);
  auto prompt = windows->prompt(*window, std::move(message), {"Leave", "Stay"}, app);
  if (!prompt) return fw::Task<bool>::ready(false);
  // The coroutine takes the prompt by value, so its frame owns the task while it waits.
  return answered_leave(std::move(*prompt));
}

}  // namespace vorl::router
