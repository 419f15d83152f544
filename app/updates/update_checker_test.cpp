/*
 * Drives the checker inside a test app with an in-memory database, a fake source and a fake
 * desktop, moving the clock by hand. A typical test puts series in the library with follow(),
 * presses the button through check_now, lets the first fetch finish with until(1), then advances 3
 * s for each pause until the check ends. The results are read from the order of requests, the
 * status, the toasts and the stored data. install() has to come first, because the button and the
 * status need the checker's global.
 */
#include "app/updates/update_checker.h"

#include <gtest/gtest.h>

#include <mutex>

#include "app/settings/persisted.h"
#include "app/start/services.h"
#include "framework/app/test_app.h"
#include "framework/io/asio_bridge.h"
#include "framework/testing/fake_notifications.h"
#include "src/archives/local_series.h"
#include "src/sources/adapter.h"
#include "src/storage/chapter_updates.h"
#include "src/storage/local_sources.h"
#include "src/testing/archives/local_files.h"
#include "src/sources/network_stack.h"
#include "src/storage/library.h"
#include "src/storage/database.h"
#include "src/storage/manifests.h"
#include "src/testing/storage/test_database.h"
#include "ui-library/components/toasts/store.h"
#include "ui-library/use/notification.h"
#include "ui-library/use/storage.h"

namespace velpra::ui::updates {
namespace {

using namespace std::chrono_literals;

// The wall clock at install. It moves with advance_clock, so a check that pauses twice ends at
// this time plus 6.
constexpr std::int64_t kCheckStart = 1'800'000'000;

// A source whose series answer from a table; "broken" fails. Records the order it was asked in.
class TableSource final : public sources::SourceAdapter {
 public:
  bool reads_source(std::string_view source) const override {
    return source == "src" || source == "broken";
  }
  bool searches(std::string_view) const override { return false; }
  asio::awaitable<sources::TextResult<records::ParsedManifest>> series(
      std::string source, std::string manga) const override {
    // Held to the end of the body, which never suspends, so the lock is not kept across a wait.
    std::lock_guard lock(mutex);
    asked.push_back(manga);
    if (source == "broken") co_return std::unexpected(std::string("The source is down."));
    // A series missing from the table answers with one chapter, the same number follow() stores by
    // default, and so brings nothing new.
    co_return manifest_of(manga, chapters.contains(manga) ? chapters.at(manga) : 1);
  }
  // The source is fixed to "src"; follow() overwrites it for other sources. Ids are built from the
  // series and the number, as A-c1, so stored and fetched copies agree on the chapters they share.
  static records::ParsedManifest manifest_of(const std::string& id, int count) {
    records::ParsedManifest m;
    m.manga.id = {id};
    m.manga.title = "Series " + id;
    m.manga.attribution.source = {"src"};
    for (int c = 1; c <= count; ++c) {
      m.chapters.push_back({.id = {id + "-c" + std::to_string(c)}, .number = std::to_string(c)});
    }
    return m;
  }
  std::map<std::string, int> chapters;
  mutable std::mutex mutex;
  mutable std::vector<std::string> asked;
};

class UpdateCheckerTest : public ::testing::Test {
 protected:
  storage::testing::TempFolder temp;
  fw::TestApp t;
  // Shared with the app's services, so a test can prepare and inspect the very data the check
  // works on.
  std::shared_ptr<storage::LibraryDatabase> db =
      std::make_shared<storage::LibraryDatabase>(storage::testing::memory_database());
  std::shared_ptr<TableSource> source = std::make_shared<TableSource>();

  // No test shows anything on the desktop running it.
  std::shared_ptr<fw::testing::FakeNotifications> desktop =
      std::make_shared<fw::testing::FakeNotifications>();

  void install(bool network = true, bool timer = false) {
    // The notification service, the clock and the settings folder are set before the checker is
    // installed, which reads the last check time from the settings as it is built.
    vorl::use::set_notification_service(desktop);
    t.set_wall_clock(fw::WallTime(std::chrono::seconds(kCheckStart)));
    vorl::use::set_storage_folder(t.app(), temp.path() / "settings");
    t.update([&](fw::App& app) {
      start::install_services(
          app, db, temp.path(),
          [&](const std::filesystem::path&, std::shared_ptr<storage::LibraryDatabase>)
              -> std::expected<start::SharedNetworkStack, std::string> {
            // The app still starts without a network side; start_check then finds none and
            // returns.
            if (!network) return std::unexpected(std::string("no network in this test"));
            auto stack = std::make_shared<sources::NetworkStack>();
            stack->io = &fw::io::io_context();
            stack->adapters.push_back(source);
            return start::SharedNetworkStack(std::move(stack));
          });
      install_update_checker(app, timer);
    });
  }
  ~UpdateCheckerTest() override {
    // A test that has already quit the app sets `quit`, so it isn't quit twice.
    if (!quit) t.quit();
    // The service is process-wide, so it must not outlast the test.
    vorl::use::set_notification_service(nullptr);
  }
  bool quit = false;

  // `stored_at` is a point in time, not an age; without it the series is in the library but was
  // never stored. The new chapters a check finds are those fetched beyond `stored_chapters`: 3
  // fetched against 1 stored gives 2.
  void follow(const std::string& id, std::optional<std::int64_t> stored_at,
              const std::string& source_id = "src", int stored_chapters = 1) {
    records::LibraryEntry entry{.manga = TableSource::manifest_of(id, 0).manga,
                                .status = records::LibraryStatus::Reading};
    entry.manga.attribution.source = {source_id};
    ASSERT_TRUE(storage::add_to_library(*db, entry).has_value());
    if (stored_at) {
      auto manifest = TableSource::manifest_of(id, stored_chapters);
      manifest.manga.attribution.source = {source_id};
      ASSERT_TRUE(storage::save_series_manifest(*db, manifest, *stored_at).has_value());
    }
  }
  CheckStatus status() {
    return t.update([](fw::App& app) { return update_checker_state(app).get_untracked(app); });
  }
  std::vector<std::string> asked() {
    std::lock_guard lock(source->mutex);
    return source->asked;
  }
  // Runs until the status shows `done` (or the check ended when `done` is none).
  void until(std::optional<std::uint32_t> done) {
    ASSERT_TRUE(t.run_until([&] {
      const auto s = status();
      // Waiting for the end means waiting for state 0, which also holds before a check begins. It
      // works after check_now because the press sets state 1 before it returns.
      return done ? s.state == 1 && s.done == *done : s.state == 0;
    }));
  }
  std::int64_t checked_at() {
    return t.update([](fw::App& app) { return settings::updates_checked_at_setting(app).get_untracked(app); });
  }
  std::vector<std::string> toast_titles() {
    std::vector<std::string> out;
    for (const auto& toast : vorl::components::toast_store(t.app()).get_untracked(t.app()).toasts) {
      out.push_back(toast.title ? vorl::components::toast_plain_text(*toast.title) : "");
    }
    return out;
  }
};

TEST_F(UpdateCheckerTest, WalksNeverStoredThenOldestAndSkipsRecentlyChecked) {
  install();
  follow("A", std::nullopt);
  follow("B", kCheckStart - 7'200);
  follow("C", kCheckStart - 1'800);
  source->chapters = {{"B", 3}};
  t.update([](fw::App& app) { check_now(app); });
  t.run_until_parked();
  until(1);
  // C is counted in the total although it will be skipped.
  EXPECT_EQ(status().total, 3u);
  EXPECT_EQ(asked(), std::vector<std::string>{"A"});
  // The pause after A holds B back.
  t.advance_clock(2900ms);
  EXPECT_EQ(asked(), std::vector<std::string>{"A"});
  t.advance_clock(100ms);
  until(2);
  EXPECT_EQ(asked(), (std::vector<std::string>{"A", "B"}));
  t.advance_clock(3s);
  until(std::nullopt);
  EXPECT_EQ(asked(), (std::vector<std::string>{"A", "B"})) << "C was checked 30 minutes ago";
  // One pause after A and one after B, 3 s each; skipping C adds none.
  const std::int64_t end = kCheckStart + 6;
  EXPECT_EQ(checked_at(), end);
  EXPECT_EQ(status().last_checked, end);
  // B's two new chapters are counted in the end toast.
  EXPECT_EQ(toast_titles(), std::vector<std::string>{"2 new chapters"});
}

// The listing, the count of unseen updates and the first status are done when the button's press
// returns: an update found after it is new to the check.
TEST_F(UpdateCheckerTest, TheCheckListsItsSeriesAndCountsWhatIsUnseenAsItStarts) {
  install();
  follow("A", kCheckStart - 7'200);
  follow("B", kCheckStart - 1'800);
  source->chapters = {{"A", 2}};
  const CheckStatus started = t.update([](fw::App& app) {
    check_now(app);
    return update_checker_state(app).get_untracked(app);
  });
  EXPECT_EQ(started.state, 1);
  EXPECT_EQ(started.done, 0u);
  EXPECT_EQ(started.total, 2u);
  // The press has only spawned the walk; the first request waits until the app runs its tasks.
  EXPECT_TRUE(asked().empty());
  t.run_until_parked();
  until(1);
  t.advance_clock(3s);
  until(std::nullopt);
  // A has 2 chapters now against 1 stored. B was stored 30 minutes ago and is skipped.
  EXPECT_EQ(toast_titles(), std::vector<std::string>{"1 new chapter"});
}

TEST_F(UpdateCheckerTest, ALocalSeriesIsReadFromItsFilesAndANewArchiveIsANewChapter) {
  install();
  const auto folder = temp.path() / "comics" / "Harbour";
  archives::testing::write_cbz(folder / "Harbour 001.cbz", 2);
  const storage::LocalSource local{storage::LocalSource::Series{folder}};
  const std::string id = archives::local_series_id(local);
  // Registers the folder under the series' id, which is all the check has to find the files by.
  ASSERT_TRUE(storage::save_local_source(*db, id, local, kCheckStart - 90'000));
  // In the library as stored two hours ago, from its one archive.
  auto stored = archives::read_local_source(local, temp.path() / "local");
  ASSERT_TRUE(stored) << archives::display(stored.error());
  ASSERT_EQ(stored->chapters.size(), 1u);
  ASSERT_TRUE(storage::add_to_library(
      *db, records::LibraryEntry{.manga = stored->manga, .status = records::LibraryStatus::Reading}));
  // Two hours is past the one-hour limit; a fresher copy would be skipped and the new archive
  // missed.
  ASSERT_TRUE(storage::save_series_manifest(*db, *stored, kCheckStart - 7'200));

  // Added after the copy was stored, so the check reads two chapters where the library knows one.
  archives::testing::write_cbz(folder / "Harbour 002.cbz", 2);
  t.update([](fw::App& app) { check_now(app); });
  t.run_until_parked();
  until(1);
  t.advance_clock(3s);
  until(std::nullopt);
  EXPECT_TRUE(asked().empty()) << "a local series is never fetched";
  const auto updates = storage::list_chapter_updates(*db, 10);
  ASSERT_TRUE(updates);
  ASSERT_EQ(updates->size(), 1u);
  EXPECT_EQ((*updates)[0].manga.id.text, id);
  EXPECT_NE((*updates)[0].chapter_id, stored->chapters[0].id) << "the new archive is the update";
  EXPECT_EQ(toast_titles(), std::vector<std::string>{"1 new chapter"});
}

TEST_F(UpdateCheckerTest, QuittingMidCheckLeavesTheLastCheckTimeAlone) {
  install();
  follow("A", std::nullopt);
  follow("B", std::nullopt);
  t.update([](fw::App& app) { check_now(app); });
  t.run_until_parked();
  // Stops in the pause after A, with B still to come.
  until(1);
  quit = true;
  t.quit();
  // Quitting writes every pending setting; the check's end time was never one of them.
  EXPECT_FALSE(std::filesystem::exists(temp.path() / "settings" / "updates-checked-at.json"));
  // The pause never ends once the app has quit, so B is not asked for.
  EXPECT_EQ(asked(), std::vector<std::string>{"A"});
}

TEST_F(UpdateCheckerTest, AFailingSourceIsSkippedAndKeepsItsStoredCopy) {
  install();
  // Older than Y, so the failing source comes first and Y shows that the walk goes on. Four stored
  // chapters make any overwriting visible, as the table would give one.
  follow("X", kCheckStart - 90'000, "broken", 4);
  follow("Y", kCheckStart - 80'000);
  t.update([](fw::App& app) { check_now(app); });
  t.run_until_parked();
  until(1);
  t.advance_clock(3s);
  // A failed series counts as done and is followed by a pause like the others.
  until(2);
  EXPECT_EQ(asked(), (std::vector<std::string>{"X", "Y"}));
  // The copy must still be there with its four chapters: a failed fetch writes nothing.
  const auto kept = storage::get_series_manifest(*db, {records::SourceId{"broken"}, records::MangaId{"X"}});
  ASSERT_TRUE(kept && *kept);
  EXPECT_EQ((*kept)->chapters.size(), 4u);
  t.advance_clock(3s);
  until(std::nullopt);
}

TEST_F(UpdateCheckerTest, AnEmptyLibraryFinishesAtOnceWithoutAToast) {
  install();
  t.update([](fw::App& app) { check_now(app); });
  until(std::nullopt);
  t.run_until_parked();
  // With no series there are no pauses, so the check ends at the time it began and still records
  // it.
  EXPECT_EQ(checked_at(), kCheckStart);
  EXPECT_TRUE(toast_titles().empty());
}

TEST_F(UpdateCheckerTest, TwoPressesStartOneCheck) {
  install();
  follow("A", std::nullopt);
  t.update([](fw::App& app) {
    check_now(app);
    // The first press has set `checking_` by the time it returns, so this one does nothing,
    // although no task has run in between.
    check_now(app);
  });
  t.run_until_parked();
  until(1);
  t.advance_clock(3s);
  until(std::nullopt);
  EXPECT_EQ(asked(), std::vector<std::string>{"A"});
}

TEST_F(UpdateCheckerTest, TheTimerHonoursTheSettingButTheButtonDoesNot) {
  install(true, true);
  follow("A", std::nullopt);
  t.update([](fw::App& app) {
    auto prefs = settings::persisted_download_prefs(app).get_untracked(app);
    // Read by the tick and not by the button, which is what the two halves of this test compare.
    prefs.check_updates = false;
    settings::persisted_download_prefs(app).set(prefs, app);
  });
  t.advance_clock(45s);
  // Brings the clock to 945 s, the second tick; neither tick may start a check.
  t.advance_clock(900s);
  t.run_until_parked();
  EXPECT_TRUE(asked().empty());
  t.update([](fw::App& app) { check_now(app); });
  t.run_until_parked();
  until(1);
  t.advance_clock(3s);
  until(std::nullopt);
  EXPECT_EQ(asked(), std::vector<std::string>{"A"});
}

TEST_F(UpdateCheckerTest, TheFirstTickChecksWhenTheLastCheckIsOld) {
  // The fresh settings folder holds no earlier check time, so the first tick finds a check due.
  install(true, true);
  follow("A", std::nullopt);
  // One second short of the first tick, so nothing has begun.
  t.advance_clock(44s);
  EXPECT_EQ(status().state, 0);
  t.advance_clock(1s);
  t.run_until_parked();
  until(1);
  t.advance_clock(3s);
  until(std::nullopt);
}

TEST_F(UpdateCheckerTest, NewChaptersFoundByTheCheckGoToTheDesktop) {
  install();
  follow("A", kCheckStart - 7'200);
  source->chapters = {{"A", 3}};
  t.update([](fw::App& app) { check_now(app); });
  t.run_until_parked();
  until(1);
  t.advance_clock(3s);
  until(std::nullopt);
  // Waits separately, since the notification may reach the desktop after the status has gone back
  // to 0.
  ASSERT_TRUE(t.run_until([&] { return !desktop->shown().empty(); }));
  const auto shown = desktop->shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "Series A");
  // Three fetched against one stored: chapters 2 and 3 are new, and the text names the first of
  // them.
  EXPECT_EQ(shown[0].body, "2 new chapters, from chapter 2");
  EXPECT_EQ(shown[0].app_name, "Velpra");
}

TEST_F(UpdateCheckerTest, WithoutANetworkNothingStarts) {
  install(false);
  follow("A", std::nullopt);
  t.update([](fw::App& app) { check_now(app); });
  t.run_until_parked();
  EXPECT_EQ(status().state, 0);
  // No check began, so none ended: the time keeps its default of 0.
  EXPECT_EQ(checked_at(), 0);
}

}  // namespace
}  // namespace velpra::ui::updates
