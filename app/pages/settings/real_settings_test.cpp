// The settings page of the built program as a user meets it, on an X server and a session bus of
// the test's own, in fresh folders: "Back up" saves through the in-app save dialog (no portal
// answers on the private bus) into the typed name with the backup's ending, a file sqlite3 reads
// with its meta row and the ten settings, and a screen reader finds the toast "Backed up".
// Skipped with a message where Xvfb, xdotool, the AT-SPI bus, pyatspi or sqlite3 is missing.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "app/start/testing/real_program.h"
#include "framework/platform/qt/testing/real_window_session.h"

namespace velpra::ui::pages::settings {
namespace {

using namespace std::chrono_literals;
using ui::testing::eventually;
using ui::testing::ProgramWindow;
using ui::testing::RealProgram;
using ui::testing::shell_output;

bool have(const char* program) {
  return std::system(("command -v " + std::string(program) + " > /dev/null 2>&1").c_str()) == 0;
}

std::string sqlite(const std::filesystem::path& file, const std::string& query) {
  std::string out = shell_output("sqlite3 '" + file.native() + "' \"" + query + "\" 2>&1");
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

TEST(RealSettingsPage, BacksUpThroughTheInAppSaveDialog) {
  if (!have("sqlite3")) GTEST_SKIP() << "sqlite3 is not installed";
  fw::testing::RealWindowSession session({.xdotool = true, .screen_reader = true});
  if (!session.skip_reason().empty()) GTEST_SKIP() << session.skip_reason();
  RealProgram program(session.display());
  ASSERT_TRUE(program.ready());
  const std::filesystem::path home = program.data().parent_path().parent_path();

  const pid_t pid = program.start({});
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

  // Back up: the save dialog offers its own name; the typed one gets the backup's ending.
  ASSERT_TRUE(run.press("Back up")) << "no \"Back up\" button in reach";
  ASSERT_TRUE(run.shown("File name")) << "the save dialog did not open";
  std::this_thread::sleep_for(500ms);
  program.xdotool("key ctrl+a");
  program.xdotool("type --delay 15 weekly-copy");
  std::this_thread::sleep_for(300ms);
  // The pointer rests where the toaster shows at the bottom right, so the toast waits there: its
  // countdown's frames would slow every answer a screen reader gets past the toast's 5 s.
  program.xdotool("mousemove --window " + *window + " " + std::to_string(run.width() - 200) + " " +
                  std::to_string(run.height() - 60));
  program.xdotool("key Return");
  const std::filesystem::path backup = home / "weekly-copy.velpra-backup";
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(backup); }, 15s))
      << "no weekly-copy.velpra-backup";
  EXPECT_EQ(sqlite(backup, "SELECT count(*) > 0 FROM backup_meta"), "1");
  EXPECT_EQ(sqlite(backup, "SELECT count(*) FROM backup_settings"), "10");
  EXPECT_TRUE(run.shown("Backed up")) << "a screen reader finds no \"Backed up\" toast";

  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_EQ(RealProgram::wait_exit(pid, 10s), 0);
}

}  // namespace
}  // namespace velpra::ui::pages::settings
