/*
 * Checks the log against real files in the test's temporary folder: where the limit cuts, what
 * happens without a file, whole lines under threads, and the two open modes. Where a file is read
 * back, the LogFile sits in an inner block, so its destructor has closed the stream before
 * read_all runs.
 */
#include "base/log/log_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace velpra::log {
namespace {

// Binary mode gives the bytes as stored, so sizes can be compared exactly. A file that cannot be
// opened reads as an empty string.
std::string read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(LogFile, StopsAfterTheWriteThatReachesTheLimit) {
  // Named for this process: test programs of other build trees may run at the same time.
  auto path = std::filesystem::path(testing::TempDir()) /
              ("velpra-log-limit-" + std::to_string(getpid()) + ".log");
  // The default mode appends, so a leftover file would add to the size checked below.
  std::filesystem::remove(path);
  {
    LogFile log;
    ASSERT_TRUE(log.open(path));
    // This is 60 bytes short of the 10,485,760 limit; the next 100 bytes cross it by 40 and are
    // still kept whole, which gives 10,485,800 before the marker.
    const std::string head(10'485'700, 'a');
    EXPECT_EQ(log.write(head), head.size());
    const std::string last(100, 'b');
    EXPECT_EQ(log.write(last), 100u);
    EXPECT_EQ(log.write("dropped\n"), 8u);
    EXPECT_EQ(log.write("dropped too\n"), 12u);
  }
  const std::string text = read_all(path);
  EXPECT_EQ(text.size(), 10'485'800u + kLogLimitMarker.size());
  EXPECT_EQ(text.substr(10'485'700, 100), std::string(100, 'b'));
  EXPECT_TRUE(text.ends_with(std::string(kLogLimitMarker)));
  std::filesystem::remove(path);
}

TEST(LogFile, WithoutAFileDropsAndStillReportsSuccess) {
  LogFile log;
  EXPECT_EQ(log.write("lost"), 4u);
  // fopen creates a file but not its folder, so the write after this again finds no stream.
  EXPECT_FALSE(log.open("/nonexistent-folder/velpra.log"));
  EXPECT_EQ(log.write("lost"), 4u);
}

// Lines from eight threads follow each other whole, and the limit holds exactly: the line that
// crossed it, the marker once, nothing after.
TEST(LogFile, EightThreadsKeepLinesWholeAndTheMarkerOnce) {
  auto path = std::filesystem::path(testing::TempDir()) /
              ("velpra-log-threads-" + std::to_string(getpid()) + ".log");
  std::filesystem::remove(path);
  const std::string line = std::string(999, 'x') + "\n";
  {
    LogFile log;
    ASSERT_TRUE(log.open(path, LogFile::Mode::Empty));
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
      threads.emplace_back([&] {
        // Eight threads offer 12,000,000 bytes in all, past the limit in whatever order they run.
        for (int i = 0; i < 1500; ++i) log.write(line);
      });
    for (auto& t : threads) t.join();
  }
  const std::string text = read_all(path);
  ASSERT_TRUE(text.ends_with(std::string(kLogLimitMarker)));
  const std::string body = text.substr(0, text.size() - kLogLimitMarker.size());
  // 10,486 lines of 1,000 bytes: the 10,486th crosses 10,485,760.
  EXPECT_EQ(body.size(), 10'486'000u);
  // Here line acts as a set of characters, x and newline; the loop below checks the order within
  // each 1,000-byte slice.
  EXPECT_EQ(body.find_first_not_of(line), std::string::npos);
  for (std::size_t at = 0; at < body.size(); at += line.size())
    ASSERT_EQ(body.compare(at, line.size(), line), 0) << at;
  EXPECT_EQ(text.find(kLogLimitMarker), body.size());
  std::filesystem::remove(path);
}

TEST(LogFile, OpeningEmptyStartsAfreshWhereAppendKeeps) {
  auto path = std::filesystem::path(testing::TempDir()) /
              ("velpra-log-modes-" + std::to_string(getpid()) + ".log");
  std::filesystem::remove(path);
  {
    LogFile log;
    ASSERT_TRUE(log.open(path));
    log.write("one\n");
  }
  {
    LogFile log;
    // A new LogFile on the same path must keep the line that the first one left.
    ASSERT_TRUE(log.open(path));
    log.write("two\n");
  }
  EXPECT_EQ(read_all(path), "one\ntwo\n");
  {
    LogFile log;
    ASSERT_TRUE(log.open(path, LogFile::Mode::Empty));
    EXPECT_TRUE(log.is_open());
    log.write("three\n");
  }
  EXPECT_EQ(read_all(path), "three\n");
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace velpra::log
