#include "base/log/log_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

namespace velpra::log {
namespace {

std::string read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(LogFile, StopsAfterTheWriteThatReachesTheLimit) {
  // Named for this process: test programs of other build trees may run at the same time.
  auto path = std::filesystem::path(testing::TempDir()) /
              ("velpra-log-limit-" + std::to_string(getpid()) + ".log");
  std::filesystem::remove(path);
  {
    LogFile log;
    ASSERT_TRUE(log.open(path));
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
  EXPECT_FALSE(log.open("/nonexistent-folder/velpra.log"));
  EXPECT_EQ(log.write("lost"), 4u);
}

}  // namespace
}  // namespace velpra::log
