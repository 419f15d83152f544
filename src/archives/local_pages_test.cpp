#include "src/archives/local_pages.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <atomic>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "src/crypto/sha256.h"
#include "src/testing/archives/local_files.h"
#include "src/testing/archives/zip_writer.h"
#include "src/testing/storage/test_database.h"

namespace velpra::archives {
namespace {

namespace fs = std::filesystem;
using testing::write_cbz;
using testing::write_file;

std::vector<std::string> names(const std::vector<fs::path>& paths) {
  std::vector<std::string> out;
  for (const fs::path& p : paths) out.push_back(p.filename().string());
  return out;
}

class LocalPages : public ::testing::Test {
 protected:
  fs::path series() const { return dir_.path() / "Series"; }
  fs::path root() const { return dir_.path() / "local"; }
  LocalSource source() const { return {LocalSource::Series{series()}}; }
  // Opens archives and counts the opens; `on_first_open` runs before the first.
  ArchiveOpener counting_opener() {
    return [this](const fs::path& path) {
      if (opens_++ == 0 && on_first_open_) on_first_open_();
      return open_local_archive(path);
    };
  }
  LocalPagesResult read(std::string_view chapter) {
    return local_chapter_pages(source(), chapter, root(), counting_opener());
  }
  fs::path final_folder(std::string_view chapter) {
    return *extraction_folder(source(), series() / chapter, root());
  }
  fs::path staging_folder(std::string_view chapter) {
    fs::path staging = final_folder(chapter);
    staging += ".partial";
    return staging;
  }

  storage::testing::TempFolder dir_;
  std::atomic<int> opens_ = 0;
  std::function<void()> on_first_open_;
};

bool on_disk(const fs::path& file) { return fs::exists(fs::symlink_status(file)); }

TEST_F(LocalPages, AnArchiveChapterIsExtractedOnceInPageOrder) {
  write_cbz(series() / "c1.cbz", 12);
  auto first = read("c1.cbz");
  ASSERT_TRUE(first) << display(first.error());
  std::vector<std::string> expected;
  for (int k = 1; k <= 12; ++k) expected.push_back(fmt::format("{:04}.jpg", k));
  EXPECT_EQ(names(*first), expected);
  const fs::path final = final_folder("c1.cbz");
  EXPECT_EQ(first->front().parent_path(), final);
  EXPECT_EQ(final.parent_path(), root() / local_series_id(source()));
  EXPECT_EQ(final.filename().string().size(), 20u);
  // Every page is in place when the list answers, and the marker came with the rename.
  EXPECT_TRUE(fs::exists(final / ".complete"));
  EXPECT_FALSE(on_disk(staging_folder("c1.cbz")));
  for (int k = 1; k <= 12; ++k)
    EXPECT_EQ(storage::testing::read_file((*first)[k - 1]), fmt::format("page {}", k));

  // The second read only lists the folder.
  const int opened = opens_;
  auto second = read("c1.cbz");
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, *first);
  EXPECT_EQ(opens_, opened);

  // A new modification time is a new version of the archive.
  fs::last_write_time(series() / "c1.cbz",
                      fs::last_write_time(series() / "c1.cbz") + std::chrono::hours(1));
  auto third = read("c1.cbz");
  ASSERT_TRUE(third);
  EXPECT_GT(opens_, opened);
  EXPECT_NE(final_folder("c1.cbz"), final);
  EXPECT_EQ(third->front().parent_path(), final_folder("c1.cbz"));
  EXPECT_EQ(names(*third), expected);
}

TEST_F(LocalPages, TheFolderIsNamedByTheArchivesPathAsTextItsSizeAndTime) {
  using namespace std::chrono;
  const auto at = fs::file_time_type::clock::from_sys(sys_seconds(seconds(1700000000)));
  // The ill-formed byte goes into the digest as U+FFFD, as the path reads as text.
  for (const auto& [name, as_text] :
       {std::pair{"c1.cbz", "c1.cbz"}, std::pair{"c\xff.cbz", "c\xef\xbf\xbd.cbz"}}) {
    SCOPED_TRACE(as_text);
    write_cbz(series() / name, 2);
    fs::last_write_time(series() / name, at);
    const std::string version = fmt::format("{}:{}:1700000000", (series() / as_text).string(),
                                            fs::file_size(series() / name));
    EXPECT_EQ(final_folder(name),
              root() / local_series_id(source()) / crypto::sha256_hex(version).substr(0, 20));
  }
}

TEST_F(LocalPages, AnInterruptedExtractionIsDiscardedAndRedone) {
  write_cbz(series() / "c1.cbz", 10);
  // A run that stopped half-way left a torn page, a stray file and even a marker.
  write_file(staging_folder("c1.cbz") / "0001.jpg", "half");
  write_file(staging_folder("c1.cbz") / "0011.jpg", "stray");
  write_file(staging_folder("c1.cbz") / ".complete", "");
  auto pages = read("c1.cbz");
  ASSERT_TRUE(pages) << display(pages.error());
  EXPECT_EQ(pages->size(), 10u);
  EXPECT_EQ(storage::testing::read_file((*pages)[0]), "page 1");
  EXPECT_EQ(storage::testing::read_file((*pages)[9]), "page 10");
  EXPECT_FALSE(on_disk(final_folder("c1.cbz") / "0011.jpg"));
  EXPECT_FALSE(on_disk(staging_folder("c1.cbz")));

  // A key folder without its marker is no finished extraction: it is replaced.
  fs::remove(final_folder("c1.cbz") / ".complete");
  write_file(final_folder("c1.cbz") / "0003.jpg", "torn");
  auto again = read("c1.cbz");
  ASSERT_TRUE(again) << display(again.error());
  EXPECT_EQ(storage::testing::read_file((*again)[2]), "page 3");
  EXPECT_TRUE(fs::exists(final_folder("c1.cbz") / ".complete"));
}

TEST_F(LocalPages, ADamagedEntryFailsTheReadAndNothingIsTakenForFinished) {
  fs::create_directories(series());
  std::vector<testing::ZipEntry> entries;
  for (int k = 1; k <= 30; ++k) {
    entries.push_back({.name = fmt::format("{:03}.jpg", k),
                       .bytes = fmt::format("page {:02}", k),
                       .deflate = false});
  }
  // Page 4 is long, so that its fault shows only after a while of copying.
  entries[3].bytes.append(std::size_t{4} << 20, 'x');
  testing::write_zip(series() / "c1.cbz", entries);
  {
    // The stored bytes of pages 4 and 20 no longer match their checksums.
    std::string bytes = storage::testing::read_file(series() / "c1.cbz");
    for (const char* page : {"page 04", "page 20"}) {
      const std::size_t at = bytes.find(page);
      ASSERT_NE(at, std::string::npos);
      bytes[at + 1] = 'b';
    }
    std::ofstream(series() / "c1.cbz", std::ios::binary | std::ios::trunc) << bytes;
  }
  auto pages = read("c1.cbz");
  ASSERT_FALSE(pages);
  EXPECT_NE(display(pages.error()).find("CRC"), std::string::npos) << display(pages.error());
  // The failure is page 4's, the first in page order: the pages before it are in the staging
  // folder, left for the next read to clear, none after it was copied, and there is no folder
  // under the key.
  EXPECT_EQ(storage::testing::read_file(staging_folder("c1.cbz") / "0003.jpg"), "page 03");
  EXPECT_FALSE(on_disk(staging_folder("c1.cbz") / "0005.jpg"));
  EXPECT_FALSE(on_disk(final_folder("c1.cbz")));
  EXPECT_FALSE(read("c1.cbz"));
  EXPECT_FALSE(on_disk(final_folder("c1.cbz")));
}

// Pages are copied from the file the read opened, though the path names another one meanwhile,
// and a page too large to be read ahead into memory comes out whole as well.
TEST_F(LocalPages, EveryPageComesFromTheFileTheReadOpened) {
  fs::create_directories(series());
  auto pages_reading = [](std::string_view text) {
    std::vector<testing::ZipEntry> entries;
    for (int k = 1; k <= 40; ++k) {
      entries.push_back(
          {.name = fmt::format("{:03}.jpg", k), .bytes = fmt::format("{} {}", text, k)});
    }
    entries[5].bytes.append(std::size_t{9} << 20, 'x');
    return entries;
  };
  testing::write_zip(series() / "c1.cbz", pages_reading("page"));
  testing::write_zip(dir_.path() / "other.cbz", pages_reading("other"));
  const ArchiveOpener open_then_replace = [&](const fs::path& path) {
    auto archive = open_local_archive(path);
    fs::rename(dir_.path() / "other.cbz", path);
    return archive;
  };
  auto pages = local_chapter_pages(source(), "c1.cbz", root(), open_then_replace);
  ASSERT_TRUE(pages) << display(pages.error());
  ASSERT_EQ(pages->size(), 40u);
  for (int k = 1; k <= 40; ++k) {
    std::string expected = fmt::format("page {}", k);
    if (k == 6) expected.append(std::size_t{9} << 20, 'x');
    EXPECT_EQ(storage::testing::read_file((*pages)[k - 1]), expected) << "page " << k;
  }
}

// Page 2 says it is compressed with a method the reader does not read (12, bzip2).
TEST_F(LocalPages, AnEntryTheReaderCannotOpenFailsTheReadAsAnArchiveFault) {
  fs::create_directories(series());
  testing::write_zip(series() / "c1.cbz", {{.name = "1.jpg", .bytes = "one", .deflate = false},
                                           {.name = "2.jpg", .bytes = "two", .deflate = false}});
  std::string bytes = storage::testing::read_file(series() / "c1.cbz");
  // The method field of page 2's local header (offset 8) and central directory entry (10).
  for (const auto& [signature, offset] :
       {std::pair{std::string_view("PK\x03\x04"), 8}, {std::string_view("PK\x01\x02"), 10}}) {
    const std::size_t first = bytes.find(signature);
    const std::size_t second = bytes.find(signature, first + 1);
    ASSERT_NE(second, std::string::npos);
    bytes[second + offset] = 12;
  }
  std::ofstream(series() / "c1.cbz", std::ios::binary | std::ios::trunc) << bytes;
  auto pages = read("c1.cbz");
  ASSERT_FALSE(pages);
  EXPECT_TRUE(pages.error().is<LocalError::Archive>()) << display(pages.error());
  EXPECT_TRUE(display(pages.error()).starts_with("the archive can't be read: "));
  EXPECT_FALSE(on_disk(final_folder("c1.cbz")));
}

TEST_F(LocalPages, AFullDiskFailsTheReadWithTheSystemsTextAndTheNextReadExtractsAgain) {
  write_cbz(series() / "c1.cbz", 4);
  // The disk is full for page 2: its file leads to /dev/full, which refuses every write. The
  // staging folder is made before the archive is opened, so the link goes in then.
  on_first_open_ = [this] {
    fs::create_symlink("/dev/full", staging_folder("c1.cbz") / "0002.jpg");
  };
  auto full = read("c1.cbz");
  ASSERT_FALSE(full);
  EXPECT_EQ(display(full.error()), "No space left on device");
  EXPECT_FALSE(on_disk(final_folder("c1.cbz")));

  auto again = read("c1.cbz");
  ASSERT_TRUE(again) << display(again.error());
  EXPECT_EQ(storage::testing::read_file((*again)[1]), "page 2");
  EXPECT_EQ(storage::testing::read_file((*again)[3]), "page 4");
}

TEST_F(LocalPages, FolderChaptersAreListedAndMissingOnesRefused) {
  write_file(series() / "Chapter 1" / "2.png");
  write_file(series() / "Chapter 1" / "10.jpg");
  write_file(series() / "Chapter 2" / "1.jpg");
  auto pages = read("Chapter 1");
  ASSERT_TRUE(pages) << display(pages.error());
  EXPECT_EQ(names(*pages), (std::vector<std::string>{"2.png", "10.jpg"}));

  auto missing = read("Chapter 3");
  ASSERT_FALSE(missing);
  EXPECT_EQ(display(missing.error()), "no such chapter in this series");

  // A chapter folder that lost its images is no chapter any more; a series whose folders all
  // lost them has no pages.
  fs::remove(series() / "Chapter 2" / "1.jpg");
  EXPECT_EQ(display(read("Chapter 2").error()), "no such chapter in this series");
  fs::remove(series() / "Chapter 1" / "2.png");
  fs::remove(series() / "Chapter 1" / "10.jpg");
  EXPECT_EQ(display(read("Chapter 1").error()), "there are no pages here");
}

TEST_F(LocalPages, GroupChaptersAreArchivesOfTheFolder) {
  write_cbz(series() / "A1.cbz", 3, "<Series>Alpha</Series>");
  const LocalSource group{LocalSource::Group{series(), "Alpha"}};
  auto pages = local_chapter_pages(group, "A1.cbz", root());
  ASSERT_TRUE(pages) << display(pages.error());
  EXPECT_EQ(pages->size(), 3u);
  EXPECT_EQ(pages->front().parent_path().parent_path(), root() / local_series_id(group));
  EXPECT_TRUE(local_chapter_pages(group, "a1.cbz", root()).error().is<LocalError::NoSuchChapter>());
}

TEST_F(LocalPages, TwoReadsAtOnceExtractOnceAndBothGetEveryPage) {
  // Only the opens of the two reading threads count.
  static thread_local bool reading = false;
  std::atomic<int> reader_opens = 0;
  const ArchiveOpener opener = [&](const fs::path& path) {
    if (reading) ++reader_opens;
    return open_local_archive(path);
  };
  const auto read_here = [&] {
    reading = true;
    return local_chapter_pages(source(), "c1.cbz", root(), opener);
  };
  write_cbz(series() / "c1.cbz", 40);
  LocalPagesResult a, b;
  {
    std::jthread ta([&] { a = read_here(); });
    std::jthread tb([&] { b = read_here(); });
  }
  ASSERT_TRUE(a) << display(a.error());
  ASSERT_TRUE(b) << display(b.error());
  EXPECT_EQ(a->size(), 40u);
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(storage::testing::read_file(a->back()), "page 40");
  EXPECT_EQ(reader_opens, 1) << "one read extracts, the other lists what it left";
}

std::size_t threads_of_this_process() {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/task"),
                                                fs::directory_iterator()));
}

// The extraction is the reading task's own work: it starts no threads, none that outlive it
// either, so that decompression runs where the caller put the read.
TEST_F(LocalPages, AnExtractionRunsOnTheReadingThreadAlone) {
  write_cbz(series() / "c1.cbz", 40);
  const std::size_t before = threads_of_this_process();
  auto pages = read("c1.cbz");
  ASSERT_TRUE(pages) << display(pages.error());
  EXPECT_EQ(pages->size(), 40u);
  EXPECT_EQ(threads_of_this_process(), before);
}

TEST_F(LocalPages, TheAsynchronousReadExtractsOnItsExecutor) {
  write_cbz(series() / "c1.cbz", 5);
  asio::io_context blocking;
  std::vector<LocalPagesResult> results;
  async_local_chapter_pages(
      blocking.get_executor(), source(), "c1.cbz", root(),
      [&](LocalPagesResult r) { results.push_back(std::move(r)); }, counting_opener());
  blocking.run();
  ASSERT_EQ(results.size(), 1u);
  ASSERT_TRUE(results[0]) << display(results[0].error());
  EXPECT_EQ(results[0]->size(), 5u);
  EXPECT_EQ(storage::testing::read_file(results[0]->back()), "page 5");
  EXPECT_TRUE(on_disk(final_folder("c1.cbz") / ".complete"));
}

}  // namespace
}  // namespace velpra::archives
