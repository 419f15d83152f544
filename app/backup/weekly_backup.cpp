#include "app/backup/weekly_backup.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "app/backup/backup_order.h"
#include "app/backup/backup_tasks.h"
#include "app/settings/persisted.h"
#include "app/start/library_stand_in.h"
#include "base/text/utf8.h"
#include "framework/app/app.h"
#include "framework/log/log.h"
#include "src/records/time.h"

namespace velpra::ui::backup {
namespace {

constexpr std::string_view kWeeklyTarget = "velpra::ui::backup";

// Files without the automatic prefix fail here, so they neither count towards the backups kept nor
// get picked for deletion.
bool is_auto_backup_name(const std::filesystem::path& path) {
  const std::u8string name = path.filename().u8string();
  const std::string text(name.begin(), name.end());
  return text::is_valid_utf8(text) && text.starts_with(kAutoPrefix) && text.ends_with("." + std::string(kBackupExtension));
}

fw::Task<void> weekly_backup_loop(fw::AsyncApp app, fw::Duration first_check) {
  co_await app.foreground().timer(first_check);
  for (;;) {
    auto check = app.update([](fw::App& a) { return run_weekly_check(a); });
    // An empty result means the app has gone, which is how the loop ends at quit.
    if (!check) co_return;
    // The check is awaited before the timer starts, so two checks never overlap and the hour
    // counts from the end of one: after a five-minute backup the next check comes 65 minutes after
    // this one began.
    co_await std::move(*check);
    // The stand-in lasts the whole run: no later check could write either.
    auto standing_in = app.update([](fw::App& a) { return start::library_stand_in(a) != nullptr; });
    if (!standing_in || *standing_in) co_return;
    co_await app.foreground().timer(kWeeklyCheckInterval);
  }
}

}  // namespace

void prune_auto_backups(const std::filesystem::path& folder, const BackupRemover& remove) {
  delete_picked_backups(
      folder,
      [](std::span<const std::filesystem::path> files) {
        std::vector<std::filesystem::path> automatic;
        std::ranges::copy_if(files, std::back_inserter(automatic), is_auto_backup_name);
        return auto_backups_to_delete(automatic);
      },
      remove);
}

void prune_auto_backups(const std::filesystem::path& folder) {
  prune_auto_backups(folder, remove_backup_file);
}

fw::Task<void> run_weekly_check(fw::App& app) {
  if (const auto* stand_in = start::library_stand_in(app)) {
    fw::log::warn(kWeeklyTarget,
                  "no automatic backup this run: the library is an empty stand-in in memory for "
                  "{}, which could not be opened error={}",
                  stand_in->file ? stand_in->file->string() : std::string("no database file"),
                  stand_in->error);
    return fw::Task<void>::ready();
  }
  const auto prefs = ui::settings::persisted_backup_prefs(app).get_untracked(app);
  if (!velpra::settings::weekly_backup_due(prefs, records::unix_seconds(app.wall_now())))
    return fw::Task<void>::ready();
  const std::filesystem::path folder = backups_folder(app);
  // The lambda captures nothing on purpose. Its parameters are kept in the coroutine's frame,
  // whereas captures would die with the temporary lambda at the end of this statement, before the
  // backup is done.
  return [](fw::Task<BackupResult> backup, std::filesystem::path folder) -> fw::Task<void> {
    const BackupResult result = co_await std::move(backup);
    if (!result) {
      fw::log::warn(kWeeklyTarget, "the weekly backup failed error={}", result.error());
      // Leaving before the prune means a failed write never costs an older backup.
      co_return;
    }
    prune_auto_backups(folder);
  }(backup_into_folder(folder, kAutoPrefix, app), folder);
}

void start_weekly_backups(fw::App& app) {
  const auto* given = app.try_global<WeeklyFirstCheck>();
  const fw::Duration first_check = given ? given->delay : kWeeklyFirstCheck;
  app.foreground().spawn(weekly_backup_loop(app.to_async(), first_check)).detach();
}

}  // namespace velpra::ui::backup
