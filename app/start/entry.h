#pragma once
// The first steps of the program: the "--restart" scan and the single-instance guard, with a
// restarting start waiting for the old instance to go, then the data folder's lock: one program
// at a time uses a data folder (its library, downloads, scans and backups), so a start that could
// not hand over to a running one that holds the lock leaves without opening anything.

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "framework/platform/desktop_notifications.h"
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
// Logged when a restart gives up on the old instance.
inline constexpr std::string_view kRestartGaveUpMessage =
    "the running instance did not quit within 15 s; this restart ends";

// The lock file in the data folder, and what a start says when another program holds it.
inline constexpr std::string_view kDataFolderLockName = "velpra.lock";
inline constexpr std::string_view kNotAnswering = "Velpra is already running but is not answering";
inline constexpr std::string_view kGuardFailedMessage =
    "the single-instance guard could not be set up; this start runs without it";

// The data folder's lock (flock on kDataFolderLockName), held while this value lives; the
// program keeps it until it ends. Never passed on to the programs it starts.
class DataFolderLock {
 public:
  enum class State {
    Held,           // this program holds it
    HeldElsewhere,  // another program holds it
    Unavailable,    // no lock could be taken: no data folder, or `error` says why
  };

  DataFolderLock() = default;
  DataFolderLock(DataFolderLock&& other) noexcept;
  DataFolderLock& operator=(DataFolderLock&& other) noexcept;
  DataFolderLock(const DataFolderLock&) = delete;
  DataFolderLock& operator=(const DataFolderLock&) = delete;
  ~DataFolderLock();

  State state() const { return state_; }
  const std::string& error() const { return error_; }

  // Creates the folder with its parents and takes the lock without waiting.
  static DataFolderLock take(const std::filesystem::path& folder);

 private:
  State state_ = State::Unavailable;
  int fd_ = -1;
  std::string error_;
};

// The lock on `folder` (none: Unavailable, no error). A restart, whose old instance may still be
// on its way out, tries again every 250 ms while another holds it, until 15 s after the first try.
DataFolderLock claim_data_folder(const std::optional<std::filesystem::path>& folder, bool restart,
                                 const GuardCalls& calls);

// Says kNotAnswering on standard error and as a desktop notification through `show` (its failure
// is said on standard error too).
using ShowNotification =
    std::function<std::expected<void, std::string>(const fw::platform::DesktopNotification&)>;
void say_not_answering(const ShowNotification& show);

}  // namespace velpra::ui::start
