/*
 * Runs the launch's parts against test apps and checks what they leave behind: the order of the
 * install steps, a whole launch in a scratch data folder, the private folder of a run without a
 * home, the line for a later start, and the writes that land while the app quits. The quit test
 * needs real background threads and so uses an offscreen app instead of a TestApp. Two tests point
 * an environment variable at a scratch folder and unset it at the end; it holds for the whole
 * process meanwhile, so they must not run beside other tests in one process.
 */
#include "app/start/launch.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/reader/db_queue.h"
#include "app/services/covers.h"
#include "app/services/download_queue.h"
#include "app/start/connectivity.h"
#include "app/start/services.h"
#include "framework/app/test_app.h"
#include "framework/platform/qt/testing/offscreen.h"
#include "src/storage/database.h"
#include "src/storage/location.h"
#include "src/testing/storage/test_database.h"
#include "ui-library/components/dashboard/storage.h"
#include "ui-library/components/image_loader.h"
#include "ui-library/testing/scratch.h"
#include "ui-library/use/bus.h"
#include "ui-library/use/instance.h"

namespace velpra::ui::start {
namespace {

TEST(Launch, TheSixteenStepsRunInOrderEachOnce) {
  const auto steps = app_install_steps();
  const std::vector<std::string_view> expected = {"settings folder",
                                                  "appearance",
                                                  "dashboard layout store",
                                                  "image cache budgets",
                                                  "services",
                                                  "download folder",
                                                  "covers",
                                                  "download queue",
                                                  "cubari sync",
                                                  "list-server sync",
                                                  "update checker",
                                                  "app update",
                                                  "backups",
                                                  "connectivity",
                                                  "notification registration",
                                                  "folder scanner"};
  // Stops here on a different length, because the loop below indexes both lists by the same
  // number.
  ASSERT_EQ(steps.size(), expected.size());
  for (std::size_t i = 0; i < steps.size(); ++i) EXPECT_EQ(steps[i].name, expected[i]);

  // Recording installers in the same table shape.
  static std::vector<int> ran;
  // The vector is static and would keep its entries when the test is repeated in one process.
  ran.clear();
  std::vector<InstallStep> recording;
  // The unary plus turns each lambda into a plain function pointer, the type InstallStep::install
  // takes. Only a lambda without captures converts, which is why `ran` has to be static.
  static constexpr std::array kRecorders = {
      +[](fw::App&, const LaunchContext&) { ran.push_back(0); },
      +[](fw::App&, const LaunchContext&) { ran.push_back(1); },
      +[](fw::App&, const LaunchContext&) { ran.push_back(2); },
  };
  for (std::size_t i = 0; i < kRecorders.size(); ++i)
    recording.push_back({expected[i], kRecorders[i]});
  fw::TestApp t;
  // The recorders ignore the context, so an empty one without a database is enough.
  t.update([&](fw::App& app) { install_app_globals(app, {}, recording); });
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
}

// The program's launch in a data folder of its own: the database file is made there, and the
// services and connectivity exist afterwards.
TEST(Launch, TheLaunchInstallsTheServicesOverTheDataFolder) {
  // Declared before the app and so destroyed after it: the folder is still there when the app
  // quits and closes the database inside it.
  vorl::testing::ScratchFolder home;
  ::setenv("XDG_DATA_HOME", home.path().c_str(), 1);
  fw::TestApp t;
  t.update([](fw::App& app) { on_app_launch(app); });
  EXPECT_TRUE(std::filesystem::exists(home / "velpra" / "velpra.sqlite3"));
  t.update([&](fw::App& app) {
    const Services services = app_services(app);
    EXPECT_EQ(services.local_folder, home / "velpra" / "local");
    // Compared with the same call that the services step stores, so this check does not depend on
    // whether a portable folder is in use.
    EXPECT_EQ(services.portable_folder, storage::portable_data_folder());
    // The streamed error() is evaluated only if the check fails, when there is an error to read. A
    // failing ASSERT leaves just this lambda, so the variable is still unset below.
    ASSERT_TRUE(services.network.has_value()) << services.network.error();
    EXPECT_EQ(create_connectivity_signal(app).get_untracked(app), ConnectivityState::Online);
    auto dashboard = vorl::components::default_dashboard_storage(app);
    // The cast gives null both for no store and for a store of another kind, so this asks for the
    // file-backed one.
    EXPECT_NE(dynamic_cast<vorl::components::FileDashboardStorage*>(dashboard.get()), nullptr);
    EXPECT_TRUE(app.has_global<services::Covers>());
    EXPECT_TRUE(services::global_queue(app).has_value());
    EXPECT_TRUE(services::download_queue_state_signal(app).has_value());
    const auto budgets = vorl::components::image_cache_limits(app);
    // The budgets of the image step in bytes: 64 << 20 is 67,108,864 and 8 << 20 is 8,388,608.
    EXPECT_EQ(budgets.decoded_budget, 67'108'864u);
    EXPECT_EQ(budgets.encoded_budget, 8'388'608u);
  });
  ::unsetenv("XDG_DATA_HOME");
}

// Without any home folder: the run's files go to a private folder that is gone after quitting;
// a real data folder is never removed.
TEST(Launch, WithoutAHomeTheRunFolderIsPrivateAndRemovedAtQuit) {
  vorl::testing::ScratchFolder tmp;
  ::setenv("TMPDIR", tmp.path().c_str(), 1);
  vorl::testing::LogCapture log;
  // Passing no folder takes the branch without a home directly, whatever home the machine running
  // the test has.
  const auto folder = choose_data_folder(std::nullopt);
  ASSERT_TRUE(folder.has_value());
  EXPECT_TRUE(folder->temporary);
  struct stat info {};
  ASSERT_EQ(::stat(folder->path.c_str(), &info), 0);
  // The mask drops the file type bits of st_mode and leaves the permissions: all for the owner,
  // none for others.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(folder->path.parent_path(), tmp.path());
  ASSERT_EQ(log.records().size(), 1u);
  EXPECT_NE(log.records()[0].message.find("nothing of this run is kept"), std::string::npos);

  const auto kept = choose_data_folder(tmp / "data");
  ASSERT_TRUE(kept.has_value());
  EXPECT_FALSE(kept->temporary);
  // Choosing a given folder does not create it, so it is made here; otherwise its survival could
  // not be checked below.
  std::filesystem::create_directories(kept->path);
  {
    // The inner block ends the app's life, which runs its quit callbacks. The folder is checked
    // once before that, to show that registering removes nothing, and again after it.
    fw::TestApp t;
    t.update([&](fw::App& app) {
      remove_at_quit(app, *folder);
      remove_at_quit(app, *kept);
    });
    EXPECT_TRUE(std::filesystem::exists(folder->path));
  }
  EXPECT_FALSE(std::filesystem::exists(folder->path));
  EXPECT_TRUE(std::filesystem::exists(kept->path));
  ::unsetenv("TMPDIR");
}

TEST(Launch, ALaterStartIsLoggedWithItsArgumentCount) {
  vorl::testing::LogCapture log;
  fw::TestApp t;
  t.update([](fw::App& app) { log_second_starts(app); });
  t.update([](fw::App& app) {
    // Published straight on the bus, so no second process is needed; the two arguments give the
    // count in the logged line.
    vorl::use::publish(vorl::use::SecondInstance{.args = {"--x", "velpra://library"}}, app);
  });
  EXPECT_EQ(log.messages(), std::vector<std::string>{"a second start handed over 2 arguments"});
}

// On the real background pool: the reader's queue holds writes behind a slow one when quitting
// begins. They all land before the database closes; a write asked for once the globals are going
// is refused and logged.
TEST(Launch, QuittingLetsTheQueuedWritesLandBeforeTheDatabaseCloses) {
  vorl::testing::ScratchFolder folder;
  vorl::testing::LogCapture log;
  const auto file = folder / "velpra.sqlite3";
  auto opened = storage::open_database_at(file);
  ASSERT_TRUE(opened) << storage::display(opened.error());
  // The test keeps its own reference, so what closes the database at quit is the global's call to
  // close(), not the last owner going away.
  auto database = std::make_shared<storage::LibraryDatabase>(std::move(*opened));
  storage::testing::exec(*database, "CREATE TABLE written (n INTEGER)");

  constexpr int kQueued = 40;
  // The gate for write 0, which waits on it inside the database call until the quit callback opens
  // it.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> slow_started = false;
  std::mutex mutex;
  std::vector<std::string> failures;
  // Captures the test's locals by reference, and copies of it do too, so everything it touches is
  // declared outside the app's block and outlives the background threads.
  auto insert = [&](storage::LibraryDatabase& db, int n) {
    auto written = db.with_connection([&](storage::Connection& c) {
      if (n == 0) {
        slow_started = true;
        released.wait();
      }
      return c.execute_batch(fmt::format("INSERT INTO written VALUES ({})", n));
    });
    if (!written) {
      std::lock_guard lock(mutex);
      failures.push_back(storage::display(written.error()));
    }
    return written.has_value();
  };
  // A global that asks for one more write as it goes.
  struct WritesAtTeardown {
    WritesAtTeardown(std::shared_ptr<reader::ReaderDbQueue> queue,
                     std::function<bool(storage::LibraryDatabase&, int)> insert)
        : queue(std::move(queue)), insert(std::move(insert)) {}
    // The destructor declared below suppresses the implicit moves, so they are defaulted by hand
    // for set_global to take the object.
    WritesAtTeardown(WritesAtTeardown&&) noexcept = default;
    WritesAtTeardown& operator=(WritesAtTeardown&&) noexcept = default;
    std::shared_ptr<reader::ReaderDbQueue> queue;
    std::function<bool(storage::LibraryDatabase&, int)> insert;
    ~WritesAtTeardown() {
      // A moved-from object has a null queue and must not ask for a write when it is destroyed.
      if (queue) {
        // The task gets its own copy of the function, as this object is gone once the destructor
        // returns. The number -1 would stand out among the rows if the write landed.
        static_cast<void>(queue->run<bool>(
            [insert = insert](storage::LibraryDatabase& db) { return insert(db, -1); }));
      }
    }
  };
  {
    fw::testing::OffscreenApp holder;
    fw::App& app = holder.app();
    // Set before the other global and so dropped after it: the write asked for at teardown meets
    // an app that is quitting, not a closed database.
    close_database_at_quit(app, database);
    auto queue = std::make_shared<reader::ReaderDbQueue>(database, app.background());
    // Both ends count, so 41 writes are queued: the slow number 0 and 40 behind it.
    for (int n = 0; n <= kQueued; ++n)
      static_cast<void>(
          queue->run<bool>([&insert, n](storage::LibraryDatabase& db) { return insert(db, n); }));
    app.set_global(WritesAtTeardown(queue, insert));
    app.on_app_quit([&](fw::App&) {
         // Opened only once quitting has begun. An earlier release could let the writes finish
         // before the shutdown, and the test would show nothing.
         release.set_value();
         return fw::Task<void>::ready();
       })
        .detach();
    // Waits until write 0 is really under way, so that the shutdown starts with one write in
    // progress.
    ASSERT_TRUE(holder.run_until([&] { return slow_started.load(); }));
    app.shutdown();
  }

  EXPECT_EQ(failures, std::vector<std::string>{});
  const std::filesystem::path wal = file.string() + "-wal";
  // SQLite's write-ahead log must be gone or empty: content left in it would mean that closing did
  // not move everything into the main file. Checked before the file is opened again, which could
  // create a new log.
  EXPECT_TRUE(!std::filesystem::exists(wal) || std::filesystem::file_size(wal) == 0);
  auto reopened = storage::open_database_at(file);
  ASSERT_TRUE(reopened) << storage::display(reopened.error());
  std::vector<std::string> expected;
  for (int n = 0; n <= kQueued; ++n) expected.push_back(std::to_string(n));
  // Sorted by number, so this checks that each write landed exactly once, not the order they ran
  // in. A row of -1 would come first and fail the comparison.
  EXPECT_EQ(storage::testing::rows(*reopened, "SELECT n FROM written ORDER BY n"), expected);
  const auto messages = log.messages();
  // Shows that the teardown write was really asked for and refused, as its missing row alone would
  // not.
  EXPECT_NE(std::ranges::find(messages, "a background task was not started: the app is quitting"),
            messages.end());
  EXPECT_NE(std::ranges::find(messages, "library database closed"), messages.end());
}

}  // namespace
}  // namespace velpra::ui::start
