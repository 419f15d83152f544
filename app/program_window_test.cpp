// The real program under an X server of the test's own: it opens its main window titled "Velpra"
// at the default size, logs its start, and a SIGTERM ends it with status 0.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "framework/platform/qt/testing/xvfb.h"

namespace {

std::string run(const std::string& command) {
  std::string out;
  if (std::FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
    ::pclose(p);
  }
  return out;
}

TEST(ProgramWindow, OpensItsMainWindowAndQuitsOnSigterm) {
  if (::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is missing";
  fw::testing::Xvfb x;
  if (x.display().empty()) GTEST_SKIP() << "no Xvfb could start";
  std::string home = ::testing::TempDir() + "velpra-program-XXXXXX";
  ASSERT_NE(::mkdtemp(home.data()), nullptr);

  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::setenv("DISPLAY", x.display().c_str(), 1);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    // On the test's X server, whatever platform earlier tests of this process chose.
    ::unsetenv("QT_QPA_PLATFORM");
    ::execl(VELPRA_PROGRAM, VELPRA_PROGRAM, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const std::string search =
      "DISPLAY=" + x.display() +
      " xdotool search --sync --onlyvisible --name '^Home .+ Velpra$' 2>/dev/null";
  std::string found;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (found.empty() && std::chrono::steady_clock::now() < deadline) {
    found = run("timeout 2 sh -c \"" + search + "\"");
  }
  if (found.empty()) {
    ::kill(pid, SIGKILL);  // a program left running would hold the test's output open
    ::waitpid(pid, nullptr, 0);
  }
  ASSERT_FALSE(found.empty()) << "no window titled \"Home · Velpra\" appeared";
  const std::string window = found.substr(0, found.find('\n'));
  const std::string geometry =
      run("DISPLAY=" + x.display() + " xdotool getwindowgeometry " + window);
  EXPECT_NE(geometry.find("Geometry: 1180x760"), std::string::npos) << geometry;

  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  std::ifstream log(home + "/data/velpra/logs/velpra.log");
  const std::string logged(std::istreambuf_iterator<char>(log), {});
  EXPECT_NE(logged.find("Velpra started version=0.3.1"), std::string::npos) << logged;
  std::filesystem::remove_all(home);
}

}  // namespace
