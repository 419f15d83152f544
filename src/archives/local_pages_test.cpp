#include "src/archives/local_pages.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <atomic>
#include <fstream>
#include <iterator>
#include <thread>

#include <unistd.h>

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
  // Opens archives and counts the opens.
  ArchiveOpener counting_opener() {
    return [this](const fs::path& path) {
      ++opens_;
      return open_local_archive(path);
    };
  }
  // Reads with the extraction on `extraction_`, which the test runs.
  LocalPagesResult read(std::string_view chapter) {
    return local_chapter_pages(source(), chapter, root(), counting_opener(),
                               extraction_->get_executor());
  }
  // Runs the extraction to its end.
  void extract() {
    extraction_->run();
    extraction_->restart();
  }
  fs::path final_folder(std::string_view chapter) {
    return *extraction_folder(source(), series() / chapter, root());
  }

  storage::testing::TempFolder dir_;
  std::atomic<int> opens_ = 0;
  std::unique_ptr<asio::io_context> extraction_ = std::make_unique<asio::io_context>();
};

bool on_disk(const fs::path& file) { return fs::exists(file); }

TEST_F(LocalPages, AnArchiveChapterIsExtractedOnceInPageOrder) {
  write_cbz(series() / "c1.cbz", 12);
  auto first = read("c1.cbz");
  ASSERT_TRUE(first) << display(first.error());
  extract();
  std::vector<std::string> expected;
  for (int k = 1; k <= 12; ++k) expected.push_back(fmt::format("{:04}.jpg", k));
  EXPECT_EQ(names(*first), expected);
  const fs::path final = final_folder("c1.cbz");
  EXPECT_EQ(first->front().parent_path(), final);
  EXPECT_EQ(final.parent_path(), root() / local_series_id(source()));
  EXPECT_EQ(final.filename().string().size(), 20u);
  EXPECT_TRUE(fs::exists(final / ".complete"));
  EXPECT_EQ(storage::testing::read_file(final / "0012.jpg"), "page 12");

  auto second = read("c1.cbz");
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, *first);
  EXPECT_EQ(opens_, 1);

  // A new modification time is a new version of the archive.
  fs::last_write_time(series() / "c1.cbz",
                      fs::last_write_time(series() / "c1.cbz") + std::chrono::hours(1));
  auto third = read("c1.cbz");
  ASSERT_TRUE(third);
  extract();
  EXPECT_EQ(opens_, 2);
  EXPECT_NE(final_folder("c1.cbz"), final);
  EXPECT_EQ(names(*third), expected);
}

TEST_F(LocalPages, ThePageListComesBeforeThePagesAndWantedPagesComeFirst) {
  write_cbz(series() / "c1.cbz", 200);
  auto pages = read("c1.cbz");
  ASSERT_TRUE(pages) << display(pages.error());
  ASSERT_EQ(pages->size(), 200u);
  EXPECT_EQ(names(*pages).back(), "0200.jpg");
  EXPECT_FALSE(on_disk(pages->front()));

  // Held after three pages: those are there and can be read, the rest is not.
  for (int i = 0; i < 3; ++i) extraction_->run_one();
  EXPECT_TRUE(await_local_page((*pages)[0]));
  EXPECT_EQ(storage::testing::read_file((*pages)[2]), "page 3");
  EXPECT_FALSE(on_disk((*pages)[3]));

  // A reader at page 150 gets it next, before the pages between.
  const std::vector<fs::path> wanted{(*pages)[149], (*pages)[160]};
  prefer_local_pages(wanted);
  extraction_->run_one();
  EXPECT_EQ(storage::testing::read_file((*pages)[149]), "page 150");
  EXPECT_FALSE(on_disk((*pages)[3]));
  extraction_->run_one();
  EXPECT_TRUE(on_disk((*pages)[160]));
  EXPECT_FALSE(on_disk(final_folder("c1.cbz") / ".complete"));

  // A reader waiting for a page gets it once it is written.
  std::expected<void, LocalError> waited;
  {
    std::jthread reader([&] { waited = await_local_page((*pages)[120]); });
    extract();
  }
  EXPECT_TRUE(waited);
  EXPECT_TRUE(on_disk(final_folder("c1.cbz") / ".complete"));
  EXPECT_EQ(storage::testing::read_file((*pages)[199]), "page 200");
  EXPECT_EQ(opens_, 1);
}

TEST_F(LocalPages, AStoppedExtractionIsFinishedByTheNextOpenKeepingThePagesInPlace) {
  write_cbz(series() / "c1.cbz", 10);
  fs::path staging = final_folder("c1.cbz");
  staging += ".partial";  // the way extraction used to work
  write_file(staging / "0001.jpg", "half");
  auto pages = read("c1.cbz");
  ASSERT_TRUE(pages) << display(pages.error());
  for (int i = 0; i < 3; ++i) extraction_->run_one();
  write_file((*pages)[0], "kept");
  extraction_.reset();  // the program stops half-way
  EXPECT_FALSE(on_disk(final_folder("c1.cbz") / ".complete"));
  (void)await_local_page((*pages)[5]);  // answers, though nothing writes it any more
  EXPECT_FALSE(on_disk((*pages)[5]));

  extraction_ = std::make_unique<asio::io_context>();
  auto again = read("c1.cbz");
  ASSERT_TRUE(again) << display(again.error());
  EXPECT_EQ(*again, *pages);
  extract();
  EXPECT_TRUE(on_disk(final_folder("c1.cbz") / ".complete"));
  EXPECT_EQ(storage::testing::read_file((*pages)[0]), "kept");
  EXPECT_EQ(storage::testing::read_file((*pages)[9]), "page 10");
  EXPECT_FALSE(on_disk(staging));
  EXPECT_EQ(names(*read("c1.cbz")).size(), 10u);  // no temporary files left among the pages
}

TEST_F(LocalPages, ADamagedEntryFailsItsOwnPageOnly) {
  fs::create_directories(series());
  testing::write_zip(series() / "c1.cbz",
                     {{.name = "001.jpg", .bytes = "page 1", .deflate = false},
                      {.name = "002.jpg", .bytes = "page 2", .deflate = false},
                      {.name = "003.jpg", .bytes = "page 3", .deflate = false}});
  {
    // The stored bytes of page 2 no longer match their checksum.
    std::string bytes = storage::testing::read_file(series() / "c1.cbz");
    const std::size_t at = bytes.find("page 2");
    ASSERT_NE(at, std::string::npos);
    bytes[at + 1] = 'b';
    std::ofstream(series() / "c1.cbz", std::ios::binary | std::ios::trunc) << bytes;
  }
  auto pages = read("c1.cbz");
  ASSERT_TRUE(pages) << display(pages.error());
  extract();
  auto damaged = await_local_page((*pages)[1]);
  ASSERT_FALSE(damaged);
  EXPECT_NE(display(damaged.error()).find("CRC"), std::string::npos) << display(damaged.error());
  EXPECT_FALSE(on_disk((*pages)[1]));
  EXPECT_TRUE(await_local_page((*pages)[0]));
  EXPECT_EQ(storage::testing::read_file((*pages)[2]), "page 3");
  EXPECT_FALSE(on_disk(final_folder("c1.cbz") / ".complete"));
}

// While the disk is full a page's temporary file leads to /dev/full, which refuses every write
// with "No space left on device"; the failed write removes that file, and with it the lack of
// space.
void fill_disk_for(const fs::path& page) {
  fs::path temporary = page;
  temporary += fmt::format(".{}.part", ::getpid());
  fs::create_symlink("/dev/full", temporary);
}

TEST_F(LocalPages, PagesThatFailedForWantOfSpaceAreExtractedAgainByARetryOrTheNextOpen) {
  write_cbz(series() / "c1.cbz", 4);
  auto pages = read("c1.cbz");
  ASSERT_TRUE(pages) << display(pages.error());
  for (int i = 1; i <= 3; ++i) fill_disk_for((*pages)[i]);
  extract();
  EXPECT_TRUE(await_local_page((*pages)[0]));
  for (int i = 1; i <= 3; ++i) EXPECT_FALSE(on_disk((*pages)[i]));

  // A retry while the disk is still full fails again, with the system's text; once there is
  // space the next retry writes the page. Retries run on the process's extraction threads.
  fill_disk_for((*pages)[1]);
  auto full = await_local_page((*pages)[1]);
  ASSERT_FALSE(full);
  EXPECT_EQ(display(full.error()), "No space left on device");
  ASSERT_TRUE(await_local_page((*pages)[1]));
  EXPECT_EQ(storage::testing::read_file((*pages)[1]), "page 2");

  // Opening the chapter again gives the same pages, and the others come too.
  auto again = read("c1.cbz");
  ASSERT_TRUE(again) << display(again.error());
  EXPECT_EQ(*again, *pages);
  extract();
  EXPECT_TRUE(await_local_page((*pages)[2]));
  EXPECT_TRUE(await_local_page((*pages)[3]));
  EXPECT_EQ(storage::testing::read_file((*pages)[3]), "page 4");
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
  auto pages =
      local_chapter_pages(group, "A1.cbz", root(), open_local_archive, extraction_->get_executor());
  ASSERT_TRUE(pages) << display(pages.error());
  EXPECT_EQ(pages->size(), 3u);
  EXPECT_EQ(pages->front().parent_path().parent_path(), root() / local_series_id(group));
  EXPECT_TRUE(
      local_chapter_pages(group, "a1.cbz", root(), open_local_archive, extraction_->get_executor())
          .error()
          .is<LocalError::NoSuchChapter>());
}

TEST_F(LocalPages, TwoReadsAtOnceExtractOnceAndBothGetEveryPage) {
  write_cbz(series() / "c1.cbz", 40);
  LocalPagesResult a, b;
  {
    std::jthread ta([&] { a = read("c1.cbz"); });
    std::jthread tb([&] { b = read("c1.cbz"); });
  }
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->size(), 40u);
  EXPECT_EQ(*a, *b);
  extract();
  EXPECT_EQ(storage::testing::read_file(a->back()), "page 40");
  EXPECT_EQ(opens_, 1);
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
