/*
 * Exercises the update queries against an in-memory database that each test fills for itself.
 * Small helpers insert library series and update rows under the one source 's', and turn the
 * listed updates into short strings, so that an expectation checks order and content at once.
 * Results without a set order are sorted before they are compared.
 */
#include "src/storage/chapter_updates.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "src/storage/read_marks.h"
#include "src/testing/storage/test_database.h"

namespace velpra::storage {
namespace {

using testing::exec;
using testing::key;
using testing::rows;
using Rows = std::vector<std::string>;

// The title goes into both the title column, which the list sorts by, and the record, which the
// printed title comes from. A failed ASSERT here leaves only this helper, not the calling test.
void library_series(LibraryDatabase& db, std::string_view manga, std::string_view title,
                    std::string_view status = "reading") {
  const auto added = db.with_connection([&](Connection& c) {
    return c.execute(
        "INSERT INTO library (source_id, manga_id, title, manga_json, status, added_at) "
        "VALUES ('s', ?1, ?2, ?3, ?4, 1)",
        manga, title, records::manga_to_json(testing::manga("s", manga, title)), status);
  });
  ASSERT_TRUE(added) << display(added.error());
}

// The arguments are pasted into the SQL text, so none may contain a single quote. Without a column
// list, the values depend on the table's column order.
void update(LibraryDatabase& db, std::string_view manga, std::string_view chapter,
            std::string_view number, std::int64_t found_at, bool seen = false) {
  exec(db, fmt::format("INSERT INTO chapter_updates VALUES ('s', '{}', '{}', '{}', {}, {})", manga,
                       chapter, number, found_at, seen ? 1 : 0));
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value; after a failed
// query the result is empty.
Rows listed(LibraryDatabase& db, std::int64_t limit = 1000) {
  const auto updates = list_chapter_updates(db, limit);
  EXPECT_TRUE(updates) << display(updates.error());
  Rows out;
  if (updates) {
    for (const auto& u : *updates) {
      out.push_back(fmt::format("{} {} {} {}{}", u.manga.title, u.chapter_id.text, u.number,
                                u.found_at, u.seen ? " seen" : ""));
    }
  }
  return out;
}

// Titles compare without ASCII case: "alpha" before "Beta", which byte order would put first.
TEST(ChapterUpdates, ListNewestFirstThenTitleThenHighestNumber) {
  auto db = testing::memory_database();
  library_series(db, "b", "Beta");
  library_series(db, "a", "alpha");
  update(db, "b", "b1", "1", 100);
  update(db, "a", "a2", "2", 100);
  update(db, "a", "a10", "10", 100);
  update(db, "a", "a9", "9.5", 100);
  update(db, "a", "ax", "extra", 100);
  update(db, "b", "b9", "9", 200);
  // The update found at 200 leads although its series sorts second by title. Among those found at
  // 100, alpha's go first, by value: 10, 9.5, 2, then "extra" as 0.
  EXPECT_EQ(listed(db), (Rows{"Beta b9 9 200", "alpha a10 10 100", "alpha a9 9.5 100",
                              "alpha a2 2 100", "alpha ax extra 100", "Beta b1 1 100"}));
  EXPECT_EQ(listed(db, 2), (Rows{"Beta b9 9 200", "alpha a10 10 100"}));

  // One series whose record does not read fails the whole list.
  exec(db, "UPDATE library SET manga_json = 'not json' WHERE manga_id = 'b'");
  // Only Beta's record is broken, yet alpha's readable rows are not returned either.
  const auto failed = list_chapter_updates(db, 1000);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().is<StorageError::Json>()) << display(failed.error());
}

TEST(ChapterUpdates, ReadChaptersAndSeriesOutsideTheLibraryAreLeftOut) {
  auto db = testing::memory_database();
  library_series(db, "m", "M");
  update(db, "m", "c1", "1", 10);
  update(db, "m", "c2", "2", 20);
  // This series has no library row, so the count below is 2 although the table holds three
  // updates.
  update(db, "gone", "g1", "1", 30);
  EXPECT_EQ(count_unseen_updates(db), 2u);

  ASSERT_TRUE(set_chapter_read(db, key("s", "m"), testing::chapter_ids({"c2"}), true, 5));
  EXPECT_EQ(listed(db), Rows{"M c1 1 10"});
  EXPECT_EQ(count_unseen_updates(db), 1u);
  ASSERT_TRUE(set_chapter_read(db, key("s", "m"), testing::chapter_ids({"c2"}), false, 0));
  EXPECT_EQ(listed(db), (Rows{"M c2 2 20", "M c1 1 10"}));

  ASSERT_TRUE(mark_all_updates_seen(db));
  EXPECT_EQ(count_unseen_updates(db), 0u);
  EXPECT_EQ(listed(db), (Rows{"M c2 2 20 seen", "M c1 1 10 seen"}));
  // Counts the table directly: the row of "gone", which the list never showed, was marked seen
  // too.
  EXPECT_EQ(rows(db, "SELECT COUNT(*) FROM chapter_updates WHERE seen = 1"), Rows{"3"});
}

TEST(ChapterUpdates, ClearingOneSeriesOrAll) {
  auto db = testing::memory_database();
  // No library series is added, since the functions tested here read and delete update rows
  // without joining the library.
  update(db, "a", "a1", "1", 10);
  update(db, "a", "a2", "2", 11);
  update(db, "b", "b1", "1", 12);

  auto one = get_series_chapter_updates(db, key("s", "a"));
  ASSERT_TRUE(one);
  std::sort(one->begin(), one->end());
  EXPECT_EQ(*one, (std::vector<UpdateTime>{{"1", 10}, {"2", 11}}));
  const auto all = list_all_chapter_updates(db);
  ASSERT_TRUE(all);
  EXPECT_EQ(all->size(), 2u);
  EXPECT_EQ(all->at(key("s", "b")), (std::vector<UpdateTime>{{"1", 12}}));

  ASSERT_TRUE(clear_chapter_updates(db, key("s", "a")));
  EXPECT_EQ(rows(db, "SELECT chapter_id FROM chapter_updates"), Rows{"b1"});
  ASSERT_TRUE(clear_chapter_updates(db, std::nullopt));
  EXPECT_EQ(rows(db, "SELECT COUNT(*) FROM chapter_updates"), Rows{"0"});
}

TEST(ChapterUpdates, SeriesToCheckPutNeverFetchedFirstAndSkipFinishedOnes) {
  auto db = testing::memory_database();
  library_series(db, "old", "Old");
  library_series(db, "recent", "Recent", "on_hold");
  library_series(db, "never", "Never", "Reading");
  library_series(db, "done", "Done", "completed");
  library_series(db, "dropped", "Dropped", "dropped");
  // "done" has the oldest time, 1, and would come before "old" if its status did not keep it out.
  // "never" gets no manifest, which gives it the empty time.
  exec(db,
       "INSERT INTO series_manifests VALUES ('s', 'old', '{}', 100), ('s', 'recent', '{}', 160),"
       " ('s', 'done', '{}', 1);");
  // Compared unsorted, because here the order is part of the result.
  EXPECT_EQ(list_series_to_check(db), (std::vector<SeriesToCheck>{{key("s", "never"), std::nullopt},
                                                                  {key("s", "old"), 100},
                                                                  {key("s", "recent"), 160}}));

  auto times = list_library_manifest_times(db);
  ASSERT_TRUE(times);
  Rows titles;
  for (const auto& [manga, at] : *times) {
    titles.push_back(manga.title + (at ? fmt::format("@{}", *at) : ""));
  }
  std::sort(titles.begin(), titles.end());
  EXPECT_EQ(titles, (Rows{"Never", "Old@100", "Recent@160"}));

  exec(db, "UPDATE library SET manga_json = 'not json' WHERE manga_id = 'old'");
  const auto failed = list_library_manifest_times(db);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().is<StorageError::Json>());

  // Unread, the records fail only where one is read.
  auto listed = list_library_manifest_rows(db);
  ASSERT_TRUE(listed);
  // Sorting by key gives never, old, recent, so index 1 is the series whose record was broken
  // above and index 2 is one that still reads.
  std::sort(listed->begin(), listed->end(),
            [](const auto& a, const auto& b) { return a.series < b.series; });
  // Has to be an ASSERT: the loop and the fixed indexes below would run past the end of either
  // array if the size were different.
  ASSERT_EQ(listed->size(), 3u);
  const std::pair<records::SeriesRef, std::optional<std::int64_t>> expected[] = {
      {key("s", "never"), std::nullopt}, {key("s", "old"), 100}, {key("s", "recent"), 160}};
  for (std::size_t i = 0; i < listed->size(); ++i) {
    EXPECT_EQ((*listed)[i].series, expected[i].first);
    EXPECT_EQ((*listed)[i].manifest_updated_at, expected[i].second);
  }
  // A readable row parses although another row of the same list holds a broken record.
  EXPECT_EQ(read_library_record((*listed)[2])->title, "Recent");
  const auto unread = read_library_record((*listed)[1]);
  ASSERT_FALSE(unread);
  EXPECT_TRUE(unread.error().is<StorageError::Json>());
}

}  // namespace
}  // namespace velpra::storage
