// The settings page of the built program as a user meets it, on an X server and a session bus of
// the test's own, in fresh folders. "Back up" saves through the in-app save dialog (no portal
// answers on the private bus) into the typed name with the backup's ending, a file sqlite3 reads
// with its meta row and the ten settings, and a screen reader finds the toast "Backed up". Then a
// Mihon backup of three series (protoc encodes it, gzip packs it) is chosen in the in-app open
// dialog: the two on MangaDex land in the library, which the library page lists. Then the first
// backup is restored: the library is empty again and a safety copy of it was kept.
// Skipped with a message where Xvfb, xdotool, the AT-SPI bus, pyatspi, sqlite3, protoc or gzip is
// missing.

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

TEST(RealSettingsPage, BacksUpImportsAMihonBackupAndRestores) {
  for (const char* tool : {"sqlite3", "protoc", "gzip"})
    if (!have(tool)) GTEST_SKIP() << tool << " is not installed";
  fw::testing::RealWindowSession session({.xdotool = true, .screen_reader = true});
  if (!session.skip_reason().empty()) GTEST_SKIP() << session.skip_reason();
  RealProgram program(session.display());
  ASSERT_TRUE(program.ready());
  const std::filesystem::path home = program.data().parent_path().parent_path();
  const std::string fixtures = VELPRA_TESTDATA_DIR + "/tachibk";
  ASSERT_EQ(std::system(("protoc --proto_path='" + fixtures + "' --encode=Backup '" + fixtures +
                         "/backup.proto' < '" + fixtures + "/case-three.txtpb' | gzip -n -9 > '" +
                         (home / "three.tachibk").native() + "'")
                            .c_str()),
            0);
  const std::filesystem::path library = program.data() / "velpra.sqlite3";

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
  run.hold_toasts();
  program.xdotool("key Return");
  const std::filesystem::path backup = home / "weekly-copy.velpra-backup";
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(backup); }, 15s))
      << "no weekly-copy.velpra-backup";
  EXPECT_EQ(sqlite(backup, "SELECT count(*) > 0 FROM backup_meta"), "1");
  EXPECT_EQ(sqlite(backup, "SELECT count(*) FROM backup_settings"), "10");
  EXPECT_TRUE(run.shown("Backed up")) << "a screen reader finds no \"Backed up\" toast";
  run.let_toasts_go();

  // The Mihon import: the two MangaDex series come over, the third is named as left out.
  ASSERT_TRUE(run.press("Import a Mihon or Tachiyomi backup")) << "no Mihon import in reach";
  ASSERT_TRUE(run.open_in_dialog("three.tachibk")) << "the open dialog shows no three.tachibk";
  run.hold_toasts();
  EXPECT_TRUE(run.shown("Mihon library imported")) << "no toast of the import";
  EXPECT_EQ(sqlite(library, "SELECT title FROM library ORDER BY title"),
            "Harbour Lanterns\nTower of Blue Gardens");
  run.let_toasts_go();
  const auto library_link = program.seen("Library", no_pyatspi);
  ASSERT_TRUE(library_link) << "a screen reader finds no \"Library\"";
  program.click_centre(*library_link);
  ASSERT_TRUE(program.wait_window("^Library · Velpra$", 5s));
  EXPECT_TRUE(run.shown("Harbour Lanterns")) << "the library page does not list the import";
  EXPECT_TRUE(run.shown("Tower of Blue Gardens")) << "the library page does not list the import";

  // Restore the first backup: the library is as it was before the import, and what the import
  // made is kept in a safety copy.
  const auto settings_link = program.seen("Settings", no_pyatspi);
  ASSERT_TRUE(settings_link);
  program.click_centre(*settings_link);
  ASSERT_TRUE(program.wait_window("^Settings · Velpra$", 5s));
  ASSERT_TRUE(run.press("Restore")) << "no \"Restore\" button in reach";
  ASSERT_TRUE(run.open_in_dialog("weekly-copy.velpra-backup")) << "the open dialog shows no backup";
  ASSERT_TRUE(run.shown("Restore this backup?")) << "no confirmation";
  std::this_thread::sleep_for(500ms);
  run.hold_toasts();
  program.xdotool("key Return");
  EXPECT_TRUE(run.shown("Backup restored")) << "no toast of the restore";
  EXPECT_EQ(sqlite(library, "SELECT count(*) FROM library"), "0");
  bool kept = false;
  std::error_code error;
  for (const auto& entry :
       std::filesystem::directory_iterator(program.data() / "backups", error)) {
    kept = kept || entry.path().filename().string().starts_with("velpra-before-restore-");
  }
  EXPECT_TRUE(kept) << "no safety copy in the backups folder";

  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_EQ(RealProgram::wait_exit(pid, 10s), 0);
}

}  // namespace
}  // namespace velpra::ui::pages::settings
