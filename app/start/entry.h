#pragma once
// The first steps of the program: the "--restart" scan and the single-instance guard, with a
// restarting start waiting for the old instance to go.

#include <chrono>
#include <functional>
#include <span>
#include <string_view>

#include "ui-library/use/instance.h"

namespace velpra::ui::start {

// Names the single-instance socket and stands in the launch record.
inline constexpr std::string_view kAppId = "com.dunmar.velpra";
inline constexpr std::string_view kRestartFlag = "--restart";
inline constexpr std::chrono::milliseconds kRestartRetry{250};
inline constexpr std::chrono::seconds kRestartDeadline{15};

// True when one argument, the program path included, is exactly "--restart".
bool has_restart_flag(std::span<const char* const> arguments);

// What the guard step calls; the real ones are the guard, the steady clock and a blocking sleep.
struct GuardCalls {
  std::function<vorl::use::InstanceRole()> hand_over_arguments;  // this start's args and folder
  std::function<vorl::use::InstanceRole()> hand_over_nothing;    // an empty hand-off
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<void(std::chrono::milliseconds)> sleep;
};

GuardCalls real_guard_calls(std::string_view app_id);

// A normal start tries the guard once with its arguments. A restart hands over nothing, and
// while another instance still answers tries again every 250 ms until 15 s after the first try;
// `HandedOver` then means the old instance did not go and this start ends.
vorl::use::InstanceRole settle_instance_guard(bool restart, const GuardCalls& calls);

}  // namespace velpra::ui::start
