/*
 * Checks the choice of data folder, the portable marker and the removal of database files.
 * app_data_folder is tested with plain values, since it touches neither disk nor environment; the
 * marker and removal tests build real files in temporary folders. The warning is caught through
 * the log's event sink, which is swapped for one call and put back. One test uses the real
 * environment of the process, so its expectations allow for either kind of folder.
 */
#include "src/storage/location.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/log/events.h"
#include "src/testing/storage/test_database.h"

namespace velpra::storage {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

TEST(DataFolder, FollowsXdgDataHomeThenHomeAndNeverATemporaryFolder) {
  using Opt = std::optional<std::string_view>;
  // Unset, empty and relative values are separate rows because app_data_folder rejects each by a
  // different condition. A row with neither value usable expects no folder, not some fallback.
  struct Case {
    Opt xdg;
    Opt home;
    std::optional<fs::path> folder;
  } cases[] = {
      {"/data/xdg", "/home/u", fs::path("/data/xdg/velpra")},
      {std::nullopt, "/home/u", fs::path("/home/u/.local/share/velpra")},
      {"", "/home/u", fs::path("/home/u/.local/share/velpra")},
      {"relative/xdg", "/home/u", fs::path("/home/u/.local/share/velpra")},
      {"/data/xdg", std::nullopt, fs::path("/data/xdg/velpra")},
      {std::nullopt, std::nullopt, std::nullopt},
      {"", "", std::nullopt},
      {std::nullopt, "relative-home", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(app_data_folder(c.xdg, c.home), c.folder)
        << c.xdg.value_or("(unset)") << " " << c.home.value_or("(unset)");
  }
}

TEST(DataFolder, PortableMarkerBesideTheProgramSelectsItsDataFolder) {
  TempFolder with_marker;
  // An empty file is enough, as the marker counts by its presence and not by its content.
  std::ofstream(with_marker.path() / "portable.txt") << "";
  PortableDecision made = decide_portable_folder(with_marker.path());
  EXPECT_EQ(made.folder, with_marker.path() / "data");
  EXPECT_TRUE(fs::is_directory(with_marker.path() / "data"));
  EXPECT_FALSE(made.failure);

  TempFolder without_marker;
  EXPECT_EQ(decide_portable_folder(without_marker.path()).folder, std::nullopt);

  // A folder named portable.txt is not the marker.
  TempFolder marker_folder;
  // Here the marker path exists but is a folder, so the result must match that of a missing
  // marker.
  fs::create_directory(marker_folder.path() / "portable.txt");
  EXPECT_EQ(decide_portable_folder(marker_folder.path()).folder, std::nullopt);

  // Anything else is the marker, also what a link leads to; a link to a folder or to nothing is
  // not.
  struct MarkerCase {
    std::string_view what;
    // Gets the marker's path and the folder around it, where a case can put what its link leads
    // to.
    std::function<void(const fs::path& marker, const fs::path& folder)> make;
    bool portable;
  };
  // The pipe also shows that the marker is not opened: opening a pipe to read waits for a writer,
  // and the test would hang.
  const MarkerCase markers[] = {
      {"a named pipe", [](const fs::path& m, const fs::path&) { ::mkfifo(m.c_str(), 0600); }, true},
      {"a link to a file",
       [](const fs::path& m, const fs::path& f) {
         std::ofstream(f / "elsewhere.txt") << "";
         fs::create_symlink(f / "elsewhere.txt", m);
       },
       true},
      {"a link to a folder",
       [](const fs::path& m, const fs::path& f) {
         fs::create_directory(f / "elsewhere");
         fs::create_symlink(f / "elsewhere", m);
       },
       false},
      {"a link to nothing",
       [](const fs::path& m, const fs::path& f) { fs::create_symlink(f / "gone", m); }, false},
  };
  for (const auto& c : markers) {
    // A new folder for each case, so that no marker or "data" folder of an earlier one decides the
    // result.
    TempFolder folder;
    c.make(folder.path() / "portable.txt", folder.path());
    EXPECT_EQ(decide_portable_folder(folder.path()).folder.has_value(), c.portable) << c.what;
  }

  // A data folder that cannot be made: no portable folder, and one warning with the error.
  TempFolder blocked;
  std::ofstream(blocked.path() / "portable.txt") << "";
  // A plain file under the name "data" makes create_directories fail even for a user whom folder
  // permissions would not stop.
  std::ofstream(blocked.path() / "data") << "a file in the way";
  std::vector<std::string> said;
  const log::EventSink before = log::set_event_sink([&said](const log::Event& event) {
    said.push_back(std::string(event.target) + " " + log::event_text(event));
    EXPECT_EQ(event.level, log::Level::Warn);
  });
  PortableDecision failed = decide_portable_folder(blocked.path());
  // Put back before the assertions, since a failed ASSERT_TRUE leaves the test at once and would
  // keep a sink that refers to the local vector said.
  log::set_event_sink(before);
  EXPECT_EQ(failed.folder, std::nullopt);
  ASSERT_TRUE(failed.failure);
  // Comparing the whole vector proves that exactly one event was sent, and that its error text is
  // the one returned in failure.
  EXPECT_EQ(said, std::vector<std::string>{
                      "velpra::storage the portable data folder can't be made; using app data "
                      "error=" + failed.failure.message()});
}

TEST(DataFolder, DatabaseFileLiesInTheDataFolder) {
  const auto folder = data_folder();
  ASSERT_TRUE(folder);  // the test environment has a home folder
  EXPECT_EQ(database_path(), *folder / "velpra.sqlite3");
  // Both branches of app_data_folder end in "velpra", so the last part of the path depends only on
  // whether the portable folder is in use.
  EXPECT_EQ(folder->filename(), portable_decision().folder ? "data" : "velpra");
}

TEST(RemoveDatabaseFiles, RemovesTheFileAndWhicheverSideFilesExist) {
  TempFolder folder;
  const fs::path db = folder.path() / "copy.sqlite3";
  std::ofstream(folder.path() / "copy.sqlite3-wal") << "wal";
  std::ofstream(folder.path() / "copy.sqlite3-other") << "kept";
  // The database file itself is missing at this point; its "-wal" file must go all the same.
  remove_database_files(db);
  EXPECT_FALSE(fs::exists(folder.path() / "copy.sqlite3-wal"));
  EXPECT_TRUE(fs::exists(folder.path() / "copy.sqlite3-other"));

  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    std::ofstream(folder.path() / (std::string("copy.sqlite3") + suffix)) << "x";
  }
  remove_database_files(db);
  // None of the four names exists for this path, and the call must still return without throwing.
  remove_database_files(folder.path() / "never-there.sqlite3");
  // The one entry left is "copy.sqlite3-other": it begins with the database's name, but its ending
  // is not among those removed.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace velpra::storage
