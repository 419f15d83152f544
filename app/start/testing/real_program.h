#pragma once
// What tests of the built program share (header only): the program started in fresh home, data
// and runtime folders on the test's X server, xdotool to drive it, and what a screen reader finds
// of it (tests/data/accessibility/find_node.py). The test binary defines VELPRA_PROGRAM and
// VELPRA_TESTDATA_DIR.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

#include "base/testing/sanitizer.h"
#include "base/testing/testdata_dir.h"
#include "framework/platform/qt/testing/screen_pixel.h"

namespace velpra::ui::testing {

using fw::testing::Rgb;
using fw::testing::screen_pixel;
using fw::testing::shell_output;

inline std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every wait below is this many times longer under the address sanitizer, where the program
// starts, decodes and draws several times slower: a wait ends at its event, so only a failure
// takes longer to report.
inline constexpr int kWaitScale = kUnderAddressSanitizer ? 4 : 1;

// A node as find_node.py prints it: role, name and screen extents.
struct SeenNode {
  std::string role;
  std::string name;
  int x = 0, y = 0, w = 0, h = 0;
};

class RealProgram {
 public:
  using Clock = std::chrono::steady_clock;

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

  // Starts the program at `program` (the built one unless given), with `environment`'s
  // variables set on top of the folders', its standard error into `error_file` when one is given.
  pid_t start(const std::vector<std::string>& arguments,
              const std::string& program = VELPRA_PROGRAM,
              const std::vector<std::pair<std::string, std::string>>& environment = {},
              const std::filesystem::path& error_file = {}) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (!error_file.empty()) {
        const int fd = ::open(error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) ::dup2(fd, 2);
      }
      for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
      ::setenv("HOME", home_.c_str(), 1);
      ::setenv("XDG_DATA_HOME", (home_ + "/data").c_str(), 1);
      ::setenv("XDG_CONFIG_HOME", (home_ + "/config").c_str(), 1);
      ::setenv("XDG_RUNTIME_DIR", (home_ + "/run").c_str(), 1);
      // On the test's X server, whatever platform the test program itself was told to use.
      ::unsetenv("QT_QPA_PLATFORM");
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    if (pid > 0) started_.push_back(pid);
    return pid;
  }

  // The exit status once `pid` ends within `limit`; none while it still runs.
  static std::optional<int> wait_exit(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit * kWaitScale;
    do {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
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
    const auto deadline = Clock::now() + limit * kWaitScale;
    do {
      auto found = windows(pattern);
      if (!found.empty()) return found.front();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (Clock::now() < deadline);
    return std::nullopt;
  }

  // What a screen reader sees of the node named `name`; "no pyatspi" when it can't look.
  // Waits up to `seconds` for it to show.
  std::optional<SeenNode> seen(const std::string& name, bool& no_pyatspi, int seconds = 15) const {
    const std::string python =
        ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    const std::string script = VELPRA_TESTDATA_DIR + "/accessibility/find_node.py";
    // A look without waiting checks an absence: no tree dump when nothing is found.
    const std::string quiet = seconds == 0 ? " 2>/dev/null" : "";
    std::string quoted;  // inside single quotes, each ' as '\''
    for (const char c : name) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    const std::string out =
        shell_output(python + " " + script + " '" + quoted + "' " +
                     std::to_string(seconds * kWaitScale) + quiet + "; echo \"" + "\\nstatus=$?\"");
    const auto at = out.rfind("status=");
    const int status = at == std::string::npos ? 1 : std::atoi(out.c_str() + at + 7);
    no_pyatspi = status == 2;
    if (status != 0) return std::nullopt;
    std::istringstream in(out);
    SeenNode node;
    std::string extents;
    std::getline(in, node.role, '\t');
    std::getline(in, node.name, '\t');
    std::getline(in, extents, '\t');
    std::istringstream(extents) >> node.x >> node.y >> node.w >> node.h;
    return node;
  }

  // The same where the test has already found that a screen reader can look.
  std::optional<SeenNode> seen(const std::string& name, int seconds = 15) const {
    bool no_pyatspi = false;
    return seen(name, no_pyatspi, seconds);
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

// One window of the program and what a screen reader finds in it.
struct ProgramWindow {
  RealProgram& program;
  std::string window;

  // A field of `xdotool getwindowgeometry --shell`: "X", "Y", "WIDTH" or "HEIGHT".
  int geometry(const std::string& field) {
    std::istringstream lines(program.xdotool("getwindowgeometry --shell " + window));
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with(field + "=")) return std::stoi(line.substr(field.size() + 1));
    }
    return 0;
  }
  int width() { return geometry("WIDTH"); }
  int height() { return geometry("HEIGHT"); }

  // A node by name, scrolled into the window when the page holds it below (or above) the fold.
  std::optional<SeenNode> reach(const std::string& name) {
    using namespace std::chrono_literals;
    const int top = geometry("Y"), height = geometry("HEIGHT");
    bool no_pyatspi = false;
    for (int turn = 0; turn < 20; ++turn) {
      auto node = program.seen(name, no_pyatspi, 5);
      if (!node) return std::nullopt;
      if (node->h > 0 && node->y >= top + 60 && node->y + node->h <= top + height - 10) return node;
      const bool below = node->y + node->h > top + height - 10;
      // A wheel click moves about 60 px; far nodes take more clicks a turn.
      const int distance = below ? node->y + node->h - (top + height) : top - node->y;
      const int clicks = std::clamp(distance / 60, 3, 40);
      program.xdotool("mousemove --window " + window + " 700 400 click --repeat " +
                      std::to_string(clicks) + " " + (below ? "5" : "4"));
      std::this_thread::sleep_for(300ms);
    }
    return std::nullopt;
  }

  bool press(const std::string& name) {
    auto node = reach(name);
    if (!node) return false;
    return program.click_centre(*node);
  }

  bool shown(const std::string& name, int seconds = 15) {
    bool no_pyatspi = false;
    return program.seen(name, no_pyatspi, seconds).has_value();
  }

  // Rests the pointer where the toaster shows at the bottom right, so that a toast waits there
  // while a screen reader looks for it.
  void hold_toasts() {
    program.xdotool("mousemove --window " + window + " " + std::to_string(width() - 200) + " " +
                    std::to_string(height() - 60));
  }
  // Moves the pointer off the toaster and waits out the toast it held.
  void let_toasts_go() {
    program.xdotool("mousemove --window " + window + " 700 300");
    std::this_thread::sleep_for(std::chrono::seconds(6));
  }
  // Opens the file named `name` from the in-app open dialog, which starts in the home folder.
  bool open_in_dialog(const std::string& name) {
    bool no_pyatspi = false;
    auto row = program.seen(name, no_pyatspi, 15);
    if (!row) return false;
    program.xdotool("mousemove " + std::to_string(row->x + row->w / 2) + " " +
                    std::to_string(row->y + row->h / 2) + " click --repeat 2 --delay 60 1");
    return true;
  }
};

// The program's peak memory so far (VmHWM) in MiB; -1 when it can't be read.
inline long peak_mib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string word; status >> word;) {
    if (word == "VmHWM:") {
      long kib = -1;
      status >> kib;
      return kib < 0 ? -1 : kib / 1024;
    }
  }
  return -1;
}

// Prints the program's peak memory so far (`what` names the run) and expects it under
// `limit_mib`. The bound is the program's own: under the address sanitizer the peak also counts
// its shadow memory, redzones and quarantine of freed blocks, so there it is only printed.
inline void expect_peak_below(pid_t pid, long limit_mib, const std::string& what) {
  const long peak = peak_mib(pid);
  if (peak <= 0) {
    ADD_FAILURE() << "the peak of " << what << " can't be read";
    return;
  }
  std::printf("peak of %s: %ld MiB\n", what.c_str(), peak);
  if (kUnderAddressSanitizer) {
    std::printf("not held to %ld MiB: the address sanitizer's own memory counts in it\n",
                limit_mib);
    return;
  }
  EXPECT_LT(peak, limit_mib) << what << " peaked at " << peak << " MiB";
}

// Whether `done` holds within `limit`, looked at every 200 ms.
template <class F>
bool eventually(F done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit * kWaitScale;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return true;
}

}  // namespace velpra::ui::testing
