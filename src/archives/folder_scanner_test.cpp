#include "src/archives/folder_scanner.h"

#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <fmt/format.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <set>

#include "base/testing/captured_events.h"
#include "base/text/utf8.h"
#include "src/archives/local_library.h"
#include "src/archives/local_series.h"
#include "src/storage/library.h"
#include "src/storage/manifests.h"
#include "src/testing/archives/local_files.h"
#include "src/testing/storage/test_database.h"

namespace velpra::archives {
namespace {

namespace fs = std::filesystem;
using testing::write_cbz;
using testing::write_file;

// One "could not be saved" line of the log, taken apart.
struct SavedWarning {
  std::string folder;
  std::string error;
  std::string series;
  friend bool operator==(const SavedWarning&, const SavedWarning&) = default;
};

void PrintTo(const SavedWarning& w, std::ostream* os) {
  *os << "{" << w.folder << ", " << w.error << ", " << w.series << "}";
}

std::vector<SavedWarning> saved_warnings(const log::testing::CapturedEvents& logged) {
  static constexpr std::string_view kMessage = "a library folder's series could not be saved";
  std::vector<SavedWarning> out;
  for (const auto& event : logged.events()) {
    std::string_view text = event.text;
    if (!text.starts_with(kMessage)) continue;
    text.remove_prefix(kMessage.size());
    // The fields come in their order: folder, error, series.
    const auto take = [&](std::string_view name, std::string_view next) {
      const std::string opening = " " + std::string(name) + "=";
      EXPECT_TRUE(text.starts_with(opening)) << event.text;
      text.remove_prefix(std::min(opening.size(), text.size()));
      const std::size_t end = next.empty() ? text.size() : text.find(" " + std::string(next) + "=");
      std::string value(text.substr(0, end));
      text.remove_prefix(std::min(end, text.size()));
      return value;
    };
    SavedWarning w;
    w.folder = take("folder", "error");
    w.error = take("error", "series");
    w.series = take("series", "");
    out.push_back(std::move(w));
  }
  return out;
}

class FolderScan : public ::testing::Test {
 protected:
  FolderScan() {
    write_file(lib() / "Series A" / "Ch 1" / "1.jpg");
    write_cbz(lib() / "Solo.cbz", 1);
    write_cbz(lib() / "A1.cbz", 1, "<Series>Alpha</Series>");
    write_cbz(lib() / "A2.cbz", 1, "<Series>Alpha</Series>");
  }
  fs::path lib() const { return dir_.path() / "Library"; }
  records::SeriesRef ref(const fs::path& path) const {
    return {records::SourceId{"local"}, records::MangaId{path_series_id(path)}};
  }
  FolderScanResult scan(bool requested = false) {
    return scanner_.save_library_folder_series(lib(), requested, 100);
  }

  storage::testing::TempFolder dir_;
  storage::LibraryDatabase db_ = storage::testing::memory_database();
  int opens_ = 0;
  FolderScanner scanner_{db_, dir_.path() / "local", [this](const fs::path& path) {
                           ++opens_;
                           return open_local_archive(path);
                         }};
};

TEST_F(FolderScan, AddsNewSeriesOnceAndReadsEachArchivesComicInfoOnEveryScan) {
  EXPECT_EQ(scan(), (FolderScanResult{std::nullopt, 3, 3, 0, 0}));
  // Each archive once for its ComicInfo, and "Solo.cbz" once more before it is added.
  EXPECT_EQ(opens_, 4);
  auto library = storage::list_library_page(db_, 10, 0);
  ASSERT_TRUE(library);
  EXPECT_EQ(library->size(), 3u);
  EXPECT_EQ(library_series_in_folder(db_, lib())->size(), 3u);

  // Nothing changed: each archive is opened for its ComicInfo, and no series is read.
  opens_ = 0;
  EXPECT_EQ(scan(), (FolderScanResult{std::nullopt, 3, 0, 0, 0}));
  EXPECT_EQ(opens_, 3);

  // A new chapter folder reads that series again.
  opens_ = 0;
  write_file(lib() / "Series A" / "Ch 2" / "1.jpg");
  EXPECT_EQ(scan(), (FolderScanResult{std::nullopt, 3, 0, 1, 0}));
  EXPECT_EQ(opens_, 3);
  auto manifest = storage::get_series_manifest(db_, ref(lib() / "Series A"));
  ASSERT_TRUE(manifest && *manifest);
  EXPECT_EQ((*manifest)->chapters.size(), 2u);

  // An archive rewritten under its former modification time is read as it now is: it joins the
  // group, which changes, and its own series is missing.
  const auto stamp = fs::last_write_time(lib() / "Solo.cbz");
  write_cbz(lib() / "Solo.cbz", 1, "<Series>Alpha</Series>");
  fs::last_write_time(lib() / "Solo.cbz", stamp);
  EXPECT_EQ(scan(), (FolderScanResult{std::nullopt, 2, 0, 1, 1}));
}

TEST_F(FolderScan, SeriesWithoutAChapterThatOpensAreLoggedAndNotAdded) {
  log::testing::CapturedEvents logged;
  write_file(lib() / "Empty.cbz", "");
  write_file(lib() / "Words.cbz", "only some text\n");
  write_file(lib() / "Broken" / "Ch 1.cbz", "");
  write_cbz(lib() / "Mixed" / "Ch 1.cbz", 2);
  write_file(lib() / "Mixed" / "Ch 2.cbz", "not a zip");

  // Seven found; the three without a chapter that opens are not added, every time.
  EXPECT_EQ(scan(), (FolderScanResult{std::nullopt, 7, 4, 0, 0}));
  EXPECT_EQ(scan(true), (FolderScanResult{std::nullopt, 7, 0, 0, 0}));
  EXPECT_EQ(library_series_in_folder(db_, lib())->size(), 4u);
  for (const char* name : {"Empty.cbz", "Words.cbz", "Broken"}) {
    EXPECT_FALSE(*storage::get_library_entry(db_, ref(lib() / name))) << name;
  }
  // A series with one good chapter keeps its bad one, which fails when it is opened.
  auto mixed = storage::get_series_manifest(db_, ref(lib() / "Mixed"));
  ASSERT_TRUE(mixed && *mixed);
  EXPECT_EQ((*mixed)->chapters.size(), 2u);

  // Each scan logs each series that failed, in listing order.
  std::vector<std::string> series;
  for (const SavedWarning& w : saved_warnings(logged)) {
    EXPECT_EQ(w.folder, lib().string());
    EXPECT_TRUE(w.error.starts_with("the archive can't be read: ")) << w.error;
    series.push_back(w.series);
  }
  const std::vector<std::string> once = {"Broken/Ch 1.cbz", "Empty.cbz", "Words.cbz"};
  std::vector<std::string> twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(series, twice) << "three series, two scans";
  for (const auto& event : logged.events()) {
    EXPECT_EQ(event.level, log::Level::Warn) << event.text;
    EXPECT_EQ(event.target, "velpra::archives") << event.text;
    EXPECT_EQ(event.text.find("Mixed"), std::string::npos) << event.text;
  }
}

// A disk that stops answering half-way through a scan: every series after that fails alike, each
// with its own warning, and the series that still read are saved.
TEST_F(FolderScan, ALibraryThatStopsAnsweringLogsEachSeriesAndGoesOn) {
  for (int i = 1; i <= 40; ++i) write_cbz(lib() / fmt::format("Lost {:02}.cbz", i), 1);
  write_file(lib() / "Empty.cbz", "");
  FolderScanner scanner(db_, dir_.path() / "local", [](const fs::path& path) {
    if (path.filename().string().starts_with("Lost")) {
      return std::expected<LocalArchive, LocalError>(
          std::unexpected(local_io_error_from_errno(EIO)));
    }
    return open_local_archive(path);
  });
  log::testing::CapturedEvents logged;
  EXPECT_EQ(scanner.save_library_folder_series(lib(), false, 100),
            (FolderScanResult{std::nullopt, 44, 3, 0, 0}));
  const std::vector<SavedWarning> warnings = saved_warnings(logged);
  ASSERT_EQ(warnings.size(), 41u) << logged.events().size();
  EXPECT_EQ(warnings[0].series, "Empty.cbz");
  for (int i = 1; i <= 40; ++i) {
    EXPECT_EQ(warnings[i], (SavedWarning{lib().string(), "Input/output error",
                                         fmt::format("Lost {:02}.cbz", i)}));
  }
}

// Past the limit a folder is read up to, its status and the log say how many were read of how
// many the folder holds.
TEST(FolderScanLimit, AFolderOfMoreSeriesThanAreReadSaysHowMany) {
  storage::testing::TempFolder dir;
  const fs::path lib = dir.path() / "lib10k";
  for (int i = 1; i <= 5003; ++i) write_file(lib / fmt::format("{:04}.cbz", i), "");
  storage::LibraryDatabase db = storage::testing::memory_database();
  FolderScanner scanner(db, dir.path() / "local");
  log::testing::CapturedEvents logged;
  const FolderScanResult status = scanner.save_library_folder_series(lib, false, 100);
  EXPECT_EQ(status.found, 5000u);
  EXPECT_EQ(status.unread, 3u);
  std::vector<std::string> limits;
  for (const auto& event : logged.events()) {
    if (event.text.starts_with("a library folder is read up to")) limits.push_back(event.text);
  }
  EXPECT_EQ(limits, std::vector<std::string>{"a library folder is read up to 5000 series folder=" +
                                             lib.string() + " read=5000 found=5003"});
  // The archives read, none of which opens: a line for each, none for those left unread.
  const std::vector<SavedWarning> warnings = saved_warnings(logged);
  ASSERT_EQ(warnings.size(), 5000u);
  EXPECT_EQ(warnings.front().series, "0001.cbz");
  EXPECT_EQ(warnings.back().series, "5000.cbz");
}

TEST_F(FolderScan, SeriesRemovedFromTheLibraryComeBackOnlyWhenRequested) {
  scan();
  ASSERT_TRUE(storage::remove_from_library(db_, ref(lib() / "Solo.cbz")));
  EXPECT_EQ(scan(), (FolderScanResult{std::nullopt, 3, 0, 0, 0}));
  EXPECT_EQ(library_series_in_folder(db_, lib())->size(), 2u);
  EXPECT_EQ(scan(true), (FolderScanResult{std::nullopt, 3, 1, 0, 0}));

  fs::remove(lib() / "Solo.cbz");
  EXPECT_EQ(scan(), (FolderScanResult{std::nullopt, 2, 0, 0, 1}));

  fs::rename(lib(), dir_.path() / "Gone");
  EXPECT_EQ(scan(), (FolderScanResult{"No such file or directory", 0, 0, 0, 3}));
}

// Without the stored sources a scan cannot tell a series the user removed from a new one: it
// stops with the storage's error rather than bring the removed series back.
TEST_F(FolderScan, StoredSourcesThatCannotBeListedEndTheScan) {
  scan();
  ASSERT_TRUE(storage::remove_from_library(db_, ref(lib() / "Solo.cbz")));
  storage::testing::exec(db_, "DROP TABLE local_groups");
  const FolderScanResult status = scan();
  EXPECT_TRUE(status.error.has_value());
  EXPECT_EQ(status.added, 0u);
  EXPECT_FALSE(storage::get_library_entry(db_, ref(lib() / "Solo.cbz")).value());
}

TEST_F(FolderScan, ForgettingAFolderRemovesOnlyItsLibraryRows) {
  scan();
  write_file(dir_.path() / "Other" / "S" / "1.jpg");
  EXPECT_EQ(scanner_.save_library_folder_series(dir_.path() / "Other", false, 100).added, 1u);
  const std::vector<std::string> folders = {lib().string()};
  EXPECT_EQ(remove_folder_series(db_, folders), 3u);
  EXPECT_EQ(storage::list_library_page(db_, 10, 0)->size(), 1u);
  EXPECT_TRUE(storage::get_series_manifest(db_, ref(lib() / "Solo.cbz")).value());
  EXPECT_EQ(remove_folder_series(db_, folders), 0u);
}

TEST_F(FolderScan, ScansEachFolderInTurnInTheBackground) {
  asio::io_context blocking;
  std::vector<FolderScanResultList> results;
  const std::string missing = (dir_.path() / "missing").string();
  scanner_.start_scan(blocking.get_executor(), {lib().string(), missing}, {},
                      [&](FolderScanResultList list) { results.push_back(std::move(list)); });
  blocking.run();
  ASSERT_EQ(results.size(), 1u);
  ASSERT_EQ(results[0].size(), 2u);
  EXPECT_EQ(results[0][0], (std::pair{lib().string(), FolderScanResult{std::nullopt, 3, 3, 0, 0}}));
  EXPECT_EQ(results[0][1].first, missing);
  EXPECT_EQ(results[0][1].second.error, "No such file or directory");
}

TEST_F(FolderScan, StoredRowsThatDoNotReadDegradeInsteadOfSkippingTheSeries) {
  log::testing::CapturedEvents logged;
  scan();
  const std::string solo = ref(lib() / "Solo.cbz").second.text;
  const std::string series_a = ref(lib() / "Series A").second.text;

  // A manifest that does not read counts as changed: read again, saved and counted.
  storage::testing::exec(
      db_,
      "UPDATE series_manifests SET manifest_json = 'not json' WHERE manga_id = '" + solo + "'");
  ASSERT_FALSE(storage::get_series_manifest(db_, ref(lib() / "Solo.cbz")));
  EXPECT_EQ(scan(), (FolderScanResult{std::nullopt, 3, 0, 1, 0}));
  auto repaired = storage::get_series_manifest(db_, ref(lib() / "Solo.cbz"));
  ASSERT_TRUE(repaired && *repaired);
  EXPECT_EQ((*repaired)->chapters.size(), 1u);
  EXPECT_EQ(scan(), (FolderScanResult{std::nullopt, 3, 0, 0, 0}));

  // A library row that does not read counts as absent: its changed files are not read, and it
  // is no failure to log. The folder's count of missing series cannot be read either.
  storage::testing::exec(
      db_, "UPDATE library SET manga_json = 'not json' WHERE manga_id = '" + series_a + "'");
  write_file(lib() / "Series A" / "Ch 2" / "1.jpg");
  EXPECT_EQ(scan(), (FolderScanResult{std::nullopt, 3, 0, 0, 0}));
  auto manifest = storage::get_series_manifest(db_, ref(lib() / "Series A"));
  ASSERT_TRUE(manifest && *manifest);
  EXPECT_EQ((*manifest)->chapters.size(), 1u);
  for (const auto& event : logged.events()) {
    EXPECT_EQ(event.text.find("could not be saved"), std::string::npos) << event.text;
  }
}

TEST_F(FolderScan, EachFolderTakesItsOwnTime) {
  write_file(dir_.path() / "Other" / "S" / "1.jpg");
  std::int64_t clock = 1000;
  const FolderScanResultList results = scanner_.scan_folders(
      {lib().string(), (dir_.path() / "Other").string()}, {}, [&] { return clock += 60; });
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[1].second.added, 1u);
  const auto added_at = [&](const fs::path& path) {
    auto entry = storage::get_library_entry(db_, ref(path));
    return entry && *entry ? (*entry)->added_at_unix : -1;
  };
  EXPECT_EQ(added_at(lib() / "Solo.cbz"), 1060);
  EXPECT_EQ(added_at(lib() / "Series A"), 1060);
  EXPECT_EQ(added_at(dir_.path() / "Other" / "S"), 1120);
}

// The scan of a library folder run in a child process over a database file, killed as it makes
// its `kill_at`-th write (none: it runs to its end). The child's exit status.
int scan_in_child(const fs::path& database, const fs::path& folder, const fs::path& covers,
                  std::optional<std::size_t> kill_at, std::vector<std::string>* steps = nullptr) {
  const pid_t child = ::fork();
  if (child == 0) {
    auto db = storage::open_database_at(database);
    if (!db) ::_exit(2);
    FolderScanner scanner(*db, covers);
    std::size_t made = 0;
    scanner.watch_saves([&](std::string_view) {
      if (kill_at && made++ == *kill_at) ::raise(SIGKILL);
    });
    scanner.save_library_folder_series(folder, false, 100);
    ::_exit(0);
  }
  if (steps != nullptr) {
    // The same scan in this process, over a copy, to learn the writes it makes.
    auto db = storage::open_database_at(database.string() + ".steps");
    FolderScanner scanner(*db, covers);
    scanner.watch_saves([&](std::string_view step) { steps->emplace_back(step); });
    scanner.save_library_folder_series(folder, false, 100);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

TEST_F(FolderScan, AKillAtAnyWriteOfAScanLosesNoSeriesToTheNextScan) {
  std::vector<std::string> steps;
  const fs::path covers = dir_.path() / "local";
  ASSERT_EQ(scan_in_child(dir_.path() / "whole.db", lib(), covers, std::nullopt, &steps), 0);
  // Three series, each one transaction: source, manifest, library row, then its commit.
  ASSERT_EQ(steps.size(), 12u);
  EXPECT_EQ(std::vector(steps.begin(), steps.begin() + 4),
            (std::vector<std::string>{"source", "manifest", "library", "committed"}));
  for (std::size_t kill = 0; kill < steps.size(); ++kill) {
    SCOPED_TRACE(::testing::Message() << "killed at write " << kill << " (" << steps[kill] << ")");
    const fs::path database = dir_.path() / ("killed" + std::to_string(kill) + ".db");
    const int status = scan_in_child(database, lib(), covers, kill);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    auto db = storage::open_database_at(database);
    ASSERT_TRUE(db);
    // Every source row a killed scan left has its library row.
    auto sources = storage::list_local_sources(*db);
    ASSERT_TRUE(sources);
    EXPECT_EQ(sources->size(), library_series_in_folder(*db, lib())->size());
    EXPECT_EQ(sources->size(), (kill + 1) / 4);
    FolderScanner again(*db, covers);
    EXPECT_EQ(again.save_library_folder_series(lib(), false, 200).added, 3u - sources->size());
    EXPECT_EQ(library_series_in_folder(*db, lib())->size(), 3u);
  }
}

TEST(LibraryFolderText, IsTheCanonicalFolderOrNone) {
  storage::testing::TempFolder dir;
  write_file(dir.path() / "Comics" / "file.cbz");
  fs::create_directory_symlink(dir.path() / "Comics", dir.path() / "Link");
  EXPECT_EQ(library_folder_text(dir.path() / "Link"),
            fs::canonical(dir.path() / "Comics").string());
  EXPECT_EQ(library_folder_text(dir.path() / "Comics" / "file.cbz"), std::nullopt);
  EXPECT_EQ(library_folder_text(dir.path() / "missing"), std::nullopt);
}

// Linux names are bytes: a library folder, a series folder, chapter folders and archives whose
// names are not UTF-8, two chapters of each series differing only in such a byte.
TEST(LibraryFolderText, AFolderWhosePathIsNotUtf8ScansAndItsSeriesOpen) {
  storage::testing::TempFolder dir;
  const fs::path lib = dir.path() / "BD \xE9t\xE9";
  write_file(lib / "S\xE9rie" / "Ch \xFF" / "1.jpg");
  write_file(lib / "S\xE9rie" / "Ch \xFE" / "1.jpg");
  write_cbz(lib / "A \xFF.cbz", 1, "<Series>Alpha</Series>");
  write_cbz(lib / "A \xFE.cbz", 2, "<Series>Alpha</Series>");

  const std::optional<std::string> folder = library_folder_text(lib);
  ASSERT_TRUE(folder);
  EXPECT_EQ(*folder, fs::canonical(dir.path()).string() + "/BD %E9t%E9");
  EXPECT_EQ(library_folder_path(*folder), fs::canonical(lib));

  storage::LibraryDatabase db = storage::testing::memory_database();
  const fs::path covers = dir.path() / "local";
  FolderScanner scanner(db, covers);
  const FolderScanResultList first = scanner.scan_folders({*folder}, {}, [] { return 100; });
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0], (std::pair{*folder, FolderScanResult{std::nullopt, 2, 2, 0, 0}}));

  const std::vector<std::string> ids = *library_series_in_folder(db, library_folder_path(*folder));
  ASSERT_EQ(ids.size(), 2u);
  for (const std::string& id : ids) {
    SCOPED_TRACE(id);
    auto manifest =
        storage::get_series_manifest(db, {records::SourceId{"local"}, records::MangaId{id}});
    ASSERT_TRUE(manifest && *manifest);
    const auto& chapters = (*manifest)->chapters;
    ASSERT_EQ(chapters.size(), 2u);
    EXPECT_NE(chapters[0].id, chapters[1].id);
    for (const records::Chapter& chapter : chapters) {
      EXPECT_TRUE(text::is_valid_utf8(chapter.id.text)) << chapter.id.text;
      auto pages = load_local_chapter_pages(db, records::MangaId{id}, chapter.id, covers);
      ASSERT_TRUE(pages) << chapter.id.text << ": " << display(pages.error());
      EXPECT_FALSE(pages->empty()) << chapter.id.text;
    }
  }
  // The same ids come again: nothing to read again.
  EXPECT_EQ(scanner.scan_folders({*folder}, {}, [] { return 200; })[0].second,
            (FolderScanResult{std::nullopt, 2, 0, 0, 0}));
  EXPECT_EQ(remove_folder_series(db, std::vector<std::string>{*folder}), 2u);
}

// A library stored by a version that named chapters lossily keeps its progress once scanned.
TEST_F(FolderScan, ProgressOfAChapterStoredUnderItsLossyIdStaysWithIt) {
  write_file(lib() / "Series A" / "Ch \xFF" / "1.jpg");
  scan();
  const std::string id = ref(lib() / "Series A").second.text;
  const std::string lossy = "Ch \xEF\xBF\xBD";
  // As the earlier version left it: the lossy id everywhere, progress and a read mark on it.
  storage::testing::exec(
      db_, "UPDATE series_manifests SET manifest_json = replace(manifest_json, 'Ch %FF', '" +
               lossy + "') WHERE manga_id = '" + id +
               "';"
               "UPDATE series_chapters SET chapter_id = '" +
               lossy +
               "' WHERE chapter_id = 'Ch %FF';"
               "INSERT INTO read_chapters VALUES ('local', '" +
               id + "', '" + lossy +
               "', 50);"
               "INSERT INTO reading_progress VALUES ('local', '" +
               id + "', '" + lossy + "', 0, 1, 60, '');");

  EXPECT_EQ(scan(), (FolderScanResult{std::nullopt, 3, 0, 1, 0}));
  auto manifest = storage::get_series_manifest(db_, ref(lib() / "Series A"));
  ASSERT_TRUE(manifest && *manifest);
  ASSERT_EQ((*manifest)->chapters.size(), 2u);
  EXPECT_EQ((*manifest)->chapters[1].id.text, "Ch %FF");
  const std::string where = " WHERE manga_id = '" + id + "'";
  EXPECT_EQ(storage::testing::rows(db_, "SELECT chapter_id FROM read_chapters" + where),
            std::vector<std::string>{"Ch %FF"});
  EXPECT_EQ(storage::testing::rows(db_, "SELECT chapter_id FROM reading_progress" + where),
            std::vector<std::string>{"Ch %FF"});
  EXPECT_TRUE(storage::testing::rows(db_, "SELECT chapter_id FROM chapter_updates").empty());
  EXPECT_TRUE(load_local_chapter_pages(db_, records::MangaId{id}, records::ChapterId{"Ch %FF"},
                                       dir_.path() / "local"));
}

}  // namespace
}  // namespace velpra::archives
