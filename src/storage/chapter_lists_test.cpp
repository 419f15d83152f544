/*
 * Exercises the chapter list functions on a fresh in-memory database per test, with some rows
 * written directly by SQL and others by replace_series_chapters. The first tests look up ids and
 * numbers through a loaded index; the later ones save lists and read the tables back. Several
 * steps build on the rows left by the step before them, so their order within a test matters.
 */
#include "src/storage/chapter_lists.h"

#include <gtest/gtest.h>

#include "src/testing/storage/test_database.h"

namespace velpra::storage {
namespace {

using testing::exec;
using testing::rows;
using Rows = std::vector<std::string>;

// A failed load marks the test as failed but does not stop it, so an empty index is returned in
// place of reading a missing value.
ChapterNumbers index_of(LibraryDatabase& db, std::string_view source, std::string_view manga) {
  auto index = db.with_connection(
      [&](Connection& c) { return load_chapter_numbers(c, testing::key(source, manga)); });
  EXPECT_TRUE(index);
  return index ? std::move(*index) : ChapterNumbers{};
}

// Saves id and number pairs as the list of a series of source "src"; rows set up by SQL must use
// that source to belong to the same series.
std::expected<void, StorageError> replace(
    LibraryDatabase& db, std::string_view manga,
    const std::vector<std::pair<std::string, std::string>>& chapters, bool record,
    std::int64_t found_at) {
  return db.with_connection([&](Connection& c) {
    return replace_series_chapters(c, testing::manifest("src", manga, chapters), record, found_at);
  });
}

TEST(ChapterNumbers, FirstChapterOfANumberStandsForIt) {
  auto db = testing::memory_database();
  exec(db,
       "INSERT INTO series_chapters VALUES ('s', 'm', 'c1', '1'), ('s', 'm', 'c2', '1'),"
       " ('s', 'm', 'c3', '2'), ('s', 'other', 'x', '1')");
  const ChapterNumbers index = index_of(db, "s", "m");
  // The row of series 'other' is not counted, and c2 keeps its number although c1 stands for "1"
  // in chapter_for.
  EXPECT_EQ(index.number_of.size(), 3u);
  EXPECT_EQ(index.number_of.at("c2"), "1");
  EXPECT_EQ(index.chapter_for, (TextMap{{"1", "c1"}, {"2", "c3"}}));
  EXPECT_FALSE(index.mangadex_ids || index.numeric_ids);
  const ChapterNumbers empty = index_of(db, "s", "none");
  EXPECT_TRUE(empty.number_of.empty() && empty.chapter_for.empty());
}

TEST(ChapterNumbers, UnstoredIdsReadByTheirSourcesRules) {
  auto db = testing::memory_database();
  // This is the sole stored row, so every case but those for "uuid-1" and number "3" has to be
  // answered by the source's rule.
  exec(db, "INSERT INTO series_chapters VALUES ('mangadex', 'm', 'uuid-1', '3')");
  struct Case {
    const char* source;
    const char* chapter;
    std::optional<std::string> number;
  } cases[] = {
      {"mangadex", "uuid-1", "3"},
      {"mangadex", "ch-12.5", "12.5"},
      {"mangadex", "ch- 12.50 ", "12.5"},
      {"mangadex", "12.5", std::nullopt},
      {"mangadex", "ch-extra", std::nullopt},
      {"cubari-proxy:imgur", "7", "7"},
      {"cubari-proxy:imgur", "7.0", "7"},
      {"cubari-proxy:imgur", "word", std::nullopt},
      {"guya", "1e2", "100"},
      {"cubari-manifest", "inf", std::nullopt},
      {"weebcentral", "7", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(chapter_number_of(index_of(db, c.source, "m"), c.chapter), c.number)
        << c.source << " " << c.chapter;
  }

  struct Translation {
    const char* source;
    const char* number;
    std::optional<std::string> chapter;
  } translations[] = {
      {"mangadex", "3", "uuid-1"},
      {"mangadex", "4", "ch-4"},
      {"cubari-proxy:imgur", "4", "4"},
      {"weebcentral", "4", std::nullopt},
  };
  for (const auto& t : translations) {
    // Number "3" gives "uuid-1" and not "ch-3", because the stored row comes before the rule.
    EXPECT_EQ(translate_chapter_id(index_of(db, t.source, "m"), t.number), t.chapter)
        << t.source << " " << t.number;
  }
}

TEST(ChapterList, StoresCanonicalNumbersAndTheFirstOfARepeatedId) {
  auto db = testing::memory_database();
  exec(db, "INSERT INTO series_chapters VALUES ('src', 'm', 'old', '1')");
  // The first three are spellings of 12.5 and each keeps its own row, since ids must differ but
  // numbers need not. "Extra", the empty text, "inf" and "NaN" give no finite number, and the
  // second "a" does not replace the first.
  ASSERT_TRUE(replace(db, "m",
                      {{"a", " 12.50 "},
                       {"b", "12.5"},
                       {"c", "1.25e1"},
                       {"d", "1.0"},
                       {"e", "Extra"},
                       {"f", ""},
                       {"g", "inf"},
                       {"h", "NaN"},
                       {"a", "99"}},
                      false, 0));
  EXPECT_EQ(rows(db, "SELECT chapter_id, number FROM series_chapters ORDER BY rowid"),
            (Rows{"a|12.5", "b|12.5", "c|12.5", "d|1"}));
}

TEST(ChapterList, RecordsNewChaptersOfFollowedSeriesAsUpdates) {
  // 60 days before this time is 4816000, so the two 'other' updates below lie exactly on that
  // bound and one second after it.
  constexpr std::int64_t kSave = 10'000'000;
  auto db = testing::memory_database();
  exec(db,
       "INSERT INTO library (source_id, manga_id, title, manga_json, status, added_at) VALUES"
       " ('src', 'followed', 'F', '{}', 'reading', 1), ('src', 'dropped', 'D', '{}', 'dropped', 1);"
       "INSERT INTO read_chapters VALUES ('src', 'followed', 'c3', 5);"
       "INSERT INTO chapter_updates (source_id, manga_id, chapter_id, number, found_at) VALUES"
       " ('other', 'x', 'old', '1', 4816000), ('other', 'x', 'edge', '2', 4816001);");
  // A first list records nothing, even for a library series.
  ASSERT_TRUE(replace(db, "followed", {{"c1", "1"}}, true, kSave));
  EXPECT_EQ(rows(db, "SELECT COUNT(*) FROM chapter_updates"), Rows{"2"});

  // Two new chapters, one already read: one update, and the prune drops what is older than 60
  // days (60 days and one second) while exactly 60 days stays.
  ASSERT_TRUE(
      replace(db, "followed", {{"c1", "1"}, {"c2", "2"}, {"c3", "3"}}, true, 4816001 + 60 * 86400));
  EXPECT_EQ(rows(db,
                 "SELECT source_id, manga_id, chapter_id, number, found_at, seen "
                 "FROM chapter_updates ORDER BY chapter_id"),
            (Rows{"src|followed|c2|2|10000001|0", "other|x|edge|2|4816001|0"}));

  // A chapter that left and comes back keeps its update row as it was.
  exec(db, "UPDATE chapter_updates SET seen = 1 WHERE chapter_id = 'c2'");
  // Saving the short list takes c2 out of series_chapters but leaves its update row, so the next
  // save sees c2 as new again and must not overwrite the row.
  ASSERT_TRUE(replace(db, "followed", {{"c1", "1"}}, true, kSave));
  // This save moves the bound to 4816002, which prunes 'edge' at 4816001. That is why only c2 and
  // c4 are left at the end.
  ASSERT_TRUE(replace(db, "followed", {{"c1", "1"}, {"c2", "2"}, {"c4", "4"}}, true, 10000002));
  EXPECT_EQ(rows(db,
                 "SELECT chapter_id, found_at, seen FROM chapter_updates "
                 "WHERE manga_id = 'followed' ORDER BY chapter_id"),
            (Rows{"c2|10000001|1", "c4|10000002|0"}));

  // A dropped series, or one not in the library, records nothing and prunes nothing.
  for (const char* manga : {"dropped", "stranger"}) {
    // The first save gives the series an earlier list, so that the second is stopped by its
    // library status and not by being a first list.
    ASSERT_TRUE(replace(db, manga, {{"c1", "1"}}, true, 1));
    // A prune at this time would delete everything before 94816000, c2 and c4 included, so their
    // survival shows that none ran.
    ASSERT_TRUE(replace(db, manga, {{"c1", "1"}, {"c2", "2"}}, true, 100'000'000));
  }
  EXPECT_EQ(rows(db, "SELECT chapter_id FROM chapter_updates ORDER BY chapter_id"),
            (Rows{"c2", "c4"}));
}

TEST(ChapterList, CallersTransactionUndoesAReplacementThatFailedHalfWay) {
  auto db = testing::memory_database();
  exec(db,
       "INSERT INTO series_chapters VALUES ('src', 'm', 'c1', '1'), ('src', 'm', 'c2', '2');"
       "CREATE TEMP TRIGGER fail_on_boom BEFORE INSERT ON series_chapters"
       " WHEN NEW.chapter_id = 'boom' BEGIN SELECT RAISE(ABORT, 'injected failure'); END;");
  // The replacement runs inside transaction() because it opens none itself; the error has to pass
  // through that call for the rollback to happen.
  auto failed = db.with_connection([](Connection& c) {
    return transaction(c, [&] {
      return replace_series_chapters(
          c, testing::manifest("src", "m", {{"c1", "1"}, {"boom", "2"}, {"c3", "3"}}), true, 100);
    });
  });
  ASSERT_FALSE(failed);
  EXPECT_EQ(display(failed.error()), "database operation failed: injected failure");
  // c2 is back although the delete had removed it, and c3 was never reached.
  EXPECT_EQ(rows(db, "SELECT chapter_id, number FROM series_chapters ORDER BY rowid"),
            (Rows{"c1|1", "c2|2"}));
}

}  // namespace
}  // namespace velpra::storage
