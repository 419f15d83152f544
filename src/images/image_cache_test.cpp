/*
 * Exercises naming, pruning, sizing and clearing on real files in a temporary folder. `put` gives
 * each file a chosen size and age, and `put_strangers` adds entries that must survive every
 * operation. The results are judged by which files still exist.
 */
#include "src/images/image_cache.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace velpra::images {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ImageCacheTest : public ::testing::Test {
 protected:
  // The test's name is part of the path, so tests of this fixture do not share a folder.
  fs::path dir = fs::path(::testing::TempDir()) /
                 (std::string("velpra-image-cache-") +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
  void SetUp() override {
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // A file of `size` bytes written `age` days ago.
  void put(const std::string& name, std::uint64_t size, int age) {
    std::ofstream(dir / name) << std::string(size, 'x');
    // The time is set explicitly; files written moments apart could otherwise get nearly the same
    // time, and the order of removal would be left to chance.
    fs::last_write_time(dir / name, fs::file_time_type::clock::now() - age * 24h);
  }
  // Names that are never the cache's, each worth counting if it were.
  void put_strangers() {
    // At 100 bytes and nine days old, these would push the total over the limit and be the first
    // to go if they were taken for cache files.
    put("x.IMAGE", 100, 9);
    put("h.4711.part", 100, 9);
    fs::create_directories(dir / "d.image");
  }
  bool has(const std::string& name) { return fs::exists(dir / name); }
};

TEST_F(ImageCacheTest, NamesFilesByTheHashOfTheUrlText) {
  // The URLs differ only in the query, which must still lead to two files, as the whole text is
  // hashed.
  auto a = image_cache_file(dir, "https://example.org/p.png?w=1");
  auto b = image_cache_file(dir, "https://example.org/p.png?w=2");
  EXPECT_NE(a, b);
  // This is the well-known SHA-256 digest of "abc", so it pins both the hash and the lower-case
  // hexadecimal form.
  EXPECT_EQ(image_cache_file(dir, "abc").filename(),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad.image");
  EXPECT_EQ(image_cache_part_file(dir / "ab.image", 4711), dir / "ab.4711.part");
}

TEST_F(ImageCacheTest, PruneRemovesOldestUntilWithinTheLimit) {
  struct Case {
    std::uint64_t limit;
    std::vector<std::string> kept;
  };
  // The three files total 15 bytes. A limit of 14 takes one removal to reach 10, a limit of 6
  // takes a second to reach 5, and a limit of 0 empties the cache.
  for (const Case& c : {Case{15, {"new", "mid", "old"}},  // exactly at the limit
                        Case{14, {"new", "mid"}},         // one byte more than the limit
                        Case{6, {"new"}},                 // still over after the first removal
                        Case{0, {}}}) {
    // Each case needs a fresh folder, since the case before it has removed files.
    SetUp();
    put("old.image", 5, 3);
    put("mid.image", 5, 2);
    put("new.image", 5, 1);
    put_strangers();
    ASSERT_TRUE(prune_image_cache(dir, c.limit));
    std::vector<std::string> kept;
    // Goes through the names in the same order as the `kept` lists, so the vectors can be compared
    // directly.
    for (const char* n : {"new", "mid", "old"}) {
      if (has(std::string(n) + ".image")) kept.push_back(n);
    }
    EXPECT_EQ(kept, c.kept) << "limit " << c.limit;
    EXPECT_TRUE(has("x.IMAGE") && has("h.4711.part") && fs::is_directory(dir / "d.image"));
  }
}

TEST_F(ImageCacheTest, SizeAndClearCountOnlyCacheFiles) {
  put("a.image", 3, 1);
  put("b.image", 4, 2);
  put_strangers();
  // 3 + 4 = 7; the 200 bytes of the strangers do not count.
  EXPECT_EQ(image_cache_total(dir), 7u);
  EXPECT_EQ(remove_image_cache_files(dir), 7u);
  EXPECT_EQ(image_cache_total(dir), 0u);
  EXPECT_TRUE(has("x.IMAGE") && has("h.4711.part") && fs::is_directory(dir / "d.image"));
  // With the folder itself gone, all three calls must succeed as for an empty cache.
  fs::remove_all(dir);
  EXPECT_EQ(image_cache_total(dir), 0u);
  EXPECT_EQ(remove_image_cache_files(dir), 0u);
  EXPECT_TRUE(prune_image_cache(dir, 0));
}

}  // namespace
}  // namespace velpra::images
