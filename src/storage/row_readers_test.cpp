/*
 * Runs the row readers against real rows in an in-memory database, so that the SQL column order,
 * SQLite's types and the conversions are checked together. The download tests share one listing
 * helper, and the device test joins reading time with the device names itself.
 */
#include "src/storage/row_readers.h"

#include <gtest/gtest.h>

#include "src/testing/storage/test_database.h"

namespace velpra::storage {
namespace {

using testing::exec;

// The columns are read by position, so this order must stay that of read_download_row. Sorting by
// chapter_id lets the tests address rows by index.
constexpr std::string_view kDownloads =
    "SELECT source_id, manga_id, chapter_id, manga_title, chapter_title, status, "
    "downloaded_pages, page_count, error, updated_at, directory FROM downloads ORDER BY chapter_id";

std::expected<std::vector<records::DownloadRecord>, StorageError> list_downloads(
    LibraryDatabase& db) {
  // The reader runs once per row inside query_mapped, and its first error becomes the result of
  // the whole query.
  return db.with_connection(
      [](Connection& c) { return c.query_mapped(kDownloads, read_download_row); });
}

TEST(DownloadRows, StatusWordsReadExactlyAndOthersAsQueued) {
  auto db = testing::memory_database();
  // The first two rows hold a wrongly capitalised word and an empty one; the last two hold exact
  // words. The row c3 also fills both nullable columns.
  exec(db,
       "INSERT INTO downloads VALUES"
       " ('s', 'm', 'c1', 'T', 'Chapter 1', 'Complete', 0, 10, NULL, 5, NULL),"
       " ('s', 'm', 'c2', 'T', 'Chapter 2', '', 0, 10, NULL, 5, NULL),"
       " ('s', 'm', 'c3', 'T', 'Chapter 3', 'paused', 4, 10, 'timed out', 6, '/d/c3'),"
       " ('s', 'm', 'c4', 'T', 'Chapter 4', 'complete', 10, 10, NULL, 7, '/d/c4');");
  auto listed = list_downloads(db);
  ASSERT_TRUE(listed) << display(listed.error());
  ASSERT_EQ(listed->size(), 4u);
  EXPECT_EQ((*listed)[0].status, records::DownloadStatus::Queued);
  EXPECT_EQ((*listed)[1].status, records::DownloadStatus::Queued);
  EXPECT_EQ((*listed)[3].status, records::DownloadStatus::Complete);
  records::DownloadRecord paused;
  paused.source_id = records::SourceId{"s"};
  paused.manga_id = records::MangaId{"m"};
  paused.chapter_id = records::ChapterId{"c3"};
  paused.manga_title = "T";
  paused.chapter_title = "Chapter 3";
  paused.status = records::DownloadStatus::Paused;
  paused.downloaded_pages = 4;
  paused.page_count = 10;
  paused.error = "timed out";
  paused.updated_at_unix = 6;
  paused.directory = "/d/c3";
  // Comparing the whole record would also show two columns of the same type swapped, such as 4
  // downloaded pages and 10 pages in all.
  EXPECT_EQ((*listed)[2], paused);
}

TEST(DownloadRows, OneBadRowFailsTheWholeListing) {
  auto db = testing::memory_database();
  // The table's CHECK(page_count >= 0) would refuse -1, so checks are switched off to get the row
  // stored.
  exec(db,
       "PRAGMA ignore_check_constraints = 1;"
       "INSERT INTO downloads VALUES ('s', 'm', 'c1', 'T', 'C', 'queued', 0, 10, NULL, 5, NULL),"
       " ('s', 'm', 'c2', 'T', 'C', 'queued', 0, -1, NULL, 5, NULL);");
  auto listed = list_downloads(db);
  ASSERT_FALSE(listed);
  // The index counts from 0: page_count is the eighth column. The good row c1 is not returned
  // either.
  EXPECT_EQ(display(listed.error()),
            "database operation failed: Integer -1 out of range at index 7");
}

TEST(DeviceReadingRows, NameTheOwnDeviceAndUnknownOnes) {
  auto db = testing::memory_database();
  // The last value of each reading_time row is the device. The device d2 has no row in devices, so
  // the LEFT JOIN gives it a NULL name.
  exec(
      db,
      "INSERT INTO devices VALUES ('d1', 'Laptop', 'linux');"
      "INSERT INTO reading_time VALUES ('s', 'm', 1, 100, 0, 0, ''), ('s', 'm', 1, 50, 0, 0, 'd1'),"
      " ('s', 'm', 1, 7, 0, 0, 'd2');");
  // A negative total cannot come from stored rows, as seconds has a CHECK, so the query puts -5 in
  // place of d2's sum of 7.
  auto listed = db.with_connection([](Connection& c) {
    return c.query_mapped(
        "SELECT r.device, d.name, CASE r.device WHEN 'd2' THEN -5 ELSE SUM(r.seconds) END "
        "FROM reading_time AS r LEFT JOIN devices AS d ON d.id = r.device "
        "GROUP BY r.device ORDER BY r.device",
        [](const Row& row) { return read_device_reading_row(row, "This PC"); });
  });
  ASSERT_TRUE(listed) << display(listed.error());
  // The empty device sorts first, then d1 and d2; the -5 of d2 arrives as 0.
  EXPECT_EQ(*listed,
            (std::vector<records::DeviceReading>{
                {"This PC", true, 100}, {"Laptop", false, 50}, {"Another device", false, 0}}));
}

}  // namespace
}  // namespace velpra::storage
