/*
 * Checks the local series code against real files: a test writes archives, images and notes below
 * a temporary folder, reads them as a source and compares the resulting records. Most tests go
 * through read_local_source. Others follow the same data further, into the library folder scan and
 * into the database, where a stored source later serves page loading and re-reading. The expected
 * ids, numbers and titles also record which fallback wins when metadata and file names disagree.
 */
#include "src/archives/local_series.h"

#include <gtest/gtest.h>

#include "base/url/file_url.h"
#include "src/archives/library_scan.h"
#include "src/archives/local_library.h"
#include "src/archives/local_pages.h"
#include "src/storage/local_sources.h"
#include "src/storage/manifests.h"
#include "src/testing/archives/local_files.h"
#include "src/testing/storage/test_database.h"

namespace velpra::archives {
namespace {

namespace fs = std::filesystem;
using testing::write_cbz;
using testing::write_file;

LocalSource path_source(const fs::path& path) { return {LocalSource::Series{path}}; }

// Cuts a chapter down to three fields, so that one comparison covers a whole chapter list, its
// order included.
struct ChapterLine {
  std::string id;
  std::string number;
  std::string title;
  friend bool operator==(const ChapterLine&, const ChapterLine&) = default;
};

std::vector<ChapterLine> lines(const records::ParsedManifest& manifest) {
  std::vector<ChapterLine> out;
  for (const auto& c : manifest.chapters) out.push_back({c.id.text, c.number, c.title});
  return out;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ChapterLine. It makes a failed comparison print readable chapters.
void PrintTo(const ChapterLine& c, std::ostream* os) {
  *os << "{" << c.id << ", " << c.number << ", " << c.title << "}";
}

// GoogleTest builds a new fixture object for each test, so files written by one test are not seen
// through another's `dir_`.
class LocalSeries : public ::testing::Test {
 protected:
  fs::path files() const { return dir_.path() / "files"; }
  // Lies beside files() and not below it, so a scan of files() does not meet the copied covers.
  fs::path covers() const { return dir_.path() / "local"; }
  std::expected<records::ParsedManifest, LocalError> read(const fs::path& path) {
    return read_local_source(path_source(path), covers());
  }
  storage::testing::TempFolder dir_;
};

TEST_F(LocalSeries, ArchivesOfAFolderAreChaptersNumberedAndTitledFromTheirNames) {
  write_cbz(files() / "Foo" / "Foo v01 c003.cbz", 2);
  // The word after the number becomes the chapter title, while the first archive has nothing there
  // and gets an empty one.
  write_cbz(files() / "Foo" / "Foo v01 c004 Title.cbz", 1);
  write_file(files() / "Foo" / "notes.txt");
  // The empty last part leaves a trailing slash, so the path has no file name of its own. The
  // title must still be "Foo", and the id must equal that of the path without the slash.
  auto series = read(files() / "Foo" / "");
  ASSERT_TRUE(series) << display(series.error());
  EXPECT_EQ(lines(*series), (std::vector<ChapterLine>{{"Foo v01 c003.cbz", "3", ""},
                                                      {"Foo v01 c004 Title.cbz", "4", "Title"}}));
  const records::Manga& manga = series->manga;
  EXPECT_EQ(manga.title, "Foo");
  EXPECT_EQ(manga.id.text, path_series_id(files() / "Foo"));
  EXPECT_EQ(manga.id.text.size(), 24u);
  EXPECT_EQ(manga.attribution.source.text, "local");
  EXPECT_EQ(manga.attribution.source_name, "Your files");
  // The record links to the canonical path, so this holds as long as the temporary folder's own
  // path contains no links.
  EXPECT_EQ(manga.attribution.original_url, url::file_url_from_path((files() / "Foo").string()));
  EXPECT_EQ(series->chapters[0].groups,
            (std::map<std::string, records::GroupPages>{
                {"Files", records::GroupPages::AdapterPath("Foo v01 c003.cbz")}}));
  EXPECT_TRUE(series->chapters[0].published_at_unix);
  // The cover is the first chapter's first page.
  const fs::path cover = covers() / manga.id.text / "cover.jpg";
  EXPECT_EQ(manga.cover, url::file_url_from_path(cover.string()));
  EXPECT_EQ(storage::testing::read_file(cover), "page 1");
}

// Each case is written to a folder of its own and read as a series. Between them they cover loose
// pages, metadata in the folder, chapter folders beside loose images, and images lying too deep to
// count.
TEST_F(LocalSeries, FolderShapesGiveTheirChapters) {
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> files;  // path in the series, content
    std::vector<ChapterLine> chapters;
    std::string parent;  // the folder the series folder lies in
  };
  // Placed in the series folder, this must win over the folder's own name as the title.
  const std::string info = "<ComicInfo><Series>From Info</Series></ComicInfo>";
  const std::vector<Case> cases = {
      {"loose pages", {{"002.jpg", "b"}, {"001.jpg", "a"}}, {{".", "1", ""}}, "Loose"},
      {"loose pages with ComicInfo",
       {{"001.jpg", "a"}, {"ComicInfo.xml", info}},
       {{".", "1", ""}},
       "From Info"},
      {"chapter folders in natural order, loose pages ignored",
       {{"Chapter 10/1.png", "x"},
        {"Chapter 2/1.jpg", "x"},
        {"Chapter 1/1.jpg", "x"},
        {"cover.jpg", "x"},
        {"extras/notes.txt", "x"}},
       {{"Chapter 1", "1", ""}, {"Chapter 2", "2", ""}, {"Chapter 10", "10", ""}},
       "Shapes"},
      {"a folder without images is no chapter",
       {{"extras/notes.txt", "x"}, {"extras/deeper/1.jpg", "x"}, {"Vol 1.zip", ""}},
       {{"Vol 1.zip", "1", ""}},
       "Extras"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = files() / c.parent / c.name;
    for (const auto& [path, bytes] : c.files) {
      // A name ending in .zip gets a real archive with one page; the content given in the table is
      // not used for it.
      if (path.ends_with(".zip")) {
        write_cbz(folder / path, 1);
      } else {
        write_file(folder / path, bytes);
      }
    }
    auto series = read(folder);
    ASSERT_TRUE(series) << display(series.error());
    EXPECT_EQ(lines(*series), c.chapters);
    // The series folder is named after the case, so that name is the expected title unless
    // ComicInfo gives another.
    EXPECT_EQ(series->manga.title, c.parent == "From Info" ? "From Info" : c.name);
  }
}

// "Ch. 010.5.cbz" lists before "Ch. 010.cbz" (its "." against ".cbz"); the chapters of a folder
// and of a group, and the names a library-folder walk gathers, come in reading order.
TEST_F(LocalSeries, HalfChaptersFollowTheirWholeChapter) {
  for (const char* name : {"Ch. 009.cbz", "Ch. 010.5.cbz", "Ch. 010.cbz", "Ch. 011.cbz"}) {
    write_cbz(files() / "Folder" / name, 1);
    // Each title repeats its file name, so the check further down can tell whether the metadata
    // was sorted along with the names.
    write_cbz(files() / "Lib" / name, 1,
              std::string("<Series>Grouped</Series><Title>of ") + name + "</Title>");
  }
  const std::vector<std::string> reading = {"Ch. 009.cbz", "Ch. 010.cbz", "Ch. 010.5.cbz",
                                            "Ch. 011.cbz"};
  const auto ids = [](const records::ParsedManifest& manifest) {
    std::vector<std::string> out;
    for (const auto& c : manifest.chapters) out.push_back(c.id.text + " " + c.number);
    return out;
  };
  // The numbers come from the file names, since the ComicInfo written here has none: "009" reads
  // as 9 and "010.5" as 10.5.
  const std::vector<std::string> numbered = {"Ch. 009.cbz 9", "Ch. 010.cbz 10",
                                             "Ch. 010.5.cbz 10.5", "Ch. 011.cbz 11"};
  auto folder = read(files() / "Folder");
  ASSERT_TRUE(folder) << display(folder.error());
  EXPECT_EQ(ids(*folder), numbered);
  auto group = read_local_source({LocalSource::Group{files() / "Lib", "Grouped"}}, covers());
  ASSERT_TRUE(group) << display(group.error());
  EXPECT_EQ(ids(*group), numbered);

  auto walked = scan_library_folder(files() / "Lib");
  ASSERT_TRUE(walked);
  // Four archives naming one series make one candidate, not four.
  ASSERT_EQ(walked->size(), 1u);
  EXPECT_EQ(walked->front().names, reading);
  ASSERT_EQ(walked->front().metas.size(), 4u);
  // Names and metadata must match index by index, because build_local_group_series pairs them that
  // way.
  for (std::size_t i = 0; i < reading.size(); ++i) {
    EXPECT_EQ(walked->front().metas[i].title, "of " + reading[i]);
  }
  // Both folders as series folders of a library folder.
  auto series_folders = scan_library_folder(files());
  ASSERT_TRUE(series_folders);
  ASSERT_EQ(series_folders->size(), 2u);
  for (const LocalCandidate& candidate : *series_folders) EXPECT_EQ(candidate.names, reading);
}

TEST_F(LocalSeries, OneArchiveIsASeriesWithoutAChapterTitle) {
  const fs::path file = files() / "Series Ch. 12.5 - The End.cbz";
  write_cbz(file, 3);
  auto series = read(file);
  ASSERT_TRUE(series) << display(series.error());
  EXPECT_EQ(series->manga.title, "Series Ch. 12.5 - The End");
  // The number 12.5 is read from the name, but "The End" is not taken as the chapter title: the
  // name already serves as the series title, and names give titles only when there are several
  // chapters.
  EXPECT_EQ(lines(*series),
            (std::vector<ChapterLine>{{"Series Ch. 12.5 - The End.cbz", "12.5", ""}}));
}

TEST_F(LocalSeries, ComicInfoNumbersAndTitlesAreCheckedBeforeUse) {
  const fs::path folder = files() / "Meta";
  // The ComicInfo number wins over the 7 in the name, and "05" is shortened to "5". As the first
  // chapter, this one also names the series.
  write_cbz(folder / "a c7.cbz", 1, "<Series>Meta Series</Series><Number>05</Number>");
  // A negative number is refused, so the 8 in the name is used. The title equals the series title
  // apart from case, so it gives way to "Name".
  write_cbz(folder / "b c8 Name.cbz", 1, "<Number>-1</Number><Title>meta SERIES</Title>");
  // Neither "abc" nor the file name gives a number, so the third position does. The title differs
  // from the series title and is kept.
  write_cbz(folder / "c.cbz", 1, "<Number>abc</Number><Title>Own</Title><Volume>2</Volume>");
  // The number loses its trailing zero, and the title falls back to the name, "d".
  write_cbz(folder / "d.cbz", 1, "<Number>1.50</Number>");
  auto series = read(folder);
  ASSERT_TRUE(series) << display(series.error());
  EXPECT_EQ(series->manga.title, "Meta Series");
  EXPECT_EQ(lines(*series), (std::vector<ChapterLine>{{"a c7.cbz", "5", ""},
                                                      {"b c8 Name.cbz", "8", "Name"},
                                                      {"c.cbz", "3", "Own"},
                                                      {"d.cbz", "1.5", "d"}}));
  EXPECT_EQ(series->chapters[2].volume, "2");
}

TEST_F(LocalSeries, WhatHoldsNoPagesIsRefused) {
  write_file(files() / "readme.txt");
  write_file(files() / "empty" / "notes.txt");
  // The two are refused at different points: the text file for its name, before any listing, and
  // the folder after a scan that finds neither chapters nor images.
  for (const fs::path& path : {files() / "readme.txt", files() / "empty"}) {
    auto series = read(path);
    ASSERT_FALSE(series);
    EXPECT_EQ(display(series.error()), "there are no pages here");
  }
  // A path that does not exist must be told apart from one without pages, so the error is Io.
  auto missing = read(files() / "missing");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().is<LocalError::Io>());
}

TEST_F(LocalSeries, GroupsGatherArchivesOfOneSeriesUnderOneId) {
  write_cbz(files() / "A1.cbz", 1, "<Series>Alpha  Beta</Series>");
  // Differs from the first archive in case, inner spaces and padding, yet both reduce to the key
  // "alpha beta".
  write_cbz(files() / "A2.cbz", 1, "<Series> alpha beta </Series>");
  write_cbz(files() / "B.cbz", 1, "<Series>Other</Series>");
  // Written without a series name, so it must not join the group.
  write_cbz(files() / "C.cbz", 1);
  const LocalSource group{LocalSource::Group{files(), "Alpha Beta"}};
  // The same folder and series spelled differently: the canonical path removes the "." and the
  // trailing slash, and the key evens out the tab and the capitals.
  const LocalSource same{LocalSource::Group{files() / "." / "", "ALPHA\tbeta"}};
  EXPECT_EQ(local_series_id(group), local_series_id(same));
  // A group must not share an id with the folder it lies in, since that folder can be a series
  // itself.
  EXPECT_NE(local_series_id(group), path_series_id(files()));

  auto series = read_local_source(same, covers());
  ASSERT_TRUE(series) << display(series.error());
  EXPECT_EQ(series->manga.title, "Alpha Beta");  // the first archive's series text
  EXPECT_EQ(lines(*series), (std::vector<ChapterLine>{{"A1.cbz", "1", ""}, {"A2.cbz", "2", ""}}));

  // The folder can be listed, but no archive in it names this series, which is NoPages and not an
  // empty series.
  auto none = read_local_source({LocalSource::Group{files(), "Gamma"}}, covers());
  ASSERT_FALSE(none);
  EXPECT_TRUE(none.error().is<LocalError::NoPages>());
}

TEST_F(LocalSeries, ImportStoresTheSourceAndTheManifest) {
  write_cbz(files() / "Foo" / "Foo v01 c003.cbz", 1);
  auto db = storage::testing::memory_database();
  auto imported = import_local_source(db, path_source(files() / "Foo"), covers(), 1000);
  ASSERT_TRUE(imported) << display(imported.error());
  const std::string& id = imported->manga.id.text;
  // The source is stored under the series id, and the page loading and the re-read below start
  // from that id alone.
  EXPECT_EQ(storage::find_local_source(db, id), path_source(files() / "Foo"));
  EXPECT_EQ(storage::get_series_manifest(db, {records::SourceId{"local"}, imported->manga.id}),
            *imported);

  // The reader's pages come through the stored source.
  auto pages = load_local_chapter_pages(db, imported->manga.id,
                                        records::ChapterId{"Foo v01 c003.cbz"}, covers());
  ASSERT_TRUE(pages) << display(pages.error());
  ASSERT_EQ(pages->size(), 1u);
  const auto page_file = url::path_from_file_url(pages->front().url);
  ASSERT_TRUE(page_file);
  EXPECT_EQ(storage::testing::read_file(*page_file), "page 1");
  // The page file lies one folder deeper than the cover, which sits directly in covers() / id.
  EXPECT_EQ(fs::path(*page_file).parent_path().parent_path(), covers() / id);
  // The chapter id exists, but the series id was never imported, so the lookup must fail with its
  // own message.
  auto unknown = load_local_chapter_pages(db, records::MangaId{"none"},
                                          records::ChapterId{"Foo v01 c003.cbz"}, covers());
  ASSERT_FALSE(unknown);
  EXPECT_EQ(display(unknown.error()), "no such chapter in this series");

  // A re-read finds the chapter added since.
  write_cbz(files() / "Foo" / "Foo v01 c004.cbz", 1);
  auto reread = reread_local_series(db, imported->manga.id, covers(), 2000);
  ASSERT_TRUE(reread) << display(reread.error());
  EXPECT_EQ(reread->chapters.size(), 2u);
  // The stored manifest must have been replaced by the new one, not merely returned to the caller.
  EXPECT_EQ(storage::get_series_manifest(db, {records::SourceId{"local"}, imported->manga.id}),
            *reread);

  // This file was never written, so the import fails in the scan and passes on the system's own
  // message.
  auto refused = import_local_source(db, path_source(files() / "none.txt"), covers(), 1000);
  ASSERT_FALSE(refused);
  EXPECT_EQ(display(refused.error()), "No such file or directory");
}

}  // namespace
}  // namespace velpra::archives
