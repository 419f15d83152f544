// Every locking operation of the library database against a poisoned lock.

#include <gtest/gtest.h>

#include <functional>

#include "src/storage/backup.h"
#include "src/storage/bookmarks.h"
#include "src/storage/chapter_updates.h"
#include "src/storage/database.h"
#include "src/storage/devices.h"
#include "src/storage/downloads.h"
#include "src/storage/duplicates/duplicates.h"
#include "src/storage/history.h"
#include "src/storage/library.h"
#include "src/storage/links/linked_history.h"
#include "src/storage/links/series_links.h"
#include "src/storage/list_server_ledger.h"
#include "src/storage/local_sources.h"
#include "src/storage/manifests.h"
#include "src/storage/read_marks.h"
#include "src/storage/reading_time.h"
#include "src/storage/restore.h"
#include "src/storage/series_move.h"
#include "src/storage/shelves.h"
#include "src/storage/stats/reading_stats.h"
#include "src/storage/sync_mirror.h"
#include "src/storage/sync_snapshot.h"
#include "src/testing/storage/test_database.h"

namespace velpra::storage {
namespace {

namespace fs = std::filesystem;

// Drops the value of a result and keeps its error, so that operations with different value types
// fit into one table of functions. Nothing comes back for a success, which the loop below reports
// as a test failure.
template <class T>
std::optional<StorageError> error_of(const std::expected<T, StorageError>& result) {
  if (result) return std::nullopt;
  return result.error();
}

// Fills a database while its lock still works, poisons the lock, then runs the whole table of
// operations against it. An operation passes when it returns the poisoned-lock error. The bytes on
// disk are compared as well, so an operation that changed the file and still reported the error
// would be caught.
TEST(PoisonedLock, EveryOperationFailsAndTheFileStaysAsItWas) {
  testing::TempFolder folder;
  // The database lives in a real file, since the final checks compare bytes on disk. The folder is
  // declared before the database and so is destroyed after it.
  const fs::path path = folder.path() / "velpra.sqlite3";
  auto opened = open_library_database(path);
  ASSERT_TRUE(opened);
  // The database stays inside opened, so this reference is valid for as long as opened lives,
  // which is the whole test.
  LibraryDatabase& db = *opened;
  ASSERT_TRUE(get_device_id(db));
  // Gives the lookups of l1 below a stored row to find, so they would have something to return if
  // the lock let them through.
  ASSERT_TRUE(save_local_series(db, "l1", "/a.cbz", 1));
  const records::Manga a = testing::manga("s", "a");
  const records::Manga b = testing::manga("s", "b");
  // Names the same series as a, so the calls that take a key and the calls that take a manga aim
  // at the same stored rows.
  const records::SeriesRef a_key = testing::key("s", "a");
  const auto chapters = testing::chapter_ids({"c1"});
  // Links a and b into one title, and the next call marks c1 of a as read. Both leave rows that
  // unlink_series and the unread call of set_chapter_read would remove if they ran.
  ASSERT_TRUE(link_series(db, a, b));
  ASSERT_TRUE(set_chapter_read(db, a_key, chapters, true, 5));
  const fs::path backup = folder.path() / "velpra.backup";
  // Made before the poisoning because a backup takes the lock too. The restore below then has a
  // real backup to work from, so its error cannot come from a missing file.
  ASSERT_TRUE(backup_database(db, backup, {}, 1));
  // An undo record put together by hand, with no move behind it: it only has to be a well-formed
  // argument.
  const MoveUndo move = {a_key, testing::key("s", "b"), {}, {}};
  const std::vector<records::SeriesRef> group = {a_key, testing::key("s", "b")};

  // The setup above needs a working lock, so the poisoning comes after the last of it. The files
  // are read after the poisoning, so the baseline includes whatever that step itself leaves on
  // disk.
  testing::poison(db);
  const std::string before = testing::read_file(path);
  // In write-ahead mode SQLite puts a commit into the -wal file first and copies it into the main
  // file at a checkpoint. A write could therefore leave the main file unchanged, so both files are
  // compared.
  const std::string wal_before = testing::read_file(path.string() + "-wal");

  // Each entry pairs a name, used in failure messages, with a call wrapped for later: building the
  // table runs none of them. The lambdas capture by reference, so the variables above must outlive
  // the table. Every lambda has its own type, and std::function gives them a common one. An
  // operation is covered here only if it has an entry, so a new one that takes the lock has to be
  // added by hand.
  const std::vector<std::pair<const char*, std::function<std::optional<StorageError>()>>>
      operations = {
          {"get_device_id", [&] { return error_of(get_device_id(db)); }},
          {"set_device_name", [&] { return error_of(set_device_name(db, "n")); }},
          {"save_device", [&] { return error_of(save_device(db, "d", "n", "linux")); }},
          {"get_local_series_path", [&] { return error_of(get_local_series_path(db, "l1")); }},
          {"find_local_source", [&] { return error_of(find_local_source(db, "l1")); }},
          {"list_local_sources", [&] { return error_of(list_local_sources(db)); }},
          {"save_local_source",
           [&] {
             // l2 is not stored yet, so a save that got past the lock would add a row instead of
             // repeating one.
             return error_of(save_local_source(db, "l2", {LocalSource::Group{"/f", "s"}}, 2));
           }},
          {"save_local_series", [&] { return error_of(save_local_series(db, "l3", "/b", 3)); }},
          {"link_series", [&] { return error_of(link_series(db, a, b)); }},
          {"unlink_series", [&] { return error_of(unlink_series(db, a_key)); }},
          {"set_preferred_copy", [&] { return error_of(set_preferred_copy(db, a_key)); }},
          {"list_linked_series", [&] { return error_of(list_linked_series(db, a_key)); }},
          {"linked_keys", [&] { return error_of(linked_keys(db, a_key)); }},
          {"find_stored_manga", [&] { return error_of(find_stored_manga(db, a_key)); }},
          {"set_chapter_read",
           [&] { return error_of(set_chapter_read(db, a_key, chapters, false, 0)); }},
          {"get_read_chapters_with_links",
           [&] { return error_of(get_read_chapters_with_links(db, a_key)); }},
          {"list_history", [&] { return error_of(list_history(db, 500)); }},
          {"add_to_library", [&] { return error_of(add_to_library(db, {a})); }},
          {"remove_from_library", [&] { return error_of(remove_from_library(db, a_key)); }},
          {"list_library_page", [&] { return error_of(list_library_page(db, 10, 0)); }},
          {"get_library_entry", [&] { return error_of(get_library_entry(db, a_key)); }},
          {"upsert_reading_progress",
           [&] {
             // Only the two parts of the series key are given; any other fields of the progress
             // keep their defaults.
             return error_of(upsert_reading_progress(db, {a_key.first, a_key.second}));
           }},
          {"get_reading_progress", [&] { return error_of(get_reading_progress(db, a_key)); }},
          {"save_series_manifest",
           [&] { return error_of(save_series_manifest(db, testing::manifest("s", "a", {}), 1)); }},
          {"get_series_manifest", [&] { return error_of(get_series_manifest(db, a_key)); }},
          {"record_history_visit",
           [&] { return error_of(record_history_visit(db, a, chapters[0], "l", 1)); }},
          {"save_history_entry",
           [&] { return error_of(save_history_entry(db, a, chapters[0], "l", true, 1)); }},
          {"set_history_pinned", [&] { return error_of(set_history_pinned(db, a_key, true)); }},
          {"remove_series_history", [&] { return error_of(remove_series_history(db, a_key)); }},
          {"prune_unpinned_history", [&] { return error_of(prune_unpinned_history(db)); }},
          {"save_download_record", [&] { return error_of(save_download_record(db, {})); }},
          {"get_download_record",
           [&] { return error_of(get_download_record(db, a_key, chapters[0])); }},
          {"list_series_downloads", [&] { return error_of(list_series_downloads(db, a_key)); }},
          {"select_download_rows", [&] { return error_of(select_download_rows(db, 10)); }},
          {"list_download_rows", [&] { return error_of(list_download_rows(db, 10)); }},
          {"download_folder_in_use",
           [&] { return error_of(download_folder_in_use(db, "/d", a_key, chapters[0])); }},
          {"delete_download_record",
           [&] { return error_of(delete_download_record(db, a_key, chapters[0])); }},
          {"create_shelf", [&] { return error_of(create_shelf(db, "s")); }},
          {"rename_shelf", [&] { return error_of(rename_shelf(db, 1, "t")); }},
          {"delete_shelf", [&] { return error_of(delete_shelf(db, 1)); }},
          {"set_series_shelves",
           [&] { return error_of(set_series_shelves(db, 1, std::vector{a_key}, true)); }},
          {"list_shelves_with_counts", [&] { return error_of(list_shelves_with_counts(db)); }},
          {"list_shelf_members", [&] { return error_of(list_shelf_members(db)); }},
          {"list_shelf_names", [&] { return error_of(list_shelf_names(db)); }},
          {"replace_shelves", [&] { return error_of(replace_shelves(db, {})); }},
          {"list_chapter_updates", [&] { return error_of(list_chapter_updates(db, 10)); }},
          {"count_unseen_updates", [&] { return error_of(count_unseen_updates(db)); }},
          {"mark_all_updates_seen", [&] { return error_of(mark_all_updates_seen(db)); }},
          {"clear_chapter_updates",
           [&] { return error_of(clear_chapter_updates(db, std::nullopt)); }},
          {"get_series_chapter_updates",
           [&] { return error_of(get_series_chapter_updates(db, a_key)); }},
          {"list_all_chapter_updates", [&] { return error_of(list_all_chapter_updates(db)); }},
          {"list_series_to_check", [&] { return error_of(list_series_to_check(db)); }},
          {"list_library_manifest_times",
           [&] { return error_of(list_library_manifest_times(db)); }},
          {"set_page_bookmark",
           [&] { return error_of(set_page_bookmark(db, a_key, chapters[0], 1, 1, true)); }},
          {"list_recent_bookmarks", [&] { return error_of(list_recent_bookmarks(db, 10)); }},
          {"list_series_bookmarks", [&] { return error_of(list_series_bookmarks(db, a_key)); }},
          {"get_mal_match", [&] { return error_of(get_mal_match(db, a_key)); }},
          {"upsert_mal_match", [&] { return error_of(upsert_mal_match(db, a_key, 1, 1)); }},
          {"list_tamsel_pushed", [&] { return error_of(list_tamsel_pushed(db)); }},
          {"record_tamsel_push",
           [&] { return error_of(record_tamsel_push(db, 1, 1, std::nullopt)); }},
          {"clear_tamsel_pushed", [&] { return error_of(clear_tamsel_pushed(db)); }},
          {"add_reading_time", [&] { return error_of(add_reading_time(db, a_key, 1, 1, 1)); }},
          {"count_chapter_read", [&] { return error_of(count_chapter_read(db, a_key, 1)); }},
          {"list_own_reading_time", [&] { return error_of(list_own_reading_time(db)); }},
          {"replace_device_reading_time",
           [&] { return error_of(replace_device_reading_time(db, "d", 0, 1, {})); }},
          {"list_sync_docs", [&] { return error_of(list_sync_docs(db)); }},
          {"save_sync_doc", [&] { return error_of(save_sync_doc(db, "d", std::nullopt)); }},
          {"clear_sync_docs", [&] { return error_of(clear_sync_docs(db)); }},
          {"list_cubari_sync_docs", [&] { return error_of(list_cubari_sync_docs(db)); }},
          {"save_cubari_sync_doc",
           [&] { return error_of(save_cubari_sync_doc(db, "d", std::nullopt)); }},
          {"clear_cubari_sync_state", [&] { return error_of(clear_cubari_sync_state(db)); }},
          {"read_sync_snapshot", [&] { return error_of(read_sync_snapshot(db, "id")); }},
          {"apply_sync_snapshot",
           [&] {
             // The arguments only need the right types, since the lock should stop the call before
             // their content matters.
             return error_of(apply_sync_snapshot(db, {"s", "a"}, {"s", "a"}, "id"));
           }},
          {"backup_database",
           [&] { return error_of(backup_database(db, folder.path() / "b2.backup", {}, 1)); }},
          {"restore_database_backup",
           [&] { return error_of(restore_database_backup(db, backup, 1)); }},
          {"load_duplicate_facts", [&] { return error_of(load_duplicate_facts(db)); }},
          {"dismiss_duplicates", [&] { return error_of(dismiss_duplicates(db, group, 1)); }},
          {"preview_move",
           [&] { return error_of(preview_move(db, a_key, testing::manifest("s", "b", {}))); }},
          {"move_series",
           [&] {
             // The target is b with no chapters, which is enough for a call expected to stop at
             // the lock.
             return error_of(move_series(db, a_key, testing::manifest("s", "b", {}), false, 1));
           }},
          {"undo_move", [&] { return error_of(undo_move(db, move)); }},
          {"series_stats", [&] { return error_of(series_stats(db, a_key, 1)); }},
          {"reading_time_stats", [&] { return error_of(reading_time_stats(db, 1, 182, 12, 8)); }},
      };
  // The operations run one after another on the same database, so the loop also shows that a
  // failed call leaves the lock poisoned for the next one.
  for (const auto& [name, run] : operations) {
    const auto error = run();
    // Ends the test at the first operation that succeeds, because the next line reads the error
    // and there would be none. The text check does not end it, so one run can list several
    // operations that fail with a different error.
    ASSERT_TRUE(error) << name;
    EXPECT_EQ(display(*error), "database lock was poisoned") << name;
  }
  // Compared once after the whole table, so a difference shows that something was written but not
  // by which operation.
  EXPECT_EQ(testing::read_file(path), before);
  EXPECT_EQ(testing::read_file(path.string() + "-wal"), wal_before);
}

}  // namespace
}  // namespace velpra::storage
