#pragma once
// Leave guards: callables a page registers to be asked before the user leaves it, by navigating
// away or by closing its window. A guard lets the user go, stops at once, or asks the user to
// confirm with a message ("Leave" / "Stay"). UI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "framework/async/task.h"
#include "ui-library/router/links.h"
#include "ui-library/router/location.h"

namespace fw {
class App;
}

namespace vorl::router {

// What a guard is told: the location being left and the one gone to (none when the window
// closes).
struct LeaveContext {
  Location from;
  std::optional<Location> to;
};

struct LeaveDecision {
  enum class Kind : std::uint8_t { Allow, Block, Confirm };
  Kind kind = Kind::Allow;
  std::string message;  // Confirm

  static LeaveDecision allow() { return {}; }
  static LeaveDecision block() { return {.kind = Kind::Block}; }
  static LeaveDecision confirm(std::string message) {
    return {.kind = Kind::Confirm, .message = std::move(message)};
  }
};

// A guard is told the window it runs in (its own, else the router's; none for a windowless
// router).
using LeaveCheck = std::shared_ptr<
    const std::function<LeaveDecision(const LeaveContext&, std::optional<WindowId>, fw::App&)>>;

// The page a guard belongs to: its outlet depth and chain id.
struct GuardScope {
  std::size_t depth = 0;
  std::uint64_t chain_id = 0;
};

struct LeaveGuard {
  std::optional<GuardScope> scope;  // none: a guard of the whole router
  std::optional<WindowId> window;   // none: the router's own window
  LeaveCheck check;
};

// A router's guards in registration order; shared with the pages through its navigator.
struct LeaveGuards {
  std::vector<std::pair<std::uint64_t, LeaveGuard>> entries;
  std::uint64_t next_id = 1;

  // Adds a guard; the id removes it.
  std::uint64_t add(LeaveGuard guard);
  void remove(std::uint64_t id);
};

// The guards to ask when outlets from depth `from` on are left, given the chain ids of the
// committed outlets: every router-wide guard, and every scoped guard at a depth in
// [from, committed.size()) whose chain id is that of the outlet there; copies, in registration
// order.
std::vector<LeaveGuard> choose_leave_guards(const LeaveGuards& guards, std::size_t from,
                                            std::span<const std::uint64_t> committed);

// Asks one guard; a guard whose own window is no longer open counts as Allow.
LeaveDecision call_leave_guard(const LeaveGuard& guard, const LeaveContext& context,
                               std::optional<WindowId> router_window, fw::App& app);

// Asks the user to confirm leaving: the installed `LeaveConfirmer` (hooks.h), else a warning
// prompt with "Leave" and "Stay" in the given window or the active one. False for "Stay", a dismissed prompt, or no
// window to ask in.
fw::Task<bool> confirm_leave(std::string message, std::optional<WindowId> window, fw::App& app);

}  // namespace vorl::router
