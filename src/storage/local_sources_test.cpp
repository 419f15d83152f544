#include "src/storage/local_sources.h"

#include <gtest/gtest.h>

#include "src/testing/storage/test_database.h"

namespace velpra::storage {
namespace {

using testing::rows;
using Rows = std::vector<std::string>;

LocalSource series(const char* path) { return {LocalSource::Series{path}}; }
LocalSource group(const char* folder, const char* name) {
  return {LocalSource::Group{folder, name}};
}

TEST(LocalSources, SavingAgainMovesTheFilesAndKeepsTheTimeAdded) {
  auto db = testing::memory_database();
  ASSERT_TRUE(save_local_source(db, "s1", series("/comics/one.cbz"), 100));
  ASSERT_TRUE(save_local_source(db, "g1", group("/library", "Two"), 200));
  ASSERT_TRUE(save_local_source(db, "s1", series("/moved/one.cbz"), 300));
  ASSERT_TRUE(save_local_source(db, "g1", group("/other", "Two b"), 400));
  EXPECT_EQ(rows(db, "SELECT id, path, added_at FROM local_series"), Rows{"s1|/moved/one.cbz|100"});
  EXPECT_EQ(rows(db, "SELECT id, folder, series, added_at FROM local_groups"),
            Rows{"g1|/other|Two b|200"});

  EXPECT_EQ(get_local_series_path(db, "s1"), std::filesystem::path("/moved/one.cbz"));
  EXPECT_EQ(get_local_series_path(db, "g1"), std::nullopt);
  EXPECT_EQ(find_local_source(db, "g1"), group("/other", "Two b"));
  EXPECT_EQ(find_local_source(db, "none"), std::nullopt);
}

TEST(LocalSources, AnIdInBothTablesResolvesToItsOwnFile) {
  auto db = testing::memory_database();
  ASSERT_TRUE(save_local_series(db, "x", "/one/file.zip", 1));
  ASSERT_TRUE(save_local_source(db, "x", group("/library", "X"), 2));
  EXPECT_EQ(find_local_source(db, "x"), series("/one/file.zip"));
  auto listed = list_local_sources(db);
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 2u);
  EXPECT_EQ((*listed)[0], std::make_pair(std::string("x"), series("/one/file.zip")));
  EXPECT_EQ((*listed)[1], std::make_pair(std::string("x"), group("/library", "X")));
}

// A name that is not UTF-8 is stored as text that still names the file.
TEST(LocalSources, PathsThatAreNotUtf8KeepTheirBytes) {
  auto db = testing::memory_database();
  ASSERT_TRUE(save_local_series(db, "b", "/comics/caf\xE9 100%.cbz", 1));
  ASSERT_TRUE(save_local_source(db, "g", group("/caf\xE9/%E9", "Caf\xC3\xA9"), 2));
  EXPECT_EQ(rows(db, "SELECT path FROM local_series"), Rows{"/comics/caf%E9 100%25.cbz"});
  EXPECT_EQ(rows(db, "SELECT folder, series FROM local_groups"), Rows{"/caf%E9/%25E9|Caf\xC3\xA9"});

  EXPECT_EQ(get_local_series_path(db, "b"), std::filesystem::path("/comics/caf\xE9 100%.cbz"));
  EXPECT_EQ(find_local_source(db, "g"), group("/caf\xE9/%E9", "Caf\xC3\xA9"));
  auto listed = list_local_sources(db);
  ASSERT_TRUE(listed);
  EXPECT_EQ(*listed, (std::vector<std::pair<std::string, LocalSource>>{
                         {"b", series("/comics/caf\xE9 100%.cbz")},
                         {"g", group("/caf\xE9/%E9", "Caf\xC3\xA9")}}));
}

}  // namespace
}  // namespace velpra::storage
