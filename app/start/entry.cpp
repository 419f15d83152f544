/*
 * Holds the steps by which a start finds out whether it may go on: the single-instance guard, a
 * lock on the data folder, and the message for a running instance that does not answer. After a
 * restart both the guard and the lock are retried until a deadline, as the old process may still
 * be ending. The clock, the pause and the guard calls come in through GuardCalls, so the waiting
 * can be run without real time.
 */
#include "app/start/entry.h"

#include <fcntl.h>
#include <fmt/core.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

#include "app/notify/chapter_notices.h"
#include "framework/log/log.h"

namespace velpra::ui::start {

bool has_restart_flag(std::span<const char* const> arguments) {
  for (const char* argument : arguments) {
    if (argument != nullptr && std::string_view(argument) == kRestartFlag) return true;
  }
  return false;
}

// The closures keep a view of app_id, not a copy, so its text has to outlive them.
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
  // HandedOver alone is retried; another role is returned at once. The time is checked before the
  // pause, so the last attempt can come about one kRestartRetry after the deadline.
  while (std::holds_alternative<vorl::use::HandedOver>(role) && calls.now() < deadline) {
    calls.sleep(kRestartRetry);
    role = calls.hand_over_nothing();
  }
  // This start ends and the old one goes on: the one trace of a restart that did not happen.
  if (std::holds_alternative<vorl::use::HandedOver>(role))
    fw::log::warn("velpra::ui::start", "{}", kRestartGaveUpMessage);
  return role;
}

// Leaves the source with descriptor -1, so the lock has one owner and the source's destructor
// closes nothing.
DataFolderLock::DataFolderLock(DataFolderLock&& other) noexcept
    : state_(std::exchange(other.state_, State::Unavailable)),
      fd_(std::exchange(other.fd_, -1)),
      error_(std::move(other.error_)) {}

DataFolderLock& DataFolderLock::operator=(DataFolderLock&& other) noexcept {
  if (this != &other) {
    // Gives up the lock held so far; without the self-check above, assigning a lock to itself
    // would release it.
    if (fd_ >= 0) ::close(fd_);
    state_ = std::exchange(other.state_, State::Unavailable);
    fd_ = std::exchange(other.fd_, -1);
    error_ = std::move(other.error_);
  }
  return *this;
}

DataFolderLock::~DataFolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

DataFolderLock DataFolderLock::take(const std::filesystem::path& folder) {
  DataFolderLock lock;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    lock.error_ = error.message();
    return lock;
  }
  const auto path = folder / kDataFolderLockName;
  // O_CLOEXEC keeps the descriptor out of programs started from here, which could otherwise hold
  // the lock after this process ends. O_NOFOLLOW makes a symbolic link at this name an error.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    lock.error_ = std::strerror(errno);
    return lock;
  }
  int taken = 0;
  do {
    // LOCK_NB answers at once instead of waiting. The lock goes with the open descriptor and not
    // with the file's existence, so a lock file left by an earlier run blocks nobody.
    taken = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (taken != 0 && errno == EINTR);
  if (taken != 0) {
    // errno is read before the descriptor is closed, as closing may change it. A lock held
    // elsewhere carries no error text.
    lock.state_ = errno == EWOULDBLOCK ? State::HeldElsewhere : State::Unavailable;
    if (lock.state_ == State::Unavailable) lock.error_ = std::strerror(errno);
    ::close(fd);
    return lock;
  }
  lock.state_ = State::Held;
  lock.fd_ = fd;
  return lock;
}

DataFolderLock claim_data_folder(const std::optional<std::filesystem::path>& folder, bool restart,
                                 const GuardCalls& calls) {
  if (!folder) return {};
  const auto deadline = calls.now() + kRestartDeadline;
  auto lock = DataFolderLock::take(*folder);
  // An ordinary start and a failure other than HeldElsewhere keep the first answer; waiting is for
  // a restart whose old process still holds the lock.
  while (restart && lock.state() == DataFolderLock::State::HeldElsewhere &&
         calls.now() < deadline) {
    calls.sleep(kRestartRetry);
    lock = DataFolderLock::take(*folder);
  }
  return lock;
}

void say_not_answering(const ShowNotification& show) {
  // Written first, so the message is out even when no notification can be shown.
  std::fputs(fmt::format("{}\n", kNotAnswering).c_str(), stderr);
  fw::platform::DesktopNotification notification;
  notification.app_name = std::string(notify::kAppName);
  notification.desktop_entry = std::string(notify::kDesktopEntry);
  notification.title = std::string(kNotAnswering);
  notification.body =
      "This start ended without opening your library. Wait for the running Velpra, or end it, "
      "and start Velpra again.";
  if (auto shown = show(notification); !shown)
    std::fputs(fmt::format("could not show a notification error={}\n", shown.error()).c_str(),
               stderr);
}

}  // namespace velpra::ui::start
