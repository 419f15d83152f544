#include "src/storage/links/linked_history.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>

#include "src/storage/connection_cache.h"
#include "src/storage/history.h"
#include "src/storage/links/series_links.h"
#include "src/storage/manifests.h"
#include "src/storage/read_marks.h"
#include "src/testing/storage/test_database.h"

namespace velpra::storage {
namespace {

using records::HistoryEntry;
using testing::exec;
using testing::key;
using Lines = std::vector<std::string>;

void add_history(LibraryDatabase& db, std::string_view source, std::string_view manga,
                 std::string_view chapter, bool pinned, std::int64_t updated,
                 std::string_view label = "label") {
  auto added = db.with_connection([&](Connection& c) {
    return c.execute("INSERT INTO history VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)", source, manga,
                     records::manga_to_json(testing::manga(source, manga)), chapter, label, pinned,
                     updated);
  });
  ASSERT_TRUE(added) << display(added.error());
}

// One line per entry: series, chapter, label, page/count, read, counts, next, pin, time.
std::string line(const HistoryEntry& e) {
  const auto key = records::series_ref(e.manga);
  return fmt::format("{}/{} {} {} {}/{} {} {} {} {} {}", key.first.text, key.second.text,
                     e.chapter_id.text, e.chapter_label, e.page_index, e.page_count,
                     e.chapter_read ? "read" : "unread",
                     e.chapters ? fmt::format("{}of{}", e.chapters->read, e.chapters->total) : "-",
                     e.next_chapter ? e.next_chapter->id.text + "=" + e.next_chapter->number : "-",
                     e.pinned ? "pinned" : "-", e.updated_at_unix);
}

Lines history(LibraryDatabase& db, std::size_t limit = 500) {
  auto listed = list_history(db, limit);
  EXPECT_TRUE(listed) << display(listed.error());
  Lines out;
  if (listed) {
    for (const HistoryEntry& e : *listed) out.push_back(line(e));
  }
  return out;
}

std::unordered_set<records::ChapterId> ids(std::initializer_list<std::string_view> texts) {
  return testing::chapter_ids<std::unordered_set<records::ChapterId>>(texts);
}

TEST(LinkedReads, ReadsOnLinkedCopiesCountByChapterNumber) {
  auto db = testing::memory_database();
  testing::seed_three_copy_title(db);
  exec(db,
       "INSERT INTO read_chapters VALUES ('cubari-proxy:imgur', 'cb', '12', 1),"
       " ('weebcentral', 'wc', 'w-5', 1), ('weebcentral', 'wc', 'w-1', 1),"
       " ('mangadex', 'md', 'ch-1', 1), ('loose', 'l', 'c1', 1);");
  struct Case {
    records::SeriesRef series;
    std::unordered_set<records::ChapterId> read;
  } cases[] = {
      // 12 becomes the first MangaDex chapter of that number; 5 is not listed there, so its id
      // is derived.
      {key("mangadex", "md"), ids({"ch-1", "u-12a", "ch-5"})},
      {key("cubari-proxy:imgur", "cb"), ids({"12", "5", "1"})},
      {key("weebcentral", "wc"), ids({"w-5", "w-1", "w-12"})},
      {key("loose", "l"), ids({"c1"})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(get_read_chapters_with_links(db, c.series), c.read) << c.series.first.text;
  }
}

TEST(LinkedReads, ChapterCountsCountEachNumberOnce) {
  auto db = testing::memory_database();
  testing::seed_three_copy_title(db);
  exec(db,
       "INSERT INTO read_chapters VALUES ('mangadex', 'md', 'u-12a', 1),"
       " ('mangadex', 'md', 'u-12b', 1), ('weebcentral', 'wc', 'w-2', 1);");
  const auto counts = [&](const records::SeriesRef& series) {
    return db.with_connection([&](Connection& c) { return linked_chapter_counts(c, series); });
  };
  // Two chapters numbered 12, both read, count once; 2 is read on a linked copy.
  EXPECT_EQ(counts(key("mangadex", "md")), (records::ChapterCounts{2, 3}));
  EXPECT_EQ(counts(key("weebcentral", "wc")), (records::ChapterCounts{2, 4}));
  EXPECT_EQ(counts(key("loose", "l")), std::nullopt);

  // A series without links: its own marks in its list, by distinct number; marks of chapters
  // outside the list count nothing.
  exec(db,
       "INSERT INTO series_chapters VALUES ('own', 'o', 'b', '2'), ('own', 'o', 'a', '1'),"
       " ('own', 'o', 'c', '2'), ('own', 'o', 'd', '3');"
       "INSERT INTO read_chapters VALUES ('own', 'o', '0', 1), ('own', 'o', 'a', 1),"
       " ('own', 'o', 'c', 1), ('own', 'o', 'zz', 1), ('own', 'other', 'd', 1);");
  EXPECT_EQ(counts(key("own", "o")), (records::ChapterCounts{2, 3}));
  exec(db, "INSERT INTO read_chapters VALUES ('own', 'o', 'b', 1), ('own', 'o', 'd', 1)");
  EXPECT_EQ(counts(key("own", "o")), (records::ChapterCounts{3, 3}));
}

TEST(History, CutKeepsPinnedEntriesAndTheResultIsByTimeAlone) {
  auto db = testing::memory_database();
  for (int i = 0; i < 600; ++i) {
    const bool pinned = i < 10;  // the ten oldest rows are pinned
    add_history(db, "s", fmt::format("m{:03}", i), "c", pinned, 1000 + i);
  }
  auto listed = list_history(db, 500);
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 500u);
  for (std::size_t i = 1; i < listed->size(); ++i) {
    EXPECT_GE((*listed)[i - 1].updated_at_unix, (*listed)[i].updated_at_unix);
  }
  EXPECT_EQ(std::count_if(listed->begin(), listed->end(), [](const auto& e) { return e.pinned; }),
            10);
  EXPECT_EQ(listed->front().updated_at_unix, 1599);
  EXPECT_EQ(listed->back().updated_at_unix, 1000);  // pinned, oldest, last
  EXPECT_EQ((*listed)[489].updated_at_unix, 1110);  // the newest 490 unpinned rows
  EXPECT_EQ(list_history(db, 0)->size(), 0u);
  EXPECT_EQ(list_history(db, 1000)->size(), 600u);
}

TEST(History, EntriesCarryTheirPageReadMarkCountsAndNextChapter) {
  auto db = testing::memory_database();
  exec(db,
       "INSERT INTO series_chapters VALUES ('s', 'a', 'a3', '3'), ('s', 'a', 'a10', '10'),"
       " ('s', 'a', 'a4', '4'), ('s', 'a', 'a35', '3.5'), ('s', 'a', 'a4b', '4.0'),"
       " ('s', 'b', 'b12', '12'), ('s', 'b', 'b12x', '12'), ('s', 'b', 'b13', '13');"
       "INSERT INTO reading_progress VALUES ('s', 'a', 'a3', 7, 20, 1, ''),"
       " ('s', 'b', 'b13', 4, 9, 1, '');"
       "INSERT INTO read_chapters VALUES ('s', 'b', 'b12', 1), ('s', 'b', 'b12x', 1);");
  add_history(db, "s", "a", "a3", false, 30, "Ch. 3");
  add_history(db, "s", "b", "b12x", false, 20, "Ch. 12");
  add_history(db, "s", "c", "c1", true, 10, "Ch. 1");
  // Counts: chapters numbered 12 twice count once; 4 and 4.0 are two numbers. Next after 3
  // among 3.5, 4 and 10 is 3.5; after 12 comes 13. A saved position in another chapter gives
  // page 0 of 0. A series without a stored list has no counts and no next chapter.
  EXPECT_EQ(history(db), (Lines{"s/a a3 Ch. 3 7/20 unread 0of5 a35=3.5 - 30",
                                "s/b b12x Ch. 12 0/0 read 1of2 b13=13 - 20",
                                "s/c c1 Ch. 1 0/0 unread - - pinned 10"}));
  // Between the number texts 4 and 4.0 the text decides: 4.
  exec(db, "UPDATE history SET chapter_id = 'a35' WHERE manga_id = 'a'");
  EXPECT_EQ(history(db).front(), "s/a a35 Ch. 3 0/0 unread 0of5 a4=4 - 30");
}

TEST(History, DamagedSeriesJsonFailsTheWholeList) {
  auto db = testing::memory_database();
  add_history(db, "s", "a", "c", false, 1);
  exec(db, "INSERT INTO history VALUES ('s', 'b', '{\"id\":', 'c', 'C', 0, 2)");
  auto listed = list_history(db, 500);
  ASSERT_FALSE(listed);
  EXPECT_TRUE(listed.error().is<StorageError::Json>()) << display(listed.error());
  EXPECT_TRUE(display(listed.error()).starts_with("stored data could not be decoded: "));
}

// Every history row is read, also beyond the cut, and the column that does not read is named by
// its place among the list's columns: record, chapter, label, pin, time, then the saved
// position's chapter, page and page count. A value that does not read fails before a record
// that does not, and the check saved by an earlier listing sees every later write of a row or
// its saved position.
TEST(History, AColumnThatDoesNotReadFailsTheWholeList) {
  const std::string prefix = "database operation failed: ";
  struct Case {
    const char* damage;
    std::string message;
  };
  const Case cases[] = {
      {"UPDATE history SET manga_json = x'7b7d' WHERE manga_id = 'old'",
       "Invalid column type Blob at index: 0, name: manga_json"},
      {"UPDATE history SET chapter_id = x'63' WHERE manga_id = 'old'",
       "Invalid column type Blob at index: 1, name: chapter_id"},
      {"UPDATE history SET chapter_label = CAST(x'ff' AS TEXT) WHERE manga_id = 'old'",
       "Conversion error from type Text at index: 2, "},
      {"UPDATE history SET pinned = 'yes' WHERE manga_id = 'old'",
       "Invalid column type Text at index: 3, name: pinned"},
      {"UPDATE history SET updated_at = 1.5 WHERE manga_id = 'old'",
       "Invalid column type Real at index: 4, name: updated_at"},
      {"UPDATE reading_progress SET chapter_id = x'63' WHERE manga_id = 'old'",
       "Invalid column type Blob at index: 5, name: chapter_id"},
      // The saved position is on another chapter, and still it is read.
      {"UPDATE reading_progress SET page_index = 4294967296 WHERE manga_id = 'old'",
       "Integer 4294967296 out of range at index 6"},
      {"INSERT INTO reading_progress VALUES ('s', 'new', 'c', 1, 'many', 1, '')",
       "Invalid column type Text at index: 7, name: page_count"},
      // The row first in list order names the failure, not the row stored first.
      {"UPDATE history SET chapter_label = x'6c' WHERE manga_id = 'new';"
       "UPDATE history SET updated_at = 3, chapter_id = x'63' WHERE manga_id = 'old'",
       "Invalid column type Blob at index: 1, name: chapter_id"},
      {"UPDATE history SET manga_json = '{' WHERE manga_id = 'new';"
       "UPDATE reading_progress SET page_index = 'some' WHERE manga_id = 'old'",
       "Invalid column type Text at index: 6, name: page_index"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.damage);
    auto db = testing::memory_database();
    add_history(db, "s", "new", "c", false, 2);
    add_history(db, "s", "old", "c", false, 1);
    exec(db, "INSERT INTO reading_progress VALUES ('s', 'old', 'other', 1, 2, 1, '')");
    ASSERT_EQ(history(db, 1).size(), 1u);
    exec(db, c.damage);
    for (int again = 0; again < 2; ++again) {
      auto listed = list_history(db, 1);
      if (listed) {
        ADD_FAILURE() << "the list was read";
        break;
      }
      EXPECT_TRUE(display(listed.error()).starts_with(prefix + c.message))
          << display(listed.error());
    }
  }
}

// Linked copies A (mangadex) and B (weebcentral) of one title, A preferred.
class LinkedHistory : public ::testing::Test {
 protected:
  void SetUp() override {
    exec(db_,
         "INSERT INTO series_links (source_id, manga_id, title_id, preferred) VALUES"
         " ('mangadex', 'a', 1, 1), ('weebcentral', 'b', 1, 0);"
         "INSERT INTO series_chapters VALUES ('mangadex', 'a', 'ch-9', '9'),"
         " ('weebcentral', 'b', 'w9', '9'), ('weebcentral', 'b', 'w10', '10');");
  }
  LibraryDatabase db_ = testing::memory_database();
};

TEST_F(LinkedHistory, TitleKeepsTheFurthestCopyAtTheFirstPlacePinnedAndLatest) {
  add_history(db_, "other", "x", "c", false, 150);
  add_history(db_, "mangadex", "a", "ch-9", true, 200, "A's label");
  add_history(db_, "weebcentral", "b", "w10", false, 100, "B's label");
  // The preferred copy A has no chapter 10: the entry stays on B.
  EXPECT_EQ(history(db_), (Lines{"weebcentral/b w10 B's label 0/0 unread 0of2 - pinned 200",
                                 "other/x c label 0/0 unread - - - 150"}));
}

// The list walks the rows in list order and stops once the cut is full: a pinned title whose
// later time comes from an unpinned copy still goes before an older pinned entry.
TEST_F(LinkedHistory, TheCutSeesATitlesTimeFromItsUnpinnedCopy) {
  add_history(db_, "mangadex", "a", "ch-9", true, 1);
  add_history(db_, "other", "x", "c", true, 50);
  add_history(db_, "weebcentral", "b", "w9", false, 300);
  add_history(db_, "other", "y", "c", false, 400);
  EXPECT_EQ(history(db_, 1), (Lines{"mangadex/a ch-9 label 0/0 unread 0of1 - pinned 300"}));
  EXPECT_EQ(history(db_, 2), (Lines{"mangadex/a ch-9 label 0/0 unread 0of1 - pinned 300",
                                    "other/x c label 0/0 unread - - pinned 50"}));
  EXPECT_EQ(history(db_, 3), (Lines{"other/y c label 0/0 unread - - - 400",
                                    "mangadex/a ch-9 label 0/0 unread 0of1 - pinned 300",
                                    "other/x c label 0/0 unread - - pinned 50"}));
}

TEST_F(LinkedHistory, EqualScoresKeepTheFirstEntryInQueryOrder) {
  add_history(db_, "mangadex", "a", "no-number", false, 100);
  add_history(db_, "weebcentral", "b", "also-none", false, 300);
  EXPECT_EQ(history(db_), (Lines{"weebcentral/b also-none label 0/0 unread 0of2 - - 300"}));
}

// Only decimal notation scores: a number text "inf" or "nan" (left by an older file) scores as
// no number, below the copy at 9.
TEST_F(LinkedHistory, NumberWordsScoreAsNoNumber) {
  for (const char* word : {"inf", "nan"}) {
    SCOPED_TRACE(word);
    LibraryDatabase db = testing::memory_database();
    exec(db, fmt::format("INSERT INTO series_links (source_id, manga_id, title_id, preferred) "
                         "VALUES ('weebcentral', 'a', 1, 1), ('weebcentral', 'b', 1, 0);"
                         "INSERT INTO series_chapters VALUES ('weebcentral', 'a', 'w9', '9'),"
                         " ('weebcentral', 'b', 'wx', '{}');",
                         word));
    add_history(db, "weebcentral", "b", "wx", false, 300);
    add_history(db, "weebcentral", "a", "w9", false, 100);
    EXPECT_EQ(history(db), (Lines{"weebcentral/a w9 label 0/0 unread 0of1 - - 300"}));
  }
}

TEST_F(LinkedHistory, EntryMovesOntoThePreferredCopyWithItsPageAndReadMarks) {
  exec(db_,
       "INSERT INTO series_chapters VALUES ('mangadex', 'a', 'ch-10', '10.0'),"
       " ('mangadex', 'a', 'u-10', '10');"
       "INSERT INTO reading_progress VALUES ('mangadex', 'a', 'u-10', 5, 30, 1, ''),"
       " ('weebcentral', 'b', 'w10', 2, 25, 1, '');"
       "INSERT INTO read_chapters VALUES ('weebcentral', 'b', 'w10', 1);");
  add_history(db_, "weebcentral", "b", "w10", false, 100, "B's label");
  // Without a stored record of A the entry stays on B.
  EXPECT_EQ(history(db_), (Lines{"weebcentral/b w10 B's label 2/25 read 1of2 - - 100"}));
  // With one, it shows A's chapter of exactly the number text 10 (not 10.0), A's saved page,
  // B's label, and counts A's chapter read by B's read mark.
  exec(db_,
       "INSERT INTO library (source_id, manga_id, title, manga_json, status, added_at) "
       "VALUES ('mangadex', 'a', 'A', '" +
           records::manga_to_json(testing::manga("mangadex", "a", "A")) + "', 'reading', 1)");
  auto listed = list_history(db_, 500);
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->front().manga, testing::manga("mangadex", "a", "A"));
  EXPECT_EQ(line(listed->front()), "mangadex/a u-10 B's label 5/30 read 1of3 - - 100");
}

// The list as lines, or the kind of error that failed it.
Lines listing(LibraryDatabase& db) {
  auto listed = list_history(db, 500);
  if (!listed) return {listed.error().is<StorageError::Json>() ? "Json" : display(listed.error())};
  Lines out;
  for (const HistoryEntry& e : *listed) out.push_back(line(e));
  return out;
}

// The list worked out afresh by a connection of its own that has saved nothing yet; it opens
// the file read-only, so that it writes nothing the tested connection could notice.
Lines fresh_listing(const std::filesystem::path& path) {
  auto connection = Connection::open(path.string(), OpenMode::ReadOnly);
  EXPECT_TRUE(connection) << display(connection.error());
  if (!connection) return {};
  EXPECT_TRUE(prepare_connection_cache(*connection));
  LibraryDatabase fresh(std::move(*connection));
  return listing(fresh);
}

TEST(History, SavedReadingsFollowEveryChangeThatAltersTheList) {
  testing::TempFolder folder;
  const auto path = folder.path() / "library.sqlite3";
  auto opened = open_database_at(path);
  ASSERT_TRUE(opened) << display(opened.error());
  LibraryDatabase& db = *opened;
  const auto manifest = [&](std::string_view source, std::string_view id,
                            const std::vector<std::pair<std::string, std::string>>& list) {
    ASSERT_TRUE(save_series_manifest(db, testing::manifest(source, id, list), 1));
  };
  const auto visit = [&](std::string_view source, std::string_view id, std::string_view chapter,
                         std::string_view label, std::int64_t at) {
    ASSERT_TRUE(record_history_visit(db, testing::manga(source, id),
                                     records::ChapterId{std::string(chapter)}, label, at));
  };
  const auto read = [&](std::string_view source, std::string_view id, std::string_view chapter,
                        bool is_read) {
    const records::ChapterId ids[] = {records::ChapterId{std::string(chapter)}};
    ASSERT_TRUE(set_chapter_read(db, key(source, id), ids, is_read, 5));
  };
  // A title of A (preferred) and B; X and Y stand alone, Y without a chapter list.
  manifest("mangadex", "a", {{"ch-1", "1"}, {"ch-2", "2"}, {"ch-3", "3"}});
  manifest("weebcentral", "b", {{"w1", "1"}, {"w2", "2"}, {"w3", "3"}, {"w4", "4"}});
  manifest("s", "x", {{"x1", "1"}, {"x2", "2"}});
  ASSERT_TRUE(link_series(db, testing::manga("mangadex", "a"), testing::manga("weebcentral", "b")));
  visit("mangadex", "a", "ch-1", "A 1", 50);
  visit("weebcentral", "b", "w2", "B 2", 100);
  visit("s", "x", "x1", "X 1", 200);
  visit("s", "y", "y1", "Y 1", 300);

  struct Step {
    const char* change;
    std::function<void()> make;
    Lines expected;
  };
  const Step steps[] = {
      {"none",
       [] {},
       {"s/y y1 Y 1 0/0 unread - - - 300", "s/x x1 X 1 0/0 unread 0of2 x2=2 - 200",
        "mangadex/a ch-2 B 2 0/0 unread 0of3 ch-3=3 - 100"}},
      {"a visit",
       [&] { visit("s", "x", "x2", "X 2", 400); },
       {"s/x x2 X 2 0/0 unread 0of2 - - 400", "s/y y1 Y 1 0/0 unread - - - 300",
        "mangadex/a ch-2 B 2 0/0 unread 0of3 ch-3=3 - 100"}},
      // Pins both copies' rows.
      {"a pin",
       [&] { ASSERT_TRUE(set_history_pinned(db, key("mangadex", "a"), true)); },
       {"s/x x2 X 2 0/0 unread 0of2 - - 400", "s/y y1 Y 1 0/0 unread - - - 300",
        "mangadex/a ch-2 B 2 0/0 unread 0of3 ch-3=3 pinned 100"}},
      {"a read mark on the linked copy",
       [&] { read("weebcentral", "b", "w2", true); },
       {"s/x x2 X 2 0/0 unread 0of2 - - 400", "s/y y1 Y 1 0/0 unread - - - 300",
        "mangadex/a ch-2 B 2 0/0 read 1of3 ch-3=3 pinned 100"}},
      {"a read mark taken back",
       [&] { read("weebcentral", "b", "w2", false); },
       {"s/x x2 X 2 0/0 unread 0of2 - - 400", "s/y y1 Y 1 0/0 unread - - - 300",
        "mangadex/a ch-2 B 2 0/0 unread 0of3 ch-3=3 pinned 100"}},
      // Number 2 is another chapter of A now, and 4 follows it.
      {"a chapter list replaced",
       [&] {
         manifest("mangadex", "a", {{"ch-1", "1"}, {"u-2", "2"}, {"ch-4", "4"}});
       },
       {"s/x x2 X 2 0/0 unread 0of2 - - 400", "s/y y1 Y 1 0/0 unread - - - 300",
        "mangadex/a u-2 B 2 0/0 unread 0of3 ch-4=4 pinned 100"}},
      {"a link removed",
       [&] { ASSERT_TRUE(unlink_series(db, key("weebcentral", "b"))); },
       {"s/x x2 X 2 0/0 unread 0of2 - - 400", "s/y y1 Y 1 0/0 unread - - - 300",
        "weebcentral/b w2 B 2 0/0 unread 0of4 w3=3 pinned 100",
        "mangadex/a ch-1 A 1 0/0 unread 0of3 u-2=2 pinned 50"}},
      {"a row removed",
       [&] { ASSERT_TRUE(remove_series_history(db, key("s", "y"))); },
       {"s/x x2 X 2 0/0 unread 0of2 - - 400",
        "weebcentral/b w2 B 2 0/0 unread 0of4 w3=3 pinned 100",
        "mangadex/a ch-1 A 1 0/0 unread 0of3 u-2=2 pinned 50"}},
      {"a read mark on a series alone",
       [&] { read("weebcentral", "b", "w2", true); },
       {"s/x x2 X 2 0/0 unread 0of2 - - 400", "weebcentral/b w2 B 2 0/0 read 1of4 w3=3 pinned 100",
        "mangadex/a ch-1 A 1 0/0 unread 0of3 u-2=2 pinned 50"}},
      // X (preferred) and B tie at chapter 2: B's pinned row comes first and stays, shown on X
      // at X's time, and B's read mark counts on X.
      {"a link added",
       [&] {
         ASSERT_TRUE(link_series(db, testing::manga("s", "x"), testing::manga("weebcentral", "b")));
       },
       {"s/x x2 B 2 0/0 read 1of2 - pinned 400",
        "mangadex/a ch-1 A 1 0/0 unread 0of3 u-2=2 pinned 50"}},
      {"a saved position",
       [&] { exec(db, "INSERT INTO reading_progress VALUES ('s', 'x', 'x2', 3, 9, 1, '')"); },
       {"s/x x2 B 2 3/9 read 1of2 - pinned 400",
        "mangadex/a ch-1 A 1 0/0 unread 0of3 u-2=2 pinned 50"}},
      // X's row is merged away, so only the check of every record finds it.
      {"a record that no longer reads",
       [&] { exec(db, "UPDATE history SET manga_json = '{\"id\":' WHERE manga_id = 'x'"); },
       {"Json"}},
      {"the record stored again",
       [&] { visit("s", "x", "x2", "X 2", 400); },
       {"s/x x2 B 2 3/9 read 1of2 - pinned 400",
        "mangadex/a ch-1 A 1 0/0 unread 0of3 u-2=2 pinned 50"}},
      {"a row replaced by one whose record does not read",
       [&] {
         exec(db, "INSERT OR REPLACE INTO history VALUES ('s', 'x', '{', 'x2', 'X 2', 0, 400)");
       },
       {"Json"}},
      {"the record stored once more",
       [&] { visit("s", "x", "x2", "X 2", 400); },
       {"s/x x2 B 2 3/9 read 1of2 - pinned 400",
        "mangadex/a ch-1 A 1 0/0 unread 0of3 u-2=2 pinned 50"}},
      // B is ahead now, and X has no chapter 3.
      {"a visit further on the other copy",
       [&] { visit("weebcentral", "b", "w3", "B 3", 100); },
       {"weebcentral/b w3 B 3 0/0 unread 1of4 w4=4 pinned 400",
        "mangadex/a ch-1 A 1 0/0 unread 0of3 u-2=2 pinned 50"}},
      // B's row names another series, outside the title.
      {"writes from another connection",
       [&] {
         auto other = Connection::open(path.string(), OpenMode::ReadWrite);
         ASSERT_TRUE(other) << display(other.error());
         exec(*other,
              "INSERT INTO read_chapters VALUES ('mangadex', 'a', 'ch-1', 1),"
              " ('s', 'x', 'x2', 1);"
              "DELETE FROM series_chapters WHERE manga_id = 'x' AND chapter_id = 'x1';"
              "UPDATE history SET manga_json = replace(manga_json, '\"b\"', '\"a\"')"
              " WHERE manga_id = 'b';");
       },
       {"s/x x2 X 2 3/9 read 1of1 - - 400", "weebcentral/a w3 B 3 0/0 unread - - pinned 100",
        "mangadex/a ch-1 A 1 0/0 read 1of3 u-2=2 pinned 50"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.change);
    step.make();
    EXPECT_EQ(listing(db), step.expected);
    // Read twice: the second reading takes what the first one saved.
    EXPECT_EQ(listing(db), step.expected);
    EXPECT_EQ(fresh_listing(path), step.expected);
  }
}

}  // namespace
}  // namespace velpra::storage
