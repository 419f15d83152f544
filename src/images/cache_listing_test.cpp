/*
 * Lists a real folder filled with near misses to show which entries count as cache files, then
 * checks the age order on hand-made entries that need no files.
 */
#include "src/images/cache_listing.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>

namespace velpra::images {
namespace {

TEST(CacheListing, ListsOnlyRegularImageFiles) {
  // Named for this process: test programs of other build trees may run at the same time.
  const auto dir = std::filesystem::path(testing::TempDir()) /
                   ("velpra-cache-listing-" + std::to_string(getpid()));
  // Clears what an earlier run that stopped halfway may have left under the same name.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "x.image");
  // Two of these five names qualify. The folder "x.image" and the link "link.image" have valid
  // names and must be dropped for their type.
  for (const char* name : {"abc.image", "abc.IMAGE", ".image", "h.4711.part", "a.b.image"}) {
    std::ofstream(dir / name) << "12345";
  }
  std::filesystem::create_symlink(dir / "abc.image", dir / "link.image");

  auto files = list_image_cache(dir);
  ASSERT_TRUE(files);
  std::vector<std::string> names;
  for (const auto& f : *files) {
    names.push_back(f.path.filename().string());
    EXPECT_EQ(f.size, 5u);
  }
  // Directory order is not specified, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.b.image", "abc.image"}));
  // A missing folder is an empty cache, while a path that is no folder fails to open and gives an
  // error.
  EXPECT_TRUE(list_image_cache(dir / "missing")->empty());
  EXPECT_FALSE(list_image_cache(dir / "abc.image"));  // not a folder
  std::filesystem::remove_all(dir);
}

TEST(CacheListing, EntriesWithoutATimeAreTheOldest) {
  // The untimed entry must come before even a day-old one, and two untimed entries must be equal,
  // as sorting needs a consistent order.
  const ImageCacheEntry untimed{"a.image", 1, std::nullopt};
  const auto now = std::filesystem::file_time_type::clock::now();
  const ImageCacheEntry old{"b.image", 1, now - std::chrono::hours(24)};
  const ImageCacheEntry young{"c.image", 1, now};
  EXPECT_TRUE(std::is_lt(compare_cache_age(untimed, old)));
  EXPECT_TRUE(std::is_lt(compare_cache_age(old, young)));
  EXPECT_TRUE(std::is_eq(compare_cache_age(untimed, untimed)));
}

}  // namespace
}  // namespace velpra::images
