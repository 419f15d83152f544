/*
 * Checks how library entries, reading positions and the library page are stored, by running the
 * storage functions on SQLite databases in memory or in a temporary folder. Small builders make
 * entries and positions, which go in through the storage functions or as direct SQL; the result is
 * compared as joined row text or as one line per entry. The page tests rest on one idea: a page of
 * one row and a listing of the whole library are read in different ways, and both must give the
 * same entries, order and failures. The count tests set the chapter counts on the page beside
 * counts worked out afresh, after each of a chain of changes. Each test opens its own database, so
 * tests share no state, but steps inside a test often build on the ones before.
 */
#include "src/storage/library.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <span>

#include "src/storage/backup.h"
#include "src/storage/links/linked_history.h"
#include "src/storage/links/series_links.h"
#include "src/storage/manifests.h"
#include "src/storage/read_marks.h"
#include "src/storage/restore.h"
#include "src/storage/series_move.h"
#include "src/storage/shelves.h"
#include "src/testing/storage/test_database.h"

namespace velpra::storage {
namespace {

namespace fs = std::filesystem;
using records::LibraryEntry;
using records::LibraryStatus;
using testing::exec;
using testing::key;
using testing::rows;
using Rows = std::vector<std::string>;

// The title is selected twice, from its own column and from inside the JSON record, so a write
// that changes one and leaves the other behind shows up in the comparison.
constexpr std::string_view kLibraryRows =
    "SELECT source_id, manga_id, title, cover_url, json_extract(manga_json, '$.title'), status, "
    "favorite, pinned, added_at, last_read_at FROM library ORDER BY source_id, manga_id";

// The source is fixed to "src", and flags, position, counts and last update stay at their
// defaults. A test that needs another source must replace the manga afterwards.
LibraryEntry entry(std::string_view manga, std::string_view title, std::int64_t added,
                   std::optional<std::int64_t> last_read = std::nullopt,
                   LibraryStatus status = LibraryStatus::Reading) {
  LibraryEntry e;
  e.manga = testing::manga("src", manga, title);
  e.status = status;
  e.added_at_unix = added;
  e.last_read_at_unix = last_read;
  return e;
}

// The page count is fixed at 20, so only chapter, page and time vary between positions. The time
// is what decides whether a save may replace the stored position.
records::ReadingProgress position(std::string_view manga, std::string_view chapter,
                                  std::uint32_t page, std::int64_t at) {
  return {records::SourceId{"src"},
          records::MangaId{std::string(manga)},
          records::ChapterId{std::string(chapter)},
          page,
          20,
          at};
}

// One line per entry: manga, status, flags, times, position, counts, last update.
std::string line(const LibraryEntry& e) {
  // Missing optional values print as "-", which keeps them apart from a stored 0. An entry read at
  // 500 on page 3 of 9 in c2, with one of two chapters read and an update at 80, ends in "500
  // c2@3/9 1of2 80".
  return fmt::format("{} {} {}{} {} {} {} {} {}", e.manga.id.text, records::stored_text(e.status),
                     e.favorite ? "F" : "-", e.pinned ? "P" : "-", e.added_at_unix,
                     e.last_read_at_unix ? fmt::format("{}", *e.last_read_at_unix) : "-",
                     e.progress ? fmt::format("{}@{}/{}", e.progress->chapter_id.text,
                                              e.progress->page_index, e.progress->page_count)
                                : "-",
                     e.chapters ? fmt::format("{}of{}", e.chapters->read, e.chapters->total) : "-",
                     e.last_update_unix ? fmt::format("{}", *e.last_update_unix) : "-");
}

// A library row written directly, with a status text of any kind.
void library_row(LibraryDatabase& db, std::string_view manga, std::string_view title,
                 std::string_view status, bool favorite, bool pinned, std::int64_t added,
                 std::optional<std::int64_t> last_read) {
  // The row bypasses add_to_library because that function takes its status from the enum and could
  // not store texts such as "paused" or an empty one.
  const auto added_row = db.with_connection([&](Connection& c) {
    return c.execute(
        "INSERT INTO library (source_id, manga_id, title, manga_json, status, favorite, pinned, "
        "added_at, last_read_at) VALUES ('src', ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
        manga, title, records::manga_to_json(testing::manga("src", manga, title)), status, favorite,
        pinned, added, last_read);
  });
  // ASSERT_TRUE leaves only this helper, not the calling test, which goes on with the row missing
  // and is still reported as failed.
  ASSERT_TRUE(added_row) << display(added_row.error());
}

// A failed listing is recorded by the EXPECT and then returned as no rows. A caller expecting an
// empty page would see equal values, yet the test fails all the same.
Rows page(LibraryDatabase& db, std::size_t limit, std::int64_t offset = 0) {
  auto listed = list_library_page(db, limit, offset);
  EXPECT_TRUE(listed) << display(listed.error());
  Rows out;
  if (listed) {
    for (const LibraryEntry& e : *listed) out.push_back(line(e));
  }
  return out;
}

TEST(Library, AddingAgainUpdatesInPlaceAndKeepsTheFirstTimeAdded) {
  auto db = testing::memory_database();
  LibraryEntry first = entry("m", "Old", 100, 150, LibraryStatus::Planned);
  first.manga.cover = *url::parse("https://img.example/c.png");
  ASSERT_TRUE(add_to_library(db, first));
  EXPECT_EQ(rows(db, kLibraryRows),
            Rows{"src|m|Old|https://img.example/c.png|Old|planned|0|0|100|150"});

  // No cover stores NULL; no last-read time keeps the stored one; added_at stays.
  LibraryEntry again = entry("m", "New", 999, std::nullopt, LibraryStatus::OnHold);
  again.favorite = true;
  again.pinned = true;
  // The position is set to show that add_to_library does not write it: the count of
  // reading_progress rows at the end of the test must still be 0.
  again.progress = records::LibraryProgress{records::ChapterId{"c"}, 1, 2};
  ASSERT_TRUE(add_to_library(db, again));
  EXPECT_EQ(rows(db, kLibraryRows), Rows{"src|m|New|NULL|New|on_hold|1|1|100|150"});

  // 120 is earlier than the stored 150 and still replaces it. Adding an entry takes over whatever
  // last-read time it carries; only a missing time leaves the stored one alone. The field change
  // tested next behaves differently and keeps the later time.
  again.last_read_at_unix = 120;
  ASSERT_TRUE(add_to_library(db, again));
  EXPECT_EQ(rows(db, kLibraryRows), Rows{"src|m|New|NULL|New|on_hold|1|1|100|120"});
  EXPECT_EQ(rows(db, "SELECT COUNT(*) FROM reading_progress"), Rows{"0"});
}

TEST(Library, AFieldChangeWritesThatFieldOnly) {
  // The stored row: planned, favorite, pinned, last read at 150. Each change comes from a stale
  // copy (reading, nothing set, last read at 120) with one field changed.
  struct Case {
    LibraryField field;
    std::string_view after;
  };
  // The stale entry differs from the stored row in every value, so any extra column written would
  // show. With Favorite, only the flag goes from 1 to 0. With Added, title, status and flags are
  // taken over, while added_at stays 100 although 999 is offered and last_read_at stays 150
  // although 120 is offered.
  const Case cases[] = {
      {LibraryField::Favorite, "src|m|Old|NULL|Old|planned|0|1|100|150"},
      {LibraryField::Pinned, "src|m|Old|NULL|Old|planned|1|0|100|150"},
      {LibraryField::Status, "src|m|Old|NULL|Old|on_hold|1|1|100|150"},
      // The whole entry, but the added and last-read times never move back.
      {LibraryField::Added, "src|m|New|NULL|New|on_hold|0|0|100|150"},
  };
  // Each case gets a new database, since a change left over from the case before would alter the
  // row that the expected text assumes.
  for (const auto& c : cases) {
    auto db = testing::memory_database();
    LibraryEntry stored = entry("m", "Old", 100, 150, LibraryStatus::Planned);
    stored.favorite = stored.pinned = true;
    ASSERT_TRUE(add_to_library(db, stored));
    const LibraryEntry stale = entry("m", "New", 999, 120, LibraryStatus::OnHold);
    ASSERT_TRUE(update_library_field(db, stale, c.field));
    EXPECT_EQ(rows(db, kLibraryRows), Rows{std::string(c.after)})
        << static_cast<int>(c.field);
  }
}

// With no row to update, naming a single field is not enough to build one, so the whole entry is
// inserted whichever field was named. Status dropped and the favorite flag differ from the
// defaults of a new entry, which proves that the other columns come from the entry too.
TEST(Library, AFieldChangeOfASeriesRemovedMeanwhileAddsItBackWhole) {
  for (const auto field :
       {LibraryField::Favorite, LibraryField::Pinned, LibraryField::Status, LibraryField::Added}) {
    auto db = testing::memory_database();
    LibraryEntry shown = entry("m", "M", 100, 150, LibraryStatus::Dropped);
    shown.favorite = true;
    ASSERT_TRUE(update_library_field(db, shown, field));
    EXPECT_EQ(rows(db, kLibraryRows), Rows{"src|m|M|NULL|M|dropped|1|0|100|150"});
  }
}

TEST(Library, RemovingTakesTheLibraryRowOnly) {
  auto db = testing::memory_database();
  ASSERT_TRUE(add_to_library(db, entry("m", "M", 1)));
  ASSERT_TRUE(upsert_reading_progress(db, position("m", "c1", 3, 5)));
  exec(db,
       "INSERT INTO read_chapters VALUES ('src', 'm', 'c1', 1);"
       "INSERT INTO series_manifests VALUES ('src', 'm', '{}', 1);");
  // The result tells whether a row was deleted: true the first time, false when the row is already
  // gone or never existed. Neither of the latter is an error.
  EXPECT_EQ(remove_from_library(db, key("src", "m")), true);
  EXPECT_EQ(remove_from_library(db, key("src", "m")), false);
  EXPECT_EQ(remove_from_library(db, key("src", "never")), false);
  // All four counts come back as one row, so "0|1|1|1" shows at once that position, read marks and
  // manifest outlive the library row and are there again if the series is added back.
  EXPECT_EQ(rows(db,
                 "SELECT (SELECT COUNT(*) FROM library), (SELECT COUNT(*) FROM reading_progress), "
                 "(SELECT COUNT(*) FROM read_chapters), (SELECT COUNT(*) FROM series_manifests)"),
            Rows{"0|1|1|1"});
}

TEST(ReadingProgress, MovesOnlyForwardWhileLastReadOnlyGrows) {
  constexpr std::string_view kState =
      "SELECT p.chapter_id, p.page_index, p.updated_at, p.device, "
      "(SELECT last_read_at FROM library WHERE manga_id = 'm') FROM reading_progress AS p "
      "WHERE p.manga_id = 'm'";
  auto db = testing::memory_database();
  ASSERT_TRUE(add_to_library(db, entry("m", "M", 1, 10)));
  // The position is inserted directly so that it carries a device name. The steps below can then
  // tell a position left untouched, which keeps "other-device", from one overwritten, whose device
  // becomes empty.
  exec(db, "INSERT INTO reading_progress VALUES ('src', 'm', 'c5', 4, 20, 100, 'other-device')");
  // The steps run in order on one database, each starting from the state the last one left.
  // Position and last_read_at follow separate rules: a save at 50 loses to the position stored at
  // 100, yet raises last_read_at from 10 to 50. The save at 200 then loses to 300 on both counts.
  struct Step {
    const char* what;
    records::ReadingProgress saved;
    std::string after;
  } steps[] = {
      // Older than the stored position: the position stays, last_read_at still rises to 50.
      {"older", position("m", "c1", 0, 50), "c5|4|100|other-device|50"},
      // Equal time: overwritten, and the position becomes this installation's.
      {"equal", position("m", "c6", 2, 100), "c6|2|100||100"},
      {"later", position("m", "c7", 9, 300), "c7|9|300||300"},
      // An older save never lowers last_read_at.
      {"older again", position("m", "c1", 0, 200), "c7|9|300||300"},
  };
  for (const auto& step : steps) {
    ASSERT_TRUE(upsert_reading_progress(db, step.saved)) << step.what;
    EXPECT_EQ(rows(db, kState), Rows{step.after}) << step.what;
  }
  const auto read = get_reading_progress(db, key("src", "m"));
  ASSERT_TRUE(read && *read);
  EXPECT_EQ(**read, position("m", "c7", 9, 300));
  // Having no position is a success that holds nothing. A database error would not compare equal
  // to nullopt, so this also proves that the read itself worked.
  EXPECT_EQ(get_reading_progress(db, key("src", "none")), std::nullopt);

  // A series outside the library gets its position and no library row.
  ASSERT_TRUE(upsert_reading_progress(db, position("stranger", "c1", 1, 7)));
  EXPECT_EQ(rows(db, "SELECT manga_id FROM library"), Rows{"m"});
  EXPECT_EQ(rows(db, "SELECT chapter_id, device FROM reading_progress WHERE manga_id = 'stranger'"),
            Rows{"c1|"});
}

TEST(ReadingProgress, AFailedLibraryUpdateRollsThePositionBack) {
  auto db = testing::memory_database();
  // The library row is needed for the injected failure: the trigger fires per updated row, so
  // without an entry for "m" the save would go through.
  ASSERT_TRUE(add_to_library(db, entry("m", "M", 1)));
  // The trigger makes the second of two writes fail, the one to last_read_at. The position written
  // in the same call must then disappear as well, so both writes have to share one transaction.
  exec(db,
       "CREATE TEMP TRIGGER fail_last_read BEFORE UPDATE OF last_read_at ON library"
       " BEGIN SELECT RAISE(ABORT, 'injected failure'); END;");
  const auto failed = upsert_reading_progress(db, position("m", "c1", 1, 5));
  ASSERT_FALSE(failed);
  EXPECT_EQ(display(failed.error()), "database operation failed: injected failure");
  EXPECT_EQ(rows(db, "SELECT COUNT(*) FROM reading_progress"), Rows{"0"});
}

TEST(LibraryPage, OrdersPinnedThenRecentThenTitleWithEachEntrysState) {
  auto db = testing::memory_database();
  EXPECT_EQ(page(db, 10000), Rows{});
  // The rows are inserted out of page order, so insertion order cannot pass for sorting. The
  // pinned row leads despite its time of 1, then come 500 (last read) and 400 (added, as it was
  // never read), and the two rows at 300 are settled by title, with Alpha before beta though beta
  // went in first.
  library_row(db, "pinned-old", "P", "completed", false, true, 1, std::nullopt);
  library_row(db, "recent", "R", "Reading", true, false, 1, 500);
  library_row(db, "added-late", "A", "paused", false, false, 400, std::nullopt);
  library_row(db, "beta", "beta", "", false, false, 300, std::nullopt);
  library_row(db, "alpha", "Alpha", "on_hold", false, false, 300, std::nullopt);
  // Of the chapters c1 and c2 only c1 is marked read, giving 1of2. The last update is the later of
  // 70 and 80, and it counts even though its chapter c9 is not among the series' known chapters.
  exec(db,
       "INSERT INTO reading_progress VALUES ('src', 'recent', 'c2', 3, 9, 1, '');"
       "INSERT INTO series_chapters VALUES ('src', 'recent', 'c1', '1'), ('src', 'recent', 'c2',"
       " '2');"
       "INSERT INTO read_chapters VALUES ('src', 'recent', 'c1', 1);"
       "INSERT INTO chapter_updates (source_id, manga_id, chapter_id, number, found_at) VALUES"
       " ('src', 'recent', 'c2', '2', 70), ('src', 'recent', 'c9', '9', 80);");
  const Rows all = {
      "pinned-old completed -P 1 - - - -", "recent reading F- 1 500 c2@3/9 1of2 80",
      "added-late reading -- 400 - - - -", "alpha on_hold -- 300 - - - -",
      "beta reading -- 300 - - - -",
  };
  // The largest size_t does not fit the signed 64-bit integers SQLite works with, so this limit
  // must be brought into range rather than bound as it is. It has to mean "everything", just as
  // 10000 does here.
  EXPECT_EQ(page(db, std::numeric_limits<std::size_t>::max()), all);
  EXPECT_EQ(page(db, 10000), all);
  EXPECT_EQ(page(db, 1), Rows{all[0]});
  EXPECT_EQ(page(db, 2, 3), (Rows{all[3], all[4]}));
}

TEST(LibraryPage, ARecordThatDoesNotReadFailsTheWholeList) {
  // A cut record, one whose title holds a byte that is not UTF-8, and one stored as bytes.
  struct Case {
    std::string_view record;
    std::string_view failure;
  };
  const Case cases[] = {
      {"'{\"id\":'", "stored data could not be decoded: "},
      {"CAST(X'7B226964223A2261FF227D' AS TEXT)",
       "database operation failed: Conversion error from type Text at index: 0, "},
      {"X'7B7D'", "database operation failed: Invalid column type Blob at index: 0"},
  };
  for (const auto& [record, failure] : cases) {
    SCOPED_TRACE(record);
    auto db = testing::memory_database();
    // The good rows are added at 2 to 6 and the bad one at 1, so the bad row sorts last, at offset
    // 5. That is why a limit of 1 with offset 5 reads it alone, while a limit of 10 meets it after
    // five rows that read well.
    for (int i = 0; i < 5; ++i) {
      ASSERT_TRUE(add_to_library(db, entry(fmt::format("good-{}", i), "G", 2 + i)));
    }
    exec(db, fmt::format("INSERT INTO library (source_id, manga_id, title, manga_json, status, "
                         "added_at) VALUES ('src', 'bad', 'B', {}, 'reading', 1)",
                         record));
    // The bad row alone (read row by row) and in the whole library (read by tables).
    for (const auto& [limit, offset] : {std::pair<std::size_t, std::int64_t>{1, 5}, {10, 0}}) {
      // One unreadable record fails the listing as a whole; the good rows are not returned without
      // it. Only the start of the message is compared, as the rest is detail from the decoder or
      // from SQLite's side.
      const auto listed = list_library_page(db, limit, offset);
      ASSERT_FALSE(listed);
      EXPECT_TRUE(display(listed.error()).starts_with(failure)) << display(listed.error());
    }
    const auto one = get_library_entry(db, key("src", "bad"));
    ASSERT_FALSE(one);
    EXPECT_TRUE(display(one.error()).starts_with(failure)) << display(one.error());
  }
}

// A library of every kind of row the page meets: one id on sources of short and long names,
// empty, non-ASCII and case-differing titles, records with and without a cover, format and
// people, every status text, flags, ties of pin, time and title, positions, saved counts with
// and without a total, counts still to make, updates, linked copies and shelves.
void fill_varied_library(LibraryDatabase& db) {
  const char* sources[] = {"src", "cubari-proxy:imgur-a-long-source-name", "mangadex"};
  const char* titles[] = {"",      "Émile et l'Ōkami", "beta", "Beta", "ALPHA",
                          "alpha", "日本語の題",       "Zed",  "zed",  "ß und Straße"};
  const char* statuses[] = {"reading", "planned", "completed", "on_hold", "dropped", "paused", ""};
  // The source follows i % 3 and the id i % 10. Because 3 and 10 share no factor, the 30 rounds
  // give each pair of source and id exactly once, so no insert collides with another. Changing the
  // number of sources, ids or rounds can break this.
  for (int i = 0; i < 30; ++i) {
    // Each id is on all three sources.
    records::Manga m =
        testing::manga(sources[i % 3], fmt::format("m-{:02}", i % 10), titles[i % 10]);
    if (i % 4 == 0) m.cover.reset();
    if (i % 5 == 0) m.format = records::MangaFormat::Webtoon;
    if (i % 2 == 0) m.authors = {"Ёжик", fmt::format("Author {}", i)};
    m.description = i % 3 == 0 ? std::string() : std::string(static_cast<std::size_t>(i * 7), 'd');
    const std::optional<std::int64_t> last_read =
        i % 3 == 0 ? std::nullopt : std::optional<std::int64_t>(100 + i % 4);
    // Written with direct SQL, since the statuses include "paused" and an empty text, which an
    // entry's enum cannot express. Title and cover are stored both as columns and in the JSON
    // record, and must agree for the row to be consistent.
    const auto added = db.with_connection([&](Connection& c) {
      return c.execute(
          "INSERT INTO library (source_id, manga_id, title, cover_url, manga_json, status, "
          "favorite, pinned, added_at, last_read_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, "
          "?10)",
          m.attribution.source.text, m.id.text, m.title,
          m.cover ? std::optional<std::string>(std::string(m.cover->href())) : std::nullopt,
          records::manga_to_json(m), statuses[i % 7], i % 6 == 0, i % 8 == 0, 100 + i % 5,
          last_read);
    });
    ASSERT_TRUE(added) << display(added.error());
    const auto key = records::series_ref(m);
    if (i % 2 == 1) {
      exec(db,
           fmt::format("INSERT INTO reading_progress VALUES ('{}', '{}', 'c-{}', {}, {}, 5, '')",
                       key.first.text, key.second.text, i, i % 4, 10 + i));
    }
    // Rows with i % 3 equal to 2, which are the ones on the third source, get no chapters, so
    // entries without any chapter list of their own are part of the comparison.
    if (i % 3 != 2) {
      exec(db, fmt::format("INSERT INTO series_chapters VALUES ('{0}', '{1}', 'c-1', '1'), "
                           "('{0}', '{1}', 'c-2', '2');",
                           key.first.text, key.second.text));
      if (i % 2 == 0) {
        exec(db, fmt::format("INSERT INTO read_chapters VALUES ('{}', '{}', 'c-1', 3)",
                             key.first.text, key.second.text));
      }
    }
    // The two times cross as i grows: at i = 1 they are 41 and 59, at i = 29 they are 69 and 31.
    // The newest update is thus sometimes the first row inserted and sometimes the second, so
    // simply taking the last row would be caught.
    if (i % 4 == 1) {
      exec(db, fmt::format("INSERT INTO chapter_updates (source_id, manga_id, chapter_id, number, "
                           "found_at) VALUES ('{0}', '{1}', 'c-7', '7', {2}), "
                           "('{0}', '{1}', 'c-8', '8', {3})",
                           key.first.text, key.second.text, 40 + i, 60 - i));
    }
    // This links the rows 3, 10, 17 and 24 to copies that have no library row, so the library
    // still holds 30 entries afterwards.
    if (i % 7 == 3) {
      const records::Manga copy = testing::manga("weebcentral", fmt::format("copy-{}", i), "Copy");
      ASSERT_TRUE(link_series(db, m, copy));
    }
  }
  const auto shelf = create_shelf(db, "Évora");
  ASSERT_TRUE(shelf);
  // Both members are rows that the loop created: i = 1 gives m-01 on the second source and i = 5
  // gives m-05 on the third.
  const std::vector<records::SeriesRef> members{key(sources[1], "m-01"), key(sources[2], "m-05")};
  ASSERT_TRUE(set_series_shelves(db, *shelf, members, true));
  // Saved counts for some series, one without a total; the others are counted by the listing.
  exec(db,
       "INSERT OR REPLACE INTO chapter_counts VALUES ('src', 'm-00', 1, 2), ('src', 'm-03', 0, "
       "NULL)");
}

TEST(LibraryPage, AWholeLibraryReadsAsItsRowsOneByOne) {
  auto db = testing::memory_database();
  fill_varied_library(db);
  const auto whole = list_library_page(db, std::numeric_limits<std::size_t>::max(), 0);
  ASSERT_TRUE(whole) << display(whole.error());
  ASSERT_EQ(whole->size(), 30u);
  // A page of one row is read row by row; the listing of them all reads the tables whole.
  for (std::size_t i = 0; i < whole->size(); ++i) {
    // Each offset is a separate query, so this works only if the order is total: rows equal in
    // pin, time and title must still be settled the same way in every query, or a row would be
    // repeated or skipped between pages.
    const auto one = list_library_page(db, 1, static_cast<std::int64_t>(i));
    ASSERT_TRUE(one) << display(one.error());
    ASSERT_EQ(one->size(), 1u);
    EXPECT_EQ((*whole)[i], one->front()) << i << ": " << line((*whole)[i]) << " vs "
                                         << line(one->front());
  }
  // Pages of most of the library, and past its end.
  const auto tail = list_library_page(db, 25, 4);
  ASSERT_TRUE(tail) << display(tail.error());
  // Offset 4 with a limit of 25 covers the entries 4 to 28 of 30, leaving out the last one. The
  // page after it asks for 100 from offset 28 and must return just the two that remain.
  EXPECT_TRUE(std::ranges::equal(*tail, std::span(*whole).subspan(4, 25)));
  const auto past = list_library_page(db, 100, 28);
  ASSERT_TRUE(past) << display(past.error());
  EXPECT_TRUE(std::ranges::equal(*past, std::span(*whole).subspan(28)));
}

TEST(LibraryPage, AWholeLibraryFailsWithTheFailureOfItsFirstRowThatDoesNotRead) {
  // The series read first has a position out of range; one read later, with an earlier rowid,
  // has a record that does not read. Either way of reading fails with the first one's value.
  auto db = testing::memory_database();
  // Inserted first, this row has the lowest rowid, but its added time of 1 puts it last on the
  // page. A reader that scans the table in rowid order and stops at the first failure would report
  // this record instead of the position.
  exec(db,
       "INSERT INTO library (source_id, manga_id, title, manga_json, status, added_at)"
       " VALUES ('src', 'bad-json', 'B', '{\"id\":', 'reading', 1)");
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(add_to_library(db, entry(fmt::format("fine-{}", i), "F", 5)));
  }
  ASSERT_TRUE(add_to_library(db, entry("bad-position", "P", 9)));
  // 5000000000 is above 4294967295, the largest value the 32-bit page index can hold. SQLite
  // stores it without complaint, so the failure arises only when the row is read.
  exec(db,
       "INSERT INTO reading_progress VALUES ('src', 'bad-position', 'c', 5000000000, 1, 1, '')");
  const auto first = list_library_page(db, 1, 0);
  ASSERT_FALSE(first);
  const auto whole = list_library_page(db, 100, 0);
  ASSERT_FALSE(whole);
  for (const auto* failed : {&first, &whole}) {
    EXPECT_TRUE(display(failed->error())
                    .starts_with("database operation failed: Integer 5000000000 out of range"))
        << display(failed->error());
  }
}

// A library large enough that its records decode on several threads: each entry gets its own
// series, and of records that do not read, the one first in the page's order fails the list,
// though it has the latest rowid and others fail in other threads' shares.
TEST(LibraryPage, ALargeLibraryDecodesEachRecordIntoItsOwnEntry) {
  auto db = testing::memory_database();
  constexpr int kCount = 2'000;
  for (int i = 0; i < kCount; ++i) {
    // Id, title and added time all derive from i, so an entry that received a neighbour's record
    // would show a mismatch in the loop below.
    ASSERT_TRUE(add_to_library(db, entry(fmt::format("m-{:04}", i), fmt::format("T {}", i), i)));
  }
  const auto whole = list_library_page(db, std::numeric_limits<std::size_t>::max(), 0);
  ASSERT_TRUE(whole) << display(whole.error());
  ASSERT_EQ(whole->size(), static_cast<std::size_t>(kCount));
  for (int k = 0; k < kCount; ++k) {
    // Newest added first.
    const int i = kCount - 1 - k;
    const LibraryEntry& e = (*whole)[static_cast<std::size_t>(k)];
    ASSERT_EQ(e.manga.id.text, fmt::format("m-{:04}", i)) << k;
    ASSERT_EQ(e.manga.title, fmt::format("T {}", i)) << k;
    ASSERT_EQ(e.added_at_unix, i) << k;
  }

  // Broken records spread over the rowids; the newest one is first in the page.
  for (const int i : {3, 700, 1'300}) {
    exec(db, fmt::format("UPDATE library SET manga_json = '{{\"id\": {}' WHERE manga_id = 'm-{:04}'",
                         i, i));
  }
  // An added time of 9000 is above the 1999 of the newest regular row, which puts this entry at
  // offset 0 although it was inserted last.
  exec(db, "INSERT INTO library (source_id, manga_id, title, manga_json, status, added_at)"
           " VALUES ('src', 'newest', 'N', '[1, 2', 'reading', 9000)");
  const auto failed = list_library_page(db, std::numeric_limits<std::size_t>::max(), 0);
  ASSERT_FALSE(failed);
  // A page of one row can fail only on its own record, so its message is the reference for what
  // the whole listing must report.
  const auto first_row = list_library_page(db, 1, 0);
  ASSERT_FALSE(first_row);
  EXPECT_EQ(display(failed.error()), display(first_row.error()));
}

// A file's library as large as the page's reading splits over two connections: the records on
// one, the positions and updates on the other, in one snapshot. It reads as its rows do one by
// one, also while another connection holds the write lock (the reading then stays on one
// connection), and fails with the failure of its first row that does not read.
TEST(LibraryPage, ALargeFileLibraryReadsAsItsRowsOneByOne) {
  // The folder is declared before the database and is therefore destroyed after it, once the
  // connections to the file are closed.
  testing::TempFolder folder;
  const auto path = folder.path() / "library.sqlite3";
  auto db = open_database_at(path);
  ASSERT_TRUE(db) << display(db.error());
  constexpr int kCount = 600;
  // One transaction covers all the inserts, so the 600 entries are not committed one by one. An
  // error returned from the lambda ends up in "filled" and is checked there.
  const auto filled = db->with_connection([&](Connection& c) {
    return transaction(c, [&]() -> std::expected<void, StorageError> {
      for (int i = 0; i < kCount; ++i) {
        // Times and titles repeat on purpose, so that many rows tie. For i = 40 the last-read time
        // is 0, a stored value that must not be mistaken for never read.
        const std::optional<std::int64_t> read =
            i % 3 == 0 ? std::nullopt : std::optional<std::int64_t>(i % 40);
        auto added = add_to_library(
            c, entry(fmt::format("m-{:04}", i), fmt::format("T {}", i % 50), i % 97, read));
        if (!added) return added;
      }
      // The bound 599 is kCount - 1 and the printf pattern yields the same ids as the fmt pattern
      // above. Both must change along with them, or the rows would belong to no library entry and
      // the totals checked below would no longer hold.
      return c.execute_batch(
          "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 599) "
          "INSERT INTO reading_progress SELECT 'src', printf('m-%04d', i), 'c-' || i, i % 7, 10, "
          "i, '' FROM n WHERE i % 2 = 1;"
          "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 599) "
          "INSERT INTO chapter_updates SELECT 'src', printf('m-%04d', i), 'c-9', '9', 1000 + i, 0 "
          "FROM n WHERE i % 3 = 0;"
          "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 599) "
          "INSERT INTO series_chapters SELECT 'src', printf('m-%04d', i), 'c-1', '1' "
          "FROM n WHERE i % 5 = 0;");
    });
  });
  ASSERT_TRUE(filled) << display(filled.error());

  const auto whole = list_library_page(*db, std::numeric_limits<std::size_t>::max(), 0);
  ASSERT_TRUE(whole) << display(whole.error());
  ASSERT_EQ(whole->size(), static_cast<std::size_t>(kCount));
  // Positions sit on odd i and updates on multiples of 3, giving 300 and 200. Without these
  // totals, the comparison below would also pass if both ways of reading lost the same values.
  EXPECT_EQ(std::ranges::count_if(*whole, [](const auto& e) { return e.progress.has_value(); }),
            kCount / 2);
  EXPECT_EQ(
      std::ranges::count_if(*whole, [](const auto& e) { return e.last_update_unix.has_value(); }),
      kCount / 3);
  for (std::size_t i = 0; i < whole->size(); ++i) {
    const auto one = list_library_page(*db, 1, static_cast<std::int64_t>(i));
    ASSERT_TRUE(one) << display(one.error());
    ASSERT_EQ(one->size(), 1u);
    ASSERT_EQ((*whole)[i], one->front())
        << i << ": " << line((*whole)[i]) << " vs " << line(one->front());
  }

  auto other = Connection::open(path.string(), OpenMode::ReadWrite);
  ASSERT_TRUE(other) << display(other.error());
  // BEGIN IMMEDIATE takes the write lock at once, without waiting for a first write. SQLite still
  // lets others read, so the listing must succeed and not wait for the lock or fail on it.
  exec(*other, "BEGIN IMMEDIATE");
  const auto while_held = list_library_page(*db, std::numeric_limits<std::size_t>::max(), 0);
  // The lock is given up before the result is checked, and the updates further down need it to be
  // free.
  exec(*other, "ROLLBACK");
  ASSERT_TRUE(while_held) << display(while_held.error());
  EXPECT_EQ(*while_held, *whole);

  // A position out of range and a record that does not read, each first in the page's order.
  const auto id_at = [&](std::size_t at) { return (*whole)[at].manga.id.text; };
  const auto record_of = [&](std::size_t at) {
    auto json = db->with_connection([&](Connection& c) {
      return c.query_value<std::string>("SELECT manga_json FROM library WHERE manga_id = ?1",
                                        id_at(at));
    });
    // EXPECT is used because ASSERT can only return from a function without a result. On failure
    // the lambda gives back an empty text.
    EXPECT_TRUE(json);
    return json.value_or("");
  };
  // The search begins in the middle so that there are rows on both sides for the broken record.
  // Half of the entries have a position, so the step forward is short of the end in practice, and
  // the index is at least 300, which keeps the one 5 below it valid.
  std::size_t positioned = 300;
  while (!(*whole)[positioned].progress) ++positioned;
  const std::uint32_t page_index = (*whole)[positioned].progress->page_index;
  // The position stays at one place while the broken record lies first after it and then before
  // it. In the first round the position must be reported, in the second the record, so neither
  // kind of failure may win merely because its table is read first.
  for (const std::size_t broken_record : {positioned + 5, positioned - 5}) {
    SCOPED_TRACE(broken_record);
    const std::string record = record_of(broken_record);
    exec(*db, fmt::format("UPDATE reading_progress SET page_index = 5000000000 "
                          "WHERE manga_id = '{}'",
                          id_at(positioned)));
    exec(*db, fmt::format("UPDATE library SET manga_json = '{{\"id\":' WHERE manga_id = '{}'",
                          id_at(broken_record)));
    const auto failed = list_library_page(*db, std::numeric_limits<std::size_t>::max(), 0);
    const std::size_t first = std::min(positioned, broken_record);
    const auto alone = list_library_page(*db, 1, static_cast<std::int64_t>(first));
    // Both values are put back before the results are checked, so the second round starts from a
    // library with nothing else broken in it.
    ASSERT_TRUE(db->with_connection([&](Connection& c) {
      return c.execute("UPDATE library SET manga_json = ?1 WHERE manga_id = ?2", record,
                       id_at(broken_record));
    }));
    exec(*db, fmt::format("UPDATE reading_progress SET page_index = {} WHERE manga_id = '{}'",
                          page_index, id_at(positioned)));
    ASSERT_FALSE(failed);
    ASSERT_FALSE(alone);
    // The column of the position differs between the two ways of reading.
    const std::string_view expected = first == positioned
                                          ? "database operation failed: Integer 5000000000"
                                          : "stored data could not be decoded: ";
    EXPECT_TRUE(display(failed.error()).starts_with(expected)) << display(failed.error());
    EXPECT_TRUE(display(alone.error()).starts_with(expected)) << display(alone.error());
  }
  // The mended library must equal the first listing entry by entry, which shows that both rounds
  // restored their values and that the failed listings left the database usable.
  const auto mended = list_library_page(*db, std::numeric_limits<std::size_t>::max(), 0);
  ASSERT_TRUE(mended) << display(mended.error());
  EXPECT_EQ(*mended, *whole);
}

// The page's counts beside the counts worked out afresh for each series, one line each.
Rows counts_with_fresh(LibraryDatabase& db) {
  Rows out;
  // The page is listed before anything is counted afresh, so its numbers are taken as a user of
  // the page would get them. The limit of 100 is far above the few entries the callers store.
  const auto listed = list_library_page(db, 100, 0);
  EXPECT_TRUE(listed) << display(listed.error());
  if (!listed) return out;
  for (const LibraryEntry& e : *listed) {
    const auto fresh = db.with_connection(
        [&](Connection& c) { return linked_chapter_counts(c, records::series_ref(e.manga)); });
    EXPECT_TRUE(fresh);
    const auto text = [](const std::optional<records::ChapterCounts>& counts) {
      return counts ? fmt::format("{}of{}", counts->read, counts->total) : std::string("-");
    };
    out.push_back(
        fmt::format("{} {} {}", e.manga.id.text, text(e.chapters), fresh ? text(*fresh) : "error"));
  }
  return out;
}

TEST(LibraryPage, SavedCountsFollowEveryChangeTheyDependOn) {
  auto db = testing::memory_database();
  testing::seed_three_copy_title(db);
  // Each id doubles as the title and all entries share the added time 1, so the page lists them by
  // title: alone, cb, md, wc. The first three listed here are the linked copies; "alone" begins
  // without a link.
  for (const auto& [source, id] : {std::pair{"mangadex", "md"},
                                   {"cubari-proxy:imgur", "cb"},
                                   {"weebcentral", "wc"},
                                   {"src", "alone"}}) {
    LibraryEntry e = entry(id, id, 1);
    e.manga = testing::manga(source, id, id);
    ASSERT_TRUE(add_to_library(db, e));
  }
  exec(db, "INSERT INTO series_chapters VALUES ('src', 'alone', 'a1', '1')");
  struct Step {
    const char* change;
    Rows expected;  // id, counts on the page, counts worked out afresh
  };
  // Each step changes the state the last one left, so they cannot be reordered. Read marks reach
  // linked copies through the chapter number: once cb's chapter 12 gets the number 13, cb keeps
  // its 1of3, while md and wc fall to 0of3. Linking "alone", whose chapter 1 is read, lifts cb to
  // 2of3 and md to 1of3, but not wc, which was unlinked before.
  const Step steps[] = {
      {"", {"alone 0of1 0of1", "cb 0of3 0of3", "md 0of3 0of3", "wc 0of4 0of4"}},
      {"INSERT INTO read_chapters VALUES ('cubari-proxy:imgur', 'cb', '2', 1)",
       {"alone 0of1 0of1", "cb 1of3 1of3", "md 1of3 1of3", "wc 1of4 1of4"}},
      {"UPDATE read_chapters SET chapter_id = '12'",
       {"alone 0of1 0of1", "cb 1of3 1of3", "md 1of3 1of3", "wc 1of4 1of4"}},
      {"INSERT INTO read_chapters VALUES ('src', 'alone', 'a1', 1)",
       {"alone 1of1 1of1", "cb 1of3 1of3", "md 1of3 1of3", "wc 1of4 1of4"}},
      {"DELETE FROM series_chapters WHERE manga_id = 'wc' AND chapter_id = 'w-5'",
       {"alone 1of1 1of1", "cb 1of3 1of3", "md 1of3 1of3", "wc 1of3 1of3"}},
      {"UPDATE series_chapters SET number = '13' WHERE manga_id = 'cb' AND chapter_id = '12'",
       {"alone 1of1 1of1", "cb 1of3 1of3", "md 0of3 0of3", "wc 0of3 0of3"}},
      {"DELETE FROM series_links WHERE manga_id = 'wc'",
       {"alone 1of1 1of1", "cb 1of3 1of3", "md 0of3 0of3", "wc 0of3 0of3"}},
      {"INSERT INTO series_links (source_id, manga_id, title_id) VALUES ('src', 'alone', 1)",
       {"alone 1of1 1of1", "cb 2of3 2of3", "md 1of3 1of3", "wc 0of3 0of3"}},
      {"UPDATE series_links SET title_id = 2 WHERE manga_id = 'alone'",
       {"alone 1of1 1of1", "cb 1of3 1of3", "md 0of3 0of3", "wc 0of3 0of3"}},
      {"DELETE FROM series_chapters WHERE manga_id = 'alone'",
       {"alone - -", "cb 1of3 1of3", "md 0of3 0of3", "wc 0of3 0of3"}},
      // A copy without saved counts of its own still forgets those of its linked copies.
      {"DELETE FROM chapter_counts WHERE manga_id = 'cb';"
       "INSERT INTO read_chapters VALUES ('cubari-proxy:imgur', 'cb', '1', 1)",
       {"alone - -", "cb 2of3 2of3", "md 1of3 1of3", "wc 0of3 0of3"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.change);
    // The first step changes nothing. It only lists the page, so that counts are already saved
    // when the first real change comes.
    if (*step.change != '\0') exec(db, step.change);
    EXPECT_EQ(counts_with_fresh(db), step.expected);
    // Read twice: the second reading takes the saved counts.
    EXPECT_EQ(counts_with_fresh(db), step.expected);
  }
}

TEST(LibraryPage, CountsFollowWritesFromAnotherConnection) {
  testing::TempFolder folder;
  const auto path = folder.path() / "library.sqlite3";
  auto db = open_database_at(path);
  ASSERT_TRUE(db) << display(db.error());
  ASSERT_TRUE(add_to_library(*db, entry("m", "M", 1)));
  exec(*db, "INSERT INTO series_chapters VALUES ('src', 'm', 'c1', '1'), ('src', 'm', 'c2', '2')");
  // This listing matters beyond its result: it leaves 0of2 as the saved count, which the write
  // below must make invalid.
  EXPECT_EQ(page(*db, 10), Rows{"m reading -- 1 - - 0of2 -"});
  auto other = Connection::open(path.string(), OpenMode::ReadWrite);
  ASSERT_TRUE(other) << display(other.error());
  // The write comes through a connection that the database object knows nothing about. Noting
  // stale counts only in that object's memory would therefore leave the next page at 0of2.
  exec(*other, "INSERT INTO read_chapters VALUES ('src', 'm', 'c2', 5)");
  EXPECT_EQ(page(*db, 10), Rows{"m reading -- 1 - - 1of2 -"});
}

// The counts saved in the file through the module's own writes, across a restart and a restore
// of a backup: each step's page must match the counts worked out afresh.
TEST(LibraryPage, SavedCountsFollowTheWritesAcrossSessionsAndRestores) {
  testing::TempFolder folder;
  const auto path = folder.path() / "library.sqlite3";
  auto opened = open_database_at(path);
  ASSERT_TRUE(opened) << display(opened.error());
  // The database is held by pointer so that the restart step can close it and put a new one in its
  // place. The steps capture the pointer by reference and so use whichever database is open when
  // they run.
  auto db = std::make_unique<LibraryDatabase>(std::move(*opened));
  // A chapter numbered "2" gets the id "c2", the form in which the read marks below name it.
  const auto chapters = [](std::string_view id, std::initializer_list<const char*> numbers) {
    std::vector<std::pair<std::string, std::string>> list;
    for (const char* n : numbers) list.emplace_back(fmt::format("c{}", n), n);
    return testing::manifest("src", id, list);
  };
  const auto marks = [](std::initializer_list<const char*> ids) {
    std::vector<records::ChapterId> out;
    for (const char* id : ids) out.push_back(records::ChapterId{id});
    return out;
  };
  ASSERT_TRUE(add_to_library(*db, entry("a", "A", 1)));
  ASSERT_TRUE(add_to_library(*db, entry("b", "B", 2)));
  ASSERT_TRUE(save_series_manifest(*db, chapters("a", {"1", "2", "3"}), 10));
  ASSERT_TRUE(save_series_manifest(*db, chapters("b", {"1", "2"}), 10));
  const fs::path backup = folder.path() / "saved.backup";
  // An ASSERT inside a step's write leaves only that lambda. The loop still compares the counts
  // afterwards, so one failed write can bring further failures with it.
  struct Step {
    const char* change;
    std::function<void()> write;
    Rows expected;  // id, counts on the page, counts worked out afresh
  };
  // The steps form a chain. With c1 and c2 read, a shows 2of3; unmarking c1 gives 1of3, adding
  // chapter 4 gives 1of4, and cutting the list to 2 and 4 gives 1of2, because c2 is still read.
  // The order is b before a, as b was added later.
  const std::vector<Step> steps = {
      {"first reading", [] {}, {"b 0of2 0of2", "a 0of3 0of3"}},
      {"marked read",
       [&] { ASSERT_TRUE(set_chapter_read(*db, key("src", "a"), marks({"c1", "c2"}), true, 5)); },
       {"b 0of2 0of2", "a 2of3 2of3"}},
      {"marked unread",
       [&] { ASSERT_TRUE(set_chapter_read(*db, key("src", "a"), marks({"c1"}), false, 5)); },
       {"b 0of2 0of2", "a 1of3 1of3"}},
      {"chapters added",
       [&] { ASSERT_TRUE(save_series_manifest(*db, chapters("a", {"1", "2", "3", "4"}), 11)); },
       {"b 0of2 0of2", "a 1of4 1of4"}},
      {"chapters removed",
       [&] { ASSERT_TRUE(save_series_manifest(*db, chapters("a", {"2", "4"}), 12)); },
       {"b 0of2 0of2", "a 1of2 1of2"}},
      {"the program started again",
       [&] {
         // The old database is closed before the same file is opened again, so what is read
         // afterwards can only come from the file.
         db.reset();
         auto again = open_database_at(path);
         ASSERT_TRUE(again) << display(again.error());
         db = std::make_unique<LibraryDatabase>(std::move(*again));
         // The counts come from the file, not from counting again.
         EXPECT_EQ(rows(*db, "SELECT manga_id, read, total FROM chapter_counts ORDER BY 1"),
                   (Rows{"a|1|2", "b|0|2"}));
       },
       {"b 0of2 0of2", "a 1of2 1of2"}},
      {"marked read after the start",
       [&] { ASSERT_TRUE(set_chapter_read(*db, key("src", "a"), marks({"c4"}), true, 6)); },
       {"b 0of2 0of2", "a 2of2 2of2"}},
      {"removed and added back",
       [&] {
         // The mark on c2 is taken away while a is out of the library. When a returns, only c4 is
         // read, so the 2of2 saved before the removal must not come back with it.
         ASSERT_TRUE(remove_from_library(*db, key("src", "a")));
         ASSERT_TRUE(set_chapter_read(*db, key("src", "a"), marks({"c2"}), false, 6));
         ASSERT_TRUE(add_to_library(*db, entry("a", "A", 1)));
       },
       {"b 0of2 0of2", "a 1of2 1of2"}},
      {"backed up, then changed",
       [&] {
         // The backup is taken while b is at 0of2, and only then are its chapters marked read.
         // After the restore b must show 0of2 again; 2of2 would be a count that outlived the data
         // it was made from.
         ASSERT_TRUE(backup_database(*db, backup, {}, 20));
         ASSERT_TRUE(set_chapter_read(*db, key("src", "b"), marks({"c1", "c2"}), true, 7));
       },
       {"b 2of2 2of2", "a 1of2 1of2"}},
      {"the backup restored",
       [&] { ASSERT_TRUE(restore_database_backup(*db, backup, 30)); },
       {"b 0of2 0of2", "a 1of2 1of2"}},
      {"moved onto another series",
       [&] {
         // The mark on c1 is made first so that there is something to carry over: the new series
         // has three chapters and shows 1of3, b is gone from the page, and a keeps its counts.
         ASSERT_TRUE(set_chapter_read(*db, key("src", "b"), marks({"c1"}), true, 8));
         ASSERT_TRUE(move_series(*db, key("src", "b"), chapters("moved", {"1", "2", "3"}), false,
                                 40));
       },
       {"moved 1of3 1of3", "a 1of2 1of2"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.change);
    step.write();
    EXPECT_EQ(counts_with_fresh(*db), step.expected);
    EXPECT_EQ(counts_with_fresh(*db), step.expected);
  }
}

TEST(Library, EntryReadsStatusTextsByExactWords) {
  auto db = testing::memory_database();
  EXPECT_EQ(get_library_entry(db, key("src", "m")), std::nullopt);
  ASSERT_TRUE(add_to_library(db, entry("m", "M", 7, 8, LibraryStatus::Dropped)));
  // A position is stored to show that reading a single entry leaves it out, unlike a page, which
  // fills it in.
  exec(db, "INSERT INTO reading_progress VALUES ('src', 'm', 'c', 1, 2, 3, '')");
  struct Case {
    const char* stored;
    LibraryStatus status;
  } cases[] = {
      {"reading", LibraryStatus::Reading}, {"Reading", LibraryStatus::Reading},
      {"paused", LibraryStatus::Reading},  {"", LibraryStatus::Reading},
      {"planned", LibraryStatus::Planned}, {"completed", LibraryStatus::Completed},
      {"on_hold", LibraryStatus::OnHold},  {"dropped", LibraryStatus::Dropped},
      {"Dropped", LibraryStatus::Reading},
  };
  // The match is exact in case, and any text it does not know reads as Reading: "Dropped" with a
  // capital gives Reading, while "dropped" gives Dropped. The update needs no WHERE because the
  // library holds one row.
  for (const auto& c : cases) {
    exec(db, fmt::format("UPDATE library SET status = '{}'", c.stored));
    const auto read = get_library_entry(db, key("src", "m"));
    ASSERT_TRUE(read && *read) << c.stored;
    LibraryEntry expected = entry("m", "M", 7, 8, c.status);
    EXPECT_EQ(**read, expected) << c.stored;  // no position, counts or last update here
  }
}

}  // namespace
}  // namespace velpra::storage
