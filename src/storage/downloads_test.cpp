/*
 * Runs the download functions against in-memory databases and compares either the raw rows or the
 * records read back. The record helper builds rows that differ only in what a test is about, and
 * chapters_of shortens a listing to "series/chapter" texts. Some rows are written with plain SQL,
 * because the functions under test would not produce them.
 */
#include "src/storage/downloads.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "src/testing/storage/test_database.h"

namespace velpra::storage {
namespace {

using records::DownloadRecord;
using records::DownloadStatus;
using testing::exec;
using testing::key;
using testing::rows;
using Rows = std::vector<std::string>;

// Leaves out source_id, which is "src" in every record built here, and sorts by key so that the
// expected rows have a fixed order.
constexpr std::string_view kDownloadRows =
    "SELECT manga_id, chapter_id, manga_title, chapter_title, status, downloaded_pages, "
    "page_count, error, updated_at, directory FROM downloads ORDER BY manga_id, chapter_id";

// Page counts are fixed at 3 of 10 and the title at "Title". A record built without a folder or an
// error carries none, which is what the upsert's different treatment of the two is tested with.
DownloadRecord record(std::string_view manga, std::string_view chapter, DownloadStatus status,
                      std::int64_t at, std::optional<std::string> directory = std::nullopt,
                      std::optional<std::string> error = std::nullopt) {
  DownloadRecord r;
  r.source_id = records::SourceId{"src"};
  r.manga_id = records::MangaId{std::string(manga)};
  r.chapter_id = records::ChapterId{std::string(chapter)};
  r.manga_title = "Title";
  r.chapter_title = "Ch. " + std::string(chapter);
  r.status = status;
  r.downloaded_pages = 3;
  r.page_count = 10;
  r.error = std::move(error);
  r.updated_at_unix = at;
  r.directory = std::move(directory);
  return r;
}

records::ChapterId chapter(std::string_view id) { return records::ChapterId{std::string(id)}; }

// A failed listing is reported as a test failure and then gives an empty list, so the comparison
// that follows still runs without reading a missing value.
std::vector<std::string> chapters_of(
    const std::expected<std::vector<DownloadRecord>, StorageError>& listed) {
  EXPECT_TRUE(listed);
  std::vector<std::string> out;
  if (listed) {
    for (const DownloadRecord& r : *listed)
      out.push_back(r.manga_id.text + "/" + r.chapter_id.text);
  }
  return out;
}

TEST(Downloads, ASaveKeepsTheFolderUnlessGivenOneAndAlwaysReplacesTheError) {
  auto db = testing::memory_database();
  ASSERT_TRUE(save_download_record(
      db, record("m", "c1", DownloadStatus::Failed, 10, "/dl/c1", "timed out")));
  EXPECT_EQ(rows(db, kDownloadRows), Rows{"m|c1|Title|Ch. c1|failed|3|10|timed out|10|/dl/c1"});
  // Neither folder nor error is given: the folder stays "/dl/c1" while "timed out" turns into
  // NULL.
  ASSERT_TRUE(save_download_record(db, record("m", "c1", DownloadStatus::Downloading, 20)));
  EXPECT_EQ(rows(db, kDownloadRows), Rows{"m|c1|Title|Ch. c1|downloading|3|10|NULL|20|/dl/c1"});
  ASSERT_TRUE(save_download_record(db, record("m", "c1", DownloadStatus::Complete, 30, "/new")));
  EXPECT_EQ(rows(db, kDownloadRows), Rows{"m|c1|Title|Ch. c1|complete|3|10|NULL|30|/new"});
  EXPECT_EQ(get_download_record(db, key("src", "m"), chapter("c1")),
            record("m", "c1", DownloadStatus::Complete, 30, "/new"));
}

// Stored words are matched with their case. "Complete" and "done" are not known words and read as
// queued, while "complete" and "paused" are recognised.
TEST(Downloads, StatusWordsReadExactly) {
  auto db = testing::memory_database();
  ASSERT_TRUE(save_download_record(db, record("m", "c1", DownloadStatus::Queued, 1)));
  struct Case {
    const char* stored;
    DownloadStatus status;
  } cases[] = {
      {"Complete", DownloadStatus::Queued},
      {"done", DownloadStatus::Queued},
      {"paused", DownloadStatus::Paused},
      {"complete", DownloadStatus::Complete},
  };
  for (const auto& c : cases) {
    // No WHERE is needed, as the table holds a single row.
    exec(db, std::string("UPDATE downloads SET status = '") + c.stored + "'");
    const auto read = get_download_record(db, key("src", "m"), chapter("c1"));
    // Two checks in one: the read succeeded, and it found a row.
    ASSERT_TRUE(read && *read) << c.stored;
    EXPECT_EQ((*read)->status, c.status) << c.stored;
  }
}

TEST(Downloads, ListingsAndDeletion) {
  auto db = testing::memory_database();
  // The change times 30, 10, 20, 5 and 15 differ from the order of insertion, so a listing sorted
  // by time cannot come out right by accident. Two chapters share a folder on purpose.
  for (const auto& r : {record("m", "c1", DownloadStatus::Complete, 30, "/shared"),
                        record("m", "c2", DownloadStatus::Complete, 10, "/shared"),
                        record("m", "c3", DownloadStatus::Failed, 20, "/own"),
                        record("m", "c4", DownloadStatus::Complete, 5),
                        record("other", "c1", DownloadStatus::Complete, 15)}) {
    ASSERT_TRUE(save_download_record(db, r));
  }
  // The last value is the time the chapter was read. With a cut-off of 100, c1 lies exactly on it
  // and c2 just before it; c3 was read early enough but its download failed.
  exec(db,
       "INSERT INTO read_chapters VALUES ('src', 'm', 'c1', 100), ('src', 'm', 'c2', 99),"
       " ('src', 'm', 'c3', 1), ('src', 'other', 'c1', 50);");

  EXPECT_EQ(chapters_of(select_download_rows(db, 1)), Rows{"m/c1"});
  EXPECT_EQ(chapters_of(select_download_rows(db, -1)),
            (Rows{"m/c1", "m/c3", "other/c1", "m/c2", "m/c4"}));
  const auto series = list_series_downloads(db, key("src", "m"));
  ASSERT_TRUE(series);
  EXPECT_EQ(series->size(), 4u);

  // Complete downloads of chapters read before the cut-off: not c3 (failed), not c4 (never
  // read), not c1 (read exactly at the cut-off).
  auto cleanup = chapters_of(list_download_rows(db, 100));
  // The query sets no order, so the result is sorted before comparing.
  std::sort(cleanup.begin(), cleanup.end());
  EXPECT_EQ(cleanup, (Rows{"m/c2", "other/c1"}));

  // c2 records "/shared" as well, so the folder is in use apart from c1. "/own" belongs to c3
  // alone, and "/Own" matches no row because case counts.
  EXPECT_EQ(download_folder_in_use(db, "/shared", key("src", "m"), chapter("c1")), true);
  EXPECT_EQ(download_folder_in_use(db, "/own", key("src", "m"), chapter("c3")), false);
  EXPECT_EQ(download_folder_in_use(db, "/Own", key("src", "x"), chapter("c3")), false);

  EXPECT_EQ(delete_download_record(db, key("src", "m"), chapter("c2")), true);
  EXPECT_EQ(delete_download_record(db, key("src", "m"), chapter("c2")), false);
  EXPECT_EQ(get_download_record(db, key("src", "m"), chapter("c2")), std::nullopt);
  // With c2's row gone, c1 is the only one left with the folder, and the answer changes from true
  // to false.
  EXPECT_EQ(download_folder_in_use(db, "/shared", key("src", "m"), chapter("c1")), false);
}

// One unreadable row makes the whole call return an error, although the row for c1 is sound; the
// listing does not skip it or return a part.
TEST(Downloads, ABadRowFailsTheWholeListing) {
  auto db = testing::memory_database();
  ASSERT_TRUE(save_download_record(db, record("m", "c1", DownloadStatus::Queued, 1)));
  // The table's checks are switched off just for this insert, since they would refuse a page count
  // of -1. The error then comes from reading: index 7 is page_count, counted from 0.
  exec(db,
       "PRAGMA ignore_check_constraints = 1;"
       "INSERT INTO downloads (source_id, manga_id, chapter_id, manga_title, chapter_title,"
       " status, page_count, updated_at) VALUES ('src', 'm', 'c2', 't', 't', 'queued', -1, 0);"
       "PRAGMA ignore_check_constraints = 0;");
  const auto listed = list_series_downloads(db, key("src", "m"));
  ASSERT_FALSE(listed);
  EXPECT_EQ(display(listed.error()),
            "database operation failed: Integer -1 out of range at index 7");
}

}  // namespace
}  // namespace velpra::storage
