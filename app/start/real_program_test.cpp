// The built program as a user meets it, on an X server and a session bus of the test's own, in
// fresh home, data and runtime folders: the first start opens "Home · Velpra" and writes its
// database and log; a screen reader finds the sidebar's pages and a click on "Library" (where
// AT-SPI says it is) changes the page; a second start hands over and leaves, and the archive it
// names opens in the library; a restart waits for the first to close from its title bar's close
// button; a resized window opens at that size next time, with the previous run's log rotated.
// A run that wrote to its library and is ended by SIGTERM leaves the database closed: its log
// emptied into the file and what it wrote there.
// Skipped with a message where Xvfb, xdotool, the AT-SPI bus or pyatspi is missing, or when other
// tests share the process.

#include "app/start/testing/real_program.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "framework/platform/qt/testing/real_window_session.h"
#include "src/storage/database.h"
#include "src/testing/archives/local_files.h"
#include "src/testing/storage/test_database.h"

namespace velpra::ui::start {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using testing::file_text;
using testing::RealProgram;

TEST(RealProgram, StartsSwitchesPagesHandsOverRestartsAndKeepsItsSize) {
  fw::testing::RealWindowSession session({.xdotool = true, .screen_reader = true});
  if (!session.skip_reason().empty()) GTEST_SKIP() << session.skip_reason();
  RealProgram program(session.display());
  ASSERT_TRUE(program.ready());

  // A first start in empty folders.
  const pid_t first = program.start({});
  ASSERT_GT(first, 0);
  const auto home_window = program.wait_window("^Home · Velpra$", 30s);
  ASSERT_TRUE(home_window) << "no window titled \"Home · Velpra\" appeared";
  const std::string first_geometry = program.xdotool("getwindowgeometry " + *home_window);
  EXPECT_NE(first_geometry.find("Geometry: 1180x760"), std::string::npos) << first_geometry;
  EXPECT_TRUE(std::filesystem::exists(program.data() / "velpra.sqlite3"));
  EXPECT_NE(file_text(program.data() / "logs" / "velpra.log").find("Velpra started version=0.3.1"),
            std::string::npos);

  // The sidebar's pages, as a screen reader finds them; a click on "Library" opens it.
  bool no_pyatspi = false;
  const auto library = program.seen("Library", no_pyatspi);
  if (no_pyatspi) GTEST_SKIP() << "python3-pyatspi is not installed";
  ASSERT_TRUE(library) << "a screen reader finds no \"Library\"";
  for (const char* page : {"Home", "Explore", "Updates", "History", "Bookmarks", "Stats",
                           "Downloads", "Settings"}) {
    EXPECT_TRUE(program.seen(page, no_pyatspi)) << page;
  }
  program.click_centre(*library);
  EXPECT_TRUE(program.wait_window("^Library · Velpra$", 5s))
      << "the title did not follow the click on \"Library\"";

  // A second start hands its arguments over and leaves; no second window opens. The archive it
  // names, as "Open with Velpra" from a file manager gives it, comes into the library and opens.
  const auto book = program.data().parent_path() / "shared books" / "Nana 2.cbz";
  archives::testing::write_cbz(book, 2);
  const pid_t second = program.start({"--anything", "file://" + book.string()});
  EXPECT_EQ(RealProgram::wait_exit(second, 2s), 0) << "the second start did not leave within 2 s";
  EXPECT_TRUE(program.wait_window("^Nana 2 · Velpra$", 10s)) << "the shared archive did not open";
  EXPECT_EQ(program.windows("Velpra$").size(), 1u);
  EXPECT_NE(file_text(program.data() / "logs" / "velpra.log").find("a second start handed over"),
            std::string::npos);

  // A restart waits for the running one, which closes from its own title bar.
  const pid_t restarted = program.start({"--restart"});
  ASSERT_GT(restarted, 0);
  std::this_thread::sleep_for(1s);
  EXPECT_FALSE(RealProgram::wait_exit(restarted, 0ms)) << "the restart did not wait";
  EXPECT_EQ(program.windows("Velpra$").size(), 1u) << "the restart opened a window early";
  const auto close = program.seen("Close", no_pyatspi);
  ASSERT_TRUE(close) << "a screen reader finds no \"Close\" button";
  program.click_centre(*close);
  EXPECT_EQ(RealProgram::wait_exit(first, 10s), 0) << "the first run did not end with status 0";
  const auto closed_at = Clock::now();
  const auto reopened = program.wait_window("Velpra$", 10s);
  ASSERT_TRUE(reopened) << "the restarted run opened no window";
  const auto reopen_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - closed_at).count();
  std::printf("the restarted window opened %lld ms after the first run ended\n",
              static_cast<long long>(reopen_ms));
  EXPECT_LT(reopen_ms, 3000) << "the restarted run took too long to open its window";

  // A resized window opens at that size next time; the last run's log is kept as velpra.1.log.
  program.xdotool("windowsize " + *reopened + " 900 640");
  std::this_thread::sleep_for(1500ms);
  ASSERT_EQ(::kill(restarted, SIGTERM), 0);
  EXPECT_EQ(RealProgram::wait_exit(restarted, 10s), 0);
  const pid_t last = program.start({});
  const auto last_window = program.wait_window("Velpra$", 30s);
  ASSERT_TRUE(last_window);
  const std::string geometry = program.xdotool("getwindowgeometry " + *last_window);
  EXPECT_NE(geometry.find("Geometry: 900x640"), std::string::npos) << geometry;
  EXPECT_NE(file_text(program.data() / "logs" / "velpra.1.log").find("Velpra started"),
            std::string::npos);
  ASSERT_EQ(::kill(last, SIGTERM), 0);
  EXPECT_EQ(RealProgram::wait_exit(last, 10s), 0);
}

TEST(RealProgram, SigtermClosesTheDatabaseAndKeepsWhatWasWritten) {
  fw::testing::RealWindowSession session({.xdotool = true});
  if (!session.skip_reason().empty()) GTEST_SKIP() << session.skip_reason();
  RealProgram program(session.display());
  ASSERT_TRUE(program.ready());
  const pid_t running = program.start({});
  ASSERT_GT(running, 0);
  ASSERT_TRUE(program.wait_window("^Home · Velpra$", 30s));

  // A shared archive is written into the library; its page opens once it is there.
  const auto book = program.data().parent_path() / "shared books" / "Nana 2.cbz";
  archives::testing::write_cbz(book, 2);
  const pid_t second = program.start({"file://" + book.string()});
  EXPECT_EQ(RealProgram::wait_exit(second, 2s), 0);
  ASSERT_TRUE(program.wait_window("^Nana 2 · Velpra$", 10s)) << "the shared archive did not open";
  const auto database = program.data() / "velpra.sqlite3";
  const std::filesystem::path log = database.string() + "-wal";
  ASSERT_TRUE(std::filesystem::exists(log) && std::filesystem::file_size(log) > 0)
      << "the import wrote nothing to the log";

  ASSERT_EQ(::kill(running, SIGTERM), 0);
  EXPECT_EQ(RealProgram::wait_exit(running, 10s), 0);
  EXPECT_TRUE(!std::filesystem::exists(log) || std::filesystem::file_size(log) == 0)
      << "the log still holds " << std::filesystem::file_size(log) << " bytes";
  EXPECT_NE(file_text(program.data() / "logs" / "velpra.log").find("library database closed"),
            std::string::npos);
  auto reopened = storage::open_database_at(database);
  ASSERT_TRUE(reopened) << storage::display(reopened.error());
  EXPECT_EQ(storage::testing::rows(*reopened, "SELECT title FROM library"),
            std::vector<std::string>{"Nana 2"});
}

}  // namespace
}  // namespace velpra::ui::start
