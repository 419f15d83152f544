/*
 * Drives the update hooks against an in-memory library, with a fake checker in place of the real
 * one and the clock set to kNow. Tests seed preferences and rows through the fixture's helpers,
 * call a hook inside an app update, then look at what it left behind: the fake's counters and
 * status, the toasts, the stored rows and the download queue. The helpers and the app's services
 * share one database, so what a helper writes is what the hooks read.
 */
#include "app/services/update_hooks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "app/pages/testing/page_fixture.h"
#include "app/services/download_queue.h"
#include "app/settings/persisted.h"
#include "src/storage/downloads.h"
#include "src/storage/library.h"
#include "src/storage/manifests.h"
#include "src/storage/read_marks.h"
#include "src/testing/storage/test_database.h"
#include "ui-library/components/toasts/store.h"
#include "ui-library/testing/scratch.h"

namespace velpra::ui::services {
namespace {

using namespace std::chrono_literals;
using records::DownloadStatus;

// The seeded times are offsets from this value, so ages come out exact: a read at kNow - 8 * kDay
// is 691'200 seconds old.
constexpr std::int64_t kNow = 1'800'000'000;
constexpr std::int64_t kDay = 86'400;

// Starts no check and shows nothing; it only records. status() returns whatever set_status()
// stored last, so a hook that builds on the earlier status finds it.
struct FakeChecker final : UpdateCheckerSide {
  UpdateCheckStatus current;
  int checks_started = 0;
  int slot_cleared = 0;
  // One pair of update count and start time per call, so a test can check how often the hook
  // announced as well as what it passed.
  std::vector<std::pair<std::size_t, std::int64_t>> announced;
  UpdateCheckStatus status(fw::App&) override { return current; }
  void set_status(UpdateCheckStatus status, fw::App&) override { current = status; }
  void start_update_check(fw::App&) override { ++checks_started; }
  void announce_new_chapters(std::vector<records::ChapterUpdate> updates, std::int64_t started_at,
                             fw::App&) override {
    announced.emplace_back(updates.size(), started_at);
  }
  void clear_running_check(fw::App&) override { ++slot_cleared; }
};

// The hooks over a library database without a network side: a delete there takes only the row,
// so the clean-up is watched through the rows it leaves.
class UpdateHooksTest : public ::testing::Test {
 protected:
  // Declared before the app so that it is destroyed after it: members go in reverse order, and the
  // services are given this folder's path.
  storage::testing::TempFolder temp;
  fw::TestApp t;
  std::shared_ptr<storage::LibraryDatabase> db =
      std::make_shared<storage::LibraryDatabase>(storage::testing::memory_database());
  FakeChecker checker;

  UpdateHooksTest() {
    ui::testing::install_services_without_network(t, db, temp.path());
    t.update([](fw::App& app) { install_download_queue(app); });
    // Without a fixed clock the cases one second either side of a limit could not be told apart
    // reliably.
    t.set_wall_clock(fw::WallTime(std::chrono::seconds(kNow)));
  }

  // Changes three fields of the current value and writes it back, so the other download
  // preferences keep what they had.
  void prefs(std::uint16_t days, bool check, bool automatic) {
    t.update([&](fw::App& app) {
      auto p = settings::persisted_download_prefs(app).get_untracked(app);
      p.delete_read_after_days = days;
      p.check_updates = check;
      p.auto_download = automatic;
      settings::persisted_download_prefs(app).set(p, app);
    });
  }

  records::Manga manga(const std::string& id) {
    records::Manga m;
    m.id = {id};
    m.title = "Series " + id;
    m.attribution.source = {"src"};
    return m;
  }

  // A failed ASSERT here, as in the other seeding helpers, leaves only the helper; the calling
  // test carries on with its next statement.
  void library(const std::string& id, records::LibraryStatus status) {
    records::LibraryEntry entry{.manga = manga(id), .status = status};
    ASSERT_TRUE(storage::add_to_library(*db, entry).has_value());
  }

  // Stores the series with `before` chapters, then with `after`, the new ones found at `at`.
  void chapters(const std::string& id, int before, int after, std::int64_t at) {
    records::ParsedManifest manifest{.manga = manga(id)};
    // Rebuilds the whole chapter list each time, since a manifest is saved complete. With before 1
    // and after 2 the first save holds c1 and the second c1 and c2, which makes c2 the one new
    // chapter.
    auto with = [&](int count) {
      manifest.chapters.clear();
      for (int c = 1; c <= count; ++c) {
        manifest.chapters.push_back({.id = {"c" + std::to_string(c)}, .number = std::to_string(c)});
      }
    };
    with(before);
    ASSERT_TRUE(storage::save_series_manifest(*db, manifest, at - 100).has_value());
    with(after);
    ASSERT_TRUE(storage::save_series_manifest(*db, manifest, at).has_value());
  }

  // For a Complete row `updated_at` serves as the time of completion, which the clean-up compares
  // with its cut-off.
  void download_row(const std::string& id, const std::string& chapter, DownloadStatus status,
                    std::int64_t updated_at) {
    records::DownloadRecord r{.source_id = {"src"}, .manga_id = {id}, .chapter_id = {chapter},
                              .status = status, .updated_at_unix = updated_at};
    ASSERT_TRUE(storage::save_download_record(*db, r).has_value());
  }

  // A toast without a title gives an empty string rather than being skipped, so the size of the
  // result is the number of toasts.
  std::vector<std::string> toast_titles() {
    std::vector<std::string> out;
    for (const auto& toast : vorl::components::toast_store(t.app()).get_untracked(t.app()).toasts) {
      out.push_back(toast.title ? vorl::components::toast_plain_text(*toast.title) : "");
    }
    return out;
  }
};

TEST_F(UpdateHooksTest, ATickStartsACheckOnlyWhenTheLastIsSixHoursOld) {
  struct Case {
    std::int64_t checked_ago;
    bool check_updates;
    int started;
  };
  // The limit is inclusive: 21'599 seconds is one short of kUpdateCheckEvery and starts nothing,
  // 21'600 meets it. At 90'000 a check is long due, but automatic checks are off.
  for (const Case c : {Case{21'599, true, 0}, Case{21'600, true, 1}, Case{90'000, false, 0}}) {
    SCOPED_TRACE(c.checked_ago);
    // The fake is shared by the three cases, so a start counted in one would otherwise show in the
    // next.
    checker.checks_started = 0;
    prefs(0, c.check_updates, false);
    t.update([&](fw::App& app) {
      settings::updates_checked_at_setting(app).set(kNow - c.checked_ago, app);
      check_tick(checker, app);
    });
    EXPECT_EQ(checker.checks_started, c.started);
  }
}

TEST_F(UpdateHooksTest, TheCleanUpTakesOnlyDownloadsBothReadAndMadeBeforeTheCutOff) {
  library("m1", records::LibraryStatus::Reading);
  struct Row {
    const char* chapter;
    DownloadStatus status;
    std::int64_t read_at;
    std::int64_t updated_at;
  };
  // With 7 days the cut-off is kNow - 7 * kDay, and each row but "old" misses one condition.
  // "recent" was read 6 days ago, after the cut-off; "paused" and "failed" are not complete;
  // "reread" was read 8 days ago but downloaded again just now, so its copy is newer than the
  // cut-off.
  const Row rows[] = {
      {"old", DownloadStatus::Complete, kNow - 8 * kDay, kNow - 9 * kDay},
      {"recent", DownloadStatus::Complete, kNow - 6 * kDay, kNow - 9 * kDay},
      {"paused", DownloadStatus::Paused, kNow - 8 * kDay, kNow - 9 * kDay},
      {"failed", DownloadStatus::Failed, kNow - 8 * kDay, kNow - 9 * kDay},
      {"reread", DownloadStatus::Complete, kNow - 8 * kDay, kNow},
  };
  for (const auto& row : rows) {
    download_row("m1", row.chapter, row.status, row.updated_at);
    records::ChapterId id{row.chapter};
    ASSERT_TRUE(storage::set_chapter_read(*db, {{"src"}, {"m1"}}, std::span(&id, 1), true,
                                          row.read_at)
                    .has_value());
  }
  auto listed = read_downloads_to_delete(*db, 7, kNow);
  ASSERT_TRUE(listed.has_value());
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].chapter_id.text, "old");
  EXPECT_TRUE(read_downloads_to_delete(*db, 0, kNow)->empty());

  // Each listed download goes through the queue's delete, which without the download folder takes
  // only the row, and nobody is told on a background tick.
  prefs(7, false, false);
  // Has to exist before the tick, or the line logged by it would be missed.
  vorl::testing::LogCapture log;
  t.update([&](fw::App& app) { check_tick(checker, app); });
  // Lets the work queued by the tick finish; the rows are only worth looking at after that.
  t.run_until_parked();
  bool told = false;
  for (const auto& record : log.records()) {
    told = told || (record.target == "velpra::ui::updates" &&
                    record.message == "deleting downloads of read chapters count=1");
  }
  EXPECT_TRUE(told) << "the checker's information, under the checker's target";
  for (const auto& row : rows) {
    const bool kept = std::string_view(row.chapter) != "old";
    // The outer result says whether the lookup worked, the inner optional whether there is a row,
    // so a deleted download shows as an empty optional.
    EXPECT_EQ(storage::get_download_record(*db, {{"src"}, {"m1"}}, {row.chapter})->has_value(),
              kept)
        << row.chapter;
  }
  EXPECT_TRUE(toast_titles().empty());
  EXPECT_EQ(checker.checks_started, 0);
}

// Four series each gain one chapter, c2, but only "reading" qualifies for the queue. "done" is not
// being read, "hasrow" already has a download row for c2, and the chapter of "earlier" was found
// before this check began.
TEST_F(UpdateHooksTest, AFinishedCheckRecordsAnnouncesAndQueuesNewChaptersOfSeriesBeingRead) {
  prefs(0, true, true);
  library("reading", records::LibraryStatus::Reading);
  library("done", records::LibraryStatus::Completed);
  library("hasrow", records::LibraryStatus::Reading);
  library("earlier", records::LibraryStatus::Reading);
  std::int64_t started = kNow - 60;
  chapters("reading", 1, 2, kNow - 10);
  chapters("done", 1, 2, kNow - 10);
  chapters("hasrow", 1, 2, kNow - 10);
  chapters("earlier", 1, 2, started - 5);
  // Even a failed download counts as a row: the automatic queueing does not retry it.
  download_row("hasrow", "c2", DownloadStatus::Failed, kNow - 20);
  checker.current = {.state = 1, .done = 4, .total = 4};

  // The 1 stands for the update of "earlier", already unseen when the check began. Four updates
  // are unseen now, so the toast reports 4 - 1 = 3.
  t.update([&](fw::App& app) { finish_check(checker, 1, started, app); });
  EXPECT_EQ(checker.slot_cleared, 1);
  EXPECT_EQ(checker.current,
            (UpdateCheckStatus{.state = 0, .done = 4, .total = 4, .last_checked = kNow}));
  EXPECT_EQ(t.update([](fw::App& app) {
              return settings::updates_checked_at_setting(app).get_untracked(app);
            }),
            kNow);
  EXPECT_EQ(toast_titles(), std::vector<std::string>{"3 new chapters"});
  ASSERT_EQ(checker.announced.size(), 1u);
  // The announcement is handed all four unseen updates along with the start time, unlike the
  // toast, which counts the difference.
  EXPECT_EQ(checker.announced[0], (std::pair<std::size_t, std::int64_t>{4, started}));
  auto state = download_queue_state_signal(t.app())->get_untracked(t.app());
  // The queue may already have taken its first item as current, so that one is put back in front
  // before comparing.
  std::vector<ChapterKey> queued = state.queued;
  if (state.current) queued.insert(queued.begin(), *state.current);
  EXPECT_EQ(queued, std::vector<ChapterKey>{(ChapterKey{"src", "reading", "c2"})});
}

TEST_F(UpdateHooksTest, TheToastCountsOnlyWhatIsNew) {
  library("m1", records::LibraryStatus::Reading);
  chapters("m1", 1, 2, kNow - 10);
  prefs(0, true, false);
  t.update([&](fw::App& app) { finish_check(checker, 0, kNow - 60, app); });
  EXPECT_EQ(toast_titles(), std::vector<std::string>{"1 new chapter"});
  {
    const auto store = vorl::components::toast_store(t.app()).get_untracked(t.app());
    ASSERT_EQ(store.toasts.size(), 1u);
    const auto& toast = store.toasts.front();
    ASSERT_TRUE(toast.description.has_value());
    EXPECT_EQ(vorl::components::toast_plain_text(*toast.description), "In Updates.");
    EXPECT_EQ(toast.icon, std::optional<std::string>("i-lucide-bell"));
    EXPECT_EQ(toast.color, vorl::theme::ColorRole::Primary);
  }
  // The same chapter is still unseen but was counted at the start this time, so 1 - 1 leaves
  // nothing new and no second toast appears.
  t.update([&](fw::App& app) { finish_check(checker, 1, kNow - 60, app); });
  EXPECT_EQ(toast_titles().size(), 1u);
  // The index counts from zero, so finishing series 2 of 9 means three are done.
  t.update([&](fw::App& app) { report_check_progress(checker, 2, 9, app); });
  EXPECT_EQ(checker.current,
            (UpdateCheckStatus{.state = 1, .done = 3, .total = 9, .last_checked = kNow}))
      << "progress keeps the time of the last finished check";
}

}  // namespace
}  // namespace velpra::ui::services
