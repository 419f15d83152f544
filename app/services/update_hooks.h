#pragma once
// What the chapter-update checker does for downloads: on each of its ticks the downloads of
// chapters read long enough ago are deleted and a check starts when one is due; after each series
// of a check its status advances; when a check ends the time is recorded, new chapters are
// announced and, when the user asked for it, queued for download. The checker itself (its timer
// and check task) lives elsewhere and calls these with itself as `UpdateCheckerSide`. UI thread.

#include <cstdint>
#include <expected>
#include <string>
#include <optional>
#include <vector>

#include "app/services/download_queue_state.h"
#include "framework/app/app.h"
#include "src/records/library_records.h"
#include "src/storage/database.h"

namespace velpra::ui::services {

inline constexpr std::int64_t kUpdateCheckEvery = 21'600;  // seconds between automatic checks

struct UpdateCheckStatus {
  std::uint8_t state = 0;  // 0 idle, 1 checking
  std::uint32_t done = 0;
  std::uint32_t total = 0;
  std::optional<std::int64_t> last_checked;
  friend bool operator==(const UpdateCheckStatus&, const UpdateCheckStatus&) = default;
};

// The checker as the hooks see it.
class UpdateCheckerSide {
 public:
  virtual ~UpdateCheckerSide() = default;
  virtual UpdateCheckStatus status(fw::App& app) = 0;
  virtual void set_status(UpdateCheckStatus status, fw::App& app) = 0;
  virtual void start_update_check(fw::App& app) = 0;
  virtual void announce_new_chapters(std::vector<records::ChapterUpdate> updates,
                                     std::int64_t started_at, fw::App& app) = 0;
  // Empties the slot of the running check task.
  virtual void clear_running_check(fw::App& app) = 0;
};

// The complete downloads whose chapter was read before the cut-off (`days` before `now`) and that
// completed before it too; none when `days` is 0. The storage error's text on failure.
std::expected<std::vector<records::DownloadRecord>, std::string> read_downloads_to_delete(
    storage::LibraryDatabase& db, std::uint16_t days, std::int64_t now);

// Deletes the downloads read before the cut-off (and completed before it too), then starts a
// check when automatic checks are on and the last one is at least six hours old.
void check_tick(UpdateCheckerSide& checker, fw::App& app);

// The status after series `index` of `total`.
void report_check_progress(UpdateCheckerSide& checker, std::uint32_t index, std::uint32_t total,
                    fw::App& app);

// The end of a check that started at `started_at` with `unseen_at_start` unseen updates: records
// the time, counts what is new, announces it and queues what the user asked to download. UI
// thread.
void finish_check(UpdateCheckerSide& checker, std::uint32_t unseen_at_start,
                  std::int64_t started_at, fw::App& app);

}  // namespace velpra::ui::services
