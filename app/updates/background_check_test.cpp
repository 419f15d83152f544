/*
 * Runs the windowless check on the test's own thread against a scratch folder, with the clock, the
 * pauses, the network side and the notifications replaced through its context. A test writes
 * settings files and library rows, calls the check, then reads what it left behind: requests and
 * pauses in one list, the notifications it tried to show, the stored updates and the time file.
 * The result alone can't tell a check that had nothing to do from one that ran to its end, as both
 * give false, so tests also look at the stacks built or the requests made.
 */
#include "app/updates/background_check.h"

#include <gtest/gtest.h>

#include <mutex>

#include "framework/io/asio_bridge.h"
#include "framework/io/io_runtime.h"
#include "src/sources/adapter.h"
#include "src/sources/network_stack.h"
#include "src/storage/chapter_updates.h"
#include "src/storage/library.h"
#include "src/storage/manifests.h"
#include "src/testing/storage/test_database.h"
#include "ui-library/testing/scratch.h"

namespace velpra::ui::updates {
namespace {

using namespace std::chrono_literals;

// The time the check is told it is. Ages are taken from it: a series stored 9,000 s ago carries
// the time 1,799,991,000.
constexpr std::int64_t kBackgroundNow = 1'800'000'000;

// Series answer with `chapters` chapters each ("broken" fails); asking for `stopper` sets the
// stop flag, as a runner would while that fetch runs.
class CountingSource final : public sources::SourceAdapter {
 public:
  bool reads_source(std::string_view source) const override { return source != "local"; }
  bool searches(std::string_view) const override { return false; }
  asio::awaitable<sources::TextResult<records::ParsedManifest>> series(
      std::string source, std::string manga) const override {
    {
      // Held for this block alone, as the list also takes the pauses the fixture records. The
      // request is noted before the answer is chosen, so a failing source appears in the list too.
      std::lock_guard lock(mutex);
      asked.push_back(manga);
      // The fetch still answers normally after this, which lets a test see that the series in
      // progress is finished and the next one not begun.
      if (manga == stopper && stop) stop->store(true);
    }
    if (source == "broken") co_return std::unexpected(std::string("The source is down."));
    // Three chapters against the one that follow() stores make chapters 2 and 3 new.
    co_return manifest_of(source, manga, 3);
  }
  // Chapter ids come from the series id and the number: B gives B-c1, B-c2, B-c3. follow() builds
  // its stored copy here too, so chapter 1 has the same id on both sides and isn't taken for a new
  // one.
  static records::ParsedManifest manifest_of(const std::string& source, const std::string& id,
                                             int count) {
    records::ParsedManifest m;
    m.manga.id = {id};
    m.manga.title = "Series " + id;
    m.manga.attribution.source = {source};
    for (int c = 1; c <= count; ++c) {
      m.chapters.push_back({.id = {id + "-c" + std::to_string(c)}, .number = std::to_string(c)});
    }
    return m;
  }
  mutable std::mutex mutex;
  mutable std::vector<std::string> asked;
  std::string stopper;
  std::shared_ptr<std::atomic<bool>> stop;
};

class BackgroundCheckTest : public ::testing::Test {
 protected:
  BackgroundCheckTest() {
    context.data_folder = folder.path();
    context.stop = stop;
    context.now = [] { return kBackgroundNow; };
    // Notes the pause instead of waiting, in the same list as the requests: fetches and pauses can
    // then be compared as one sequence, and no test spends three seconds on a series.
    context.sleep = [this](std::chrono::seconds pause) {
      std::lock_guard lock(source->mutex);
      source->asked.push_back("pause " + std::to_string(pause.count()));
    };
    context.show_notification = [this](vorl::use::Notification n) -> std::expected<void, std::string> {
      // Recorded before the outcome is decided, so an attempt that fails is in `shown` as well.
      shown.push_back(n.title + " / " + n.body.value_or("") + " / " + n.payload.value_or(""));
      if (shown.size() == 1 && fail_first_notification) {
        return std::unexpected(std::string("the server is busy"));
      }
      return {};
    };
    context.build_stack = [this](const std::filesystem::path&,
                                 std::shared_ptr<storage::LibraryDatabase>)
        -> std::expected<start::SharedNetworkStack, std::string> {
      // Tells a run that got as far as the network from one that returned before it.
      ++stacks_built;
      auto stack = std::make_shared<sources::NetworkStack>();
      stack->io = &fw::io::io_context();
      stack->adapters.push_back(source);
      return start::SharedNetworkStack(std::move(stack));
    };
    // The same flag as the context's: what the source sets during a fetch is what the check reads.
    source->stop = stop;
  }

  std::filesystem::path database_file() const { return folder.path() / "velpra.sqlite3"; }
  // `json` is the whole text of the file, so a string setting brings its own quotes, as "off" does
  // below. The context names no settings folder, which is why the files go beside the database.
  void setting(std::string_view key, std::string_view json) {
    vorl::testing::write_file(folder.path() / (std::string(key) + ".json"), json);
  }
  // Empty when there is no such file, which is how a test sees that no time was written.
  std::optional<std::string> checked_at_file() {
    return vorl::testing::read_file(folder.path() / "updates-checked-at.json");
  }
  // In the library; stored `stored_ago` seconds before now with one chapter when given.
  void follow(const std::string& source_id, const std::string& id,
              std::optional<std::int64_t> stored_ago) {
    auto db = storage::open_database_at(database_file());
    // A failed assertion leaves this helper but not the test that called it.
    ASSERT_TRUE(db);
    auto manifest = CountingSource::manifest_of(source_id, id, 1);
    records::LibraryEntry entry{.manga = manifest.manga, .status = records::LibraryStatus::Reading};
    ASSERT_TRUE(storage::add_to_library(*db, entry));
    if (stored_ago) {
      ASSERT_TRUE(storage::save_series_manifest(*db, manifest, kBackgroundNow - *stored_ago));
    }
  }
  std::vector<std::string> asked() {
    std::lock_guard lock(source->mutex);
    return source->asked;
  }

  vorl::testing::ScratchFolder folder;
  std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<CountingSource> source = std::make_shared<CountingSource>();
  BackgroundContext context;
  std::vector<std::string> shown;
  bool fail_first_notification = false;
  int stacks_built = 0;
};

TEST_F(BackgroundCheckTest, RunsOnlyWhenChecksAreOnAndTheLastIsAnHourOld) {
  setting("download-prefs", R"({"check_updates": false})");
  EXPECT_FALSE(run_background_check(context));
  EXPECT_FALSE(std::filesystem::exists(database_file())) << "nothing is opened";

  setting("download-prefs", R"({"check_updates": true})");
  // 40 minutes are 2,400 s, under the 3,600 s between checks, so no stack is built.
  setting("updates-checked-at", std::to_string(kBackgroundNow - 40 * 60));
  EXPECT_FALSE(run_background_check(context));
  EXPECT_EQ(stacks_built, 0);

  // 61 minutes are 3,660 s, so the check is due. The blank and the newline are there for the last
  // expectation: the file must be rewritten with the bare number.
  setting("updates-checked-at", " " + std::to_string(kBackgroundNow - 61 * 60) + "\n");
  EXPECT_FALSE(run_background_check(context));
  EXPECT_EQ(stacks_built, 1);
  EXPECT_EQ(checked_at_file(), std::to_string(kBackgroundNow)) << "digits only";

  // Missing or unreadable settings files are the defaults.
  std::filesystem::remove(folder.path() / "download-prefs.json");
  // The run above has just stored the current time, so without this write a third check would not
  // be due.
  setting("updates-checked-at", "12 x");
  EXPECT_FALSE(run_background_check(context));
  EXPECT_EQ(stacks_built, 2);
}

TEST_F(BackgroundCheckTest, ALibraryThatCannotBeOpenedEndsTheRunEarlyAndWritesNothing) {
  vorl::testing::LogCapture log;
  // A directory where the database file belongs makes the opening fail.
  std::filesystem::create_directory(database_file());
  // Old enough for the check to be due, and a known value to find unchanged afterwards.
  setting("updates-checked-at", "5");
  EXPECT_TRUE(run_background_check(context));
  EXPECT_EQ(checked_at_file(), "5");
  // The library is opened before the network side is built.
  EXPECT_EQ(stacks_built, 0);
  bool warned = false;
  for (const auto& r : log.records()) {
    warned = warned || (r.level == fw::log::Level::Warn && r.target == "velpra::ui::updates" &&
                        r.message.starts_with("the background check could not open the library"));
  }
  EXPECT_TRUE(warned);
}

// A run that ends early or announces nothing because the library could not be read says so in
// the log: nobody else sees a run without a window.
TEST_F(BackgroundCheckTest, ALibraryThatCannotBeListedIsLogged) {
  auto logged = [](const vorl::testing::LogCapture& log, std::string_view start) {
    for (const auto& r : log.records()) {
      if (r.level == fw::log::Level::Warn && r.target == "velpra::ui::updates" &&
          r.message.starts_with(start)) {
        return true;
      }
    }
    return false;
  };
  follow("src", "A", 9'000);
  {
    auto db = storage::open_database_at(database_file());
    ASSERT_TRUE(db);
    // Spoils the entry's text but leaves the table whole: the series is still listed and fetched,
    // and it is the reading of the updates to announce that fails. The run has reached its end by
    // then and gives false.
    storage::testing::exec(*db, "UPDATE library SET manga_json = 'not json'");
  }
  {
    vorl::testing::LogCapture log;
    EXPECT_FALSE(run_background_check(context));
    EXPECT_EQ(asked().front(), "A");
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(logged(log, "could not list the chapter updates error="));
  }
  {
    auto db = storage::open_database_at(database_file());
    ASSERT_TRUE(db);
    // Without this column the series can't be listed at all, so the run ends early and gives true.
    storage::testing::exec(*db, "ALTER TABLE library RENAME COLUMN status TO state");
  }
  // Keeps the second run due whatever time the first one stored.
  setting("updates-checked-at", "5");
  vorl::testing::LogCapture log;
  EXPECT_TRUE(run_background_check(context));
  EXPECT_EQ(checked_at_file(), "5");
  EXPECT_TRUE(logged(log, "could not list the series to check error="));
}

TEST_F(BackgroundCheckTest, ChecksOneSeriesAtATimeAndAnnouncesWhatItFound) {
  vorl::testing::LogCapture log;
  follow("src", "A", 9'000);
  follow("src", "B", 8'000);
  follow("src", "recent", 1'800);
  follow("local", "L", std::nullopt);
  follow("broken", "X", 7'200);
  fail_first_notification = true;
  EXPECT_FALSE(run_background_check(context));
  // Longest unchecked first: 9,000 s, 8,000 s, then 7,200 s. The series stored 1,800 s ago is
  // passed over without a pause.
  EXPECT_EQ(asked(), (std::vector<std::string>{"A", "pause 3", "B", "pause 3", "X", "pause 3"}))
      << "local and recently checked series are left alone; a failure pauses too";
  EXPECT_EQ(checked_at_file(), std::to_string(kBackgroundNow));
  // A's notification is the one refused; B's is still tried.
  ASSERT_EQ(shown.size(), 2u) << "a failed notification does not stop the next";
  EXPECT_EQ(shown[1],
            "Series B / 2 new chapters, from chapter 2 / "
            "velpra://app/read?source=src&manga=B&chapter=B-c2");
  std::vector<std::string> messages;
  for (const auto& r : log.records()) messages.push_back(r.message);
  EXPECT_NE(std::find(messages.begin(), messages.end(),
                      "check skipped error=The source is down. source=broken"),
            messages.end());
  EXPECT_NE(std::find(messages.begin(), messages.end(),
                      "could not show a notification error=the server is busy"),
            messages.end());
}

TEST_F(BackgroundCheckTest, OnlyLocalSeriesFetchNothingButStillRecordTheCheck) {
  // Old enough to be fetched if it were not local, so its source is what keeps it out.
  follow("local", "L", 7'200);
  EXPECT_FALSE(run_background_check(context));
  EXPECT_TRUE(asked().empty());
  EXPECT_EQ(checked_at_file(), std::to_string(kBackgroundNow));
  EXPECT_TRUE(shown.empty());
}

TEST_F(BackgroundCheckTest, StoppingDuringAFetchSavesThatSeriesAndWritesNoTime) {
  follow("src", "A", 9'000);
  follow("src", "B", 8'000);
  source->stopper = "A";
  EXPECT_TRUE(run_background_check(context));
  // A is older than B and goes first. Its pause still happens after the flag is set; B is never
  // asked for.
  EXPECT_EQ(asked(), (std::vector<std::string>{"A", "pause 3"}));
  // With no time written, a stopped run doesn't hold back the next one.
  EXPECT_EQ(checked_at_file(), std::nullopt);
  EXPECT_TRUE(shown.empty());
  auto db = storage::open_database_at(database_file());
  ASSERT_TRUE(db);
  auto updates = storage::list_chapter_updates(*db, 1000);
  ASSERT_TRUE(updates);
  EXPECT_EQ(updates->size(), 2u) << "A was saved with its two new chapters";
}

TEST_F(BackgroundCheckTest, NotificationsOffAnnounceNothing) {
  follow("src", "A", 7'200);
  // Silences the announcement, not the check: A is still fetched.
  setting("notify-for", R"("off")");
  EXPECT_FALSE(run_background_check(context));
  EXPECT_EQ(asked().front(), "A");
  EXPECT_TRUE(shown.empty());
}

TEST(BackgroundCheckDeathTest, StopsTheProgramOnAnIoRuntimeThread) {
  // The threadsafe style starts the test program afresh for the dying statement instead of
  // carrying on from a fork, which matters in a process that has I/O threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  vorl::testing::ScratchFolder folder;
  BackgroundContext context{.data_folder = folder.path()};
  // Takes the context by value so that the coroutine owns it while it runs.
  auto run_on_io = [](BackgroundContext c) -> fw::Task<bool> { co_return run_background_check(c); };
  EXPECT_DEATH(static_cast<void>(fw::io::io_runtime()->block_on(run_on_io(context))),
               "the background check was run on an I/O runtime thread");
}

TEST(BackgroundTasks, CheckUpdatesIsRegisteredAtStart) {
  bool found = false;
  for (const auto* task = background_tasks(); task != nullptr; task = task->next) {
    // The function is compared as well as the name, so another task under this name would not
    // pass.
    found = found || (task->name == "check-updates" && task->run == &run_background_check);
  }
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace velpra::ui::updates
