// New-chapter notifications on a real notification server: Debian's dunst on an X server and a
// session bus of the test's own shows the notification with its texts and the program's icon, and
// `dunstctl action 0` (a click on it) comes back as an answer whose link opens the reader at the
// chapter; then the same through the built program, whose chapter check finds two new archives of
// a local series. Skipped with a message where dunst, dunstctl, Xvfb, dbus-daemon, xdotool or the
// AT-SPI bus is missing.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/notify/chapter_notices.h"
#include "app/notify/deep_link.h"
#include "app/notify/notification_icon.h"
#include "app/routes/route_query.h"
#include "app/start/brand.h"
#include "app/start/testing/real_program.h"
#include "src/archives/local_series.h"
#include "src/storage/library.h"
#include "src/storage/local_sources.h"
#include "src/storage/manifests.h"
#include "src/testing/archives/local_files.h"
#include "framework/app/test_app.h"
#include "framework/platform/qt/dbus_notifications.h"
#include "framework/platform/qt/testing/offscreen.h"
#include "framework/platform/qt/testing/private_bus.h"
#include "framework/platform/qt/testing/real_window_session.h"
#include "framework/platform/qt/testing/xvfb.h"
#include "ui-library/use/links.h"
#include "ui-library/use/notification.h"

namespace velpra::ui::notify {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

bool on_path(const char* program) {
  return std::system(("command -v " + std::string(program) + " > /dev/null 2>&1").c_str()) == 0;
}

// dunst on `display` and `bus`, keeping every notification on screen until it is answered.
class Dunst {
 public:
  Dunst(const std::string& display, const std::string& bus) : bus_(bus) {
    folder_ = fs::temp_directory_path() / ("velpra-dunst-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    std::ofstream(folder_ / "dunstrc") << "[global]\n"
                                          "    idle_threshold = 0\n"
                                          "[urgency_low]\n    timeout = 0\n"
                                          "[urgency_normal]\n    timeout = 0\n"
                                          "[urgency_critical]\n    timeout = 0\n";
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setenv("DISPLAY", display.c_str(), 1);
      ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
      ::setenv("HOME", folder_.c_str(), 1);
      const std::string config = (folder_ / "dunstrc").string();
      ::execlp("dunst", "dunst", "-config", config.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~Dunst() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    fs::remove_all(folder_);
  }

  // dunstctl's output on the test's bus, with its exit status appended as "status=N".
  std::string ctl(const std::string& arguments) const {
    std::string out;
    const std::string command = "DBUS_SESSION_BUS_ADDRESS='" + bus_ + "' timeout 5 dunstctl " +
                                arguments + " 2>&1; echo status=$?";
    if (std::FILE* p = ::popen(command.c_str(), "r")) {
      char buffer[512];
      while (std::size_t n = std::fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
      ::pclose(p);
    }
    return out;
  }

  // Whether `done` holds within `limit`.
  template <class F>
  static bool within(F done, std::chrono::seconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(50ms);
    }
    return true;
  }

 private:
  std::string bus_;
  fs::path folder_;
  pid_t pid_ = -1;
};

records::ChapterUpdate found_chapter(std::string number) {
  records::ChapterUpdate update;
  update.manga.id = {"blue-harbour"};
  update.manga.title = "Blue Harbour";
  update.manga.attribution.source = {"mangadex"};
  update.chapter_id = {"ch-" + number};
  update.number = std::move(number);
  update.found_at = 200;
  return update;
}

TEST(RealNotificationServer, ShowsTheNewChaptersAndAClickOpensTheChapter) {
  if (!on_path("dunst") || !on_path("dunstctl")) GTEST_SKIP() << "dunst is not installed";
  fw::testing::Xvfb x;
  if (x.display().empty()) GTEST_SKIP() << "Xvfb is not available";
  fw::testing::offscreen_platform();
  fw::testing::PrivateBus bus;
  if (bus.address().empty()) GTEST_SKIP() << "dbus-daemon is not available";
  Dunst dunst(x.display(), bus.address());
  ASSERT_TRUE(Dunst::within([&] { return dunst.ctl("is-paused").find("status=0") != std::string::npos; }))
      << "dunst did not come up: " << dunst.ctl("is-paused");

  vorl::use::set_notification_service(fw::platform::make_dbus_notifications(bus.address()));
  fw::TestApp t;
  auto links = t.update([](fw::App& app) { return vorl::use::opened_urls_list(app); });
  t.run_until_parked();
  const auto links_before = links.get_untracked(t.app()).size();

  // A check found chapters 12 and 11 of a series the user reads.
  const std::vector<records::ChapterUpdate> found{found_chapter("12"), found_chapter("11")};
  const LibraryLookup in_library = [](const records::SeriesRef&) {
    return std::optional<records::LibraryEntry>(records::LibraryEntry{});
  };
  const auto notices = select_chapter_notices(in_library, found, 100, settings::NotifyFor::All);
  ASSERT_EQ(notices.size(), 1u);
  // The program's icon, as the launch writes it into the data folder.
  const fs::path data = fs::temp_directory_path() / ("velpra-dunst-data-" + std::to_string(::getpid()));
  register_notification_identity(data, start::window_icon_png());
  EXPECT_EQ(show_notifications(notices, notification_icon_path(data)), 1u);
  ASSERT_TRUE(Dunst::within([&] { return dunst.ctl("count displayed").starts_with("1\n"); }))
      << dunst.ctl("count displayed");

  // A click on it: dunst answers with its default action, and the notification's link, handed to
  // the app as an opened link, opens the reader at the lowest new chapter.
  EXPECT_NE(dunst.ctl("action 0").find("status=0"), std::string::npos);
  const auto answered = [&] {
    t.run_until_parked();
    return links.get_untracked(t.app()).size() > links_before;
  };
  ASSERT_TRUE(Dunst::within(answered)) << "no link came back from the click";
  const auto got = links.get_untracked(t.app());
  ASSERT_EQ(got.size(), links_before + 1);
  const auto opened = parse_app_deep_link(got.back());
  ASSERT_TRUE(opened) << got.back();
  EXPECT_EQ(*opened, reader_route_path("mangadex", "blue-harbour", "ch-11", std::nullopt));

  // Closed, it is in dunst's history with its texts and the program's name and icon.
  EXPECT_NE(dunst.ctl("close").find("status=0"), std::string::npos);
  ASSERT_TRUE(Dunst::within([&] { return dunst.ctl("count history").starts_with("1\n"); }));
  const std::string history = dunst.ctl("history");
  EXPECT_NE(history.find("\"Blue Harbour\""), std::string::npos) << history;
  EXPECT_NE(history.find("\"2 new chapters, from chapter 11\""), std::string::npos) << history;
  EXPECT_NE(history.find("\"Velpra\""), std::string::npos) << history;
  EXPECT_NE(history.find(notification_icon_path(data).string()), std::string::npos) << history;

  vorl::use::set_notification_service(nullptr);
  t.quit();
  fs::remove_all(data);
}

// The program's data folder holds a local series of ten archives, stored two hours ago; two more
// archives have come since. "Check for new chapters" on the updates page finds them, dunst shows
// them, and a click opens the reader at the lower one in the program's window.
TEST(RealNotificationServer, TheProgramsCheckShowsNewChaptersAndAClickOpensTheReader) {
  if (!on_path("dunst") || !on_path("dunstctl")) GTEST_SKIP() << "dunst is not installed";
  fw::testing::RealWindowSession session({.xdotool = true, .screen_reader = true});
  if (!session.skip_reason().empty()) GTEST_SKIP() << session.skip_reason();
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");  // NOLINT(concurrency-mt-unsafe)
  ASSERT_NE(bus, nullptr);
  Dunst dunst(session.display(), bus);
  ASSERT_TRUE(Dunst::within([&] { return dunst.ctl("is-paused").find("status=0") != std::string::npos; }))
      << "dunst did not come up: " << dunst.ctl("is-paused");

  ui::testing::RealProgram program(session.display());
  ASSERT_TRUE(program.ready());
  const fs::path series = program.data().parent_path() / "comics" / "Blue Harbour";
  const auto archive = [&](int n) {
    archives::testing::write_cbz(series / fmt::format("Blue Harbour {:03}.cbz", n), 1);
  };
  for (int n = 1; n <= 10; ++n) archive(n);
  {
    fs::create_directories(program.data());
    auto db = storage::open_library_database(program.data() / "velpra.sqlite3");
    ASSERT_TRUE(db);
    const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    const storage::LocalSource local{storage::LocalSource::Series{series}};
    const std::string id = archives::local_series_id(local);
    ASSERT_TRUE(storage::save_local_source(*db, id, local, now - 90'000));
    auto stored = archives::read_local_source(local, program.data() / "local");
    ASSERT_TRUE(stored) << archives::display(stored.error());
    ASSERT_EQ(stored->chapters.size(), 10u);
    ASSERT_TRUE(storage::add_to_library(
        *db, records::LibraryEntry{.manga = stored->manga, .status = records::LibraryStatus::Reading}));
    ASSERT_TRUE(storage::save_series_manifest(*db, *stored, now - 7'200));
  }
  archive(11);
  archive(12);

  const pid_t pid = program.start({});
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(program.wait_window("^Home · Velpra$", 30s)) << "the program's window did not show";
  bool no_pyatspi = false;
  const auto updates = program.seen("Updates", no_pyatspi);
  if (no_pyatspi) GTEST_SKIP() << "python3-pyatspi is not installed";
  ASSERT_TRUE(updates) << "no \"Updates\" in the sidebar";
  program.click_centre(*updates);
  ASSERT_TRUE(program.wait_window("^Updates · Velpra$", 10s));
  const auto check = program.seen("Check for new chapters", no_pyatspi);
  ASSERT_TRUE(check) << "no \"Check for new chapters\" button";
  program.click_centre(*check);

  // The check reads the folder, saves the series, waits its pause and announces.
  ASSERT_TRUE(Dunst::within([&] { return dunst.ctl("count displayed").starts_with("1\n"); }, 30s))
      << "no notification: " << dunst.ctl("count displayed");
  EXPECT_NE(dunst.ctl("action 0").find("status=0"), std::string::npos);
  const std::string title = "Blue Harbour \u2013 Ch. 11 \u00b7 Velpra";
  EXPECT_TRUE(program.wait_window("^Blue Harbour .* Ch\\. 11 .* Velpra$", 15s))
      << "the reader did not open at chapter 11";
  EXPECT_TRUE(program.seen(title, no_pyatspi, 10)) << "a screen reader does not see " << title;

  EXPECT_NE(dunst.ctl("close").find("status=0"), std::string::npos);
  ASSERT_TRUE(Dunst::within([&] { return dunst.ctl("count history").starts_with("1\n"); }));
  const std::string history = dunst.ctl("history");
  EXPECT_NE(history.find("\"Blue Harbour\""), std::string::npos) << history;
  EXPECT_NE(history.find("\"2 new chapters, from chapter 11\""), std::string::npos) << history;
  EXPECT_NE(history.find((program.data() / "notification-icon.png").string()), std::string::npos)
      << history;

  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_EQ(ui::testing::RealProgram::wait_exit(pid, 10s), 0);
}

}  // namespace
}  // namespace velpra::ui::notify
