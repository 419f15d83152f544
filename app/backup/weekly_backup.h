#pragma once
// The weekly automatic backup: 120 s after launch and then every hour, a backup into the data
// folder's "backups" is written when "automatic" is on and the last backup of any kind is a week
// old; after each one only the four newest automatic backups are kept. Never of the empty
// in-memory library that stands in for a database file that could not be opened. UI thread.

#include <cstdint>
#include <filesystem>

#include "app/backup/backup_order.h"
#include "framework/async/task.h"
#include "framework/time/instant.h"
#include "src/settings/prefs.h"

namespace fw {
class App;
}

namespace velpra::ui::backup {

inline constexpr fw::Duration kWeeklyFirstCheck = std::chrono::seconds(120);
inline constexpr fw::Duration kWeeklyCheckInterval = std::chrono::seconds(3600);

// The first check's delay in a test copy of the program (a test target, never the release
// build), given as a global before the launch steps run; kWeeklyFirstCheck without one.
struct WeeklyFirstCheck {
  fw::Duration delay = kWeeklyFirstCheck;
};

// Deletes all but the four newest automatic backups of `folder` (files named
// "velpra-auto-….velpra-backup", by path order); a file that cannot be deleted is logged and the
// others still go. `remove` is the deletion (replaceable in tests).
void prune_auto_backups(const std::filesystem::path& folder, const BackupRemover& remove);
void prune_auto_backups(const std::filesystem::path& folder);

// One check: writes the backup when due and prunes after a success. While the library is the
// in-memory stand-in it writes nothing and deletes nothing, and logs why.
fw::Task<void> run_weekly_check(fw::App& app);

// Starts the task at launch; it runs until the app quits, or until its first check when the
// library is the in-memory stand-in, which it is for the whole run.
void start_weekly_backups(fw::App& app);
// The names the launch-time set-up uses.
inline void install_backups(fw::App& app) { start_weekly_backups(app); }
inline fw::Task<void> run_weekly_backup(fw::App& app) { return run_weekly_check(app); }

}  // namespace velpra::ui::backup
