#include "src/archives/local_pages.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <atomic>
#include <thread>

#include "src/testing/archives/local_files.h"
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
  LocalPagesResult read(std::string_view chapter) {
    return local_chapter_pages(source(), chapter, root(), counting_opener());
  }
  fs::path final_folder(std::string_view chapter) {
    return *extraction_folder(source(), series() / chapter, root());
  }

  storage::testing::TempFolder dir_;
  std::atomic<int> opens_ = 0;
};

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
  EXPECT_EQ(opens_, 2);
  EXPECT_NE(final_folder("c1.cbz"), final);
  EXPECT_EQ(names(*third), expected);
}

TEST_F(LocalPages, AnInterruptedExtractionIsDiscardedAndDoneAgain) {
  write_cbz(series() / "c1.cbz", 2);
  fs::path partial = final_folder("c1.cbz");
  partial += ".partial";
  write_file(partial / "0001.jpg", "half");
  write_file(partial / "stale.jpg");
  auto pages = read("c1.cbz");
  ASSERT_TRUE(pages) << display(pages.error());
  EXPECT_EQ(names(*pages), (std::vector<std::string>{"0001.jpg", "0002.jpg"}));
  EXPECT_EQ(storage::testing::read_file(pages->front()), "page 1");
  EXPECT_FALSE(fs::exists(partial));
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
  write_cbz(series() / "c1.cbz", 40);
  LocalPagesResult a, b;
  {
    std::jthread ta([&] { a = read("c1.cbz"); });
    std::jthread tb([&] { b = read("c1.cbz"); });
  }
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->size(), 40u);
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(opens_, 1);
}

TEST_F(LocalPages, ReadsWaitingForTheirTurnHoldNoThreadAndFindTheFinishedFolder) {
  write_cbz(series() / "c1.cbz", 5);
  asio::io_context blocking;
  const std::string key = final_folder("c1.cbz").native();
  extraction_turns().enter(key, [] {});  // another read holds the turn
  std::vector<LocalPagesResult> results;
  for (int i = 0; i < 2; ++i) {
    async_local_chapter_pages(
        blocking.get_executor(), source(), "c1.cbz", root(),
        [&](LocalPagesResult r) { results.push_back(std::move(r)); }, counting_opener());
  }
  blocking.run();  // both found the archive and now wait
  EXPECT_TRUE(results.empty());
  EXPECT_EQ(opens_, 0);

  extraction_turns().leave(key);
  blocking.restart();
  blocking.run();
  ASSERT_EQ(results.size(), 2u);
  ASSERT_TRUE(results[0] && results[1]);
  EXPECT_EQ(results[0]->size(), 5u);
  EXPECT_EQ(*results[0], *results[1]);
  EXPECT_EQ(opens_, 1);
}

}  // namespace
}  // namespace velpra::archives
