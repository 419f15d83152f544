// The built program as a user meets it, on an X server and a session bus of the test's own, in
// fresh home, data and runtime folders: the first start opens "Home · Velpra" and writes its
// database and log; a screen reader finds the sidebar's pages and a click on "Library" (where
// AT-SPI says it is) changes the page; a second start hands over and leaves, and the archive it
// names opens in the library; a restart waits for the first to close from its title bar's close
// button; a resized window opens at that size next time, with the previous run's log rotated.
// Archives whose names are not UTF-8 open and read whichever way they are named, and after a
// restart. A run that wrote to its library and is ended by SIGTERM leaves the database closed: its
// log emptied into the file and what it wrote there. A library file it cannot open is said on
// every page and leaves the file and the automatic backups as they were, and the reader over it
// says so in every layout. A library file another program holds locked for a moment is waited for
// and used. A second start that finds the running one not answering says so and leaves its data
// alone. Skipped with a message where Xvfb, xdotool, the AT-SPI bus, dbus-daemon or pyatspi is
// missing, or when other tests share the process.

#include "app/start/testing/real_program.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
#include <utility>
#include <vector>

#include "app/notify/deep_link.h"
#include "app/start/entry.h"
#include "base/images/png.h"
#include "base/url/file_url.h"
#include "framework/platform/qt/testing/fake_notification_server.h"
#include "framework/platform/qt/testing/offscreen.h"
#include "framework/platform/qt/testing/private_bus.h"
#include "framework/platform/qt/testing/real_window_session.h"
#include "src/archives/cbz_export.h"
#include "src/archives/local_series.h"
#include "src/storage/database.h"
#include "src/storage/sql.h"
#include "src/testing/archives/local_files.h"
#include "src/testing/storage/test_database.h"

namespace velpra::ui::start {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using testing::eventually;
using testing::file_text;
using testing::ProgramWindow;
using testing::RealProgram;
using testing::screen_pixel;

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

// Pages of one flat colour, far from the window's own, so that a page that shows is told from one
// that failed.
constexpr std::uint32_t kPageColour = 0x20a040;

bool writes_pages_archive(const std::filesystem::path& archive) {
  images::RgbaImage page{300, 400, {}};
  for (std::uint32_t i = 0; i < page.width * page.height; ++i) {
    page.pixels.insert(page.pixels.end(), {0x20, 0xa0, 0x40, 255});
  }
  const auto png = images::encode_png(page);
  if (!png) return false;
  const auto picture = archive.parent_path() / "page.png";
  std::ofstream(picture, std::ios::binary)
      .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
  const std::vector<std::filesystem::path> pages = {picture, picture};
  const bool written = archives::write_cbz(pages, archive).has_value();
  std::filesystem::remove(picture);
  return written;
}

// The series page's reading button (`button`) shows the archive's first page, with its colour
// when the screen can be read; Escape goes back to the series page.
::testing::AssertionResult reads_first_page(ProgramWindow& window,
                                            const std::string& button = "Start reading") {
  if (!window.press(button)) return ::testing::AssertionFailure() << "no \"" << button << "\"";
  bool no_pyatspi = false;
  const auto page = window.program.seen("Page 1", no_pyatspi, 15);
  if (!page) return ::testing::AssertionFailure() << "the reader shows no \"Page 1\"";
  if (window.shown("Page 1 didn't load", 0)) {
    return ::testing::AssertionFailure() << "page 1 did not load";
  }
  if (screen_pixel(0, 0)) {
    const bool coloured = eventually(
        [&] {
          const auto seen = screen_pixel(page->x + page->w / 2, page->y + page->h / 2);
          const int want[3] = {kPageColour >> 16 & 0xff, kPageColour >> 8 & 0xff,
                               kPageColour & 0xff};
          return seen && std::abs(seen->r - want[0]) <= 6 && std::abs(seen->g - want[1]) <= 6 &&
                 std::abs(seen->b - want[2]) <= 6;
        },
        5s);
    if (!coloured) return ::testing::AssertionFailure() << "page 1 does not show its picture";
  }
  window.program.xdotool("key Escape");
  return ::testing::AssertionSuccess();
}

// File names that are not UTF-8, as a Latin-1 system writes them: named on the first start
// (relative to a folder whose own name is Latin-1), handed over by a second start, and given as
// a file: URL with the bytes percent-escaped. Each opens its series page without a failure and
// reads, and the first still reads after a restart.
TEST(RealProgram, ArchivesNamedInLatin1OpenReadAndStillReadAfterARestart) {
  fw::testing::RealWindowSession session({.xdotool = true, .screen_reader = true});
  if (!session.skip_reason().empty()) GTEST_SKIP() << session.skip_reason();
  RealProgram program(session.display());
  ASSERT_TRUE(program.ready());
  const auto books = program.data().parent_path().parent_path() / "b\xE9" "d\xE9" "s";
  std::filesystem::create_directories(books);
  const auto first_book = books / "caf\xE9 latin1.cbz";
  const auto handed_book = books / "na\xEFve hand-over.cbz";
  const auto url_book = books / "\xE9t\xE9 file url.cbz";
  for (const auto& book : {first_book, handed_book, url_book}) {
    ASSERT_TRUE(writes_pages_archive(book)) << book;
  }
  // Both starts name their archive relative to the folder they start in.
  const auto test_folder = std::filesystem::current_path();
  std::filesystem::current_path(books);
  struct BackHome {
    std::filesystem::path folder;
    ~BackHome() { std::filesystem::current_path(folder); }
  } back_home{test_folder};

  const pid_t first = program.start({"caf\xE9 latin1.cbz"});
  ASSERT_GT(first, 0);
  const auto window_id = program.wait_window("latin1 · Velpra$", 30s);
  ASSERT_TRUE(window_id) << "the archive named on the first start did not open";
  ProgramWindow window{program, *window_id};
  bool no_pyatspi = false;
  ASSERT_TRUE(program.seen("Start reading", no_pyatspi)) << "no series page";
  EXPECT_FALSE(window.shown("1 series couldn't be added*", 0));
  EXPECT_TRUE(reads_first_page(window)) << "the first start's archive";

  const pid_t second = program.start({"na\xEFve hand-over.cbz"});
  EXPECT_EQ(RealProgram::wait_exit(second, 2s), 0) << "the second start did not leave within 2 s";
  EXPECT_TRUE(program.wait_window("hand-over · Velpra$", 10s)) << "the handed archive did not open";
  EXPECT_FALSE(window.shown("1 series couldn't be added*", 0));
  EXPECT_TRUE(reads_first_page(window)) << "the handed archive";

  const auto url = url::file_url_from_path(url_book.native());
  ASSERT_TRUE(url);
  ASSERT_TRUE(url->href().ends_with("/b%E9d%E9s/%E9t%E9%20file%20url.cbz")) << url->href();
  const pid_t shared = program.start({std::string(url->href())});
  EXPECT_EQ(RealProgram::wait_exit(shared, 2s), 0) << "the file: URL start did not leave";
  EXPECT_TRUE(program.wait_window("file url · Velpra$", 10s)) << "the file: URL did not open";
  EXPECT_FALSE(window.shown("1 series couldn't be added*", 0));
  EXPECT_TRUE(reads_first_page(window)) << "the file: URL's archive";

  // After a restart the stored path still names the file.
  ASSERT_EQ(::kill(first, SIGTERM), 0);
  EXPECT_EQ(RealProgram::wait_exit(first, 10s), 0);
  const std::pair<std::string, std::string> series_pairs[] = {
      {"source", "local"},
      {"manga", archives::path_series_id(std::filesystem::canonical(first_book))}};
  const std::string series_link = notify::app_link("/series", series_pairs);
  const pid_t again = program.start({series_link});
  const auto reopened = program.wait_window("latin1 · Velpra$", 30s);
  ASSERT_TRUE(reopened) << "the restarted program did not open the series";
  ProgramWindow restarted{program, *reopened};
  // Read before, the series now continues at page 1.
  EXPECT_TRUE(reads_first_page(restarted, "Continue *")) << "after a restart";
  ASSERT_EQ(::kill(again, SIGTERM), 0);
  EXPECT_EQ(RealProgram::wait_exit(again, 10s), 0);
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

// A library file the program cannot open: the window says so on every page, naming the file and
// the error, the file is left as it was, and the weekly backup of the empty stand-in neither
// writes nor pushes out one of the four good automatic backups. The test copy of the program
// takes the weekly check's delay from the environment, so the check comes within a second.
TEST(RealProgram, ALibraryItCannotOpenIsSaidOnEveryPageAndKeepsTheBackups) {
  fw::testing::RealWindowSession session({.xdotool = true, .screen_reader = true});
  if (!session.skip_reason().empty()) GTEST_SKIP() << session.skip_reason();
  RealProgram program(session.display());
  ASSERT_TRUE(program.ready());
  const std::string test_copy = (std::filesystem::path(VELPRA_PROGRAM).parent_path() /
                                 "velpra-test-copy").string();
  const std::vector<std::pair<std::string, std::string>> soon = {
      {"VELPRA_TEST_FIRST_BACKUP_CHECK_MS", "300"}};
  const auto database = program.data() / "velpra.sqlite3";
  const auto backups = program.data() / "backups";
  std::filesystem::create_directories(backups);
  const std::string garbage(6000, 'g');
  std::ofstream(database) << garbage;
  std::vector<std::string> good;
  for (int day = 1; day <= 4; ++day) {
    good.push_back("velpra-auto-2020-01-0" + std::to_string(day) + ".velpra-backup");
    std::ofstream(backups / good.back()) << "a backup of the library as it was";
  }
  const auto listed = [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(backups))
      names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    return names;
  };
  const std::string alert = "Your library couldn't be opened: Velpra couldn't open " +
                            database.string() + " (*";

  const pid_t running = program.start({}, test_copy, soon);
  ASSERT_GT(running, 0);
  ASSERT_TRUE(program.wait_window("Velpra$", 30s));
  bool no_pyatspi = false;
  const auto shown = program.seen(alert, no_pyatspi);
  if (no_pyatspi) GTEST_SKIP() << "python3-pyatspi is not installed";
  ASSERT_TRUE(shown) << "no alert names " << database;
  EXPECT_NE(shown->name.find("file is not a database"), std::string::npos) << shown->name;
  EXPECT_NE(shown->name.find("Nothing you add or change is kept"), std::string::npos);
  const auto library = program.seen("Library");
  ASSERT_TRUE(library);
  program.click_centre(*library);
  ASSERT_TRUE(program.wait_window("^Library · Velpra$", 5s));
  EXPECT_TRUE(program.seen(alert)) << "the Library page does not say so";

  const auto log = program.data() / "logs" / "velpra.log";
  EXPECT_TRUE(eventually(
      [&] { return file_text(log).find("no automatic backup this run") != std::string::npos; },
      20s))
      << "the weekly check did not run";
  ASSERT_EQ(::kill(running, SIGTERM), 0);
  EXPECT_EQ(RealProgram::wait_exit(running, 10s), 0);
  EXPECT_EQ(listed(), good);
  EXPECT_EQ(file_text(database), garbage);

  // A data folder the program cannot write to shows it too. Tests may run as root, for whom a
  // read-only folder is still writable, so the database path is made a folder instead: SQLite
  // cannot open that for anyone.
  std::filesystem::remove(database);
  std::filesystem::create_directory(database);
  const pid_t again = program.start({}, test_copy, soon);
  ASSERT_GT(again, 0);
  ASSERT_TRUE(program.wait_window("Velpra$", 30s));
  EXPECT_TRUE(program.seen(alert)) << "no alert names the folder in the database's place";
  ASSERT_EQ(::kill(again, SIGTERM), 0);
  EXPECT_EQ(RealProgram::wait_exit(again, 10s), 0);
  EXPECT_EQ(listed(), good);
  EXPECT_TRUE(std::filesystem::is_empty(database));
}

// Another program (a backup tool, a reader recovering the log after a crash) holds the library
// file locked for 1.5 s from the moment the program starts: the start waits for it and runs on
// the file, so the archive it is given lands there, not in a library in memory.
TEST(RealProgram, ALibraryAnotherProgramHoldsLockedForAMomentOpensFromTheFile) {
  fw::testing::RealWindowSession session({.xdotool = true});
  if (!session.skip_reason().empty()) GTEST_SKIP() << session.skip_reason();
  RealProgram program(session.display());
  ASSERT_TRUE(program.ready());
  const auto database = program.data() / "velpra.sqlite3";
  ASSERT_TRUE(storage::open_library_database(database));
  auto opened = storage::Connection::open(database.string(), storage::OpenMode::ReadWrite);
  ASSERT_TRUE(opened);
  std::optional<storage::Connection> other(std::move(*opened));
  ASSERT_TRUE(
      other->execute_batch("PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE;"
                           "INSERT INTO local_meta (key, value) VALUES ('other', 'x')"));
  const auto book = program.data().parent_path() / "shared books" / "Nana 2.cbz";
  archives::testing::write_cbz(book, 2);
  const auto log = program.data() / "logs" / "velpra.log";

  const pid_t running = program.start({"file://" + book.string()});
  ASSERT_GT(running, 0);
  // Held from the program's first log line, which comes before it opens the library.
  ASSERT_TRUE(
      eventually([&] { return file_text(log).find("Velpra started") != std::string::npos; }, 30s));
  std::this_thread::sleep_for(1500ms);
  ASSERT_TRUE(other->execute_batch("COMMIT"));
  other.reset();

  ASSERT_TRUE(program.wait_window("^Nana 2 · Velpra$", 30s)) << "the shared archive did not open";
  ASSERT_EQ(::kill(running, SIGTERM), 0);
  EXPECT_EQ(RealProgram::wait_exit(running, 10s), 0);
  EXPECT_EQ(file_text(log).find(storage::kMemoryFallbackMessage), std::string::npos)
      << file_text(log);
  auto reopened = storage::open_database_at(database);
  ASSERT_TRUE(reopened) << storage::display(reopened.error());
  EXPECT_EQ(storage::testing::rows(*reopened, "SELECT title FROM library"),
            std::vector<std::string>{"Nana 2"});
}

// A running program that does not answer (stopped here) keeps its data folder: a second start
// waits out the hand-over, says so on standard error and as a notification, and leaves without
// opening the library or touching the running one's log; the running one goes on as it was.
TEST(RealProgram, ASecondStartThatFindsTheRunningOneNotAnsweringLeavesItsDataAlone) {
  fw::testing::RealWindowSession session({.xdotool = true});
  if (!session.skip_reason().empty()) GTEST_SKIP() << session.skip_reason();
  fw::testing::offscreen_platform();
  fw::testing::PrivateBus bus;
  if (bus.address().empty()) GTEST_SKIP() << "dbus-daemon is not available";
  fw::testing::FakeNotificationServer server(bus.address());
  ASSERT_TRUE(server.registered());
  RealProgram program(session.display());
  ASSERT_TRUE(program.ready());
  const std::vector<std::pair<std::string, std::string>> on_bus = {
      {"DBUS_SESSION_BUS_ADDRESS", bus.address()}};
  const pid_t first = program.start({}, VELPRA_PROGRAM, on_bus);
  ASSERT_GT(first, 0);
  ASSERT_TRUE(program.wait_window("^Home · Velpra$", 30s));
  const auto logs = program.data() / "logs";
  const std::string log_before = file_text(logs / "velpra.log");

  ASSERT_EQ(::kill(first, SIGSTOP), 0);
  const auto said = program.data().parent_path() / "second-start.stderr";
  const pid_t second = program.start({}, VELPRA_PROGRAM, on_bus, said);
  ASSERT_GT(second, 0);
  EXPECT_EQ(RealProgram::wait_exit(second, 30s), 1) << "the second start did not leave";
  EXPECT_NE(file_text(said).find(kNotAnswering), std::string::npos) << file_text(said);
  std::vector<std::string> summaries;
  for (const auto& call : server.calls()) summaries.push_back(call.summary);
  EXPECT_NE(std::ranges::find(summaries, std::string(kNotAnswering)), summaries.end());
  EXPECT_EQ(file_text(logs / "velpra.log"), log_before) << "the second start wrote the log";
  EXPECT_FALSE(std::filesystem::exists(logs / "velpra.1.log")) << "the second start rotated it";

  ASSERT_EQ(::kill(first, SIGCONT), 0);
  EXPECT_EQ(program.windows("Velpra$").size(), 1u);
  ASSERT_EQ(::kill(first, SIGTERM), 0);
  EXPECT_EQ(RealProgram::wait_exit(first, 10s), 0);
}

// Without a private place for the single-instance guard the start still runs, and its log says
// that later starts cannot hand over to it.
TEST(RealProgram, AStartWithoutTheSingleInstanceGuardRunsAndSaysSoInTheLog) {
  fw::testing::RealWindowSession session({.xdotool = true});
  if (!session.skip_reason().empty()) GTEST_SKIP() << session.skip_reason();
  RealProgram program(session.display());
  ASSERT_TRUE(program.ready());
  const auto home = program.data().parent_path().parent_path();
  // Both places the guard may use are open to others: the runtime folder and its own folder
  // under TMPDIR.
  ::chmod((home / "run").c_str(), 0755);
  const auto temporary = home / "tmp";
  const auto guard_folder = temporary / ("vorl-use-" + std::to_string(::getuid()));
  std::filesystem::create_directories(guard_folder);
  ::chmod(guard_folder.c_str(), 0755);

  const pid_t running = program.start({}, VELPRA_PROGRAM, {{"TMPDIR", temporary.string()}});
  ASSERT_GT(running, 0);
  ASSERT_TRUE(program.wait_window("^Home · Velpra$", 30s)) << "the start did not go on";
  const auto log = program.data() / "logs" / "velpra.log";
  EXPECT_TRUE(eventually(
      [&] { return file_text(log).find(kGuardFailedMessage) != std::string::npos; }, 10s))
      << file_text(log);
  ASSERT_EQ(::kill(running, SIGTERM), 0);
  EXPECT_EQ(RealProgram::wait_exit(running, 10s), 0);
}

// Over the in-memory stand-in the reader says so too, since the place, the history and the
// reading time it makes are what the stand-in loses: an archive shared into the empty library
// opens its series page, "Start reading" opens the reader, and the alert shows there in the
// paged, vertical and webtoon layouts alike.
TEST(RealProgram, TheReaderOverALibraryItCannotOpenSaysSoInEveryLayout) {
  fw::testing::RealWindowSession session({.xdotool = true, .screen_reader = true});
  if (!session.skip_reason().empty()) GTEST_SKIP() << session.skip_reason();
  RealProgram program(session.display());
  ASSERT_TRUE(program.ready());
  std::filesystem::create_directories(program.data());
  std::ofstream(program.data() / "velpra.sqlite3") << std::string(6000, 'g');
  const auto book = program.data().parent_path() / "books" / "Stand in.cbz";
  std::filesystem::create_directories(book.parent_path());
  ASSERT_TRUE(writes_pages_archive(book));

  const pid_t running = program.start({book.string()});
  ASSERT_GT(running, 0);
  const auto window_id = program.wait_window("^Stand in · Velpra$", 30s);
  ASSERT_TRUE(window_id) << "the shared archive did not open";
  ProgramWindow window{program, *window_id};
  bool no_pyatspi = false;
  const bool series_page = program.seen("Start reading", no_pyatspi).has_value();
  if (no_pyatspi) GTEST_SKIP() << "python3-pyatspi is not installed";
  ASSERT_TRUE(series_page) << "no series page";
  ASSERT_TRUE(window.press("Start reading"));
  ASSERT_TRUE(program.seen("Page 1")) << "the reader shows no page";
  EXPECT_FALSE(program.seen("Start reading", 0)) << "the series page is still drawn";
  for (const char* layout : {"paged", "vertical", "webtoon"}) {
    EXPECT_TRUE(program.seen("Your library couldn't be opened*", 5))
        << "no alert in the " << layout << " layout";
    program.xdotool("key l");
  }
  ASSERT_EQ(::kill(running, SIGTERM), 0);
  EXPECT_EQ(RealProgram::wait_exit(running, 10s), 0);
}

}  // namespace
}  // namespace velpra::ui::start
