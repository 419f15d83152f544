// The built program as a user meets it without a browser: xdg-open (a script first on PATH) gives
// up as it does when no program opens web pages. "Open MangaDex settings" in the MangaDex
// sign-in dialog then shows the toast of a link that could not be opened, and the log file says
// which and why. Skipped with a message where Xvfb, xdotool, the AT-SPI bus or pyatspi is missing.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/start/testing/real_program.h"
#include "framework/platform/qt/testing/real_window_session.h"

namespace velpra::ui::links {
namespace {

using namespace std::chrono_literals;
using ui::testing::eventually;
using ui::testing::file_text;
using ui::testing::ProgramWindow;
using ui::testing::RealProgram;

TEST(RealDesktopLinks, ALinkNoProgramOpensShowsAToastAndIsLogged) {
  fw::testing::RealWindowSession session({.xdotool = true, .screen_reader = true});
  if (!session.skip_reason().empty()) GTEST_SKIP() << session.skip_reason();
  RealProgram program(session.display());
  ASSERT_TRUE(program.ready());
  const std::filesystem::path bin = program.data().parent_path().parent_path() / "bin";
  std::filesystem::create_directories(bin);
  {
    std::ofstream script(bin / "xdg-open");
    script << "#!/bin/sh\necho \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n";
  }
  std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
  const char* path = std::getenv("PATH");
  const pid_t pid =
      program.start({}, VELPRA_PROGRAM, {{"PATH", bin.native() + ":" + (path ? path : "")}});
  ASSERT_GT(pid, 0);
  const auto window = program.wait_window("^Home · Velpra$", 30s);
  ASSERT_TRUE(window) << "no window titled \"Home · Velpra\" appeared";
  ProgramWindow run{program, *window};
  bool no_pyatspi = false;
  const auto settings = program.seen("Settings", no_pyatspi);
  if (no_pyatspi) GTEST_SKIP() << "python3-pyatspi is not installed";
  ASSERT_TRUE(settings) << "a screen reader finds no \"Settings\"";
  program.click_centre(*settings);
  ASSERT_TRUE(program.wait_window("^Settings · Velpra$", 5s));

  ASSERT_TRUE(run.press("Import MangaDex follows")) << "no MangaDex sign-in in reach";
  ASSERT_TRUE(run.press("Open MangaDex settings")) << "no \"Open MangaDex settings\" in reach";
  run.hold_toasts();
  EXPECT_TRUE(run.shown("Couldn’t open the link")) << "no toast of the failed link";

  const auto log = program.data() / "logs" / "velpra.log";
  const std::string logged =
      " WARN velpra::ui::links: the desktop could not open a link "
      "url=https://mangadex.org/settings "
      "error=xdg-open: no method available for opening 'https://mangadex.org/settings'\n";
  EXPECT_TRUE(eventually([&] { return file_text(log).find(logged) != std::string::npos; }, 10s))
      << file_text(log);

  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_EQ(RealProgram::wait_exit(pid, 10s), 0);
}

}  // namespace
}  // namespace velpra::ui::links
