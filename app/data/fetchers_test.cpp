// The "db" reads over seeded in-memory databases.
#include "app/data/fetchers.h"

#include <gtest/gtest.h>

#include "src/storage/bookmarks.h"
#include "src/storage/downloads.h"
#include "src/storage/duplicates/duplicates.h"
#include "src/storage/library.h"
#include "src/storage/manifests.h"
#include "src/storage/reading_time.h"
#include "src/testing/storage/test_database.h"
#include "ui-library/testing/scratch.h"

namespace velpra::ui::data {
namespace {

using storage::testing::exec;
using storage::testing::key;
using storage::testing::manga;
using storage::testing::manifest;

// A fixed clock, so the statistics windows don't depend on the day the tests run.
constexpr std::int64_t kNow = 1'700'000'000;

// All entries share one added time, so the tests here can't rely on it to order them.
records::LibraryEntry entry(std::string_view source, std::string_view id, std::string_view title) {
  records::LibraryEntry out;
  out.manga = manga(source, id, title);
  out.added_at_unix = 100;
  return out;
}

// Nothing stored must read as an empty value, not as an error, for a series the database has never
// seen as well.
TEST(Fetchers, AnEmptyDatabaseGivesEmptyValues) {
  auto db = storage::testing::memory_database();
  EXPECT_TRUE(fetch_history(db)->empty());
  EXPECT_TRUE(fetch_library(db)->empty());
  EXPECT_TRUE(fetch_updates(db)->empty());
  EXPECT_TRUE(fetch_bookmarks(db)->empty());
  EXPECT_TRUE(fetch_downloads(db)->empty());
  EXPECT_TRUE(fetch_linked(db, key("mangadex", "x"))->empty());
  const auto shelves = fetch_shelves(db);
  ASSERT_TRUE(shelves);
  EXPECT_TRUE(shelves->shelves.empty());
  EXPECT_TRUE(shelves->members.empty());
  EXPECT_EQ(*fetch_unseen_updates(db), 0u);
  const auto stats = fetch_stats(db, kNow);
  ASSERT_TRUE(stats);
  EXPECT_EQ(stats->overview.seconds, 0u);
  EXPECT_TRUE(stats->top.empty());
  const auto duplicates = fetch_duplicates(db);
  ASSERT_TRUE(duplicates);
  EXPECT_TRUE(duplicates->groups.empty());
  const auto state = fetch_series_state(db, key("mangadex", "x"), kNow);
  ASSERT_TRUE(state);
  EXPECT_FALSE(state->entry);
  EXPECT_FALSE(state->progress);
  EXPECT_TRUE(state->read.empty() && state->downloads.empty() && state->found.empty());
}

TEST(Fetchers, BookmarksAreLabelledFromTheStoredManifest) {
  auto db = storage::testing::memory_database();
  // The padded " 7.50 " shows that the label is trimmed but keeps its digits as written.
  ASSERT_TRUE(storage::save_series_manifest(
      db, manifest("mangadex", "a", {{"c1", "1"}, {"c2", " 7.50 "}}), 100));
  // Newest first: c2, then a chapter the manifest no longer lists, then a series with none.
  ASSERT_TRUE(storage::set_page_bookmark(db, key("mangadex", "a"), {"c2"}, 4, 300, true));
  // The four times, 300, 200, 150 and 100, fix the order of the rows. The one at 150 belongs to
  // series "b", which has no manifest, so three items remain and "c1" of series "a" moves up to
  // index 2.
  ASSERT_TRUE(storage::set_page_bookmark(db, key("mangadex", "a"), {"gone"}, 0, 200, true));
  ASSERT_TRUE(storage::set_page_bookmark(db, key("mangadex", "b"), {"c1"}, 1, 150, true));
  ASSERT_TRUE(storage::set_page_bookmark(db, key("mangadex", "a"), {"c1"}, 2, 100, true));
  const auto items = fetch_bookmarks(db);
  ASSERT_TRUE(items) << items.error();
  ASSERT_EQ(items->size(), 3u);
  EXPECT_EQ((*items)[0].chapter, "Ch. 7.50");
  EXPECT_EQ((*items)[0].page, 4u);
  EXPECT_EQ((*items)[1].chapter, "Chapter");
  EXPECT_EQ((*items)[1].chapter_id.text, "gone");
  EXPECT_EQ((*items)[2].chapter, "Ch. 1");
  // Series "b" has a bookmark on a "c1" too, so the series is checked to show that the right one
  // was dropped.
  EXPECT_EQ((*items)[2].manga.id.text, "a");
}

TEST(Fetchers, SeriesStateStopsAtTheFirstFailingRead) {
  auto db = storage::testing::memory_database();
  ASSERT_TRUE(storage::add_to_library(db, entry("mangadex", "a", "A")));
  // Succeeds before the tables are dropped, so the later failure can only come from the drop.
  auto state = fetch_series_state(db, key("mangadex", "a"), kNow);
  ASSERT_TRUE(state) << state.error();
  ASSERT_TRUE(state->entry);
  EXPECT_EQ(state->entry->manga.title, "A");
  // The fourth read (downloads) fails; the fifth (bookmarks) would fail differently.
  exec(db, "DROP TABLE downloads; DROP TABLE page_bookmarks;");
  state = fetch_series_state(db, key("mangadex", "a"), kNow);
  ASSERT_FALSE(state);
  // The table named in the text tells which read failed first. Reordering the reads in
  // fetch_series_state so that bookmarks come before downloads would change it.
  EXPECT_EQ(state.error(), "database operation failed: no such table: downloads");
}

TEST(Fetchers, StatsDropRankedSeriesStoredNowhere) {
  auto db = storage::testing::memory_database();
  ASSERT_TRUE(storage::add_to_library(db, entry("mangadex", "kept", "Kept")));
  ASSERT_TRUE(storage::add_reading_time(db, key("mangadex", "kept"), kNow, 60, 3));
  // The unknown series gets ten times the reading time, 600 seconds against 60, so it ranks first.
  // Dropping the leader must not lose the series behind it.
  ASSERT_TRUE(storage::add_reading_time(db, key("mangadex", "nowhere"), kNow, 600, 30));
  const auto stats = fetch_stats(db, kNow);
  ASSERT_TRUE(stats) << stats.error();
  // The overview still ranks both series; only the resolved list beside it is shorter.
  EXPECT_EQ(stats->overview.top.size(), 2u);
  ASSERT_EQ(stats->top.size(), 1u);
  EXPECT_EQ(stats->top[0].first.title, "Kept");
  EXPECT_EQ(stats->top[0].second, 60u);
}

TEST(Fetchers, DuplicatesGroupLookalikeTitles) {
  auto db = storage::testing::memory_database();
  // The same title from two sources makes the pair; the third title shares none of its words and
  // must stay ungrouped.
  ASSERT_TRUE(storage::add_to_library(db, entry("mangadex", "a", "The Long Road Home")));
  ASSERT_TRUE(storage::add_to_library(db, entry("weebcentral", "b", "The Long Road Home")));
  ASSERT_TRUE(storage::add_to_library(db, entry("mangadex", "c", "Something Else Entirely")));
  const auto duplicates = fetch_duplicates(db);
  ASSERT_TRUE(duplicates) << duplicates.error();
  ASSERT_EQ(duplicates->groups.size(), 1u);
  EXPECT_EQ(duplicates->groups[0].size(), 2u);
  // `entries` lists the whole library, grouped or not, so the copies in the group appear here
  // again.
  EXPECT_EQ(duplicates->entries.size(), 3u);
  // The expected order is that of SeriesRef, as `grouped` is filled from a sorted set, not the
  // order of matching.
  EXPECT_EQ(duplicates->grouped,
            (std::vector<records::SeriesRef>{key("mangadex", "a"), key("weebcentral", "b")}));
}

TEST(Fetchers, AListThatReachesItsCapSaysSoOnce) {
  vorl::testing::LogCapture log;
  auto db = storage::testing::memory_database();
  // Writes 1000 rows, exactly kBookmarksCap, the smallest number that triggers the note. Raising
  // the cap means raising the limit in this statement and the number in the expected message. The
  // pages run from 1 to 1000, so no two rows are alike.
  exec(db,
       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
       "INSERT INTO page_bookmarks (source_id, manga_id, chapter_id, page, created_at) "
       "SELECT 'mangadex', 'a', 'c', i, i FROM n;");
  // Series "a" has no manifest here, so every row is dropped from the result. The note is still
  // due, as it is decided on the rows read.
  ASSERT_TRUE(fetch_bookmarks(db));
  const auto records = log.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, fw::log::Level::Info);
  EXPECT_EQ(records[0].target, "velpra::ui::data");
  EXPECT_EQ(records[0].message, "the bookmarks list is cut at 1000 entries");
}

// The three calls take different error paths: the library through capped, the shelves by
// converting the error themselves, and the bookmarks by passing on a text that capped has already
// converted. The text must come out the same from each, with nothing added.
TEST(Fetchers, AFailureGivesTheStorageErrorsText) {
  auto db = storage::testing::memory_database();
  storage::testing::poison(db);
  EXPECT_EQ(fetch_library(db).error(), "database lock was poisoned");
  EXPECT_EQ(fetch_shelves(db).error(), "database lock was poisoned");
  EXPECT_EQ(fetch_bookmarks(db).error(), "database lock was poisoned");
}

}  // namespace
}  // namespace velpra::ui::data
