// The Mihon import against a real library database file.
#include "src/imports/mihon/import.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "src/storage/history.h"
#include "src/storage/library.h"
#include "src/storage/shelves.h"
#include "src/testing/storage/test_database.h"

namespace velpra::imports::mihon {
namespace {

using storage::testing::key;
using storage::testing::rows;

// A fixed time, so that expected dates can be written as offsets from it.
constexpr std::int64_t kNow = 1'800'000'000;
// Only links a series to its name in source_names; the import chooses the source by that name.
constexpr std::int64_t kMangaDexSource = 2499283573021220255;
// The same id in both cases: the backup holds the upper-case form, and the library is expected to
// hold the lower-case one.
constexpr std::string_view kUuid = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";
constexpr std::string_view kUuidLower = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";

// Each test fills `backup` through the add helpers, imports it into a fresh database file and then
// checks the tables.
class MihonImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = storage::open_database_at(folder.path() / "library.sqlite3");
    // A fatal failure in SetUp keeps the test body from running with a null db.
    ASSERT_TRUE(opened) << storage::display(opened.error());
    db = std::make_unique<storage::LibraryDatabase>(*std::move(opened));
    // The space, the hyphen and the capitals are there so that the names match only after
    // normalizing.
    backup.source_names = {{kMangaDexSource, "MangaDex"}, {2, "Weeb Central"},
                           {3, "Manga-Katana"}, {4, "Some Other Site"}};
  }

  // For imports that should succeed: an error is recorded as a test failure and an empty summary
  // returned, so the test can go on. Tests that expect an error call import_mihon_backup
  // themselves.
  MihonImportSummary run(const ImportOptions& options = {}) {
    auto summary = import_mihon_backup(*db, backup, kNow, options);
    EXPECT_TRUE(summary) << storage::display(summary.error());
    return summary ? *std::move(summary) : MihonImportSummary{};
  }

  // Leaves `favorite` at its default, which the import takes as a favourite. The tests finish with
  // one returned reference before adding the next series, so none is used after the list has
  // grown.
  MihonSeries& add(std::int64_t source, std::string url, std::string title) {
    MihonSeries& s = backup.series.emplace_back();
    s.source = source;
    s.url = std::move(url);
    s.title = std::move(title);
    return s;
  }

  // The default title is not empty because a series without one is left out.
  MihonSeries& add_mangadex(std::string_view id, std::string title = "Title") {
    return add(kMangaDexSource, "/manga/" + std::string(id), std::move(title));
  }

  // None means the series is not in the library; a failed look-up also gives none but fails the
  // test.
  std::optional<records::LibraryEntry> entry(std::string_view source, std::string_view manga) {
    auto found = storage::get_library_entry(*db, key(source, manga));
    EXPECT_TRUE(found);
    return found ? *found : std::nullopt;
  }

  // Declared before db, so the database object is destroyed before the folder it lives in.
  storage::testing::TempFolder folder;
  std::unique_ptr<storage::LibraryDatabase> db;
  MihonBackup backup;
};

// Zero-padded to the 36 characters the import requires, for instance
// 00000000-0000-4000-8000-000000000007 for 7. The padding also makes text order follow number
// order, which the ORDER BY and MAX queries below rely on.
std::string uuid(int n) { return fmt::format("00000000-0000-4000-8000-{:012d}", n); }

TEST(MihonChapterKey, ShortestTextOfTheFloat) {
  struct Case {
    float number;
    bool prefixed;
    std::optional<std::string> key;
  };
  // Covers whole and fractional numbers, a value that would tempt an exponent, both zeros, the
  // prefix, and the inputs that have no key.
  const Case cases[] = {
      {1.0f, false, "1"},
      {10.5f, false, "10.5"},
      {0.1f, false, "0.1"},
      {1e-7f, false, "0.0000001"},
      {0.0f, false, "0"},
      {-0.0f, false, "0"},
      {12.0f, true, "ch-12"},
      {-1.0f, false, std::nullopt},
      {std::nanf(""), true, std::nullopt},
      {std::numeric_limits<float>::infinity(), false, std::nullopt},
      {-std::numeric_limits<float>::infinity(), false, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(chapter_key_from_number(c.number, c.prefixed), c.key) << c.number;
}

TEST_F(MihonImportTest, SeriesMapToTheirSourcesOrAreLeftOut) {
  add_mangadex(kUuid, "Relative");
  // An absolute address whose id follows "title", with a further segment that is ignored.
  add(kMangaDexSource, "https://mangadex.org/title/" + uuid(2) + "/some-slug", "Title page");
  // The segment after "manga" is taken and fails the id check; the good id after "title" does not
  // rescue it.
  add(kMangaDexSource, "/manga/not-an-id/title/" + uuid(3), "Bad id first");
  add(2, "/series/01J76XYCERXE60T7FKXVCCAQ0H/the-name", "Weeb");
  add(3, "https://mangakatana.com/manga/the-slug.12345", "Katana");
  add(4, "/manga/" + uuid(4), "Elsewhere");
  // The id -5 is not in source_names, so the series matches no source and its label is built from
  // the number.
  add(-5, "/manga/" + uuid(5), "Unnamed");
  // Appears neither among the imported nor among the left out.
  add_mangadex(uuid(6), "Not kept").favorite = false;
  add_mangadex(uuid(7), "");

  const MihonImportSummary summary = run();
  // Relative, Title page, Weeb and Katana.
  EXPECT_EQ(summary.imported, 4u);
  // In backup order. The last is the MangaDex series with a good id but an empty title.
  const std::vector<LeftOutSeries> left_out = {{"Bad id first", "MangaDex"},
                                               {"Elsewhere", "Some Other Site"},
                                               {"Unnamed", "Source -5"},
                                               {"", "MangaDex"}};
  EXPECT_EQ(summary.left_out, left_out);

  const auto relative = entry("mangadex", kUuidLower);
  ASSERT_TRUE(relative);
  EXPECT_EQ(relative->manga.attribution.source_name, "MangaDex");
  // The address is rebuilt from the lower-cased id, not copied from the backup.
  EXPECT_EQ(relative->manga.attribution.original_url.href(),
            "https://mangadex.org/title/" + std::string(kUuidLower));
  EXPECT_TRUE(entry("mangadex", uuid(2)));
  const auto weeb = entry("cubari-proxy:weebcentral", "weebcentral:01J76XYCERXE60T7FKXVCCAQ0H");
  ASSERT_TRUE(weeb);
  EXPECT_EQ(weeb->manga.attribution.source_name, "WeebCentral");
  // Counts the source's rows, so the check does not depend on how the series id is formed.
  EXPECT_EQ(rows(*db, "SELECT COUNT(*) FROM library WHERE source_id = "
                      "'cubari-proxy:mangakatana'"),
            std::vector<std::string>{"1"});
  EXPECT_FALSE(entry("mangadex", uuid(6)));
}

TEST_F(MihonImportTest, EntriesTakeStatusDatesReadMarksAndHistory) {
  auto chapter = [](std::string url, float number, bool read) {
    return MihonChapter{std::move(url), number, read};
  };
  MihonSeries& done = add_mangadex(uuid(1), "Done");
  done.status = 2;
  // All three are read, so the series can be Completed; the chapter numbered -1 counts for that
  // although it has no key.
  done.chapters = {chapter("/c/1", 1, true), chapter("/c/0", 0, true), chapter("/c/x", -1, true)};
  done.date_added_ms = (kNow + 100) * 1000;  // in the future
  done.description = "About";
  done.authors = {"A", "B"};
  done.cover_url = "https://uploads.mangadex.org/c.jpg";
  // The first two fall in the same second once the 999 ms are cut off, so the second one wins. The
  // third lies in the future and the last has no time, so both are passed over.
  done.visits = {{"/c/1", (kNow - 50) * 1000}, {"/c/0", (kNow - 50) * 1000 + 999},
                 {"/c/1", (kNow + 10) * 1000}, {"/c/1", 0}};

  MihonSeries& unread = add_mangadex(uuid(2), "One unread");
  unread.status = 4;
  // The unread chapter keeps this series at Reading, although its status alone would allow
  // Completed.
  unread.chapters = {chapter("/c/1", 10.5f, true), chapter("/c/2", 11, false)};
  // 1,000,000 ms, stored as 1000 seconds.
  unread.date_added_ms = 1'000'000;
  // Its time still becomes the last read time and the time of the read mark, but without a chapter
  // there is no history row.
  unread.visits = {{"/c/9", (kNow - 7) * 1000}};  // matches no chapter

  MihonSeries& empty = add_mangadex(uuid(3), "No chapters");
  // The same status as the first series, but with no chapters it is not taken as completed.
  empty.status = 2;

  const MihonImportSummary summary = run();
  EXPECT_EQ(summary.imported, 3u);
  EXPECT_EQ(summary.chapters_read, 3u);  // ch-1, ch-0 and ch-10.5; the -1 has no key

  const auto first = entry("mangadex", uuid(1));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, records::LibraryStatus::Completed);
  // The backup's date lies 100 seconds ahead and is cut back to now.
  EXPECT_EQ(first->added_at_unix, kNow);
  EXPECT_EQ(first->last_read_at_unix, kNow - 50);
  EXPECT_EQ(first->manga.description, "About");
  EXPECT_EQ(first->manga.authors, (std::vector<std::string>{"A", "B"}));
  ASSERT_TRUE(first->manga.cover);
  const auto second = entry("mangadex", uuid(2));
  ASSERT_TRUE(second);
  EXPECT_EQ(second->status, records::LibraryStatus::Reading);
  EXPECT_EQ(second->added_at_unix, 1000);
  EXPECT_EQ(second->last_read_at_unix, kNow - 7);
  const auto third = entry("mangadex", uuid(3));
  ASSERT_TRUE(third);
  EXPECT_EQ(third->status, records::LibraryStatus::Reading);
  // No date in the backup, so the time of the import is used.
  EXPECT_EQ(third->added_at_unix, kNow);
  EXPECT_FALSE(third->last_read_at_unix);

  // Of two visits in one second the later in the list wins; the unmatched visit writes nothing.
  EXPECT_EQ(rows(*db, "SELECT manga_id, chapter_id, chapter_label, updated_at FROM history"),
            std::vector<std::string>{fmt::format("{}|ch-0|Chapter 0|{}", uuid(1), kNow - 50)});
  // Each mark carries its series' latest visit: ch-1 and ch-0 share one time, and the chapter
  // numbered -1 leaves no row.
  EXPECT_EQ(rows(*db, "SELECT manga_id, chapter_id, read_at FROM read_chapters "
                      "ORDER BY manga_id, chapter_id"),
            (std::vector<std::string>{fmt::format("{}|ch-0|{}", uuid(1), kNow - 50),
                                      fmt::format("{}|ch-1|{}", uuid(1), kNow - 50),
                                      fmt::format("{}|ch-10.5|{}", uuid(2), kNow - 7)}));
}

// A series new to the library takes the backup's visit over a history row left from before,
// newer or older; a series already in the library keeps its row.
TEST_F(MihonImportTest, ANewSeriesTakesTheBackupsVisitOverAnOldHistoryRow) {
  // Its row from before is 990 seconds newer than the backup's visit.
  MihonSeries& newer = add_mangadex(uuid(1), "Read since");
  newer.chapters = {{"/c/3", 3, true}};
  newer.visits = {{"/c/3", (kNow - 1000) * 1000}};
  // Its row from before is 4000 seconds older than the backup's visit.
  MihonSeries& older = add_mangadex(uuid(2), "Stale history");
  older.chapters = {{"/c/5", 5, true}};
  older.visits = {{"/c/5", (kNow - 1000) * 1000}};
  MihonSeries& kept = add_mangadex(uuid(3), "In the library");
  kept.chapters = {{"/c/7", 7, true}};
  kept.visits = {{"/c/7", (kNow - 1000) * 1000}};

  records::Manga manga;
  manga.attribution.source = records::SourceId{"mangadex"};
  // The series number and the time of the history row it has before the import.
  const std::pair<int, std::int64_t> rows_before[] = {{1, kNow - 10}, {2, kNow - 5000},
                                                      {3, kNow - 5000}};
  // The one record is reused with a new id each time, so after the loop it stands for series 3.
  for (const auto& [n, at] : rows_before) {
    manga.id = records::MangaId{uuid(n)};
    ASSERT_TRUE(storage::record_history_visit(*db, manga, records::ChapterId{"ch-9"}, "Chapter 9",
                                              at));
  }
  records::LibraryEntry present;
  // Puts only series 3 in the library; the other two have just a history row.
  present.manga = manga;
  present.added_at_unix = kNow - 6000;
  ASSERT_TRUE(storage::add_to_library(*db, present));

  run();
  // Series 1 and 2 show the backup's chapter, one moved back in time and one forward, while series
  // 3 keeps chapter 9.
  EXPECT_EQ(rows(*db, "SELECT manga_id, chapter_id, chapter_label, updated_at FROM history "
                      "ORDER BY manga_id"),
            (std::vector<std::string>{
                fmt::format("{}|ch-3|Chapter 3|{}", uuid(1), kNow - 1000),
                fmt::format("{}|ch-5|Chapter 5|{}", uuid(2), kNow - 1000),
                fmt::format("{}|ch-9|Chapter 9|{}", uuid(3), kNow - 5000)}));
}

TEST_F(MihonImportTest, CategoriesBecomeShelvesOnce) {
  // Two categories share order 1. The look-up stops at the first, so no shelf named "Shadowed" is
  // made.
  backup.categories = {{1, "Favourites"}, {1, "Shadowed"}, {2, "Existing"}, {3, "Unused"},
                       {4, "Only left out"}};
  // Made before the import, to show that a category of the same name uses this shelf instead of
  // adding a second one.
  ASSERT_TRUE(storage::create_shelf(*db, "Existing"));
  // No category has order 99, so it is skipped without an error.
  add_mangadex(uuid(1)).categories = {1, 2, 99};
  add_mangadex(uuid(2)).categories = {1};
  // A series that is left out brings no shelf with it, and neither does the one below that is not
  // a favourite.
  add(4, "/manga/" + uuid(3), "Elsewhere").categories = {4};
  MihonSeries& dropped = add_mangadex(uuid(4));
  dropped.favorite = false;
  dropped.categories = {3};

  const MihonImportSummary summary = run();
  // "Existing" and "Favourites"; the second holds two series but counts once.
  EXPECT_EQ(summary.shelves_used, 2u);
  // The LEFT JOIN also lists shelves without series, so a shelf made needlessly would show up as
  // an extra row.
  EXPECT_EQ(rows(*db, "SELECT s.name, m.manga_id FROM shelves AS s "
                      "LEFT JOIN shelf_series AS m ON m.shelf_id = s.id ORDER BY s.name, m.manga_id"),
            (std::vector<std::string>{fmt::format("Existing|{}", uuid(1)),
                                      fmt::format("Favourites|{}", uuid(1)),
                                      fmt::format("Favourites|{}", uuid(2))}));
}

TEST_F(MihonImportTest, ASecondImportAddsOnlyMarksAndShelves) {
  backup.categories = {{1, "Shelf"}};
  MihonSeries& series = add_mangadex(uuid(1));
  series.chapters = {{"/c/1", 1, true}, {"/c/2", 2, true}};
  series.visits = {{"/c/2", (kNow - 100) * 1000}};
  series.categories = {1};
  const MihonImportSummary first = run();
  EXPECT_EQ(first.imported, 1u);

  // The user changed the entry and read on since.
  auto stored = entry("mangadex", uuid(1));
  ASSERT_TRUE(stored);
  stored->status = records::LibraryStatus::Dropped;
  // Saves the changed status over the entry that the first import made.
  ASSERT_TRUE(storage::add_to_library(*db, *stored));
  // Taken after the first import, so any change the second one made to the history would show.
  const auto history_before = rows(*db, "SELECT * FROM history");
  series.chapters.push_back({"/c/3", 3, true});

  const MihonImportSummary second = run();
  EXPECT_EQ(second.imported, 0u);
  EXPECT_EQ(second.already_in_library, 1u);
  // The two chapters marked by the first import are handed over again along with the new one.
  EXPECT_EQ(second.chapters_read, 3u);
  // Each import starts with no shelf ids of its own, so the shelf is asked for and counted again.
  EXPECT_EQ(second.shelves_used, 1u);
  EXPECT_EQ(entry("mangadex", uuid(1))->status, records::LibraryStatus::Dropped);
  EXPECT_EQ(rows(*db, "SELECT * FROM history"), history_before);
  // Three rows after five keys in two imports: marking a chapter twice adds no second row.
  EXPECT_EQ(rows(*db, "SELECT COUNT(*) FROM read_chapters"), std::vector<std::string>{"3"});
}

// The second copy of a series in one backup finds the first one's entry: it counts as already
// in the library and adds only its read marks and shelves.
TEST_F(MihonImportTest, ASeriesTwiceInOneBackupIsAddedOnce) {
  backup.categories = {{1, "Shelf"}};
  MihonSeries& first = add_mangadex(uuid(1), "First copy");
  first.chapters = {{"/c/1", 1, true}};
  first.visits = {{"/c/1", (kNow - 100) * 1000}};
  // The same id under another title, with a newer visit and one more read chapter.
  MihonSeries& again = add_mangadex(uuid(1), "Second copy");
  again.chapters = {{"/c/1", 1, true}, {"/c/2", 2, true}};
  again.visits = {{"/c/2", (kNow - 10) * 1000}};
  again.categories = {1};

  const MihonImportSummary summary = run();
  EXPECT_EQ(summary.imported, 1u);
  EXPECT_EQ(summary.already_in_library, 1u);
  EXPECT_EQ(summary.chapters_read, 3u) << "every key handed over counts, repeated ones too";
  EXPECT_EQ(summary.shelves_used, 1u);
  // The entry comes from the first copy; the second changes neither the title nor the status.
  EXPECT_EQ(entry("mangadex", uuid(1))->manga.title, "First copy");
  // The second copy's visit is 90 seconds newer but is not written, since the series was in the
  // library by then.
  EXPECT_EQ(rows(*db, "SELECT chapter_id, updated_at FROM history"),
            std::vector<std::string>{fmt::format("ch-1|{}", kNow - 100)});
  // Chapter 1 was handed over by both copies and has one row.
  EXPECT_EQ(rows(*db, "SELECT COUNT(*) FROM read_chapters"), std::vector<std::string>{"2"});
  EXPECT_EQ(rows(*db, "SELECT manga_id FROM shelf_series"), std::vector<std::string>{uuid(1)});
}

TEST_F(MihonImportTest, AFailureKeepsEverySeriesWrittenBeforeIt) {
  for (int i = 1; i <= 200; ++i) add_mangadex(uuid(i)).chapters = {{"/c/1", 1, true}};
  // Makes the insert of the 130th series fail, with 129 written before it and 70 still to come.
  storage::testing::exec(*db, fmt::format("CREATE TRIGGER refuse BEFORE INSERT ON library "
                                          "WHEN NEW.manga_id = '{}' "
                                          "BEGIN SELECT RAISE(ABORT, 'refused'); END",
                                          uuid(130)));
  const auto failed = import_mihon_backup(*db, backup, kNow);
  ASSERT_FALSE(failed);
  // The trigger's own message reaches the caller through the storage error.
  EXPECT_NE(storage::display(failed.error()).find("refused"), std::string::npos);
  // The count and the highest id together show that exactly series 1 to 129 are there.
  EXPECT_EQ(rows(*db, "SELECT COUNT(*), MAX(manga_id) FROM library"),
            std::vector<std::string>{fmt::format("129|{}", uuid(129))});
  // One mark for each stored series: a series' marks are written before the next series begins,
  // and the failing one got none.
  EXPECT_EQ(rows(*db, "SELECT COUNT(*) FROM read_chapters"), std::vector<std::string>{"129"});
}

TEST_F(MihonImportTest, AnotherWriteLandsBetweenTwoStatementsOfTheImport) {
  add_mangadex(uuid(1));
  add_mangadex(uuid(2));
  // The trigger logs each new library row in the same table as the other writer, so n gives the
  // order in which the writes landed.
  storage::testing::exec(*db,
                         "CREATE TABLE written (n INTEGER PRIMARY KEY, what TEXT);"
                         "CREATE TRIGGER note AFTER INSERT ON library "
                         "BEGIN INSERT INTO written (what) VALUES (new.manga_id); END;");
  // The first series' look-up goes first, then the other write, then the rest of the import.
  std::expected<MihonImportSummary, storage::StorageError> summary;
  storage::testing::queue_behind_lock(
      *db, [&] { summary = import_mihon_backup(*db, backup, kNow); },
      [&] { storage::testing::exec(*db, "INSERT INTO written (what) VALUES ('other')"); });
  ASSERT_TRUE(summary);
  // "other" comes before the first series, so the lock was free between that series' look-up and
  // its insert.
  EXPECT_EQ(rows(*db, "SELECT what FROM written ORDER BY n"),
            (std::vector<std::string>{"other", uuid(1), uuid(2)}));
}

TEST_F(MihonImportTest, ASeriesWhoseShelfFailsKeepsItsEntryAndReadMarks) {
  for (int i = 1; i <= 3; ++i) {
    MihonSeries& series = add_mangadex(uuid(i));
    series.chapters = {{"/c/1", 1, true}};
    series.categories = {1};
  }
  // Set after the series that use it, which makes no difference, as the categories are read during
  // the import.
  backup.categories = {{1, "Later"}};
  // Fails the second series at its last step, when its entry and read marks are already written.
  storage::testing::exec(*db, fmt::format("CREATE TRIGGER refuse BEFORE INSERT ON shelf_series "
                                          "WHEN NEW.manga_id = '{}' "
                                          "BEGIN SELECT RAISE(ABORT, 'refused'); END",
                                          uuid(2)));
  ASSERT_FALSE(import_mihon_backup(*db, backup, kNow));
  // Series 2 keeps its entry, because nothing wraps the writes of one series together. Series 3 is
  // not reached.
  EXPECT_EQ(rows(*db, "SELECT manga_id FROM library ORDER BY manga_id"),
            (std::vector<std::string>{uuid(1), uuid(2)}));
  EXPECT_EQ(rows(*db, "SELECT COUNT(*) FROM read_chapters"), std::vector<std::string>{"2"});
  // Only the first series made it onto the shelf.
  EXPECT_EQ(rows(*db, "SELECT manga_id FROM shelf_series"), std::vector<std::string>{uuid(1)});
}

}  // namespace
}  // namespace velpra::imports::mihon
