#include "src/storage/local_sources.h"

#include <gtest/gtest.h>

#include "src/storage/manifests.h"
#include "src/testing/storage/test_database.h"

namespace velpra::storage {
namespace {

using testing::exec;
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

// A UTF-8 path is stored as its own text, "%" and all; any other path as text that still names
// the file, in a form no absolute path takes, so that the two never read as each other.
TEST(LocalSources, StoredPathsReadBackAsTheFilesTheyName) {
  struct Case {
    const char* path;
    const char* stored;
  } cases[] = {
      {"/books/100%41.cbz", "/books/100%41.cbz"},
      {"/books/50%25 off/%E9", "/books/50%25 off/%E9"},
      {"/books/caf\xC3\xA9.cbz", "/books/caf\xC3\xA9.cbz"},
      {"/comics/caf\xE9 100%.cbz", "file:///comics/caf%E9 100%25.cbz"},
      {"/caf\xE9/%E9", "file:///caf%E9/%25E9"},
      {"file://books/%41.cbz", "file://file://books/%2541.cbz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto db = testing::memory_database();
    ASSERT_TRUE(save_local_series(db, "s", c.path, 1));
    ASSERT_TRUE(save_local_source(db, "g", group(c.path, "Caf\xC3\xA9"), 2));
    EXPECT_EQ(rows(db, "SELECT path FROM local_series"), Rows{c.stored});
    EXPECT_EQ(rows(db, "SELECT folder, series FROM local_groups"),
              Rows{std::string(c.stored) + "|Caf\xC3\xA9"});

    EXPECT_EQ(get_local_series_path(db, "s"), std::filesystem::path(c.path));
    EXPECT_EQ(find_local_source(db, "g"), group(c.path, "Caf\xC3\xA9"));
    auto listed = list_local_sources(db);
    ASSERT_TRUE(listed);
    EXPECT_EQ(*listed, (std::vector<std::pair<std::string, LocalSource>>{
                           {"s", series(c.path)}, {"g", group(c.path, "Caf\xC3\xA9")}}));
  }
}

// A path another writer stored as plain text reads as that text, whatever "%" it holds.
TEST(LocalSources, PlainPathsOfOtherWritersReadAsTheirText) {
  auto db = testing::memory_database();
  exec(db,
       "INSERT INTO local_series VALUES ('a', '/books/%41%E9 100%.cbz', 1);"
       "INSERT INTO local_groups VALUES ('g', '/comics/%2F%25', 'G', 2);");
  EXPECT_EQ(get_local_series_path(db, "a"), std::filesystem::path("/books/%41%E9 100%.cbz"));
  EXPECT_EQ(find_local_source(db, "g"), group("/comics/%2F%25", "G"));
}

records::ParsedManifest local_manifest(std::vector<std::string> ids) {
  records::ParsedManifest manifest;
  manifest.manga.id.text = "m";
  manifest.manga.attribution.source.text = "local";
  for (std::size_t i = 0; i < ids.size(); ++i) {
    records::Chapter chapter;
    chapter.id.text = std::move(ids[i]);
    chapter.number = std::to_string(i + 1);
    manifest.chapters.push_back(std::move(chapter));
  }
  return manifest;
}

// Earlier versions named a chapter "Ch \xFF" by its name with U+FFFD for the bad byte; its id is
// now "Ch %FF". What was kept under the old id follows the chapter when its list is saved.
TEST(LocalSources, ProgressUnderAChaptersLossyIdFollowsItToItsNewId) {
  auto db = testing::memory_database();
  const std::string lossy_a = "Ch \xEF\xBF\xBD";  // "Ch \xFF" and "Ch \xFE" as stored before
  const std::string lossy_b = "B \xEF\xBF\xBD";   // "B \xE9"
  const std::string literal = "C \xEF\xBF\xBD";   // a UTF-8 name holding U+FFFD itself
  ASSERT_TRUE(save_series_manifest(db, local_manifest({"Ch 1", lossy_a, lossy_b, literal}), 10));
  exec(db,
       "INSERT INTO library (source_id, manga_id, title, manga_json, status, added_at) "
       "VALUES ('local', 'm', 'M', '{}', 'reading', 1);"
       "INSERT INTO read_chapters VALUES ('local', 'm', '" + lossy_a + "', 50), "
       "('local', 'm', '" + literal + "', 51), ('other', 'm', '" + lossy_a + "', 52);"
       "INSERT INTO page_bookmarks VALUES ('local', 'm', '" + lossy_b + "', 3, 60);"
       "INSERT INTO reading_progress VALUES ('local', 'm', '" + lossy_a + "', 3, 10, 70, '');"
       "INSERT INTO history VALUES ('local', 'm', '{}', '" + lossy_b + "', 'B', 0, 80);"
       "INSERT INTO downloads VALUES ('local', 'm', '" + lossy_a +
       "', 'M', 'A', 'complete', 1, 1, NULL, 1, NULL);");

  ASSERT_TRUE(save_series_manifest(
      db, local_manifest({"Ch 1", "Ch %FF", "Ch %FE", "B %E9", literal, "C %FF"}), 20));
  EXPECT_EQ(rows(db, "SELECT source_id, chapter_id FROM read_chapters ORDER BY read_at"),
            (Rows{"local|Ch %FF", "local|" + literal, "other|" + lossy_a}));
  EXPECT_EQ(rows(db, "SELECT chapter_id FROM page_bookmarks"), Rows{"B %E9"});
  EXPECT_EQ(rows(db, "SELECT chapter_id FROM reading_progress"), Rows{"Ch %FF"});
  EXPECT_EQ(rows(db, "SELECT chapter_id FROM history"), Rows{"B %E9"});
  EXPECT_EQ(rows(db, "SELECT chapter_id FROM downloads"), Rows{"Ch %FF"});
  // The chapters that were there are no news; the one that shared an id and the one new name are.
  EXPECT_EQ(rows(db, "SELECT chapter_id FROM chapter_updates ORDER BY chapter_id"),
            (Rows{"C %FF", "Ch %FE"}));

  // Saved again, nothing moves further.
  ASSERT_TRUE(save_series_manifest(
      db, local_manifest({"Ch 1", "Ch %FF", "Ch %FE", "B %E9", literal, "C %FF"}), 30));
  EXPECT_EQ(rows(db, "SELECT chapter_id FROM reading_progress"), Rows{"Ch %FF"});
}

}  // namespace
}  // namespace velpra::storage
