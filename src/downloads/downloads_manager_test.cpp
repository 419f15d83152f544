/*
 * Checks how the downloads manager names page files and chapter folders, lists finished pages and
 * starts new jobs. The plain tests call free functions directly. The fixture tests run against a
 * manager built on a temporary folder and an in-memory database, into which they save rows that
 * the manager then reads. Folders and rows are per test, so no order between tests is needed.
 */
#include "src/downloads/downloads_manager.h"

#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <fstream>

#include "src/crypto/sha256.h"
#include "src/storage/downloads.h"
#include "src/testing/storage/test_database.h"

namespace velpra::downloads {
namespace {

namespace fs = std::filesystem;
using storage::testing::TempFolder;

// Creates missing parent folders first, because an ofstream would fail silently without them. The
// stream is a temporary, so the file is flushed and closed before this returns and can be read at
// once. Binary mode keeps the signature bytes unchanged.
void write(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Source and manga are fixed, so two records differ only in chapter id and titles. That lets the
// tests build different chapters with the same readable name. Fields not named here, such as the
// directory, keep their defaults.
records::DownloadRecord record_of(std::string chapter, std::string manga_title,
                                  std::string chapter_title) {
  return {.source_id = {"mangadex"},
          .manga_id = {"m1"},
          .chapter_id = {std::move(chapter)},
          .manga_title = std::move(manga_title),
          .chapter_title = std::move(chapter_title)};
}

class DownloadsManagerTest : public ::testing::Test {
 protected:
  TempFolder temp;
  asio::io_context io;
  std::shared_ptr<storage::LibraryDatabase> db =
      std::make_shared<storage::LibraryDatabase>(storage::testing::memory_database());
  // Members are built in declaration order, and this one uses `temp`, `io` and `db`, so it must
  // stay below them. The database is shared with the manager, so rows saved through `db` are the
  // ones it sees. The image fetch is empty, as these tests load nothing from the network.
  DownloadsManager manager = build_downloads_manager(
      temp.path() / "downloads",
      images::make_image_pipeline(io, io.get_executor(), images::ImageFetch{},
                                  {.folder = temp.path() / "images"}),
      db);
};

TEST(PageFileNames, ReadTheNumberFromOne) {
  struct Case {
    std::string name;
    std::optional<std::uint64_t> index;
  };
  // File names count from one and indexes from zero, so "0012.png" gives 11 and "0000.png" has no
  // index. The two long numbers mark the edge of 64 bits: 18446744073709551616 is 2^64 and does
  // not fit, while one less still parses and gives 18446744073709551614.
  const Case cases[] = {
      {"0001.jpg", 0},
      {"0012.png", 11},
      {"0012.image", 11},
      {"123456.webp", 123455},
      {"0000.png", {}},
      {"0000.image", {}},
      {"+12.png", {}},
      {"0001.JPG", {}},
      {"0001.jpeg", {}},
      {".png", {}},
      {"0002.4711.part", {}},
      {"18446744073709551616.png", {}},
      {"18446744073709551615.bmp", 18446744073709551614u},
      {"notes.txt", {}},
      {"12a.gif", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_page_file_name(c.name), c.index) << c.name;
  EXPECT_EQ(page_file_name(0, "jpg"), "0001.jpg");
  EXPECT_EQ(page_file_name(11, "image"), "0012.image");
  // Four digits are the least width, not a limit: index 12344 becomes 12345 and keeps all five
  // digits.
  EXPECT_EQ(page_file_name(12344, "png"), "12345.png");
}

TEST(PageFileNames, ExtensionFollowsTheContent) {
  TempFolder temp;
  struct Case {
    std::string bytes;
    std::string extension;
  };
  // Strings with zero bytes are given an explicit length, since a string built from a bare literal
  // ends at the first zero. The "ftypavif" literal is split because "f" is a hexadecimal digit and
  // would otherwise be read as part of the escape before it.
  const Case cases[] = {
      {std::string("\xff\x0a\x01", 3), "jxl"},
      {std::string("\0\0\0\x0cJXL \r\n\x87\n", 12), "jxl"},
      {"\x89PNG\r\n\x1a\n", "png"},
      {"\xff\xd8\xff\xe0", "jpg"},
      {"GIF89a", "gif"},
      {"RIFF1234WEBPVP8 ", "webp"},
      {"BM....", "bmp"},
      {std::string("\0\0\0\x1c"
                   "ftypavif",
                   12),
       "avif"},
      {std::string("II*\0", 4), "image"},  // TIFF
      {"qoif", "image"},
      {"", "image"},
  };
  int n = 0;
  for (const auto& c : cases) {
    // The files are named "0", "1" and so on, without an extension, so the result can come only
    // from the content.
    const auto path = temp.path() / std::to_string(n++);
    write(path, c.bytes);
    EXPECT_EQ(page_file_extension(path), c.extension) << n;
  }
  // A file that cannot be read gives the same answer as unknown content, not an error.
  EXPECT_EQ(page_file_extension(temp.path() / "missing"), "image");
}

TEST_F(DownloadsManagerTest, DownloadFolderMustBeAbsolute) {
  auto relative = set_download_folder(manager, fs::path("Downloads\\Manga"));
  ASSERT_FALSE(relative);
  EXPECT_EQ(display(relative.error()), "the download folder must be an absolute path");
  // The refused call must leave the earlier folder in force, here still the default given when the
  // manager was built.
  EXPECT_EQ(download_folder(manager), temp.path() / "downloads");
  ASSERT_TRUE(set_download_folder(manager, temp.path() / "elsewhere"));
  // A copy shares the folder.
  const DownloadsManager copy = manager;
  EXPECT_EQ(download_folder(copy), temp.path() / "elsewhere");
  // No value selects the default again. The copy was taken before this call and still sees the
  // change, so the folder is shared state and not a value copied with the manager.
  ASSERT_TRUE(set_download_folder(manager, std::nullopt));
  EXPECT_EQ(download_folder(copy), temp.path() / "downloads");
}

TEST_F(DownloadsManagerTest, ChapterWithoutFolderLivesInTheDigestFolder) {
  auto record = record_of("c1", "T", "C");
  // The digest covers source, manga and chapter id joined by zero bytes: 8 + 1 + 2 + 1 + 2 = 14
  // bytes. The length has to be given, or the string would end after "mangadex".
  EXPECT_EQ(chapter_directory(manager, record),
            temp.path() / "downloads" / crypto::sha256_hex(std::string("mangadex\0m1\0c1", 14)));
  // A recorded directory wins over the digest folder, even when it lies outside the download
  // folder.
  record.directory = "/somewhere/else";
  EXPECT_EQ(chapter_directory(manager, record), fs::path("/somewhere/else"));
}

TEST_F(DownloadsManagerTest, ReadableFoldersCountOtherChaptersOnly) {
  const fs::path folder = temp.path() / "dl";
  const fs::path base = folder / "Series" / "Chapter 12";
  auto first = record_of("c1", "Series", "Chapter 12");
  EXPECT_EQ(readable_chapter_directory(manager, first, folder), base);
  // The row must carry the directory, as that is what marks the name as taken. This test itself
  // makes no folder on disk.
  first.directory = base.native();
  ASSERT_TRUE(storage::save_download_record(*db, first));
  // The chapter's own row is no collision.
  EXPECT_EQ(readable_chapter_directory(manager, first, folder), base);
  // Same titles but another chapter id, so the name held by the first row is a real collision and
  // the number starts at 2.
  auto second = record_of("c2", "Series", "Chapter 12");
  EXPECT_EQ(readable_chapter_directory(manager, second, folder),
            folder / "Series" / "Chapter 12 (2)");
  second.directory = (folder / "Series" / "Chapter 12 (2)").native();
  ASSERT_TRUE(storage::save_download_record(*db, second));
  // With the plain name and "(2)" both held by saved rows, the search goes on to the next free
  // number.
  EXPECT_EQ(readable_chapter_directory(manager, record_of("c3", "Series", "Chapter 12"), folder),
            folder / "Series" / "Chapter 12 (3)");
  // Titles that leave no name still give a folder of their own inside the download folder.
  EXPECT_EQ(readable_chapter_directory(manager, record_of("c4", "..", "???"), folder),
            folder / "_" / "_");
}

TEST_F(DownloadsManagerTest, ListsOnlyCompleteChaptersWithEveryPage) {
  auto record = record_of("c1", "S", "C");
  record.directory = (temp.path() / "ch").native();
  record.page_count = 3;
  // Page 2 is left out on purpose. With "notes.txt" the folder holds three files for a page count
  // of 3, so comparing the number of files alone would wrongly find the chapter complete.
  write(temp.path() / "ch" / "0001.jpg", "a");
  write(temp.path() / "ch" / "0003.jpg", "c");
  write(temp.path() / "ch" / "notes.txt", "n");
  record.status = records::DownloadStatus::Complete;
  EXPECT_EQ(list_downloaded_pages(manager, record), std::nullopt);
  // A page whose content has no known kind counts like any other.
  write(temp.path() / "ch" / "0002.image", "b");
  // Pages come back in page order whatever their extension, so "0002.image" stands between the two
  // jpg files.
  EXPECT_EQ(
      list_downloaded_pages(manager, record),
      (std::vector<fs::path>{temp.path() / "ch" / "0001.jpg", temp.path() / "ch" / "0002.image",
                             temp.path() / "ch" / "0003.jpg"}));
  // The files are still all there; the status alone now makes the chapter unlisted.
  record.status = records::DownloadStatus::Downloading;
  EXPECT_EQ(list_downloaded_pages(manager, record), std::nullopt);
  record.status = records::DownloadStatus::Complete;
  record.page_count = 0;
  // A complete chapter of no pages gives an empty list, which differs from no list at all, even
  // though page files lie in its folder.
  EXPECT_EQ(list_downloaded_pages(manager, record), std::vector<fs::path>{});
  EXPECT_TRUE(existing_page_files(temp.path() / "missing").empty());
}

TEST_F(DownloadsManagerTest, OnlyRegularFilesArePageFiles) {
  const fs::path ch = temp.path() / "ch";
  write(ch / "0001.jpg", "a");
  // A folder and a link, both with valid page names, show that the name alone does not make a page
  // file. The link even points to a real page.
  fs::create_directories(ch / "0002.png");
  std::error_code linked;
  fs::create_symlink(ch / "0001.jpg", ch / "0003.jpg", linked);
  // Without the link the count below would hold for the wrong reason, so a failed link ends the
  // test here.
  ASSERT_FALSE(linked) << linked.message();
  const auto files = existing_page_files(ch);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files.at(0), ch / "0001.jpg");
}

TEST(NewDownloadJob, TakesTheSeriesAndChapter) {
  records::Manga manga{.id = {"m1"}, .title = "Series"};
  manga.attribution.source = {"mangadex"};
  records::Chapter chapter{.id = {"c9"}, .number = "12.5", .title = "The End"};
  const auto job = new_download_job(manga, chapter, 20);
  EXPECT_EQ(job.source_id.text, "mangadex");
  EXPECT_EQ(job.manga_id.text, "m1");
  EXPECT_EQ(job.chapter_id.text, "c9");
  EXPECT_EQ(job.manga_title, "Series");
  EXPECT_EQ(job.chapter_title, "Chapter 12.5 · The End");
  EXPECT_EQ(job.status, records::DownloadStatus::Queued);
  EXPECT_EQ(job.page_count, 20u);
  EXPECT_EQ(job.downloaded_pages, 0u);
  // A new job has no directory, so `chapter_directory` would place it in the digest folder until
  // one is recorded.
  EXPECT_FALSE(job.directory);
  EXPECT_FALSE(job.error);
  EXPECT_GT(job.updated_at_unix, 0);
  // With an empty title the separator goes too, leaving "Chapter 12.5" with nothing after it.
  chapter.title.clear();
  EXPECT_EQ(new_download_job(manga, chapter, 1).chapter_title, "Chapter 12.5");
}

}  // namespace
}  // namespace velpra::downloads
