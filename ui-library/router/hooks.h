#pragma once
// Two app-wide hooks the router reads when a program installs them: one speaks a text to screen
// readers after a navigation (the new page's title), the other asks the user before a leave guard
// lets them go. UI thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "framework/async/task.h"

namespace fw {
class App;
}

namespace vorl::router {

struct AnnounceHook {
  std::function<void(std::string_view text, fw::App& app)> announce;
};

// The guard's message and the window (a `fw::WindowHandle` id) it is asked in; true to leave.
struct LeavePromptHook {
  std::function<fw::Task<bool>(std::string message, std::optional<std::uint64_t> window,
                               fw::App& app)>
      prompt;
};
// The name the router's leave guards give the same hook.
using LeaveConfirmer = LeavePromptHook;

}  // namespace vorl::router
