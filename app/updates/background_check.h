#pragma once
// The check for new chapters without a window: given a data folder it reads its settings straight
// from their files, opens its own connection to the library and its own network side, checks the
// followed series one at a time on the calling thread (local series are left to the app), stores
// them as the app's checker does, and announces what it found with desktop notifications only.
// It shares no state with a running app; it writes "updates-checked-at" straight into its file.
//
// It is registered as the background task "check-updates" in a process-wide list at start. The
// program itself never runs registered tasks; a runner gives the context.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/start/services.h"
#include "ui-library/use/notification.h"

namespace velpra::ui::updates {

inline constexpr std::int64_t kBackgroundCheckEvery = 3'600;  // seconds since the last check

struct BackgroundContext {
  std::filesystem::path data_folder;  // the database, the notification icon
  // Where the settings files are; the data folder when absent.
  std::optional<std::filesystem::path> settings_folder;
  // Set from elsewhere to stop before the next series.
  std::shared_ptr<const std::atomic<bool>> stop;
  // How a notification is shown; the process's notification service when empty.
  std::function<std::expected<void, std::string>(vorl::use::Notification)> show_notification;
  start::SourceStackBuilder build_stack = start::program_source_stack();
  // The pause after each fetched series, and the clock in seconds since 1970.
  std::function<void(std::chrono::seconds)> sleep;
  std::function<std::int64_t()> now;
};

// Runs one check on the calling thread, which must not be one of the I/O runtime's (the program
// stops when it is). True when it ended early: the library or the network could not be opened,
// the series could not be listed, or it was stopped; false when there was nothing to do (checks
// off, the last one less than an hour ago) or it ran to its end.
bool run_background_check(const BackgroundContext& context);

// An entry of the process's list of background tasks.
struct BackgroundTask {
  std::string_view name;
  bool (*run)(const BackgroundContext&) = nullptr;
  const BackgroundTask* next = nullptr;
};

// Pushes the entry at the head of the list (lock-free; any thread). The entry lives for the
// process.
void register_background_task(BackgroundTask& task);

// The newest entry; walk `next` for the rest.
const BackgroundTask* background_tasks();

}  // namespace velpra::ui::updates
