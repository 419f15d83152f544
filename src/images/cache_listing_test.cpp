#include "src/images/cache_listing.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

namespace velpra::images {
namespace {

TEST(CacheListing, ListsOnlyRegularImageFiles) {
  // Named for this process: test programs of other build trees may run at the same time.
  const auto dir = std::filesystem::path(testing::TempDir()) /
                   ("velpra-cache-listing-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "x.image");
  for (const char* name : {"abc.image", "abc.IMAGE", ".image", "h.4711.part", "a.b.image"}) {
    std::ofstream(dir / name) << "12345";
  }
  std::filesystem::create_symlink(dir / "abc.image", dir / "link.image");

  auto files = list_cache_files(dir);
  ASSERT_TRUE(files);
  std::vector<std::string> names;
  for (const auto& f : *files) {
    names.push_back(f.path.filename().string());
    EXPECT_EQ(f.size, 5u);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.b.image", "abc.image"}));
  EXPECT_TRUE(list_cache_files(dir / "missing")->empty());
  EXPECT_FALSE(list_cache_files(dir / "abc.image"));  // not a folder
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace velpra::images
