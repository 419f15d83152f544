// The database writes over seeded in-memory databases, and what a write's mutation tells the sync
// services.
#include "app/data/writes.h"

#include <gtest/gtest.h>

#include "app/start/services.h"
#include "framework/app/test_app.h"
#include "src/storage/library.h"
#include "src/storage/manifests.h"
#include "src/storage/shelves.h"
#include "src/testing/storage/test_database.h"
#include "ui-library/query/mutation.h"

namespace velpra::ui::data {
namespace {

using storage::testing::exec;
using storage::testing::key;
using storage::testing::rows;

// The id is passed twice to fill the manga, and the fixed added time keeps the entry independent
// of the clock.
records::LibraryEntry entry(std::string_view source, std::string_view id) {
  records::LibraryEntry out;
  out.manga = storage::testing::manga(source, id, id);
  out.added_at_unix = 100;
  return out;
}

TEST(Writes, CreatingAShelfWithAnExistingNameAddsToIt) {
  auto db = storage::testing::memory_database();
  ASSERT_TRUE(shelf_change_task(db, {ShelfChange::Create{"Later", {key("mangadex", "a")}}}));
  ASSERT_TRUE(shelf_change_task(db, {ShelfChange::Create{"Later", {key("mangadex", "b")}}}));
  const auto members = storage::list_shelf_members(db);
  ASSERT_TRUE(members);
  // One key means both creates landed on one shelf; two members under it mean the second create
  // added b without dropping a.
  ASSERT_EQ(members->size(), 1u);
  EXPECT_EQ(members->begin()->second.size(), 2u);
}

TEST(Writes, BulkMarkReadSkipsASeriesWithoutAManifest) {
  auto db = storage::testing::memory_database();
  ASSERT_TRUE(storage::save_series_manifest(
      db, storage::testing::manifest("mangadex", "a", {{"a1", "1"}, {"a2", "2"}}), 100));
  ASSERT_TRUE(storage::save_series_manifest(
      db, storage::testing::manifest("mangadex", "c", {{"c1", "1"}}), 100));
  // The series without a manifest stands in the middle, so a loop that ended there instead of
  // moving on would lose c/c1.
  const auto marked = write_bulk_change(
      db, {Bulk::MarkRead{{key("mangadex", "a"), key("mangadex", "b"), key("mangadex", "c")}}});
  ASSERT_TRUE(marked) << marked.error();
  EXPECT_EQ(rows(db, "SELECT manga_id || '/' || chapter_id FROM read_chapters ORDER BY 1"),
            (std::vector<std::string>{"a/a1", "a/a2", "c/c1"}));
}

TEST(Writes, ABulkRemoveStopsAtItsFirstFailureKeepingWhatItDid) {
  auto db = storage::testing::memory_database();
  for (const auto* id : {"a", "b", "c"}) ASSERT_TRUE(storage::add_to_library(db, entry("md", id)));
  // Only b's delete is refused, inside the database, so the error travels the same way as a real
  // failed statement.
  exec(db,
       "CREATE TRIGGER refuse BEFORE DELETE ON library WHEN old.manga_id = 'b' "
       "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  const auto removed =
      write_bulk_change(db, {Bulk::Remove{{key("md", "a"), key("md", "b"), key("md", "c")}}});
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error(), "database operation failed: refused");
  // a was deleted before the failure and stays gone, b was refused, and c was never tried: the
  // trigger would have let it go.
  EXPECT_EQ(rows(db, "SELECT manga_id FROM library ORDER BY 1"),
            (std::vector<std::string>{"b", "c"}));
}

TEST(Writes, AnotherWriteLandsBetweenTwoSeriesOfABulkAction) {
  auto db = storage::testing::memory_database();
  std::vector<records::LibraryEntry> entries;
  for (const auto* id : {"a", "b", "c"}) {
    entries.push_back(entry("md", id));
    ASSERT_TRUE(storage::add_to_library(db, entries.back()));
    // Set after the insert, so this value reaches the database through the bulk save alone.
    entries.back().favorite = true;
  }
  // n grows with each row, so sorting by it gives the order in which the writes landed. The
  // trigger comes after the three inserts and fires on updates, so it notes the bulk save only.
  exec(db,
       "CREATE TABLE written (n INTEGER PRIMARY KEY, what TEXT);"
       "CREATE TRIGGER note AFTER UPDATE ON library "
       "BEGIN INSERT INTO written (what) VALUES (new.manga_id); END;");
  // The bulk action's first series goes first, then the other write, then the rest.
  WriteResult bulk = std::monostate{};
  std::expected<void, storage::StorageError> other;
  storage::testing::queue_behind_lock(
      db,
      [&] {
        bulk = write_bulk_change(db, {Bulk::Save{entries, storage::LibraryField::Favorite}});
      },
      [&] {
        other = db.with_connection([](storage::Connection& c) {
          return c.execute_batch("INSERT INTO written (what) VALUES ('other')");
        });
      });
  ASSERT_TRUE(bulk) << bulk.error();
  ASSERT_TRUE(other);
  // If the bulk action held the lock from start to end, "other" would come last, after a, b and c.
  EXPECT_EQ(rows(db, "SELECT what FROM written ORDER BY n"),
            (std::vector<std::string>{"a", "other", "b", "c"}));
}

TEST(Writes, DismissingThreeSeriesRecordsThreePairs) {
  auto db = storage::testing::memory_database();
  ASSERT_TRUE(dismiss_duplicates_task(db, {key("md", "a"), key("md", "b"), key("wc", "c")}));
  // Three series make 3 * 2 / 2 = 3 pairs: a with b, a with c and b with c. The two pairs with c
  // cross sources.
  EXPECT_EQ(rows(db, "SELECT COUNT(*) FROM not_duplicates"), (std::vector<std::string>{"3"}));
}

TEST(Writes, ClearingUpdatesOfOneSeriesOrOfAll) {
  auto db = storage::testing::memory_database();
  // Both rows have the chapter id c1, so clearing a has to go by series to leave b's row in place.
  exec(db,
       "INSERT INTO chapter_updates (source_id, manga_id, chapter_id, number, found_at, seen) "
       "VALUES ('md', 'a', 'c1', '1', 5, 0), ('md', 'b', 'c1', '1', 5, 0);");
  ASSERT_TRUE(write_clear_updates(db, key("md", "a")));
  EXPECT_EQ(rows(db, "SELECT manga_id FROM chapter_updates"), (std::vector<std::string>{"b"}));
  ASSERT_TRUE(write_clear_updates(db, std::nullopt));
  EXPECT_EQ(rows(db, "SELECT COUNT(*) FROM chapter_updates"), (std::vector<std::string>{"0"}));
}

// The task a write function gives is the whole write: it runs only once spawned, and it holds
// its payload and its own handle of the database, so the function may be gone by then.
TEST(Writes, AWriteFunctionsTaskRunsOnlyWhenSpawnedAndOwnsWhatItWrites) {
  fw::TestApp t;
  auto db = std::make_shared<storage::LibraryDatabase>(storage::testing::memory_database());
  auto fn = db_write_fn<LibraryEntryChange>(db, write_library_entry);
  auto task = fn(LibraryEntryChange{entry("md", "a")}, vorl::query::FetcherContext{});
  EXPECT_EQ(rows(*db, "SELECT COUNT(*) FROM library"), (std::vector<std::string>{"0"}))
      << "the call itself writes nothing";
  // Destroys the lambda with its captured handle and write function. run_write takes its arguments
  // by value, so the coroutine holds its own; the test's handle and the task's make the count of
  // 2.
  fn = nullptr;
  EXPECT_EQ(db.use_count(), 2) << "the task holds its own handle of the database";

  auto spawned = t.update([&](fw::App& app) { return app.background().spawn(std::move(task)); });
  t.run_until_parked();
  ASSERT_TRUE(spawned.is_finished());
  EXPECT_TRUE(spawned.get());
  EXPECT_EQ(rows(*db, "SELECT manga_id FROM library"), (std::vector<std::string>{"a"}));
}

// A sync service that notes when it is told.
struct RecordingListener : LocalChangeListener {
  // The log is held by reference and must outlive the listener. Sharing one log lets several
  // listeners show the order in which they were told.
  RecordingListener(std::vector<std::string>& log, std::string name)
      : log(log), name(std::move(name)) {}
  void local_data_changed(fw::App&) override { log.push_back(name); }
  std::vector<std::string>& log;
  std::string name;
};

TEST(Writes, OnlyASuccessfulWriteTellsTheInstalledSyncServicesInOrder) {
  fw::TestApp t;
  auto db = std::make_shared<storage::LibraryDatabase>(storage::testing::memory_database());
  std::vector<std::string> told;
  t.update([&](fw::App& app) {
    // library_write_mutation takes the database from the app's services, so these are installed
    // before the mutation is made. The network factory may fail, since the write doesn't use it.
    start::install_services(
        app, db, "/nonexistent",
        [](const std::filesystem::path&, std::shared_ptr<storage::LibraryDatabase>)
            -> std::expected<start::SharedNetworkStack, std::string> {
          return std::unexpected(std::string("no network in this test"));
        });
  });
  auto write = t.update([&](fw::App& app) {
    return vorl::query::create_mutation(
        library_write_mutation<LibraryEntryChange>(app, write_library_entry), app);
  });
  // Each call writes the same entry. The second finds it already stored and still succeeds, which
  // the check of the listeners relies on.
  const auto add = [&] {
    auto outcome =
        t.update([&](fw::App& app) { return vorl::query::mutate(write, LibraryEntryChange{entry("md", "a")}, app); });
    t.run_until_parked();
    return outcome.get();
  };
  EXPECT_TRUE(add());
  EXPECT_TRUE(told.empty()) << "no sync service is installed";

  t.update([&](fw::App& app) {
    // Installed in the reverse of the order expected below, so that order can't come from
    // installation. The second call also has to keep the first listener.
    set_sync_listener(app, SyncService::Cubari,
                      std::make_shared<RecordingListener>(told, "cubari"));
    set_sync_listener(app, SyncService::ListServer,
                      std::make_shared<RecordingListener>(told, "list-server"));
  });
  EXPECT_TRUE(add());
  EXPECT_EQ(told, (std::vector<std::string>{"list-server", "cubari"}));

  told.clear();
  // The listeners stay installed while the write now fails, so an empty log means the failure path
  // doesn't call them.
  storage::testing::poison(*db);
  const auto failed = add();
  ASSERT_FALSE(failed);
  // Dereferenced, unlike the error of a direct write: the mutation hands out a handle to the text.
  EXPECT_EQ(*failed.error(), "database lock was poisoned");
  EXPECT_TRUE(told.empty());
}

}  // namespace
}  // namespace velpra::ui::data
