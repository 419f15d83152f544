// The built program as a user meets it, on an X server and a session bus of the test's own, in
// fresh home, data and runtime folders: the first start opens "Home · Velpra" and writes its
// database and log; a screen reader finds the sidebar's pages and a click on "Library" (where
// AT-SPI says it is) changes the page; a second start hands over and leaves; a restart waits for
// the first to close from its title bar's close button; a resized window opens at that size next
// time, with the previous run's log rotated. Skipped with a message where Xvfb, xdotool, the
// AT-SPI bus or pyatspi is missing, or when other tests share the process.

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

namespace velpra::ui::start {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

std::string shell_output(const std::string& command) {
  std::string out;
  if (std::FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
    ::pclose(p);
  }
  return out;
}

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A node as find_node.py prints it: role, name and screen extents.
struct SeenNode {
  std::string role;
  int x = 0, y = 0, w = 0, h = 0;
};

class RealProgram {
 public:
  explicit RealProgram(std::string display) : display_(std::move(display)) {
    home_ = ::testing::TempDir() + "velpra-real-XXXXXX";
    if (::mkdtemp(home_.data()) == nullptr) home_.clear();
    if (!home_.empty()) {
      std::filesystem::create_directories(home_ + "/run");
      ::chmod((home_ + "/run").c_str(), 0700);
    }
  }
  ~RealProgram() {
    for (pid_t pid : started_) {
      if (::waitpid(pid, nullptr, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
    }
    if (!home_.empty()) std::filesystem::remove_all(home_);
  }

  bool ready() const { return !home_.empty(); }
  std::filesystem::path data() const { return std::filesystem::path(home_) / "data" / "velpra"; }

  pid_t start(const std::vector<std::string>& arguments) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::setenv("HOME", home_.c_str(), 1);
      ::setenv("XDG_DATA_HOME", (home_ + "/data").c_str(), 1);
      ::setenv("XDG_CONFIG_HOME", (home_ + "/config").c_str(), 1);
      ::setenv("XDG_RUNTIME_DIR", (home_ + "/run").c_str(), 1);
      // On the test's X server, whatever platform the test program itself was told to use.
      ::unsetenv("QT_QPA_PLATFORM");
      std::vector<char*> argv{const_cast<char*>(VELPRA_PROGRAM)};
      for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(VELPRA_PROGRAM, argv.data());
      ::_exit(127);
    }
    if (pid > 0) started_.push_back(pid);
    return pid;
  }

  // The exit status once `pid` ends within `limit`; none while it still runs.
  static std::optional<int> wait_exit(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    do {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(20ms);
    } while (Clock::now() < deadline);
    return std::nullopt;
  }

  std::string xdotool(const std::string& arguments) const {
    return shell_output("DISPLAY=" + display_ + " timeout 5 xdotool " + arguments + " 2>/dev/null");
  }

  // The visible windows whose title matches `pattern` (an extended regular expression).
  std::vector<std::string> windows(const std::string& pattern) const {
    std::vector<std::string> ids;
    std::istringstream lines(xdotool("search --onlyvisible --name '" + pattern + "'"));
    for (std::string line; std::getline(lines, line);)
      if (!line.empty()) ids.push_back(line);
    return ids;
  }

  std::optional<std::string> wait_window(const std::string& pattern,
                                         std::chrono::milliseconds limit) const {
    const auto deadline = Clock::now() + limit;
    do {
      auto found = windows(pattern);
      if (!found.empty()) return found.front();
      std::this_thread::sleep_for(50ms);
    } while (Clock::now() < deadline);
    return std::nullopt;
  }

  // What a screen reader sees of the node named `name`; "no pyatspi" when it can't look.
  std::optional<SeenNode> seen(const std::string& name, bool& no_pyatspi) const {
    const std::string python =
        ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    const std::string script = VELPRA_TESTDATA_DIR "/accessibility/find_node.py";
    const std::string out = shell_output(python + " " + script + " '" + name + "' 15; echo \"" +
                                         "\\nstatus=$?\"");
    const auto at = out.rfind("status=");
    const int status = at == std::string::npos ? 1 : std::atoi(out.c_str() + at + 7);
    no_pyatspi = status == 2;
    if (status != 0) return std::nullopt;
    std::istringstream in(out);
    SeenNode node;
    std::string seen_name, extents;
    std::getline(in, node.role, '\t');
    std::getline(in, seen_name, '\t');
    std::getline(in, extents, '\t');
    std::istringstream(extents) >> node.x >> node.y >> node.w >> node.h;
    return node;
  }

  bool click_centre(const SeenNode& node) const {
    xdotool("mousemove " + std::to_string(node.x + node.w / 2) + " " +
            std::to_string(node.y + node.h / 2) + " click 1");
    return true;
  }

 private:
  std::string display_;
  std::string home_;
  std::vector<pid_t> started_;
};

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

  // A second start hands its arguments over and leaves; no second window opens.
  const pid_t second = program.start({"--anything"});
  EXPECT_EQ(RealProgram::wait_exit(second, 2s), 0) << "the second start did not leave within 2 s";
  std::this_thread::sleep_for(300ms);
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

}  // namespace
}  // namespace velpra::ui::start
