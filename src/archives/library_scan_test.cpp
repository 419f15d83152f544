/*
 * Tests the folder scan against real files in a temporary folder, and the path comparison against
 * a table of cases. The scan tests cover the order of results, the candidate limit, which failures
 * are reported, and that repeated scans notice changes. Expected candidates are mostly compared
 * whole, so source, chapter names and metadata are checked together.
 */
#include "src/archives/library_scan.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "src/testing/archives/local_files.h"
#include "src/testing/storage/test_database.h"

namespace velpra::archives {
namespace {

namespace fs = std::filesystem;
using testing::write_cbz;
using testing::write_file;
using Names = std::vector<std::string>;

LocalSource path_source(const fs::path& path) { return {LocalSource::Series{path}}; }
LocalSource group_source(const fs::path& folder, std::string series) {
  return {LocalSource::Group{folder, std::move(series)}};
}

// Reduces metadata to the series names, so a test need not spell out the other fields.
std::vector<std::optional<std::string>> series_of(const std::vector<ComicMeta>& metas) {
  std::vector<std::optional<std::string>> out;
  for (const ComicMeta& m : metas) out.push_back(m.series);
  return out;
}

// The fixture only names the library folder and does not create it; the test of a missing folder
// depends on that.
class LibraryScan : public ::testing::Test {
 protected:
  fs::path lib() const { return dir_.path() / "Library"; }
  storage::testing::TempFolder dir_;
};

// Eleven writes give six candidates: four paths, then the groups Alpha and Beta. The loose image
// and the folder holding only a text file give none.
TEST_F(LibraryScan, FoldersAndLoneArchivesComeFirstThenGroups) {
  write_cbz(lib() / "A1.cbz", 1, "<Series>Alpha</Series>");
  write_cbz(lib() / "A2.cbz", 1, "<Series>Alpha</Series>");
  // Differs from "Alpha" in case and surrounding spaces, yet must land in the same group. Its own
  // metadata still reads "alpha", trimmed but not recased.
  write_cbz(lib() / "a3.cbz", 1, "<Series>  alpha </Series>");
  write_file(lib() / "cover.jpg");
  write_file(lib() / "One Piece" / "Chapter 2" / "1.jpg");
  write_file(lib() / "One Piece" / "Chapter 1" / "1.jpg");
  write_cbz(lib() / "Solo.cbz", 2);
  write_cbz(lib() / "Untitled.cbz", 1, "<Title>No series</Title>");
  write_file(lib() / "Loose" / "1.jpg");
  write_file(lib() / "extras" / "notes.txt");
  write_cbz(lib() / "b.zip", 1, "<Series>Beta</Series>");

  auto found = scan_library_folder(lib());
  ASSERT_TRUE(found) << display(found.error());
  ASSERT_EQ(found->size(), 6u);
  const std::vector<LocalCandidate> paths(found->begin(), found->begin() + 4);
  // Pages lying directly in a series folder form a chapter named ".", as in "Loose".
  EXPECT_EQ(paths, (std::vector<LocalCandidate>{
                       {path_source(lib() / "Loose"), {"."}, {}},
                       {path_source(lib() / "One Piece"), {"Chapter 1", "Chapter 2"}, {}},
                       {path_source(lib() / "Solo.cbz"), {"Solo.cbz"}, {}},
                       {path_source(lib() / "Untitled.cbz"), {"Untitled.cbz"}, {}},
                   }));
  const LocalCandidate& alpha = (*found)[4];
  // The group bears the spelling of A1.cbz, the first archive listed.
  EXPECT_EQ(alpha.source, group_source(lib(), "Alpha"));
  EXPECT_EQ(alpha.names, (Names{"A1.cbz", "A2.cbz", "a3.cbz"}));
  EXPECT_EQ(series_of(alpha.metas),
            (std::vector<std::optional<std::string>>{"Alpha", "Alpha", "alpha"}));
  EXPECT_EQ((*found)[5].source, group_source(lib(), "Beta"));
  EXPECT_EQ((*found)[5].names, Names{"b.zip"});
}

// Two groups begun plus 4998 folders make exactly 5000, so the walk stops before "z.cbz".
TEST_F(LibraryScan, StopsAtFiveThousandCandidatesCountingGroupsBegun) {
  // The archives are written first because create_directory below makes a single level and needs
  // the library folder to exist.
  write_cbz(lib() / "a1.cbz", 1, "<Series>X</Series>");
  write_cbz(lib() / "a2.cbz", 1, "<Series>Y</Series>");
  for (int i = 1; i <= 4998; ++i) {
    const fs::path folder = lib() / fmt::format("f{}", i);
    fs::create_directory(folder);
    std::ofstream(folder / "1.jpg").flush();  // an empty page file is enough for a listing
  }
  write_cbz(lib() / "z.cbz", 1, "<Series>X</Series>");  // would join X, but is never looked at
  auto found = scan_library_folder(lib());
  ASSERT_TRUE(found);
  ASSERT_EQ(found->size(), 5000u);
  // Though listed first, the groups come after all folders: indexes 0 to 4997 are folders, 4998 is
  // X and 4999 is Y.
  EXPECT_EQ(found->at(4997).source, path_source(lib() / "f4998"));
  // Group X holds a1.cbz alone, which shows that z.cbz was not read.
  EXPECT_EQ(found->at(4998).names, Names{"a1.cbz"});
  EXPECT_EQ(found->at(4999).names, Names{"a2.cbz"});
  // What was left is counted by name: "z.cbz", and a folder and an archive past it, but no other
  // file.
  fs::create_directory(lib() / "zz");
  write_file(lib() / "zz.zip");
  write_file(lib() / "zz.txt");
  auto counted = scan_library_folder(lib(), open_local_archive);
  ASSERT_TRUE(counted);
  EXPECT_EQ(counted->candidates, *found);
  // "z.cbz", "zz" and "zz.zip" count and "zz.txt" does not. The empty folder "zz" counts too,
  // since nothing beyond the limit is opened to see whether it holds pages.
  EXPECT_EQ(counted->unread, 3u);
}

TEST_F(LibraryScan, OnlyTheFolderItselfCanFail) {
  auto missing = scan_library_folder(lib());
  ASSERT_FALSE(missing);
  EXPECT_EQ(display(missing.error()), "No such file or directory");

  write_file(dir_.path() / "file.cbz");
  auto file = scan_library_folder(dir_.path() / "file.cbz");
  ASSERT_FALSE(file);
  EXPECT_EQ(display(file.error()), "there are no pages here");

  fs::create_directories(lib());
  // An existing but empty folder gives an empty list, not an error.
  EXPECT_EQ(scan_library_folder(lib()), std::vector<LocalCandidate>{});

  // A link to the folder is followed; links inside it are passed over.
  write_file(dir_.path() / "Elsewhere" / "S" / "1.jpg");
  fs::create_directory_symlink(dir_.path() / "Elsewhere", lib() / "linked");
  write_file(lib() / "Real" / "1.jpg");
  fs::create_directory_symlink(lib(), dir_.path() / "LibLink");
  auto linked = scan_library_folder(dir_.path() / "LibLink");
  ASSERT_TRUE(linked);
  // The candidate's path is built on the folder as it was given, through "LibLink", and not on the
  // link's target.
  EXPECT_EQ(
      *linked,
      (std::vector<LocalCandidate>{{path_source(dir_.path() / "LibLink" / "Real"), {"."}, {}}}));

  // The expected side is made canonical as well, because the temporary folder's own path may
  // contain links.
  EXPECT_EQ(canonical_library_folder(dir_.path() / "LibLink"), fs::canonical(lib()));
  EXPECT_EQ(canonical_library_folder(dir_.path() / "file.cbz"), std::nullopt);
  EXPECT_EQ(canonical_library_folder(dir_.path() / "missing"), std::nullopt);
}

// Every scan opens each archive of the folder for its ComicInfo and lists each series folder
// again, so what changed is found, also under a file's former modification time.
TEST_F(LibraryScan, EveryScanReadsEachArchiveAndSeriesFolderAfresh) {
  write_file(lib() / "Series A" / "Ch 1" / "1.jpg");
  fs::create_directories(lib() / "Series C" / "Ch 1");  // no pages yet
  write_cbz(lib() / "A1.cbz", 1, "<Series>Alpha</Series>");
  write_cbz(lib() / "Solo.cbz", 1, "<Series>Gamma</Series>");

  std::vector<fs::path> opened;
  // Notes each archive the scan opens, then opens it as usual.
  const ArchiveOpener opener = [&opened](const fs::path& path) {
    opened.push_back(path.filename());
    return open_local_archive(path);
  };
  // Runs both overloads and expects equal candidates. Only the first uses the recording opener, so
  // the list holds the opens of a single scan. The lambda returns a value, which rules out the
  // ASSERT macros; a failed scan is reported by ADD_FAILURE and yields an empty list.
  const auto scan = [&] {
    opened.clear();
    auto found = scan_library_folder(lib(), opener);
    auto plain = scan_library_folder(lib());
    if (!found || !plain) {
      ADD_FAILURE() << "the scan failed";
      return std::vector<LocalCandidate>{};
    }
    EXPECT_EQ(found->candidates, *plain);
    EXPECT_EQ(opened, (std::vector<fs::path>{"A1.cbz", "Solo.cbz"}));
    return std::move(found->candidates);
  };

  // Series A and the groups Alpha and Gamma; Series C has no pages yet. The second call must open
  // both archives again, although nothing changed.
  EXPECT_EQ(scan().size(), 3u);
  EXPECT_EQ(scan().size(), 3u);

  // Rewritten under its former modification time, the archive gives its new ComicInfo; the
  // group follows it.
  const auto stamp = fs::last_write_time(lib() / "Solo.cbz");
  write_cbz(lib() / "Solo.cbz", 1, "<Series>Alpha</Series>");
  // Puts the old time back, so a scan that trusted modification times would miss the new
  // ComicInfo.
  fs::last_write_time(lib() / "Solo.cbz", stamp);
  auto grouped = scan();
  // Gamma is gone and Solo.cbz has joined Alpha, leaving Series A and one group.
  ASSERT_EQ(grouped.size(), 2u);
  EXPECT_EQ(grouped.back().names, (Names{"A1.cbz", "Solo.cbz"}));

  // Pages put into an empty chapter folder, and a new chapter folder, are found.
  const auto folder_stamp = fs::last_write_time(lib() / "Series A");
  write_file(lib() / "Series C" / "Ch 1" / "1.jpg");
  write_file(lib() / "Series A" / "Ch 2" / "1.jpg");
  // Adding "Ch 2" changed the time of "Series A"; it is put back for the same reason as the
  // archive's above.
  fs::last_write_time(lib() / "Series A", folder_stamp);
  auto more = scan();
  // Series A, Series C, then the group Alpha.
  ASSERT_EQ(more.size(), 3u);
  EXPECT_EQ(more[0].names, (Names{"Ch 1", "Ch 2"}));
  EXPECT_EQ(more[1].source, path_source(lib() / "Series C"));
}

// Guards against plain prefix matching: "/comics2/Series" is not in "/comics", and a file two
// levels down is not directly in it. The root and the empty path have no parent, so they lie in no
// folder. Case counts.
TEST(SourceInFolder, ComparesWholeComponents) {
  struct Case {
    LocalSource source;
    std::string folder;
    bool inside;
  };
  const std::vector<Case> cases = {
      {path_source("/comics/Series"), "/comics/", true},
      {path_source("/comics//Series/"), "/comics", true},
      {path_source("/comics/Series/Vol 1.cbz"), "/comics", false},
      {path_source("/comics2/Series"), "/comics", false},
      {path_source("/Series"), "/", true},
      {path_source("/"), "/", false},
      {path_source(""), "", false},
      {path_source("a\\b"), "a", false},  // "\" is part of a Linux name
      {group_source("/comics", "X"), "/comics/", true},
      {group_source("/comics", "X"), "/Comics", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(source_in_folder(c.source, c.folder), c.inside) << c.folder;
  }
}

}  // namespace
}  // namespace velpra::archives
