// The built program killed, three times over, while it scans a library folder of 1,600 archives,
// on an X server of the test's own in fresh folders: each start scans the folder by itself (the
// check when its window becomes active, or 5 s after launch), each kill (SIGKILL, as a crash or a power cut ends it) leaves every
// series it recorded in the library, and the start after the last kill brings in the rest, all
// 1,600. Skipped with a message where Xvfb is missing.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "app/start/testing/real_program.h"
#include "framework/platform/qt/testing/real_window_session.h"
#include "src/archives/folder_scanner.h"
#include "src/storage/sql.h"
#include "src/testing/archives/local_files.h"

namespace velpra::ui::library_folders {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ui::testing::eventually;
using ui::testing::RealProgram;

// What the database file holds of the scan so far: the local series recorded, and those of them
// in the library. None while the file cannot be read.
struct ScanRows {
  std::int64_t recorded = 0;
  std::int64_t in_library = 0;
};

std::optional<ScanRows> scan_rows(const fs::path& database) {
  if (!fs::exists(database)) return std::nullopt;
  auto c = storage::Connection::open(database.string(), storage::OpenMode::ReadOnly);
  if (!c) return std::nullopt;
  auto recorded = c->query_value<std::int64_t>("SELECT COUNT(*) FROM local_series");
  auto in_library = c->query_value<std::int64_t>(
      "SELECT COUNT(*) FROM local_series JOIN library "
      "ON library.source_id = 'local' AND library.manga_id = local_series.id");
  if (!recorded || !in_library) return std::nullopt;
  return ScanRows{*recorded, *in_library};
}

TEST(RealFolderScan, KilledThreeTimesDuringAScanItStillHoldsEverySeries) {
  fw::testing::RealWindowSession session({});
  if (!session.skip_reason().empty()) GTEST_SKIP() << session.skip_reason();
  RealProgram program(session.display());
  ASSERT_TRUE(program.ready());
  const fs::path home = program.data().parent_path().parent_path();
  const fs::path database = program.data() / "velpra.sqlite3";

  constexpr std::int64_t kArchives = 1600;
  const fs::path comics = home / "Comics";
  for (std::int64_t i = 0; i < kArchives; ++i) {
    archives::testing::write_cbz(comics / ("Volume " + std::to_string(i) + ".cbz"), 1);
  }
  // The folder is listed already, as adding it in an earlier run leaves it.
  fs::create_directories(program.data());
  std::ofstream(program.data() / "library-folders.json")
      << "[\"" << fs::canonical(comics).native() << "\"]";

  std::int64_t before = 0;
  for (int kill = 1; kill <= 3; ++kill) {
    SCOPED_TRACE(::testing::Message() << "kill " << kill);
    const pid_t pid = program.start({});
    ASSERT_GT(pid, 0);
    // Killed as soon as this run has recorded a series more, well before its scan ends.
    std::optional<ScanRows> seen;
    ASSERT_TRUE(eventually(
        [&] {
          seen = scan_rows(database);
          return seen && seen->recorded > before;
        },
        60s))
        << "the scan recorded nothing";
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    EXPECT_EQ(RealProgram::wait_exit(pid, 10s), 128 + SIGKILL);
    const auto left = scan_rows(database);
    ASSERT_TRUE(left);
    EXPECT_LT(left->recorded, kArchives) << "the scan had ended before the kill";
    EXPECT_EQ(left->in_library, left->recorded) << "a recorded series is not in the library";
    before = left->recorded;
  }

  // A start after the kills brings in every series, without a person asking.
  const pid_t last = program.start({});
  ASSERT_GT(last, 0);
  std::optional<ScanRows> seen;
  EXPECT_TRUE(eventually(
      [&] {
        seen = scan_rows(database);
        return seen && seen->in_library == kArchives;
      },
      120s))
      << (seen ? std::to_string(seen->in_library) : std::string("none")) << " of " << kArchives
      << " series in the library";
  ASSERT_EQ(::kill(last, SIGTERM), 0);
  EXPECT_EQ(RealProgram::wait_exit(last, 10s), 0);
  const auto after = scan_rows(database);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->recorded, kArchives);
  EXPECT_EQ(after->in_library, kArchives);
}

// A library folder whose path is not UTF-8, listed as the program keeps it: the program scans it
// and records its series, the two archives whose names differ only in such a byte as two
// chapters.
TEST(RealFolderScan, ALibraryFolderWhosePathIsNotUtf8IsScanned) {
  fw::testing::RealWindowSession session({});
  if (!session.skip_reason().empty()) GTEST_SKIP() << session.skip_reason();
  RealProgram program(session.display());
  ASSERT_TRUE(program.ready());
  const fs::path home = program.data().parent_path().parent_path();
  const fs::path database = program.data() / "velpra.sqlite3";
  const fs::path comics = home / "Bandes dessin\xE9""es";
  archives::testing::write_cbz(comics / "A \xFF.cbz", 1, "<Series>Alpha</Series>");
  archives::testing::write_cbz(comics / "A \xFE.cbz", 1, "<Series>Alpha</Series>");
  archives::testing::write_cbz(comics / "Solo.cbz", 1);
  const std::optional<std::string> listed = archives::library_folder_text(comics);
  ASSERT_TRUE(listed);
  fs::create_directories(program.data());
  std::ofstream(program.data() / "library-folders.json") << "[\"" << *listed << "\"]";

  const pid_t pid = program.start({});
  ASSERT_GT(pid, 0);
  std::optional<ScanRows> seen;
  EXPECT_TRUE(eventually(
      [&] {
        seen = scan_rows(database);
        return seen && seen->in_library == 1;
      },
      60s))
      << "the folder's archive series did not arrive";
  const auto chapters = [&]() -> std::optional<std::int64_t> {
    auto c = storage::Connection::open(database.string(), storage::OpenMode::ReadOnly);
    if (!c) return std::nullopt;
    auto n = c->query_value<std::int64_t>(
        "SELECT COUNT(DISTINCT chapter_id) FROM series_chapters WHERE source_id = 'local' AND "
        "manga_id IN (SELECT id FROM local_groups)");
    return n ? std::optional<std::int64_t>(*n) : std::nullopt;
  };
  EXPECT_TRUE(eventually([&] { return chapters() == 2; }, 60s))
      << "the group of two archives did not arrive as two chapters";
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_EQ(RealProgram::wait_exit(pid, 10s), 0);
}

}  // namespace
}  // namespace velpra::ui::library_folders
