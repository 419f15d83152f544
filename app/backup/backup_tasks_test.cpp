/*
 * Tests backups end to end: most tests set up a data folder with a real library file, drive the
 * app's tasks with a test clock, and then look at the files, settings and log lines left behind.
 * They do so through Machine, which turns a task into a plain result by running the app until
 * nothing is left to do. The first group covers the carried settings, restores, names, the list
 * and the clean-up after a killed run; the second covers the weekly task and its pruning. Files
 * put where a folder should be bring about some of the failures.
 */
#include "app/backup/backup_tasks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <thread>

#include <fmt/format.h>

#include "app/appearance/look_service.h"
#include "app/backup/weekly_backup.h"
#include "app/data/queries.h"
#include "app/pages/testing/page_fixture.h"
#include "app/start/launch.h"
#include "app/start/library_stand_in.h"
#include "app/settings/persisted.h"
#include "framework/app/test_app.h"
#include "src/storage/sql.h"
#include "src/testing/storage/test_database.h"
#include "ui-library/query/observer.h"
#include "ui-library/testing/scratch.h"
#include "ui-library/use/storage.h"

namespace velpra::ui::backup {
namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::string>;
using velpra::settings::DownloadPrefs;

constexpr std::int64_t kMonday = 1'767'571'200;  // 2026-01-05 00:00:00 UTC

// One "machine": a data folder with its library file and settings, the app's services over it.
struct Machine {
  // The library is a real file in the scratch folder, and the wall clock stands at kMonday, so the
  // dates in file names and in last_at are known beforehand.
  Machine() {
    auto opened = storage::open_library_database(folder.path() / "library.sqlite3");
    EXPECT_TRUE(opened);
    db = std::make_shared<storage::LibraryDatabase>(std::move(*opened));
    t.set_wall_clock(std::chrono::system_clock::time_point(std::chrono::seconds(kMonday)));
    ui::testing::install_services_without_network(t, db, folder.path());
    t.update([](fw::App& app) { appearance::install_appearance(app); });
  }
  // Work still queued is run while the app, the database and the folder exist; the members are
  // destroyed only after this body.
  ~Machine() { t.run_until_parked(); }

  // The task is handed to the foreground executor and driven until the app has nothing ready to
  // run. A task that is still waiting then, on a timer for instance, fails the expectation.
  template <class T>
  T await(fw::Task<T> task) {
    auto spawned = t.update([&](fw::App& app) { return app.foreground().spawn(std::move(task)); });
    t.run_until_parked();
    EXPECT_TRUE(spawned.is_finished());
    return spawned.get();
  }
  BackupResult back_up(const fs::path& to) {
    return await(t.update([&](fw::App& app) { return start_backup(to, app); }));
  }
  RestoreResult restore(const fs::path& from) {
    return await(t.update([&](fw::App& app) { return restore_from_backup(from, app); }));
  }
  template <class T>
  T setting(vorl::use::Signal<T> (*open)(fw::App&)) {
    return t.update([&](fw::App& app) { return open(app).get_untracked(app); });
  }
  template <class T>
  void set(vorl::use::Signal<T> (*open)(fw::App&), T value) {
    t.update([&](fw::App& app) { open(app).set(std::move(value), app); });
  }
  Rows backups() {
    Rows names;
    std::error_code error;
    // With the error code a missing folder gives no entries instead of throwing, so tests can
    // expect an empty list before the first backup.
    for (const auto& entry : fs::directory_iterator(folder.path() / "backups", error))
      names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    return names;
  }

  // Members are destroyed from the last to the first, so the folder, declared first, is deleted
  // after the app and this handle to the database, which use files in it.
  vorl::testing::ScratchFolder folder;
  fw::TestApp t;
  std::shared_ptr<storage::LibraryDatabase> db;
};

// Opens the backup directly as an SQLite file, without the restore code. Each row comes as
// "key|json", sorted by key, so the order differs from that of settings_snapshot.
Rows settings_rows(const fs::path& backup) {
  auto connection = storage::Connection::open(backup.string(), storage::OpenMode::ReadWrite);
  EXPECT_TRUE(connection);
  return storage::testing::rows(*connection, "SELECT key, json FROM backup_settings ORDER BY key");
}

// The folder is set and must come out empty while the 7 days survive. "reader-settings" is
// compared with the JSON of the live value, so the test does not spell out its fields.
TEST(SettingsInBackups, TheSnapshotHoldsTheTenCarriedSettings) {
  Machine m;
  m.set(&ui::settings::persisted_download_prefs,
        DownloadPrefs{.folder = "/home/me/manga", .delete_read_after_days = 7});
  const fs::path file = m.folder.path() / "one.velpra-backup";
  ASSERT_TRUE(m.back_up(file));
  EXPECT_EQ(settings_rows(file),
            (Rows{"adult-content|false",
                  R"(download-prefs|{"folder":"","check_updates":true,"auto_download":false,"delete_read_after_days":7})",
                  R"(library-prefs|{"view":"grid","sort":"last_read"})",
                  R"(notify-for|"all")",
                  R"(reader-settings|)" +
                      m.t.update([](fw::App& app) {
                        return json::write(ui::settings::reader_settings_setting(app).get_untracked(app));
                      }),
                  "reader-settings-by-title|{}",
                  R"(search-provider-prefs|{"order":[],"off":[]})",
                  "sidebar-collapsed|false",
                  "sidebar-width|15.0",
                  R"(theme|{"color_mode":"system","primary":"sky","neutral":"zinc","font":"Titillium Web"})"}));
  EXPECT_EQ(m.setting(&ui::settings::persisted_download_prefs).folder, "/home/me/manga");
}

TEST(SettingsInBackups, LastAtIsTheTimeTheBackupStartedAndAFailureKeepsIt) {
  Machine m;
  auto task = m.t.update([&](fw::App& app) {
    return start_backup(m.folder.path() / "b.velpra-backup", app);
  });
  // The task exists but has not been awaited; last_at must still be kMonday, as start_backup took
  // the time before the clock moved on by 999 seconds.
  m.t.set_wall_clock(std::chrono::system_clock::time_point(std::chrono::seconds(kMonday + 999)));
  ASSERT_TRUE(m.await(std::move(task)));
  EXPECT_EQ(m.setting(&ui::settings::persisted_backup_prefs).last_at, kMonday);

  // start_backup does not create the target's folder, so this one fails. The clock is now at
  // kMonday + 999, so a stamp made by mistake would show.
  EXPECT_FALSE(m.back_up(m.folder.path() / "missing" / "x.velpra-backup"));
  EXPECT_EQ(m.setting(&ui::settings::persisted_backup_prefs).last_at, kMonday);
}

TEST(SettingsInBackups, ARestoreKeepsThisMachinesFolderAndTheLook) {
  Machine one;
  one.set(&ui::settings::persisted_download_prefs,
          DownloadPrefs{.folder = "/one", .check_updates = false, .auto_download = true,
                        .delete_read_after_days = 14});
  one.t.update([](fw::App& app) { appearance::set_primary_color(app, "rose"); });
  const fs::path file = one.folder.path() / "move.velpra-backup";
  ASSERT_TRUE(one.back_up(file));

  Machine two;
  // Only the folder is set here; the other fields can get the first machine's values from nowhere
  // but the backup.
  two.set(&ui::settings::persisted_download_prefs, DownloadPrefs{.folder = "/two"});
  ASSERT_TRUE(two.restore(file));
  EXPECT_EQ(two.setting(&ui::settings::persisted_download_prefs),
            (DownloadPrefs{.folder = "/two", .check_updates = false, .auto_download = true,
                           .delete_read_after_days = 14}));
  EXPECT_EQ(two.t.update([](fw::App& app) { return appearance::current_look(app); }).primary,
            "rose");
  // The look reaches its file through the theme's observer.
  two.t.advance_clock(std::chrono::milliseconds(250));
  two.t.run_until_parked();
  EXPECT_EQ(two.setting(&ui::settings::persisted_theme).primary, "rose");
}

TEST(SettingsInBackups, RowsThatDoNotReadAreSkipped) {
  Machine m;
  vorl::testing::LogCapture log;
  // Three rows do not read, each in another branch of write_restored_settings: "theme",
  // "download-prefs" and, through the store's restorer, "sidebar-width". The good "notify-for" row
  // comes after them and must still be applied.
  m.t.update([](fw::App& app) {
    const std::vector<storage::BackupSetting> rows = {
        {"sidebar-width", "null"}, {"theme", "not json"}, {"download-prefs", "[1"},
        {"notify-for", R"("off")"}, {"unknown-key", "1"}};
    write_restored_settings(rows, app);
  });
  EXPECT_EQ(m.setting(&ui::settings::persisted_sidebar_width), 15.0F);
  EXPECT_EQ(m.setting(&ui::settings::persisted_notify_for), velpra::settings::NotifyFor::Off);
  EXPECT_EQ(m.t.update([](fw::App& app) { return appearance::current_look(app); }),
            velpra::settings::Look{});
  // Bad "theme" and "download-prefs" rows are dropped without a word and the unknown key is
  // ignored, so "sidebar-width" accounts for the one message.
  std::size_t skipped = 0;
  for (const auto& message : log.messages())
    if (message.starts_with("a restored setting was skipped")) ++skipped;
  EXPECT_EQ(skipped, 1U);
}

// A backup restored over the settings it was taken from changes none of them, so no file of a
// carried key is written; only the safety copy stamps "backup-prefs".
TEST(SettingsInBackups, RestoringTheSameSettingsWritesNoSettingsFile) {
  Machine m;
  m.set(&ui::settings::persisted_download_prefs, DownloadPrefs{.folder = "/mine"});
  m.set(&ui::settings::persisted_sidebar_width, 17.3F);
  m.set(&ui::settings::persisted_notify_for, velpra::settings::NotifyFor::Favorites);
  m.t.update([](fw::App& app) { appearance::set_primary_color(app, "rose"); });
  const fs::path file = m.folder.path() / "same.velpra-backup";
  ASSERT_TRUE(m.back_up(file));
  // Writes still due from the set-up must land before the folder is removed; one arriving later
  // would look like a write of the restore.
  m.t.advance_clock(std::chrono::seconds(1));
  m.t.run_until_parked();
  // Gone from the disk: what the restore writes comes back.
  const fs::path settings = m.folder.path() / "settings";
  fs::remove_all(settings);
  ASSERT_TRUE(m.restore(file));
  m.t.advance_clock(std::chrono::seconds(1));
  m.t.run_until_parked();
  Rows written;
  std::error_code none;
  for (const auto& entry : fs::directory_iterator(settings, none))
    written.push_back(entry.path().filename().string());
  EXPECT_EQ(written, Rows{"backup-prefs.json"});
}

TEST(SettingsInBackups, SafetyCopiesNeverReplaceOneAnother) {
  Machine m;
  const fs::path file = m.folder.path() / "b.velpra-backup";
  ASSERT_TRUE(m.back_up(file));
  // The clock stands still between the two restores, so both copies want the name ending in 000000
  // and the second gets "-2". That one sorts first because '-' comes before '.' in ASCII.
  ASSERT_TRUE(m.restore(file));
  ASSERT_TRUE(m.restore(file));
  const Rows copies = m.backups();
  ASSERT_EQ(copies.size(), 2U);
  EXPECT_EQ(copies[0], "velpra-before-restore-2026-01-05-000000-2.velpra-backup");
  EXPECT_EQ(copies[1], "velpra-before-restore-2026-01-05-000000.velpra-backup");
}

TEST(SettingsInBackups, AFailedSafetyCopyLeavesTheLibraryAsItWas) {
  Machine m;
  // The backup holds one title that is then deleted from the library: were the restore to go on
  // after the failed copy, the count would be 1 instead of 0.
  storage::testing::exec(*m.db,
                         "INSERT INTO library VALUES ('s', 'a', 'A', NULL, '{}', 'reading', 0, 0, "
                         "1, NULL);");
  const fs::path file = m.folder.path() / "b.velpra-backup";
  ASSERT_TRUE(m.back_up(file));
  storage::testing::exec(*m.db, "DELETE FROM library;");
  std::ofstream(m.folder.path() / "backups") << "a file where the folder should be";
  const RestoreResult result = m.restore(file);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with(kSafetyCopyFailed)) << result.error();
  EXPECT_EQ(storage::testing::rows(*m.db, "SELECT count(*) FROM library"), Rows{"0"});
}

// A file that is no backup fails in the database part: its text is the task's, the safety copy
// made before it stays, and neither the settings nor the "db" views are touched. A backup that
// restores makes the views stale.
TEST(SettingsInBackups, OnlyARestoreThatWorkedTouchesSettingsAndViews) {
  Machine m;
  const fs::path good = m.folder.path() / "good.velpra-backup";
  ASSERT_TRUE(m.back_up(good));
  const fs::path bad = m.folder.path() / "hello.velpra-backup";
  std::ofstream(bad) << "Hello";
  struct Case {
    const fs::path* file;
    bool restores;
  };
  // The bad file goes first, so the check that nothing was touched cannot lean on what a good
  // restore left. Each pass sets the setting and opens the view again.
  for (const Case c : {Case{&bad, false}, Case{&good, true}}) {
    SCOPED_TRACE(c.file->filename().string());
    // A setting the backup holds otherwise, and a view of the database nobody watches.
    m.set(&ui::settings::persisted_notify_for, velpra::settings::NotifyFor::Off);
    auto observer = m.t.update([](fw::App& app) {
      return vorl::query::QueryObserver<data::ShelvesKey, records::Shelves>::observe(
          data::shelves_query(app), app);
    });
    m.t.run_until_parked();
    auto view = m.t.update([&](fw::App& app) { return observer->entry(app); });
    // The entry stays in hand through `view` while the observer lets go of the query, so nobody is
    // watching it when the restore marks it.
    m.t.update([&](fw::App& app) { observer->set_query(std::nullopt, app); });
    ASSERT_FALSE(view->is_invalidated());
    // The folder fills up over the passes, so the count is compared with what was there before: 0
    // to 1, then 1 to 2.
    const std::size_t copies = m.backups().size();

    const RestoreResult result = m.restore(*c.file);
    EXPECT_EQ(result.has_value(), c.restores);
    if (!result) {
      EXPECT_EQ(result.error(), "this file can't be restored: it is not a Velpra backup");
    }
    EXPECT_EQ(m.backups().size(), copies + 1) << "the safety copy stays";
    EXPECT_EQ(m.setting(&ui::settings::persisted_notify_for),
              c.restores ? velpra::settings::NotifyFor::All : velpra::settings::NotifyFor::Off);
    EXPECT_EQ(view->is_invalidated(), c.restores);
  }
}

TEST(SettingsInBackups, NamesCarryTheUtcDay) {
  const char* kept = std::getenv("TZ");
  // The pointer from getenv may go stale once setenv runs, so the value is copied and `kept`
  // serves only as a yes or no afterwards. A variable that was not set is unset again at the end
  // rather than left empty.
  const std::string before = kept ? kept : "";
  ::setenv("TZ", "Asia/Tokyo", 1);
  ::tzset();
  // 2026-12-15 23:30 UTC is already the 16th in Tokyo.
  EXPECT_EQ(dated_backup_name(kAutoPrefix, 1'797'377'400), "velpra-auto-2026-12-15.velpra-backup");
  if (kept) ::setenv("TZ", before.c_str(), 1);
  else ::unsetenv("TZ");
  ::tzset();
}

TEST(SettingsInBackups, TheBackupListIsNewestFirstWithItsLabels) {
  vorl::testing::ScratchFolder folder;
  const auto now = fs::file_time_type::clock::now();
  // The numbers are ages in hours, set by hand because files written one after another get nearly
  // equal times. "notes.txt" fails on its ending and the name with \xFF is not UTF-8, so three
  // labels are left, with ages 1, 2 and 3.
  const std::pair<const char*, int> files[] = {
      {"velpra-auto-2026-01-07.velpra-backup", 3},
      {"velpra-before-restore-2026-01-07-101500.velpra-backup", 1},
      {"mine.velpra-backup", 2},
      {"notes.txt", 9},
      {"velpra-auto-\xFF.velpra-backup", 4}};
  for (const auto& [name, age] : files) {
    std::ofstream(folder.path() / name) << "x";
    fs::last_write_time(folder.path() / name, now - std::chrono::hours(age));
  }
  std::vector<std::string> labels;
  for (const auto& listed : list_backups(folder.path())) labels.push_back(listed.label);
  EXPECT_EQ(labels, (Rows{"Before a restore, 2026-01-07-101500", "mine", "Weekly, 2026-01-07"}));
  EXPECT_TRUE(list_backups(folder.path() / "missing").empty());
}

// A run killed during a restore leaves the safety copy's unfinished snapshot in "backups"; the
// launch step of the backups removes it and leaves the finished backups and the library alone.
TEST(SettingsInBackups, TheNextStartRemovesWhatAKilledRestoreLeft) {
  Machine m;
  const fs::path data = m.folder.path();
  fs::create_directories(data / "backups");
  const fs::path part = data / "backups" / "velpra-before-restore-2026-01-05-000000.velpra-backup.part";
  std::ofstream(part) << "half a snapshot";
  std::ofstream(fs::path(part.native() + "-journal")) << "its journal";
  ASSERT_TRUE(m.back_up(data / "backups" / "velpra-auto-2026-01-04.velpra-backup"));
  ASSERT_TRUE(m.back_up(data / "backups" / "velpra-before-restore-2026-01-04-090000.velpra-backup"));
  vorl::testing::LogCapture log;

  const auto steps = start::app_install_steps();
  // The install step is looked up by name and run as at launch, so the test also fails if the
  // clean-up is no longer part of it.
  const auto step = std::ranges::find(steps, std::string_view("backups"), &start::InstallStep::name);
  ASSERT_NE(step, steps.end());
  m.t.update([&](fw::App& app) {
    step->install(app, start::LaunchContext{.database = m.db, .data_folder = data});
  });

  EXPECT_EQ(m.backups(), (Rows{"velpra-auto-2026-01-04.velpra-backup",
                               "velpra-before-restore-2026-01-04-090000.velpra-backup"}));
  EXPECT_TRUE(fs::exists(data / "library.sqlite3"));
  EXPECT_EQ(std::ranges::count_if(log.messages(),
                                  [](const std::string& line) { return line.starts_with("removed "); }),
            1);
}

// A manual backup to a folder the user chose, killed midway, leaves its snapshot (as large as
// the library) there. The backup notes the snapshot in the data folder before it writes it and
// drops the note when it ends; the next start removes a noted snapshot wherever it is, and never
// a file that a note names but that is not a snapshot.
TEST(SettingsInBackups, TheNextStartRemovesTheSnapshotOfAKilledBackupToAChosenFolder) {
  Machine m;
  const fs::path data = m.folder.path();
  // A second scratch folder: the snapshot lies outside the data folder, where the sweep of
  // "backups" does not look and just a note can lead to it.
  vorl::testing::ScratchFolder usb_stick;
  const fs::path chosen = usb_stick.path();
  const fs::path notes = data / kUnfinishedBackupsFolder;
  // mkstemp makes up the names of the notes, so they are compared by their text.
  const auto noted = [&] {
    Rows texts;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(notes, error))
      texts.push_back(storage::testing::read_file(entry.path()));
    return texts;
  };

  // While the backup waits for the database, its note names the snapshot; it goes at the end.
  const fs::path kept = chosen / "kept.velpra-backup";
  const Rows note_of_kept{storage::unfinished_backup_path(kept).string()};
  Rows seen_while_waiting;
  std::promise<void> holding;
  // Another thread holds the database connection, so the backup has to wait for it with its note
  // already written. That gives a moment in which the note can be seen for certain.
  auto holder = std::async(std::launch::async, [&] {
    return m.db->with_connection(
        [&](storage::Connection&) -> std::expected<void, storage::StorageError> {
          // Signalled from inside, so back_up below starts only once the connection is taken;
          // otherwise the backup could be over before the holder gets in.
          holding.set_value();
          // The note is made, then written: it is seen once it holds the whole name.
          const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
          // The deadline turns a note that never comes into a failed expectation instead of a
          // hang.
          while (noted() != note_of_kept && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          seen_while_waiting = noted();
          return {};
        });
  });
  holding.get_future().wait();
  ASSERT_TRUE(m.back_up(kept));
  ASSERT_TRUE(holder.get());
  EXPECT_EQ(seen_while_waiting, note_of_kept);
  EXPECT_EQ(noted(), Rows{});

  // A run killed while its backup wrote: the note and the snapshot with its journal stay. A note
  // that names a file of the user's is not taken at its word.
  const fs::path target = chosen / "Velpra backup 2026-01-05.velpra-backup";
  // Writing the note with no backup after it leaves what a killed run leaves; the files made below
  // play the snapshot and its journal.
  ASSERT_TRUE(note_unfinished_backup(data, target));
  const fs::path part = storage::unfinished_backup_path(target);
  std::ofstream(part) << std::string(1 << 20, 'x');
  std::ofstream(fs::path(part.native() + "-journal")) << "its journal";
  std::ofstream(chosen / "notes.txt") << "the user's";
  // An absolute path, yet the name "notes.txt" lacks the snapshot ending: the note is dropped and
  // the file it names stays.
  std::ofstream(notes / "backup-forged") << (chosen / "notes.txt").string();
  vorl::testing::LogCapture log;

  const auto steps = start::app_install_steps();
  const auto step =
      std::ranges::find(steps, std::string_view("backups"), &start::InstallStep::name);
  ASSERT_NE(step, steps.end());
  m.t.update([&](fw::App& app) {
    step->install(app, start::LaunchContext{.database = m.db, .data_folder = data});
  });

  Rows left;
  for (const auto& entry : fs::directory_iterator(chosen))
    left.push_back(entry.path().filename().string());
  std::ranges::sort(left);
  EXPECT_EQ(left, (Rows{"kept.velpra-backup", "notes.txt"}));
  EXPECT_EQ(noted(), Rows{});
  const Rows messages = log.messages();
  EXPECT_NE(
      std::ranges::find(messages, "removed a backup that was never finished path=" + part.string()),
      messages.end());
}

// Every restore keeps a safety copy first; only the last four stay, by the time in their names
// (a second copy within one second numbered after it), and no other backup is touched.
TEST(SettingsInBackups, RestoresKeepTheLastFourSafetyCopies) {
  Machine m;
  const fs::path file = m.folder.path() / "b.velpra-backup";
  ASSERT_TRUE(m.back_up(file));
  const fs::path backups = m.folder.path() / "backups";
  fs::create_directories(backups);
  // The name without a time and the one ending in "-x" do not have the form of a safety copy, so
  // they neither count towards the four nor get deleted.
  for (const char* name : {"velpra-before-restore-2025-12-01-100000.velpra-backup",
                           "velpra-before-restore-2025-12-02-100000.velpra-backup",
                           "velpra-before-restore-2025-12-03-100000.velpra-backup",
                           "velpra-before-restore-2025-12-03-100000-2.velpra-backup",
                           "velpra-before-restore-2025-12-03-100000-10.velpra-backup",
                           "velpra-before-restore-2025-11-01.velpra-backup",
                           "velpra-before-restore-2025-11-01-100000-x.velpra-backup",
                           "velpra-auto-2025-11-01.velpra-backup", "mine.velpra-backup"})
    std::ofstream(backups / name) << "x";
  // The first restore adds a sixth well-formed copy, so the two oldest go; the second adds one
  // more and 2025-12-03-100000 goes. Left are the two of 2026 and the ones numbered 10 and 2,
  // where 10 is the later although text order puts it first.
  ASSERT_TRUE(m.restore(file));
  ASSERT_TRUE(m.restore(file));
  EXPECT_EQ(m.backups(), (Rows{"mine.velpra-backup", "velpra-auto-2025-11-01.velpra-backup",
                               "velpra-before-restore-2025-11-01-100000-x.velpra-backup",
                               "velpra-before-restore-2025-11-01.velpra-backup",
                               "velpra-before-restore-2025-12-03-100000-10.velpra-backup",
                               "velpra-before-restore-2025-12-03-100000-2.velpra-backup",
                               "velpra-before-restore-2026-01-05-000000-2.velpra-backup",
                               "velpra-before-restore-2026-01-05-000000.velpra-backup"}));
}

// ---- The weekly task ----

TEST(WeeklyBackup, TheFirstCheckComesTwoMinutesAfterLaunch) {
  Machine m;
  m.t.update([](fw::App& app) { start_weekly_backups(app); });
  // One second short of two minutes nothing may have happened; the next second brings the backup.
  // advance_clock moves the wall clock too, hence kMonday + 120 in last_at.
  m.t.advance_clock(std::chrono::seconds(119));
  m.t.run_until_parked();
  EXPECT_EQ(m.backups(), Rows{});
  m.t.advance_clock(std::chrono::seconds(1));
  m.t.run_until_parked();
  EXPECT_EQ(m.backups(), Rows{"velpra-auto-2026-01-05.velpra-backup"});
  EXPECT_EQ(m.setting(&ui::settings::persisted_backup_prefs).last_at, kMonday + 120);
}

TEST(WeeklyBackup, SwitchedOffItWritesNothingAndOnAgainAtTheNextHour) {
  Machine m;
  m.set(&ui::settings::persisted_backup_prefs, velpra::settings::BackupPrefs{.automatic = false});
  m.t.update([](fw::App& app) { start_weekly_backups(app); });
  // Covers the first check and the one an hour later, both while the switch is off; the task must
  // survive them, since it is not started again below.
  m.t.advance_clock(std::chrono::seconds(120 + 3600));
  m.t.run_until_parked();
  EXPECT_EQ(m.backups(), Rows{});
  m.set(&ui::settings::persisted_backup_prefs, velpra::settings::BackupPrefs{.automatic = true});
  m.t.advance_clock(std::chrono::seconds(3600));
  m.t.run_until_parked();
  EXPECT_EQ(m.backups().size(), 1U);
}

TEST(WeeklyBackup, AFailingBackupIsLoggedEachHourAndDeletesNothing) {
  Machine m;
  vorl::testing::LogCapture log;
  // The folder cannot be made over this file, so each check fails: at 120 seconds and again an
  // hour later, two messages.
  std::ofstream(m.folder.path() / "backups") << "not a folder";
  m.t.update([](fw::App& app) { start_weekly_backups(app); });
  m.t.advance_clock(std::chrono::seconds(120));
  m.t.run_until_parked();
  m.t.advance_clock(std::chrono::seconds(3600));
  m.t.run_until_parked();
  std::size_t failures = 0;
  for (const auto& message : log.messages())
    if (message.starts_with("the weekly backup failed")) ++failures;
  EXPECT_EQ(failures, 2U);
  EXPECT_TRUE(fs::is_regular_file(m.folder.path() / "backups"));
}

// On the empty stand-in for a library file that could not be opened, a weekly backup would be of
// nothing and would push the oldest good one out: none is written and none deleted, at the first
// check or any later hour, and the log says why once.
TEST(WeeklyBackup, OnTheInMemoryStandInNothingIsWrittenOrPruned) {
  Machine m;
  // Four files are exactly what pruning keeps, so one more backup would cost the oldest of them.
  const Rows good = {"velpra-auto-2025-12-08.velpra-backup", "velpra-auto-2025-12-15.velpra-backup",
                     "velpra-auto-2025-12-22.velpra-backup", "velpra-auto-2025-12-29.velpra-backup"};
  fs::create_directories(m.folder.path() / "backups");
  for (const auto& name : good)
    ASSERT_TRUE(m.back_up(m.folder.path() / "backups" / name));
  // back_up has just stamped kMonday; with the stamp back at 0, the check below shows whether the
  // weekly task made one.
  m.set(&ui::settings::persisted_backup_prefs, velpra::settings::BackupPrefs{.last_at = 0});
  vorl::testing::LogCapture log;
  m.t.update([&](fw::App& app) {
    start::set_library_stand_in(
        app, {.file = m.folder.path() / "velpra.sqlite3", .error = "file is not a database"});
    start_weekly_backups(app);
  });
  m.t.advance_clock(std::chrono::seconds(120));
  m.t.run_until_parked();
  // Three more hourly checks, which must add no message: the reason is to be logged once, not four
  // times.
  m.t.advance_clock(std::chrono::seconds(3 * 3600));
  m.t.run_until_parked();
  EXPECT_EQ(m.backups(), good);
  EXPECT_EQ(m.setting(&ui::settings::persisted_backup_prefs).last_at, 0);
  std::vector<std::string> said;
  for (const auto& message : log.messages())
    if (message.starts_with("no automatic backup")) said.push_back(message);
  ASSERT_EQ(said.size(), 1U);
  EXPECT_NE(said[0].find((m.folder.path() / "velpra.sqlite3").string()), std::string::npos);
  EXPECT_NE(said[0].find("file is not a database"), std::string::npos);
}

TEST(WeeklyBackup, PruningKeepsTheFourNewestAutomaticBackups) {
  vorl::testing::ScratchFolder folder;
  // Days 4 to 7 are the four newest, so 1, 2 and 3 are chosen. The entries made next must not
  // count: another ending, another prefix, a folder, and a name that is not UTF-8.
  for (int day = 1; day <= 7; ++day)
    std::ofstream(folder.path() / fmt::format("velpra-auto-2026-01-0{}.velpra-backup", day)) << "x";
  std::ofstream(folder.path() / "velpra-auto-notes.txt") << "x";
  std::ofstream(folder.path() / "velpra-before-restore-2026-01-01-000000.velpra-backup") << "x";
  fs::create_directory(folder.path() / "velpra-auto-x.velpra-backup");
  // Not UTF-8, so not one of the program's names.
  std::ofstream(folder.path() / "velpra-auto-2026-01-0\xFF.velpra-backup") << "x";
  vorl::testing::LogCapture log;
  // The deletion is replaced by one that fails for day 2 alone; days 1 and 3 must still go,
  // whichever comes after the failure.
  prune_auto_backups(folder.path(), [](const fs::path& path, std::error_code& error) {
    if (path.filename() == "velpra-auto-2026-01-02.velpra-backup") {
      error = std::make_error_code(std::errc::permission_denied);
      return false;
    }
    return fs::remove(path, error);
  });
  Rows left;
  for (const auto& entry : fs::directory_iterator(folder.path()))
    left.push_back(entry.path().filename().string());
  std::ranges::sort(left);
  EXPECT_EQ(left, (Rows{"velpra-auto-2026-01-02.velpra-backup",
                        "velpra-auto-2026-01-04.velpra-backup",
                        "velpra-auto-2026-01-05.velpra-backup",
                        "velpra-auto-2026-01-06.velpra-backup",
                        "velpra-auto-2026-01-07.velpra-backup",
                        "velpra-auto-2026-01-0\xFF.velpra-backup", "velpra-auto-notes.txt",
                        "velpra-auto-x.velpra-backup",
                        "velpra-before-restore-2026-01-01-000000.velpra-backup"}));
  EXPECT_EQ(std::ranges::count_if(log.messages(), [](const std::string& m) {
              return m.starts_with("could not delete an old backup");
            }),
            1);
}

}  // namespace
}  // namespace velpra::ui::backup
