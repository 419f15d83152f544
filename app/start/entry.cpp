#include "app/start/entry.h"

#include <cstring>
#include <thread>
#include <utility>

namespace velpra::ui::start {

bool has_restart_flag(std::span<const char* const> arguments) {
  for (const char* argument : arguments) {
    if (argument != nullptr && std::string_view(argument) == kRestartFlag) return true;
  }
  return false;
}

GuardCalls real_guard_calls(std::string_view app_id) {
  return {
      .hand_over_arguments = [app_id] { return vorl::use::guard_single_instance(app_id); },
      .hand_over_nothing =
          [app_id] { return vorl::use::single_instance_guard(app_id, {}, std::nullopt); },
      .now = [] { return std::chrono::steady_clock::now(); },
      .sleep = [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); },
  };
}

vorl::use::InstanceRole settle_instance_guard(bool restart, const GuardCalls& calls) {
  const auto deadline = calls.now() + kRestartDeadline;
  if (!restart) return calls.hand_over_arguments();
  auto role = calls.hand_over_nothing();
  while (std::holds_alternative<vorl::use::HandedOver>(role) && calls.now() < deadline) {
    calls.sleep(kRestartRetry);
    role = calls.hand_over_nothing();
  }
  return role;
}

}  // namespace velpra::ui::start
