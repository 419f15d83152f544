/*
 * Runs library folder scans, forgets and removals over archives written to a temporary directory,
 * then checks the toasts, the folder status texts and the rows in the library. The usual path is
 * to write archives, list their folder, start work inside t.update, and let t.run_until_parked
 * carry the background job to its end. Assertions placed between those two calls see the scan
 * still running, which is how throttling and queueing are tested. Scan results are keyed by the
 * text from archives::library_folder_text, so a lookup needs that text. Two clocks matter:
 * advance_clock fires timers, while set_wall_clock moves the time that the throttle compares.
 */
#include "app/library_folders/folder_scanner.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/data/queries.h"
#include "app/library_folders/testing_fixture.h"
#include "app/services/sync_notice.h"
#include "src/archives/local_series.h"
#include "src/storage/local_sources.h"
#include "ui-library/query/observer.h"
#include "ui-library/use/effect.h"

namespace velpra::ui::library_folders {
namespace {

using namespace std::chrono_literals;
using testing::LibraryFoldersFixture;
using Strings = std::vector<std::string>;
namespace fs = std::filesystem;

// The helpers run their scan to its end. A test that has to look at a running scan calls the
// scanner function in t.update itself and parks later.
class FolderScannerTest : public LibraryFoldersFixture {
 protected:
  // A listed folder "shelf" holding series "Alpha" (one archive) and one loose archive.
  std::string listed_shelf() {
    // A second call in the same test writes the same two archives and lists the same folder again,
    // so it adds no further series.
    const fs::path shelf = dir("shelf");
    cbz(shelf / "alpha 1.cbz", "Alpha");
    cbz(shelf / "loose.cbz");
    const std::string text = *archives::library_folder_text(shelf);
    // Listing alone starts no scan: AScanEndsWithTheLibraryShowingWhatItAdded parks right after
    // this and still sees an empty library.
    set_folders({text});
    return text;
  }
  // The scan a user asks for: it ignores how recently the last one started, and reports its
  // outcome in a toast even when nothing is new.
  void rescan() {
    t.update([](fw::App& app) { rescan_library_folders(app); });
    t.run_until_parked();
  }
  // The automatic scan: it shows no toast, and does nothing when the last scan started less than
  // 600 seconds ago. Move the wall clock before a second check() that is meant to scan.
  void check() {
    t.update([](fw::App& app) { check_for_scan(app); });
    t.run_until_parked();
  }
};

TEST_F(FolderScannerTest, WithoutFoldersARescanStartsNothing) {
  t.update([](fw::App& app) { rescan_library_folders(app); });
  // Looked at before parking, so a scan that started and ended at once would not go unnoticed. The
  // start time of 0 below is the value of a scanner that has not scanned yet.
  EXPECT_FALSE(state().scanning);
  t.run_until_parked();
  EXPECT_EQ(scanner().last_scan_started, 0);
  EXPECT_TRUE(toast_titles().empty());
  EXPECT_TRUE(state().results.empty());
}

TEST_F(FolderScannerTest, TheStartUpCheckScansSilentlyFiveSecondsAfterInstall) {
  // A world of its own, because this test installs the scanner itself with the start-up check. It
  // has its own app, folders and database, so the assertions go through plain and not through the
  // fixture's members.
  testing::LibraryFoldersWorld plain(false);
  const fs::path shelf = plain.dir("shelf");
  cbz(shelf / "a.cbz", "Alpha");
  plain.set_folders({*archives::library_folder_text(shelf)});
  plain.t.update([](fw::App& app) { install_folder_scanner(app, true); });
  // 4900 ms and then 100 ms bracket the five seconds: still nothing just before, and the scan
  // exactly at 5000 ms.
  plain.t.advance_clock(4900ms);
  plain.t.run_until_parked();
  EXPECT_TRUE(plain.state().results.empty());
  plain.t.advance_clock(100ms);
  plain.t.run_until_parked();
  EXPECT_EQ(plain.state().results.size(), 1u);
  EXPECT_EQ(plain.local_rows(), 1u);
  EXPECT_TRUE(plain.toast_titles().empty()) << "automatic scans are silent";
}

TEST_F(FolderScannerTest, AutomaticChecksScanAtMostOncePer600Seconds) {
  listed_shelf();
  // A check while the job runs does nothing, and nothing is queued.
  t.update([](fw::App& app) { check_for_scan(app); });
  EXPECT_TRUE(state().scanning);
  const std::int64_t first = scanner().last_scan_started;
  EXPECT_EQ(first, 1'700'000'000);
  // 700 s is past the 600 s limit, so the throttle would let this second check through. Only the
  // running job holds it back, and no pending scan is left behind.
  t.set_wall_clock(t.wall_now() + 700s);
  t.update([](fw::App& app) { check_for_scan(app); });
  EXPECT_FALSE(scanner().pending_scan.has_value());
  t.run_until_parked();
  EXPECT_FALSE(state().scanning);
  // The start time is stamped when a scan begins, not when it ends: the job finished with the
  // clock 700 s further on, and the value has not moved.
  EXPECT_EQ(scanner().last_scan_started, first);

  // The limit is counted from the last start and includes its end: 599 s is too early, 600 s
  // scans.
  t.set_wall_clock(fw::WallTime(std::chrono::seconds(first + 599)));
  check();
  EXPECT_EQ(scanner().last_scan_started, first) << "599 s later";
  t.set_wall_clock(fw::WallTime(std::chrono::seconds(first + 600)));
  check();
  EXPECT_EQ(scanner().last_scan_started, first + 600);
  // A clock set back before the last start scans nothing (signed difference).
  t.set_wall_clock(fw::WallTime(std::chrono::seconds(first)));
  // Here now minus last start is -600. Taken as an unsigned number that would be huge and pass the
  // limit, and a scan would start.
  check();
  EXPECT_EQ(scanner().last_scan_started, first + 600);
  EXPECT_TRUE(toast_titles().empty());

  // The shell's request asks the same throttled check, and only while folders are listed.
  t.set_wall_clock(fw::WallTime(std::chrono::seconds(first + 1200)));
  // The last start was first + 600, so at first + 1200 the throttle is open again. The empty
  // folder list is then the only thing that can keep this request from scanning.
  set_folders({});
  t.update([](fw::App& app) { request_folder_check(app); });
  EXPECT_FALSE(scanner().busy);
  listed_shelf();
  t.update([](fw::App& app) { request_folder_check(app); });
  EXPECT_TRUE(scanner().busy);
  t.run_until_parked();
}

TEST_F(FolderScannerTest, AnnouncedRescansSayWhatTheyFound) {
  const std::string shelf = listed_shelf();
  check();  // silent: Alpha and the loose archive are in
  EXPECT_EQ(local_rows(), 2u);
  // It runs directly after check() without moving the clock, which shows that a requested rescan
  // is not throttled.
  rescan();
  EXPECT_EQ(toast_titles(), Strings{"Nothing new in your library folders"});
  EXPECT_EQ(toasts().back().icon, "i-lucide-folder-sync");

  // Two new series and a new chapter of Alpha.
  cbz(fs::path(shelf) / "alpha 2.cbz", "Alpha");
  cbz(fs::path(shelf) / "beta.cbz", "Beta");
  // An archive written without a series name becomes a series of its own, as the loose one did.
  cbz(fs::path(shelf) / "other.cbz");
  rescan();
  // The counts are of series, not files. Beta and other.cbz are the 2 added, while alpha 2.cbz
  // joins the known Alpha and makes the "1 more".
  EXPECT_EQ(toast_titles().back(), "Added 2 series, new files in 1 more");
  cbz(fs::path(shelf) / "alpha 3.cbz", "Alpha");
  rescan();
  EXPECT_EQ(toast_titles().back(), "New files in 1 series");
  cbz(fs::path(shelf) / "gamma.cbz", "Gamma");
  rescan();
  EXPECT_EQ(toast_titles().back(), "Added 1 series");
  // The row gives the folder's total, not what the last scan added: Alpha, the loose archive,
  // Beta, other and Gamma make 5.
  EXPECT_EQ(folder_status_text(shelf, state()), "5 series");
}

TEST_F(FolderScannerTest, AnUnreadableFolderIsAnnouncedOnceAndItsRowSaysWhy) {
  const std::string shelf = listed_shelf();
  check();
  fs::remove_all(shelf);
  // The path stays in place but is now a regular file, so the listed text still names something
  // that exists and yet cannot be walked as a folder.
  archives::testing::write_file(shelf, "now a file");
  rescan();
  // The folder's error comes first and the summary of the whole rescan after it. An unreadable
  // folder does not suppress the summary.
  EXPECT_EQ(toast_titles(),
            (Strings{"shelf can't be read", "Nothing new in your library folders"}));
  EXPECT_EQ(toasts().front().color, vorl::theme::ColorRole::Error);
  EXPECT_EQ(folder_status_text(shelf, state()), "Can't be read: there are no pages here");
  // Both series known from the first scan, Alpha and the loose archive, count as missing once
  // their folder cannot be read.
  EXPECT_EQ(state().results.at(shelf).missing, 2u);
}

TEST_F(FolderScannerTest, RowStatusTexts) {
  // The state is filled by hand and no scan runs, since the text functions depend only on what
  // they are passed.
  FolderScanState scan;
  EXPECT_EQ(folder_status_text("/a", scan), "Not scanned yet");
  scan.scanning = true;
  EXPECT_EQ(folder_status_text("/a", scan), "Scanning\u2026");
  // scanning stays true from here on, yet the rows show their results: a folder that has a result
  // keeps showing it during a rescan, and "Scanning…" is for folders without one.
  scan.results["/a"] = archives::FolderScanResult{.found = 3, .missing = 1};
  scan.results["/b"] = archives::FolderScanResult{.found = 1};
  scan.results["/c"] = archives::FolderScanResult{.found = 0};
  EXPECT_EQ(folder_status_text("/a", scan), "3 series \u00b7 1 missing");
  EXPECT_EQ(folder_status_text("/b", scan), "1 series");
  EXPECT_EQ(folder_status_text("/c", scan), "0 series");
  // The total in the text is found plus unread, 5000 + 5000 = 10000. The missing series are not
  // part of it and follow as their own item.
  scan.results["/d"] = archives::FolderScanResult{.found = 5000, .missing = 2, .unread = 5000};
  EXPECT_EQ(folder_status_text("/d", scan),
            "5000 of 10000 series \u00b7 a folder is read up to 5000 series \u00b7 2 missing");
  EXPECT_EQ(unread_folders_text({{"/a", {.found = 3}}}), std::nullopt);
  // Only folders that were read and have unread series are named. /y/ok has nothing unread, and
  // /broken is left out because of its error although its unread count is 1. For /z/big the total
  // is 5000 + 1 = 5001.
  EXPECT_EQ(unread_folders_text({{"/x/lib10k", {.found = 5000, .unread = 5000}},
                                 {"/y/ok", {.found = 3}},
                                 {"/broken", {.error = "gone", .unread = 1}},
                                 {"/z/big", {.found = 5000, .unread = 1}}}),
            "lib10k: 5000 of 10000 series read; big: 5000 of 5001 series read \u2014 a folder is "
            "read up to 5000 series");
  // The display name is the last path component, also with a separator at the end. The root has no
  // such component and keeps its own text.
  EXPECT_EQ(folder_display_name("/home/u/Comics"), "Comics");
  EXPECT_EQ(folder_display_name("/home/u/Comics/"), "Comics");
  EXPECT_EQ(folder_display_name("/"), "/");
}

// A folder of more series than a folder is read up to: adding it says how many were read of how
// many it holds, and so does its row.
TEST_F(FolderScannerTest, AFolderPastTheLimitSaysHowManyOfItsSeriesWereRead) {
  const fs::path shelf = dir("shelf");
  // These three must be among the 5000 series that get read, or the toast could not say that 3
  // were added. Their names sort before x0001.
  for (const char* name : {"a.cbz", "b.cbz", "c.cbz"}) cbz(shelf / name);
  // Archives that do not open are series of the walk all the same, and fail quickly.
  for (int i = 1; i <= 5000; ++i) {
    // Four digits give 5000 distinct names, x0001 to x5000. With the three real archives the
    // folder holds 5003 series, which leaves 3 beyond the limit.
    archives::testing::write_file(shelf / fmt::format("x{:04}.cbz", i), "");
  }
  t.update([&](fw::App& app) { EXPECT_TRUE(add_library_folder(shelf, app)); });
  t.run_until_parked();
  // The 4997 empty archives that were read are neither counted as added nor announced as failures.
  EXPECT_EQ(toast_titles(), Strings{"Added 3 series"});
  const auto shown = toasts();
  ASSERT_TRUE(shown.back().description);
  EXPECT_EQ(vorl::components::toast_plain_text(*shown.back().description),
            "shelf: 5000 of 5003 series read \u2014 a folder is read up to 5000 series");
  const std::string text = *archives::library_folder_text(shelf);
  EXPECT_EQ(folder_status_text(text, state()),
            "5000 of 5003 series \u00b7 a folder is read up to 5000 series");
  // A rescan with nothing new says it again.
  rescan();
  EXPECT_EQ(toast_titles().back(), "Nothing new in your library folders");
  const auto again = toasts();
  ASSERT_TRUE(again.back().description);
  EXPECT_EQ(vorl::components::toast_plain_text(*again.back().description),
            "shelf: 5000 of 5003 series read \u2014 a folder is read up to 5000 series");
}

TEST_F(FolderScannerTest, AFolderAddedDuringASilentScanRunsOneAnnouncedScanAfterIt) {
  listed_shelf();
  const fs::path more = dir("more");
  cbz(more / "delta.cbz", "Delta");
  t.update([](fw::App& app) { check_for_scan(app); });
  ASSERT_TRUE(scanner().busy);
  // The call succeeds although a scan is running. It lists the folder at once and leaves the scan
  // of it waiting.
  t.update([&](fw::App& app) { EXPECT_TRUE(add_library_folder(more, app)); });
  const std::string more_text = *archives::library_folder_text(more);
  // The running job does not cover this folder, but its row already says so because it has no
  // result yet and a scan is in progress.
  EXPECT_EQ(folder_status_text(more_text, state()), "Scanning\u2026");
  ASSERT_TRUE(scanner().pending_scan.has_value());
  // The waiting scan names only the new folder, so the shelf is not walked a second time.
  EXPECT_EQ(scanner().pending_scan->folders, std::set<std::string>{more_text});
  EXPECT_TRUE(scanner().pending_scan->announce);
  // One park runs both jobs, since the waiting scan starts when the silent one ends.
  t.run_until_parked();
  // The silent scan said nothing; the merged one announced its own finds once.
  EXPECT_EQ(toast_titles(), Strings{"Added 1 series"});
  EXPECT_EQ(state().results.size(), 2u);
}

TEST_F(FolderScannerTest, AFolderForgottenDuringAScanKeepsNoStatusButCountsInTheSummary) {
  listed_shelf();
  const fs::path more = dir("more");
  cbz(more / "delta.cbz", "Delta");
  const std::string more_text = *archives::library_folder_text(more);
  set_folders({folders()[0], more_text});
  // The rescan takes on both folders here, before one of them is forgotten. That order is what the
  // test is about.
  t.update([](fw::App& app) { rescan_library_folders(app); });
  t.update([&](fw::App& app) { forget_library_folder(more_text, false, app); });
  t.run_until_parked();
  // Alpha, the loose archive and Delta: the running scan still adds the series of the folder that
  // was forgotten under it.
  EXPECT_EQ(toast_titles(), Strings{"Added 3 series"});
  // The finished scan must not store a result for a folder that is no longer listed, or a stale
  // status would stay behind for it.
  EXPECT_EQ(state().results.count(more_text), 0u);
  EXPECT_EQ(state().results.size(), 1u);
}

TEST_F(FolderScannerTest, ForgettingAFolderAsksAboutItsSeries) {
  const fs::path shelf = dir("shelf");
  // A different series name for each archive keeps them from being grouped, so the question has
  // three series to count.
  for (const char* name : {"a", "b", "c"}) cbz(shelf / (std::string(name) + ".cbz"), name);
  const std::string text = *archives::library_folder_text(shelf);
  set_folders({text});
  check();
  ASSERT_EQ(local_rows(), 3u);
  EXPECT_EQ(forget_folder_question(text).title, "Forget the library folder shelf?");
  EXPECT_EQ(remove_folder_series_question(3).title, "Also remove its 3 series from your library?");

  // Declining the first question changes nothing.
  t.update([&](fw::App& app) { confirm_forget_library_folder(text, app); });
  ASSERT_EQ(questions(), 1u);
  answer(false);
  EXPECT_EQ(questions(), 0u);
  EXPECT_EQ(folders(), Strings{text});

  // "Keep them": the folder goes, its series stay.
  t.update([&](fw::App& app) { confirm_forget_library_folder(text, app); });
  // Accepting the first question does not finish the job while the folder has series in the
  // library: it leads to the second question.
  answer(true);
  ASSERT_EQ(questions(), 1u) << "the second question";
  answer(false);
  EXPECT_TRUE(folders().empty());
  EXPECT_TRUE(state().results.empty());
  EXPECT_EQ(local_rows(), 3u);

  // Added again, its series are known; then "Remove series" removes them.
  t.update([&](fw::App& app) { add_library_folder(shelf, app); });
  // Adding a folder starts an announced scan by itself. The three rows were kept, so that scan
  // finds nothing to add.
  t.run_until_parked();
  EXPECT_EQ(toast_titles().back(), "Nothing new in your library folders");
  t.update([&](fw::App& app) { confirm_forget_library_folder(text, app); });
  answer(true);
  answer(true);
  EXPECT_EQ(local_rows(), 0u);
  EXPECT_EQ(toast_titles().back(), "Removed 3 series");
  EXPECT_EQ(toasts().back().description.has_value(), true);
  EXPECT_EQ(vorl::components::toast_plain_text(*toasts().back().description),
            "Their reading progress and history stay.");

  // A folder without library series is forgotten after one question.
  const fs::path empty = dir("empty");
  // The folder holds no archives, so the count is 0 and the second question would have nothing to
  // ask about.
  t.update([&](fw::App& app) { add_library_folder(empty, app); });
  t.run_until_parked();
  t.update([&](fw::App& app) {
    confirm_forget_library_folder(*archives::library_folder_text(empty), app);
  });
  answer(true);
  EXPECT_EQ(questions(), 0u);
  EXPECT_TRUE(folders().empty());
}

TEST_F(FolderScannerTest, AFailedCountOrRemovalWhileForgettingIsSaid) {
  const std::string shelf = listed_shelf();
  check();
  ASSERT_EQ(local_rows(), 2u);

  // The series cannot be counted: the folder is forgotten without the second question, the
  // series stay, and the user hears why nobody asked.
  storage::testing::exec(*db, "ALTER TABLE local_series RENAME TO local_series_away");
  t.update([&](fw::App& app) { confirm_forget_library_folder(shelf, app); });
  answer(true);
  EXPECT_EQ(questions(), 0u);
  EXPECT_TRUE(folders().empty());
  // local_rows() still answers 2 with local_series renamed, so it can be trusted here to show that
  // the series stayed.
  EXPECT_EQ(local_rows(), 2u);
  ASSERT_FALSE(toasts().empty());
  EXPECT_EQ(toast_titles().back(), "Could not count the folder's series");
  EXPECT_EQ(toasts().back().color, vorl::theme::ColorRole::Error);
  storage::testing::exec(*db, "ALTER TABLE local_series_away RENAME TO local_series");

  // The removal the user confirmed is refused by the database: said, and the rows stay.
  storage::testing::exec(*db,
                         "CREATE TRIGGER refuse_removal BEFORE DELETE ON library "
                         "BEGIN SELECT RAISE(ABORT, 'removal refused'); END");
  // Called directly, because the folder is already forgotten and the questions are not what this
  // part tests.
  t.update([&](fw::App& app) { queue_folder_removal(shelf, app); });
  t.run_until_parked();
  // RAISE(ABORT) makes SQLite back out the whole delete statement, so neither row is lost.
  EXPECT_EQ(local_rows(), 2u);
  EXPECT_EQ(toast_titles().back(), "Could not remove the folder's series");
  ASSERT_TRUE(toasts().back().description.has_value());
  // The database's own words have to reach the user. They are searched for as a part, so text
  // around them does not matter.
  EXPECT_NE(vorl::components::toast_plain_text(*toasts().back().description).find("removal refused"),
            std::string::npos);
  EXPECT_EQ(toasts().back().color, vorl::theme::ColorRole::Error);
}

TEST_F(FolderScannerTest, RemovedSeriesComeBackOnlyWhenTheirFolderIsAddedAgain) {
  const std::string shelf = listed_shelf();
  check();
  // The rows are deleted straight in the database while the folder stays listed, so the scans
  // below walk the same two series again.
  storage::testing::exec(*db, "DELETE FROM library WHERE source_id = 'local'");
  // 601 s puts the check past the throttle. Without this step it would not scan, and the empty
  // library would prove nothing about scans.
  t.set_wall_clock(t.wall_now() + 601s);
  check();
  rescan();
  EXPECT_EQ(local_rows(), 0u);
  // The folder is still listed at this point. Adding it again is nevertheless taken as a request
  // to have its series back.
  t.update([&](fw::App& app) { add_library_folder(shelf, app); });
  t.run_until_parked();
  EXPECT_EQ(local_rows(), 2u);
  EXPECT_EQ(toast_titles().back(), "Added 2 series");
}

TEST_F(FolderScannerTest, RemovalsRunBeforeAWaitingScan) {
  const std::string shelf = listed_shelf();
  check();
  ASSERT_EQ(local_rows(), 2u);
  t.update([](fw::App& app) { rescan_library_folders(app); });
  // Queued while the rescan runs: a requested scan of the shelf, then the removal of its series.
  t.update(
      [&](fw::App& app) { start_scan(ScanRequest{.folders = {shelf}, .announce = true}, app); });
  // Queued last but run first, ahead of the waiting scan.
  t.update([&](fw::App& app) { queue_folder_removal(shelf, app); });
  t.run_until_parked();
  // Had the scan run first, the removal would have emptied the library.
  EXPECT_EQ(local_rows(), 2u);
  // The order of the toasts shows the order of the jobs: the running rescan, the removal, then the
  // scan that brings the two series back.
  EXPECT_EQ(toast_titles(),
            (Strings{"Nothing new in your library folders", "Removed 2 series", "Added 2 series"}));
}

TEST_F(FolderScannerTest, AddingAcceptsOnlyFoldersUnderTheirCanonicalText) {
  const fs::path shelf = dir("shelf");
  archives::testing::write_file(temp.path() / "files" / "note.txt");
  t.update([&](fw::App& app) {
    EXPECT_FALSE(add_library_folder(temp.path() / "files" / "note.txt", app));
    EXPECT_FALSE(add_library_folder(temp.path() / "files" / "missing", app));
  });
  EXPECT_EQ(toast_titles(), (Strings{"That folder can't be added", "That folder can't be added"}));
  EXPECT_TRUE(folders().empty());
  // A refused folder is not only left off the list, it also starts no scan.
  EXPECT_FALSE(scanner().busy);

  fs::create_directory_symlink(shelf, temp.path() / "link");
  t.update([&](fw::App& app) {
    EXPECT_TRUE(add_library_folder(temp.path() / "link", app));
    // A different spelling of a folder already listed is accepted but adds no second entry. The
    // three calls share one update, so the later two arrive before the first scan has ended.
    EXPECT_TRUE(add_library_folder(shelf.string() + "/", app));
    EXPECT_TRUE(add_library_folder(shelf / ".." / "shelf" / ".", app));
  });
  t.run_until_parked();
  EXPECT_EQ(folders(), Strings{fs::canonical(shelf).string()});
}

TEST_F(FolderScannerTest, GroupsKeepTheirKeyThroughAReRead) {
  const fs::path shelf = dir("shelf");
  cbz(shelf / "a 1.cbz", "Alpha");
  // The two names differ only in case and must form one series, hence found == 1 below.
  cbz(shelf / "a 2.cbz", "ALPHA");
  set_folders({*archives::library_folder_text(shelf)});
  check();
  EXPECT_EQ(state().results.begin()->second.found, 1u);
  auto sources = storage::list_local_sources(*db);
  ASSERT_TRUE(sources && sources->size() == 1u);
  auto reread =
      archives::read_local_source(sources->front().second, temp.path() / "data" / "local");
  ASSERT_TRUE(reread);
  // Both chapters come back when the stored source is read again. A key compared by exact spelling
  // would keep only one of the two files.
  EXPECT_EQ(reread->chapters.size(), 2u);
  rescan();
  EXPECT_EQ(toast_titles(), Strings{"Nothing new in your library folders"});
}

// A scan that adds series and a removal of a forgotten folder's series only mark the library's
// queries stale: neither tells the syncs.
TEST_F(FolderScannerTest, ScansAndRemovalsTellNoSync) {
  int heard = 0;
  t.update([&](fw::App& app) {
    for (const auto which : {services::SyncListener::ListServer, services::SyncListener::Cubari}) {
      services::set_sync_change_listener(app, which, [&heard](fw::App&) { ++heard; });
    }
  });
  const std::string text = listed_shelf();
  check();
  ASSERT_EQ(local_rows(), 2u);
  // true also removes the folder's series, so one test covers both an adding scan and a removal.
  // The two row counts prove that each really happened.
  t.update([&](fw::App& app) { forget_library_folder(text, true, app); });
  t.run_until_parked();
  ASSERT_EQ(local_rows(), 0u);
  EXPECT_EQ(heard, 0);
}

// When the scan says it ended (and tells what it added), the library that something observes
// already shows the series: the two come in one frame. Unobserved, the end waits for no read.
TEST_F(FolderScannerTest, AScanEndsWithTheLibraryShowingWhatItAdded) {
  listed_shelf();
  // Holding this observer is what makes the library query observed. The last part of the test
  // resets it to get the unobserved case.
  auto library = t.update([](fw::App& app) {
    return vorl::query::QueryObserver<data::LibraryKey, std::vector<records::LibraryEntry>>::
        observe(data::services_query_for_entry(app), app);
  });
  t.run_until_parked();
  auto shown = [&](fw::App& app) {
    if (!library) return std::size_t{0};
    auto rows = library->data(app);
    return rows ? rows->size() : std::size_t{0};
  };
  // Nothing has scanned the listed folder yet, so the observed library starts out empty.
  EXPECT_EQ(t.update(shown), 0u);
  std::vector<std::size_t> at_end;
  auto watching = t.update([&](fw::App& app) {
    return vorl::use::watch(
        *folder_scan_state(app),
        [&](const FolderScanState& s, fw::App& a) {
          // The library is read at the very moment the state reports the end, not after parking,
          // when a late read would have caught up.
          if (!s.scanning) at_end.push_back(shown(a));
        },
        app);
  });
  rescan();
  // One entry means the end was reported once, and 2 means the rows were there by then. Had the
  // end come before the library was read again, the entry would be 0.
  EXPECT_EQ(at_end, std::vector<std::size_t>{2});
  EXPECT_EQ(toast_titles(), Strings{"Added 2 series"});

  library.reset();
  t.run_until_parked();
  // The shelf is written and listed again with its two known series, and Beta makes three.
  cbz(fs::path(listed_shelf()) / "beta.cbz", "Beta");
  rescan();
  EXPECT_FALSE(state().scanning);
  EXPECT_EQ(local_rows(), 3u);
}

}  // namespace
}  // namespace velpra::ui::library_folders
