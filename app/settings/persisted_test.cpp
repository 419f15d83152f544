/*
 * Runs the persisted settings against real files in a scratch folder, on a test app whose clock
 * moves only when a test advances it. Each test points the storage at its folder first, writes any
 * starting files before the setting is first asked for, and then reads the setting back through
 * its signal. Saves happen after a delay, so the tests advance the clock before they look at a
 * file.
 */
#include "app/settings/persisted.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "framework/app/test_app.h"
#include "ui-library/testing/scratch.h"
#include "ui-library/use/storage.h"

namespace velpra::ui::settings {
namespace {

using namespace std::chrono_literals;
using vorl::testing::read_file;
using vorl::testing::write_file;

// `folder` is declared before `t`, so the app is destroyed while the folder object still exists.
// The storage folder is set in the constructor, before a test can ask for a setting.
struct Fixture {
  vorl::testing::ScratchFolder folder;
  fw::TestApp t;
  Fixture() { vorl::use::set_storage_folder(t.app(), folder.path()); }
};

TEST(WelcomeDone, TakesItsDefaultFromTheLibraryOnlyWithoutAStoredBoolean) {
  struct Case {
    const char* what;
    std::optional<std::string> file;
    std::optional<bool> library;  // nothing: the library cannot be asked
    bool value;
    int asked;
  };
  const Case cases[] = {
      {"no file, empty library", std::nullopt, false, false, 1},
      {"no file, one series", std::nullopt, true, true, 1},
      {"no file, the library fails", std::nullopt, std::nullopt, false, 1},
      {"stored false beats a full library", "false", true, false, 0},
      {"not a boolean: from the library", "\"yes\"", true, true, 1},
  };
  for (const auto& c : cases) {
    Fixture f;
    vorl::testing::LogCapture log;
    if (c.file) write_file(f.folder / "welcome-done.json", *c.file);
    // Counts the calls to the library, so that a stored boolean can be shown to need none.
    int asked = 0;
    LibraryHasSeries library = [&]() -> std::expected<bool, std::string> {
      ++asked;
      if (c.library) return *c.library;
      return std::unexpected("disk I/O error");
    };
    auto done = f.t.update([&](fw::App& app) { return persisted_welcome_done(app, library); });
    EXPECT_EQ(done.get_untracked(f.t.app()), c.value) << c.what;
    EXPECT_EQ(asked, c.asked) << c.what;
    // The first call has settled the value: the second returns an equal signal and the count stays
    // at 0 or 1.
    auto again = f.t.update([&](fw::App& app) { return persisted_welcome_done(app, library); });
    EXPECT_EQ(asked, c.asked) << "a second call asks nothing: " << c.what;
    EXPECT_EQ(again, done);
    // Well past the 250 ms after which the other tests find their saves on disk, so a write caused
    // by the default would show here.
    f.t.advance_clock(1s);
    EXPECT_EQ(read_file(f.folder / "welcome-done.json"), c.file) << "nothing written: " << c.what;
    // Only the "yes" case leaves a backup: it is valid JSON but no boolean. A case without a file
    // compares unequal and so expects none.
    EXPECT_EQ(std::filesystem::exists(f.folder / "welcome-done.json.bak"), c.file == "\"yes\"");
    const auto messages = log.messages();
    const bool warned = std::ranges::any_of(messages, [](const std::string& m) {
      return m == "could not ask the library whether it holds a series error=disk I/O error";
    });
    EXPECT_EQ(warned, !c.library.has_value()) << "a library that fails is told: " << c.what;
  }
}

TEST(AppSettings, FilesReadWithTheirRecordsRules) {
  Fixture f;
  vorl::testing::LogCapture log;
  write_file(f.folder / "app-update-prefs.json", R"({"skipped": "1.2", "installed": null})");
  write_file(f.folder / "library-folders.json", R"(["/a", 1])");
  auto prefs = f.t.update([](fw::App& app) { return persisted_app_update_prefs(app); });
  auto folders = f.t.update([](fw::App& app) { return persisted_library_folders(app); });
  const auto read = prefs.get_untracked(f.t.app());
  // `automatic` and `last_check` are absent from the file and take their defaults, while a null
  // `installed` reads as no value.
  EXPECT_TRUE(read.automatic);
  EXPECT_EQ(read.last_check, 0);
  EXPECT_EQ(read.skipped, "1.2");
  EXPECT_FALSE(read.installed.has_value());
  // One wrong element rejects the whole list: "/a" is not kept on its own.
  EXPECT_TRUE(folders.get_untracked(f.t.app()).empty());
  EXPECT_EQ(log.records().size(), 1u) << "the folder list with a number does not parse";
  EXPECT_TRUE(std::filesystem::exists(f.folder / "library-folders.json.bak"));

  f.t.update([&](fw::App& app) { folders.set({"/a", "/b"}, app); });
  f.t.advance_clock(250ms);
  EXPECT_EQ(read_file(f.folder / "library-folders.json"), "[\n  \"/a\",\n  \"/b\"\n]");
}

TEST(AppSettings, ABackupRestoresOnlyTheKeysBackupsCarry) {
  Fixture f;
  EXPECT_TRUE(f.t.update(
      [](fw::App& app) { return restore_backup_setting("adult-content", "true", app); }));
  EXPECT_TRUE(f.t.update(
      [](fw::App& app) { return restore_backup_setting("sidebar-width", "250.5", app); }));
  // A refused key returns false, whether it names a setting that backups leave out or is no
  // setting name at all, such as a path.
  EXPECT_FALSE(
      f.t.update([](fw::App& app) { return restore_backup_setting("incognito", "true", app); }));
  EXPECT_FALSE(
      f.t.update([](fw::App& app) { return restore_backup_setting("../../x", "true", app); }));
  // The restored value is readable at once, before the clock has moved and the file is checked.
  EXPECT_TRUE(
      f.t.update([](fw::App& app) { return persisted_adult_content(app).get_untracked(app); }));
  f.t.advance_clock(250ms);
  EXPECT_EQ(read_file(f.folder / "adult-content.json"), "true");
  EXPECT_EQ(read_file(f.folder / "sidebar-width.json"), "250.5");
  EXPECT_FALSE(std::filesystem::exists(f.folder / "incognito.json"));
  // The refusal comes before the setting is loaded, so not even an entry in memory is made for it.
  EXPECT_FALSE(f.t.app().global<vorl::use::Storage>().entries.contains("incognito"));
}

}  // namespace
}  // namespace velpra::ui::settings
