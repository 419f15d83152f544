// The kinds of library write, each run as a real mutation against a database file and checked by
// reading its rows; what a run tells the sync services and the cached queries; and the pure
// helpers that build the pages' payloads and labels.
#include "app/data/mutations.h"

#include <gtest/gtest.h>

#include <chrono>

#include "app/data/queries.h"
#include "app/pages/testing/page_fixture.h"
#include "framework/app/test_app.h"
#include "src/storage/database.h"
#include "src/storage/history.h"
#include "src/storage/library.h"
#include "src/storage/manifests.h"
#include "src/storage/shelves.h"
#include "src/testing/storage/test_database.h"
#include "ui-library/query/observer.h"
#include "ui-library/testing/scratch.h"

namespace velpra::ui::data {
namespace {

using namespace std::chrono_literals;
using records::LibraryEntry;
using records::LibraryStatus;
using storage::testing::exec;
using storage::testing::key;
using storage::testing::rows;
using Rows = std::vector<std::string>;

// A sync controller stand-in: like the real ones, a change drops the waiting pass and schedules
// a new one `delay` later; it counts the passes it ran and when.
struct CountingController : LocalChangeListener {
  explicit CountingController(fw::Duration delay) : delay(delay) {}
  void local_data_changed(fw::App& app) override {
    ++told;
    // The new generation number outdates the passes already waiting, which compare it with their
    // own copy when their timers end.
    const std::uint64_t generation = ++pending;
    auto self = this;
    // The coroutine lambda captures nothing and takes what it needs as parameters, which live in
    // the coroutine's frame. Captures would belong to the temporary lambda object, which is gone
    // at the end of this statement, long before the timer fires.
    app.foreground()
        .spawn([](CountingController* me, std::uint64_t gen, fw::Duration wait,
                  fw::AsyncApp async) -> fw::Task<void> {
          co_await async.foreground().timer(wait);
          // After three notices in a row pending is 3, so the waits holding 1 and 2 end here and
          // the third one records a pass.
          if (me->pending != gen) co_return;
          static_cast<void>(async.update([&](fw::App& a) { me->passes.push_back(a.now()); }));
        }(self, generation, delay, app.to_async()))
        .detach();
  }
  fw::Duration delay;
  int told = 0;
  std::uint64_t pending = 0;
  std::vector<fw::Instant> passes;
};

// Runs mutations against a real SQLite file under a test clock. Both sync services get counting
// listeners, so a test can check the stored rows, the notices and the time of the passes that
// follow.
class MutationsTest : public ::testing::Test {
 protected:
  MutationsTest() {
    ui::testing::install_services_without_network(t, db, folder.path());
    t.update([&](fw::App& app) {
      set_sync_listener(app, SyncService::ListServer, list_server);
      set_sync_listener(app, SyncService::Cubari, cubari);
    });
  }

  // Runs one mutation to its settled outcome; the error text on failure.
  template <class V>
  std::optional<std::string> run(const WriteMutation<V>& write, V payload) {
    // The payload is moved into the mutation inside an app update, and the handle it returns is
    // read after the queue has drained. Draining does not move the clock, so the controllers'
    // delayed passes are still waiting when this helper returns.
    auto outcome = t.update(
        [&](fw::App& app) { return vorl::query::mutate(write, std::move(payload), app); });
    t.run_until_parked();
    // The result may be read only once the write has settled. This also catches a write that was
    // parked instead of run.
    EXPECT_TRUE(outcome.is_finished());
    auto result = outcome.get();
    // Success maps to nullopt, which is why tests compare with std::nullopt for a good write and
    // use EXPECT_TRUE for one that must fail.
    if (result) return std::nullopt;
    return *result.error();
  }
  template <class M>
  M make(const std::function<M(fw::App&)>& build) {
    // Callers name M themselves, because a lambda argument gives the compiler nothing to deduce it
    // from through std::function.
    return t.update([&](fw::App& app) { return build(app); });
  }

  // A cached "db" entry nobody observes: it shows whether the "db" queries were invalidated.
  auto unobserved_db_entry() {
    auto observer = t.update([](fw::App& app) {
      return vorl::query::QueryObserver<ShelvesKey, records::Shelves>::observe(shelves_query(app),
                                                                              app);
    });
    t.run_until_parked();
    // The entry is taken while the observer still points at the query; the next step takes the
    // query away from the observer and leaves the cached entry with this pointer.
    auto entry = t.update([&](fw::App& app) { return observer->entry(app); });
    t.update([&](fw::App& app) { observer->set_query(std::nullopt, app); });
    // A probe that began stale would make a later check for invalidation pass without the write
    // having done anything.
    EXPECT_FALSE(entry->is_invalidated());
    return entry;
  }

  // Adds up both controllers, so one successful write raises it by 2. Tests of failures compare it
  // with an earlier reading.
  int synced() const { return list_server->told + cubari->told; }

  // Builds an entry of source "md" whose id serves as its title too. Status, favorite and pin keep
  // the defaults of LibraryEntry.
  static LibraryEntry library_entry(std::string_view id, std::int64_t added = 100,
                                    std::optional<std::int64_t> last_read = std::nullopt) {
    LibraryEntry e;
    e.manga = storage::testing::manga("md", id, id);
    e.added_at_unix = added;
    e.last_read_at_unix = last_read;
    return e;
  }

  // Declared before the database because the path in that member's initializer needs the folder.
  // Members are destroyed in reverse order, so the fixture lets go of its database handle before
  // the folder goes.
  vorl::testing::ScratchFolder folder;
  fw::TestApp t;
  std::shared_ptr<storage::LibraryDatabase> db = std::make_shared<storage::LibraryDatabase>(
      std::move(*storage::open_database_at(folder / "library.sqlite")));
  // The two delays differ so that a test can tell from the recorded times which controller ran a
  // pass.
  std::shared_ptr<CountingController> list_server = std::make_shared<CountingController>(30s);
  std::shared_ptr<CountingController> cubari = std::make_shared<CountingController>(15s);
};

// Columns come back joined by "|", and a missing last-read time is printed as "-". A row therefore
// reads like a|reading|1|1|100|500: id, status, favorite, pin, added, last read.
constexpr std::string_view kLibraryRows =
    "SELECT manga_id, status, favorite, pinned, added_at, IFNULL(last_read_at, '-') FROM library "
    "ORDER BY manga_id";

TEST_F(MutationsTest, TheKindsOverSeriesIdsWriteTheirRows) {
  // The seed links the copies md, wc and cb under title 1 with md preferred. The checks on links
  // and history below depend on that.
  storage::testing::seed_three_copy_title(*db);
  // Series a and b each get an update, so clearing one must leave the other. In the history, md
  // and wc belong to the linked title and a stands alone.
  exec(*db,
       "INSERT INTO chapter_updates (source_id, manga_id, chapter_id, number, found_at, seen) "
       "VALUES ('md', 'a', 'c1', '1', 5, 0), ('md', 'b', 'c1', '1', 5, 0);"
       "INSERT INTO history (source_id, manga_id, manga_json, chapter_id, chapter_label, pinned, "
       "updated_at) VALUES ('mangadex', 'md', '{}', 'ch-1', '1', 0, 1), "
       "('weebcentral', 'wc', '{}', 'w-1', '1', 0, 2), ('md', 'a', '{}', 'c', '1', 0, 3);");

  auto clear = make<WriteMutation<SomeSeries>>([](fw::App& a) { return clear_updates_mutation(a); });
  EXPECT_EQ(run<SomeSeries>(clear, key("md", "a")), std::nullopt);
  EXPECT_EQ(rows(*db, "SELECT manga_id FROM chapter_updates"), Rows{"b"});
  EXPECT_EQ(run<SomeSeries>(clear, std::nullopt), std::nullopt);
  EXPECT_EQ(rows(*db, "SELECT COUNT(*) FROM chapter_updates"), Rows{"0"});

  auto dismiss = make<WriteMutation<SeriesList>>(
      [](fw::App& a) { return new_dismiss_duplicates_mutation(a); });
  // The series are passed out of order on purpose. Each stored pair has the smaller (source,
  // manga) first, so three series give a-b, a-z and b-z however they were listed.
  EXPECT_EQ(run<SeriesList>(dismiss, {key("wc", "z"), key("md", "b"), key("md", "a")}),
            std::nullopt);
  // Stamping the rows with 7 makes a rewrite visible: if the second dismissal replaced the pairs,
  // their times would no longer be 7.
  exec(*db, "UPDATE not_duplicates SET dismissed_at = 7");
  EXPECT_EQ(run<SeriesList>(dismiss, {key("md", "a"), key("wc", "z"), key("md", "b")}),
            std::nullopt);
  // One series forms no pair, yet the write succeeds and still counts as a notice in the total at
  // the end.
  EXPECT_EQ(run<SeriesList>(dismiss, {key("xx", "only")}), std::nullopt);
  EXPECT_EQ(rows(*db,
                 "SELECT source_a || '/' || manga_a || '<' || source_b || '/' || manga_b || "
                 "'@' || dismissed_at FROM not_duplicates ORDER BY 1"),
            (Rows{"md/a<md/b@7", "md/a<wc/z@7", "md/b<wc/z@7"}))
      << "three canonical pairs, kept with their first time; one series writes nothing";

  auto remove_history =
      make<WriteMutation<SeriesPayload>>([](fw::App& a) { return remove_history_mutation(a); });
  // The copy named here, cb, has no history row of its own. The rows of md and wc can go only by
  // following the title's links.
  EXPECT_EQ(run<SeriesPayload>(remove_history, key("cubari-proxy:imgur", "cb")), std::nullopt);
  EXPECT_EQ(rows(*db, "SELECT manga_id FROM history"), Rows{"a"}) << "every linked copy's row";

  auto prefer = make<WriteMutation<SeriesPayload>>(
      [](fw::App& a) { return prefer_series_link_mutation(a); });
  const auto links = [&] {
    return rows(*db, "SELECT manga_id, title_id, preferred FROM series_links ORDER BY manga_id");
  };
  const Rows before = links();
  EXPECT_EQ(run<SeriesPayload>(prefer, key("mangadex", "md")), std::nullopt);
  EXPECT_EQ(links(), before) << "the preferred copy stays as it was";

  auto unlink =
      make<WriteMutation<SeriesPayload>>([](fw::App& a) { return unlink_series_mutation(a); });
  // Removing the preferred copy forces a new choice between cb and wc, and cb's source sorts
  // first.
  EXPECT_EQ(run<SeriesPayload>(unlink, key("mangadex", "md")), std::nullopt);
  EXPECT_EQ(links(), (Rows{"cb|1|1", "wc|1|0"}))
      << "the first other copy by (source, manga) becomes preferred";
  EXPECT_EQ(run<SeriesPayload>(unlink, key("weebcentral", "wc")), std::nullopt);
  EXPECT_TRUE(links().empty()) << "one copy left dissolves the title";
  // Nine writes succeeded: two clears, three dismissals, one history removal, one preference and
  // two unlinks. Each told both controllers, including those that changed no row.
  EXPECT_EQ(synced(), 2 * 9);
}

TEST_F(MutationsTest, RemovingFromTheLibraryKeepsEverythingButTheLibraryRow) {
  auto entry = make<LibraryActions>([](fw::App& a) { return new_library_actions(a); });
  // Asserted, because the zero library rows expected at the end would mean nothing if the entry
  // had never been added.
  ASSERT_EQ(run<LibraryEntryChange>(entry.save, added_entry(library_entry("a").manga, 50)),
            std::nullopt);
  // Puts one row for the same series in each table the removal has to leave alone; the shelf
  // membership follows through its own mutation.
  exec(*db,
       "INSERT INTO reading_progress (source_id, manga_id, chapter_id, page_index, page_count, "
       "updated_at) VALUES ('md', 'a', 'c1', 1, 2, 3);"
       "INSERT INTO history (source_id, manga_id, manga_json, chapter_id, chapter_label, pinned, "
       "updated_at) VALUES ('md', 'a', '{}', 'c1', '1', 0, 3);"
       "INSERT INTO read_chapters VALUES ('md', 'a', 'c1', 3);");
  auto shelves = make<WriteMutation<ShelfChange>>([](fw::App& a) { return shelf_change_mutation(a); });
  ASSERT_EQ(run<ShelfChange>(shelves, {ShelfChange::Create{"Later", {key("md", "a")}}}),
            std::nullopt);
  EXPECT_EQ(run<SeriesPayload>(entry.remove, key("md", "a")), std::nullopt);
  // Removing a series that was never in the library is a success, not an error.
  EXPECT_EQ(run<SeriesPayload>(entry.remove, key("md", "never")), std::nullopt);
  // The five counts come back as one row, with the library first. Only that one may be 0.
  EXPECT_EQ(rows(*db,
                 "SELECT (SELECT COUNT(*) FROM library), (SELECT COUNT(*) FROM reading_progress), "
                 "(SELECT COUNT(*) FROM history), (SELECT COUNT(*) FROM read_chapters), "
                 "(SELECT COUNT(*) FROM shelf_series)"),
            Rows{"0|1|1|1|1"});
}

TEST_F(MutationsTest, AnEntryChangeNeverRevertsAChangeThatArrivedMeanwhile) {
  auto entry = make<LibraryActions>([](fw::App& a) { return new_library_actions(a); });
  const auto save = [&](LibraryEntryChange change) {
    return run<LibraryEntryChange>(entry.save, std::move(change));
  };
  ASSERT_EQ(save(added_entry(library_entry("a").manga, 100)), std::nullopt);
  // Makes the stored last-read time, 500, newer than the 400 on the card below.
  exec(*db, "UPDATE library SET last_read_at = 500");

  // The card shows the entry as first loaded; two menu actions before any refetch.
  const LibraryEntry shown = library_entry("a", 100, 400);
  EXPECT_EQ(save(favorite_toggled(shown)), std::nullopt);
  // This payload still carries favorite as false, since it was built from the same shown entry.
  // The first toggle survives only because the Pinned tag limits which field is written.
  EXPECT_EQ(save(pin_toggled(shown)), std::nullopt);
  EXPECT_EQ(rows(*db, kLibraryRows), Rows{"a|reading|1|1|100|500"})
      << "both changes stay, and the last-read time does not move back";

  // A sync pass on another connection sets the status; a favorite toggle keeps it.
  auto other = storage::open_database_at(folder / "library.sqlite");
  ASSERT_TRUE(other);
  // The change goes through a second connection to the same file, so nothing on the first
  // connection's side is told of it.
  exec(*other, "UPDATE library SET status = 'completed'");
  // The entry passed in shows favorite as false, so the toggle sends true, which is already
  // stored. The completed status must come through untouched.
  EXPECT_EQ(save(favorite_toggled(library_entry("a", 100, 400))), std::nullopt);
  EXPECT_EQ(rows(*db, kLibraryRows), Rows{"a|completed|1|1|100|500"});

  // Removed meanwhile: the change adds it back as shown.
  exec(*other, "DELETE FROM library");
  LibraryEntry planned = library_entry("a", 100);
  // With no row left to update, the whole entry is inserted. Favorite and pin are therefore 0 from
  // the payload, not 1 from the deleted row, and the last-read time is empty.
  EXPECT_EQ(save(status_set(planned, LibraryStatus::Dropped)), std::nullopt);
  EXPECT_EQ(rows(*db, kLibraryRows), Rows{"a|dropped|0|0|100|-"});

  // Adding again resets status, favorite and pin, keeping the times.
  exec(*db, "UPDATE library SET favorite = 1, pinned = 1, last_read_at = 600");
  // The payload says added at 900 and has no last-read time, but the existing row keeps 100 and
  // 600. Only status, favorite and pin take the payload's values.
  EXPECT_EQ(save(added_entry(library_entry("a").manga, 900)), std::nullopt);
  EXPECT_EQ(rows(*db, kLibraryRows), Rows{"a|reading|0|0|100|600"});
}

TEST_F(MutationsTest, ShelfChanges) {
  auto shelves = make<WriteMutation<ShelfChange>>([](fw::App& a) { return shelf_change_mutation(a); });
  const auto change = [&](ShelfChange c) { return run<ShelfChange>(shelves, std::move(c)); };
  EXPECT_EQ(change({ShelfChange::Create{"Later", {key("md", "a")}}}), std::nullopt);
  // Creating a shelf under a name already in use puts the series on the existing shelf, so one
  // "Later" holds both a and b.
  EXPECT_EQ(change({ShelfChange::Create{"Later", {key("md", "b")}}}), std::nullopt);
  EXPECT_EQ(change({ShelfChange::Create{"Empty", {}}}), std::nullopt);
  const auto members = [&] {
    // The left join keeps shelves without members in the result, and IFNULL turns their empty
    // group into an empty string, hence "Empty:".
    return rows(*db,
                "SELECT s.name || ':' || IFNULL(GROUP_CONCAT(m.manga_id), '') FROM shelves AS s "
                "LEFT JOIN shelf_series AS m ON m.shelf_id = s.id GROUP BY s.id ORDER BY s.id");
  };
  EXPECT_EQ(members(), (Rows{"Later:a,b", "Empty:"}));

  const auto later = rows(*db, "SELECT id FROM shelves WHERE name = 'Later'").front();
  const auto empty = rows(*db, "SELECT id FROM shelves WHERE name = 'Empty'").front();
  // Unlike creating, renaming to a name in use is refused. Only the prefix of the error is
  // compared, because the rest is the database's own wording.
  const auto renamed = change({ShelfChange::Rename{std::stoll(empty), "Later"}});
  ASSERT_TRUE(renamed);
  EXPECT_TRUE(renamed->starts_with("database operation failed: ")) << *renamed;

  EXPECT_EQ(change({ShelfChange::Delete{std::stoll(empty)}}), std::nullopt);
  // The shelf was deleted just above, so its id is now unknown and the assignment fails without
  // storing c or d.
  const auto gone =
      change({ShelfChange::Assign{std::stoll(empty), {key("md", "c"), key("md", "d")}, true}});
  EXPECT_TRUE(gone);
  EXPECT_EQ(change({ShelfChange::Assign{std::stoll(later), {key("md", "a")}, false}}),
            std::nullopt);
  EXPECT_EQ(members(), Rows{"Later:b"}) << "a shelf that is gone gets none of the list";

  // From here on an insert into shelf_series aborts, while shelves themselves can still be
  // created. The text 'refused' comes back inside the write's error.
  exec(*db,
       "CREATE TRIGGER refuse BEFORE INSERT ON shelf_series "
       "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  // Earlier writes in this test have already told the controllers, so the count is compared with
  // this reading and not with zero.
  const int told = synced();
  auto shown = unobserved_db_entry();
  EXPECT_EQ(change({ShelfChange::Create{"Refused", {key("md", "a")}}}),
            "database operation failed: refused");
  EXPECT_EQ(members(), (Rows{"Later:b", "Refused:"}))
      << "a shelf whose series cannot be put on it stays made, empty";
  EXPECT_TRUE(shown->is_invalidated()) << "the lists show the shelf the failed write left";
  EXPECT_EQ(synced(), told);
}

TEST_F(MutationsTest, ShelfChangesThatFindNothingToDoSucceedAndAFailedAssignKeepsEveryMember) {
  auto shelves =
      make<WriteMutation<ShelfChange>>([](fw::App& a) { return shelf_change_mutation(a); });
  const auto change = [&](ShelfChange c) { return run<ShelfChange>(shelves, std::move(c)); };
  ASSERT_EQ(change({ShelfChange::Create{"Later", {key("md", "a"), key("md", "b")}}}), std::nullopt);
  const auto later = std::stoll(rows(*db, "SELECT id FROM shelves").front());
  const auto state = [&] {
    return rows(*db,
                "SELECT s.id || ':' || s.name || ':' || IFNULL(GROUP_CONCAT(m.manga_id), '') "
                "FROM shelves AS s LEFT JOIN shelf_series AS m ON m.shelf_id = s.id "
                "GROUP BY s.id ORDER BY s.id");
  };
  // The shelves and members as they stand now; the cases below and the refused assignment must all
  // leave them exactly so.
  const auto before = state();
  struct Case {
    const char* what;
    ShelfChange change;
  };
  // One shelf exists, so its id plus 50 matches nothing. Each case is a request already fulfilled
  // or without a target, and it must report success.
  const Case cases[] = {
      {"rename an unknown id", {ShelfChange::Rename{later + 50, "Other"}}},
      {"delete an unknown id", {ShelfChange::Delete{later + 50}}},
      {"add members already there", {ShelfChange::Assign{later, {key("md", "a")}, true}}},
      {"remove series not there", {ShelfChange::Assign{later, {key("md", "z")}, false}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(change(c.change), std::nullopt) << c.what;
    EXPECT_EQ(state(), before) << c.what;
  }

  // The second removal is refused: the first one, made in the same run, is undone.
  exec(*db,
       "CREATE TRIGGER refuse BEFORE DELETE ON shelf_series WHEN old.manga_id = 'b' "
       "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  // Series a is taken off first and b is refused, so a can be on the shelf afterwards only if the
  // whole assignment was rolled back. Bulk actions behave otherwise and keep what they wrote.
  EXPECT_EQ(change({ShelfChange::Assign{later, {key("md", "a"), key("md", "b")}, false}}),
            "database operation failed: refused");
  EXPECT_EQ(state(), before);
}

TEST_F(MutationsTest, BulkActionsGoSeriesBySeriesAndStopAtTheFirstFailure) {
  auto bulk = make<WriteMutation<Bulk>>([](fw::App& a) { return bulk_change_mutation(a); });
  // Chapter lists are stored for a, c and e. Series b gets none, and d gets text that cannot be
  // parsed, inserted by SQL below. Chapter a1 starts out read at time 7.
  ASSERT_TRUE(storage::save_series_manifest(
      *db, storage::testing::manifest("md", "a", {{"a1", "1"}, {"a2", "2"}}), 100));
  ASSERT_TRUE(storage::save_series_manifest(
      *db, storage::testing::manifest("md", "c", {{"c1", "1"}}), 100));
  ASSERT_TRUE(storage::save_series_manifest(
      *db, storage::testing::manifest("md", "e", {{"e1", "1"}}), 100));
  exec(*db,
       "INSERT INTO series_manifests (source_id, manga_id, manifest_json, updated_at) "
       "VALUES ('md', 'd', 'not json', 1);"
       "INSERT INTO read_chapters VALUES ('md', 'a', 'a1', 7);");
  // The order of the list matters: a and c come before the unreadable d and are kept, and e comes
  // after it and is not reached.
  const auto marked =
      run<Bulk>(bulk, {Bulk::MarkRead{{key("md", "a"), key("md", "b"), key("md", "c"),
                                       key("md", "d"), key("md", "e")}}});
  ASSERT_TRUE(marked);
  EXPECT_TRUE(marked->starts_with("stored data could not be decoded: ")) << *marked;
  EXPECT_EQ(rows(*db, "SELECT manga_id || '/' || chapter_id FROM read_chapters ORDER BY 1"),
            (Rows{"a/a1", "a/a2", "c/c1"}))
      << "b has no stored list, d stops the action, e is not reached";
  // A chapter already read keeps its first read time.
  EXPECT_EQ(rows(*db, "SELECT read_at FROM read_chapters WHERE chapter_id = 'a1'"), Rows{"7"});
  // Leaving out the older 7, the rows written are a2 and c1. They belong to different series but
  // carry the same time.
  EXPECT_EQ(rows(*db, "SELECT COUNT(DISTINCT read_at) FROM read_chapters WHERE read_at <> 7"),
            Rows{"1"})
      << "one read time for the whole action";

  // A failure in the middle: earlier series written, later ones untouched, nobody told.
  for (const auto* id : {"a", "b", "c"}) {
    ASSERT_TRUE(storage::add_to_library(*db, library_entry(id)));
  }
  // Updates of b alone are refused, so the failure falls between one series that succeeds and one
  // that is never tried.
  exec(*db,
       "CREATE TRIGGER refuse BEFORE UPDATE ON library WHEN old.manga_id = 'b' "
       "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  const int told = synced();
  // None of the three is a favorite, so bulk_favorite asks for true, and a stored 1 shows which
  // series were reached.
  const std::vector<LibraryEntry> selected{library_entry("a"), library_entry("b"),
                                           library_entry("c")};
  auto written = unobserved_db_entry();
  EXPECT_EQ(run<Bulk>(bulk, bulk_favorite(selected)), "database operation failed: refused");
  EXPECT_EQ(rows(*db, "SELECT manga_id, favorite FROM library ORDER BY 1"),
            (Rows{"a|1", "b|0", "c|0"}));
  EXPECT_EQ(synced(), told);
  EXPECT_TRUE(written->is_invalidated()) << "the lists show what was written before the failure";

  // A removal refused at the second series: the first stays removed, the rest stay.
  exec(*db,
       "CREATE TRIGGER keep_b BEFORE DELETE ON library WHEN old.manga_id = 'b' "
       "BEGIN SELECT RAISE(ABORT, 'kept'); END;");
  // The same rule for removals: a is gone for good, b is kept by the trigger, and the action ends
  // before c.
  EXPECT_EQ(run<Bulk>(bulk, {Bulk::Remove{{key("md", "a"), key("md", "b"), key("md", "c")}}}),
            "database operation failed: kept");
  EXPECT_EQ(rows(*db, "SELECT manga_id FROM library ORDER BY 1"), (Rows{"b", "c"}));

  // An empty action touches nothing and still invalidates the "db" queries.
  auto probe = unobserved_db_entry();
  // Any use of the database fails after this, so the success below shows that the empty action
  // does not reach it. The probe had to be built first because filling it reads the shelves.
  storage::testing::poison(*db);
  EXPECT_EQ(run<Bulk>(bulk, {Bulk::Remove{{}}}), std::nullopt);
  EXPECT_TRUE(probe->is_invalidated());
}

TEST_F(MutationsTest, ReadMarksLinksAndHistory) {
  storage::testing::seed_three_copy_title(*db);
  // The copy wc has two chapters read: w-2, which shares its number with ch-2, and w-5, which has
  // no counterpart in the marks below.
  exec(*db,
       "INSERT INTO read_chapters VALUES ('mangadex', 'md', 'ch-2', 5), "
       "('weebcentral', 'wc', 'w-2', 6), ('weebcentral', 'wc', 'w-5', 6);");
  // The series is fixed when the mutation is built, so the payloads below name chapters of md
  // without repeating it.
  auto marks = make<WriteMutation<ReadMarks>>(
      [](fw::App& a) { return mark_chapters_read_mutation(a, key("mangadex", "md")); });
  const auto read_rows = [&] {
    return rows(*db, "SELECT manga_id || '/' || chapter_id FROM read_chapters ORDER BY 1");
  };
  EXPECT_EQ(run<ReadMarks>(marks, {storage::testing::chapter_ids<std::vector<records::ChapterId>>(
                                        {"ch-1", "ch-2"}),
                                    true}),
            std::nullopt);
  EXPECT_EQ(read_rows(), (Rows{"md/ch-1", "md/ch-2", "wc/w-2", "wc/w-5"}))
      << "marking read adds nothing on the copies";
  // Chapter ch-2 was in the list to mark but had been read already, so its time stays 5.
  EXPECT_EQ(rows(*db, "SELECT read_at FROM read_chapters WHERE chapter_id = 'ch-2'"), Rows{"5"});
  EXPECT_EQ(run<ReadMarks>(marks, {storage::testing::chapter_ids<std::vector<records::ChapterId>>(
                                        {"ch-2"}),
                                    false}),
            std::nullopt);
  EXPECT_EQ(read_rows(), (Rows{"md/ch-1", "wc/w-5"}))
      << "unread also takes the same number off the copies";
  // An empty list of chapters is accepted and succeeds.
  EXPECT_EQ(run<ReadMarks>(marks, {{}, true}), std::nullopt);

  auto link = make<WriteMutation<LinkPair>>([](fw::App& a) { return link_series_mutation(a); });
  const auto links = [&] {
    return rows(*db, "SELECT manga_id, title_id, preferred FROM series_links ORDER BY manga_id");
  };
  const auto alone = storage::testing::manga("s", "alone");
  EXPECT_EQ(run<LinkPair>(link, {alone, alone}), std::nullopt);
  EXPECT_EQ(links().size(), 3u) << "linking a series to itself writes nothing";
  // Sets up a second title, 9, with x as its preferred copy and y beside it.
  exec(*db,
       "INSERT INTO series_links (source_id, manga_id, title_id, preferred) VALUES "
       "('s', 'x', 9, 1), ('s', 'y', 9, 0);");
  // Both arguments already belong to titles. Linking wc with y brings x along as well, and x loses
  // its preferred mark because title 1 already has md.
  EXPECT_EQ(run<LinkPair>(link, {storage::testing::manga("weebcentral", "wc"),
                                 storage::testing::manga("s", "y")}),
            std::nullopt);
  EXPECT_EQ(links(), (Rows{"cb|1|0", "md|1|1", "wc|1|0", "x|1|0", "y|1|0"}))
      << "the second's title joins the first's, none of it preferred";

  // By now md and x share a title, while free is linked to nothing.
  exec(*db,
       "INSERT INTO history (source_id, manga_id, manga_json, chapter_id, chapter_label, pinned, "
       "updated_at) VALUES ('mangadex', 'md', '{}', 'c', '1', 0, 1), "
       "('s', 'x', '{}', 'c', '1', 0, 2), ('s', 'free', '{}', 'c', '1', 0, 3);");
  auto pin = make<WriteMutation<HistoryPin>>([](fw::App& a) { return pin_history_mutation(a); });
  // The pin is asked for through wc, which has no history row. It reaches the rows of md and x
  // through the title and leaves free alone.
  EXPECT_EQ(run<HistoryPin>(pin, {key("weebcentral", "wc"), true}), std::nullopt);
  EXPECT_EQ(rows(*db, "SELECT manga_id, pinned FROM history ORDER BY 1"),
            (Rows{"free|0", "md|1", "x|1"}));
  // Leaves x unpinned but linked to the pinned md, so the clear has to look at the title and not
  // just at the row's own mark.
  exec(*db, "UPDATE history SET pinned = 0 WHERE manga_id = 'x'");
  auto clear =
      make<WriteMutation<std::monostate>>([](fw::App& a) { return clear_history_mutation(a); });
  EXPECT_EQ(run<std::monostate>(clear, {}), std::nullopt);
  EXPECT_EQ(rows(*db, "SELECT manga_id FROM history ORDER BY 1"), (Rows{"md", "x"}))
      << "a row linked to a pinned series stays";
}

TEST_F(MutationsTest, AFailedWriteIsReportedOnceTellsNoControllerAndStillInvalidatesTheLists) {
  std::vector<std::string> errors;
  auto remove = make<WriteMutation<SeriesPayload>>([&](fw::App& a) {
    // The callback receives the payload next to the error text, so a page can name the series that
    // failed. The test joins the two into one string.
    return remove_history_mutation(
        a, [&](const std::string& error, const SeriesPayload& series, fw::App&) {
          errors.push_back(series.second.text + ": " + error);
        });
  });
  // Filled before the database is made to fail, since the entry needs one good read.
  auto probe = unobserved_db_entry();
  storage::testing::poison(*db);
  EXPECT_EQ(run<SeriesPayload>(remove, key("md", "a")), "database lock was poisoned");
  // Comparing the whole list also shows that the callback ran once.
  EXPECT_EQ(errors, Rows{"a: database lock was poisoned"});
  EXPECT_EQ(synced(), 0);
  EXPECT_TRUE(probe->is_invalidated()) << "the pages read what the database holds";
  // A minute is longer than either controller's delay, so a pass scheduled by mistake would have
  // run by now.
  t.advance_clock(60s);
  EXPECT_TRUE(list_server->passes.empty());
  // The handle keeps the failed state after the run, where a page can read it.
  EXPECT_EQ(remove->state().get_untracked(t.app()).status, vorl::query::MutationStatus::Error);
}

// The error hook hears a write over one series by its payload's fixed name; the optional pair and
// the list keep the compiler's spelling.
TEST_F(MutationsTest, AFailedWriteNamesItsPayloadTypeToTheErrorHook) {
  std::vector<std::string> types;
  // Installs a hook on the client's shared mutation state, so it hears failures of handles built
  // later. The type names are copied into strings that outlast the report.
  t.update([&](fw::App& app) {
    vorl::query::query_client(app)->mutations().error_hook =
        std::make_shared<vorl::query::MutationErrorHook>(
            [&](const vorl::query::MutationErrorReport& report, fw::App&) {
              types.emplace_back(report.variables_type);
            });
  });
  auto remove = make<WriteMutation<SeriesPayload>>(
      [](fw::App& a) { return remove_history_mutation(a); });
  auto clear = make<WriteMutation<SomeSeries>>([](fw::App& a) { return clear_updates_mutation(a); });
  auto dismiss = make<WriteMutation<SeriesList>>(
      [](fw::App& a) { return new_dismiss_duplicates_mutation(a); });
  // With the database failing, each run below ends in an error whatever its payload holds, and the
  // hook gets one report per run.
  storage::testing::poison(*db);
  EXPECT_TRUE(run<SeriesPayload>(remove, key("md", "a")));
  EXPECT_TRUE(run<SomeSeries>(clear, key("md", "a")));
  EXPECT_TRUE(run<SeriesList>(dismiss, {key("md", "a"), key("md", "b")}));
  ASSERT_EQ(types.size(), 3u);
  EXPECT_EQ(types[0], "(velpra::domain::SourceId, velpra::domain::MangaId)");
  // Only a fragment is compared, because the full spelling of these templates differs between
  // compilers.
  EXPECT_NE(types[1].find("optional"), std::string::npos) << types[1];
  EXPECT_NE(types[2].find("vector"), std::string::npos) << types[2];

  // Starts a fresh list for the second group, whose six names are compared as one sequence in the
  // order of the runs.
  types.clear();
  auto entry = make<LibraryActions>([](fw::App& a) { return new_library_actions(a); });
  auto shelves = make<WriteMutation<ShelfChange>>([](fw::App& a) { return shelf_change_mutation(a); });
  auto bulk = make<WriteMutation<Bulk>>([](fw::App& a) { return bulk_change_mutation(a); });
  auto link = make<WriteMutation<LinkPair>>([](fw::App& a) { return link_series_mutation(a); });
  auto pin = make<WriteMutation<HistoryPin>>([](fw::App& a) { return pin_history_mutation(a); });
  auto clear_history =
      make<WriteMutation<std::monostate>>([](fw::App& a) { return clear_history_mutation(a); });
  const auto manga = storage::testing::manga("md", "a");
  EXPECT_TRUE(run<LibraryEntryChange>(entry.save, added_entry(manga, 1)));
  EXPECT_TRUE(run<ShelfChange>(shelves, {ShelfChange::Rename{1, "Later"}}));
  EXPECT_TRUE(run<Bulk>(bulk, {Bulk::Remove{{key("md", "a")}}}));
  EXPECT_TRUE(run<LinkPair>(link, {manga, storage::testing::manga("s", "b")}));
  EXPECT_TRUE(run<HistoryPin>(pin, {key("md", "a"), true}));
  EXPECT_TRUE(run<std::monostate>(clear_history, {}));
  // These are fixed names and do not follow the C++ namespaces used here, so renaming or moving a
  // payload type must leave them as they are.
  EXPECT_EQ(types, (std::vector<std::string>{
                       "velpra::domain::LibraryEntry",
                       "velpra::ui::shelves::ShelfChange",
                       "velpra::ui::pages::library::Bulk",
                       "(velpra::domain::Manga, velpra::domain::Manga)",
                       "(velpra::domain::SourceId, velpra::domain::MangaId, bool)",
                       "()",
                   }));
}

// A sync pass started by the notice reads lists that already know of the write.
struct StalenessWitness : LocalChangeListener {
  // Records what the probe says at the moment of the notice. The first test keeps an empty
  // function from being called, which would throw.
  void local_data_changed(fw::App&) override { seen.push_back(stale && stale()); }
  std::function<bool()> stale;
  std::vector<bool> seen;
};

TEST_F(MutationsTest, EachSyncServiceIsToldBeforeTheDbQueriesGoStale) {
  auto list_witness = std::make_shared<StalenessWitness>();
  auto cubari_witness = std::make_shared<StalenessWitness>();
  // Replaces the counting controllers of the fixture for this test.
  t.update([&](fw::App& app) {
    set_sync_listener(app, SyncService::ListServer, list_witness);
    set_sync_listener(app, SyncService::Cubari, cubari_witness);
  });
  auto clear =
      make<WriteMutation<SomeSeries>>([](fw::App& a) { return clear_updates_mutation(a); });
  auto bulk = make<WriteMutation<Bulk>>([](fw::App& a) { return bulk_change_mutation(a); });
  // One write clears the updates and the other is a bulk action with nothing in it, so the order
  // is checked for a change without work too.
  const std::function<std::optional<std::string>()> writes[] = {
      [&] { return run<SomeSeries>(clear, std::nullopt); },
      [&] { return run<Bulk>(bulk, {Bulk::Remove{{}}}); },
  };
  for (const auto& write : writes) {
    // A new probe for each write, because the one before was left stale by its own run. The lambda
    // holds the pointer by value and so keeps the entry alive.
    const auto probe = unobserved_db_entry();
    list_witness->stale = cubari_witness->stale = [probe] { return probe->is_invalidated(); };
    EXPECT_EQ(write(), std::nullopt);
  }
  // Two values mean one notice per write, and false means the lists were not yet stale when it
  // came.
  EXPECT_EQ(list_witness->seen, (std::vector<bool>{false, false}));
  EXPECT_EQ(cubari_witness->seen, (std::vector<bool>{false, false}));
}

TEST_F(MutationsTest, AWriteRunsAtOnceWhileOfflineAndABurstLeadsToOnePassOfEachController) {
  auto clear = make<WriteMutation<SomeSeries>>([](fw::App& a) { return clear_updates_mutation(a); });
  // Sets the client offline before the first write. A mutation that waited for the network would
  // fail the finished check in run.
  t.update([&](fw::App& app) {
    vorl::query::set_client_online(*vorl::query::query_client(app), false, app);
  });
  // The writes happen at 0, 400 and 800 ms, closer together than either delay, so each notice
  // outdates the pass scheduled by the one before.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(run<SomeSeries>(clear, std::nullopt), std::nullopt) << "the write does not wait";
    t.advance_clock(400ms);
  }
  // The loop moves the clock once more after the last write, which is taken off again here: 1200
  // ms becomes 800 ms.
  const fw::Instant last = t.now() - 400ms;
  t.advance_clock(60s);
  EXPECT_EQ(list_server->told, 3);
  // Three notices lead to a single pass, timed from the last of them: 30 s and 15 s after the 800
  // ms mark.
  ASSERT_EQ(list_server->passes.size(), 1u);
  ASSERT_EQ(cubari->passes.size(), 1u);
  EXPECT_EQ(list_server->passes.front() - last, 30s);
  EXPECT_EQ(cubari->passes.front() - last, 15s);
}

TEST(MutationPayloads, EntryChangesDropProgressAndChangeOneField) {
  LibraryEntry shown;
  shown.manga = storage::testing::manga("md", "a");
  shown.favorite = true;
  // The shown entry gets progress so that its absence from the payload proves something.
  shown.progress = records::LibraryProgress{records::ChapterId{"c"}, 1, 2};
  const auto favorite = favorite_toggled(shown);
  EXPECT_EQ(favorite.field, storage::LibraryField::Favorite);
  EXPECT_FALSE(favorite.entry.favorite);
  EXPECT_FALSE(favorite.entry.progress);
  const auto pinned = pin_toggled(shown);
  EXPECT_EQ(pinned.field, storage::LibraryField::Pinned);
  // Favorite is still true here, although favorite_toggled ran on the same entry before: the
  // helpers work on copies and leave the shown entry alone.
  EXPECT_TRUE(pinned.entry.pinned && pinned.entry.favorite);
  EXPECT_EQ(status_set(shown, LibraryStatus::OnHold).entry.status, LibraryStatus::OnHold);
  const auto added = added_entry(shown.manga, -5);
  EXPECT_EQ(added.field, storage::LibraryField::Added);
  EXPECT_EQ(added.entry.added_at_unix, 0) << "a clock before 1970 reads as 0";
  EXPECT_FALSE(added.entry.last_read_at_unix);
}

TEST(MutationPayloads, ShelfCheckMenuAndBulkFavorite) {
  records::Shelves on_shelf;
  on_shelf.members[4] = {key("md", "a"), key("md", "b")};
  const std::vector<records::SeriesRef> both{key("md", "a"), key("md", "b")};
  const std::vector<records::SeriesRef> mixed{key("md", "a"), key("md", "c")};
  EXPECT_TRUE(shelf_checked(both, on_shelf, 4));
  EXPECT_FALSE(shelf_checked(mixed, on_shelf, 4));
  EXPECT_FALSE(shelf_checked({}, on_shelf, 4));
  EXPECT_FALSE(shelf_checked(both, on_shelf, 5)) << "a shelf without members holds nothing";
  // Both series are on the shelf, so picking it takes them off.
  EXPECT_FALSE(
      std::get<ShelfChange::Assign>(toggle_shelf_membership(both, on_shelf, 4).change).add);
  const auto put =
      std::get<ShelfChange::Assign>(toggle_shelf_membership(mixed, on_shelf, 4).change);
  EXPECT_TRUE(put.add);
  EXPECT_EQ(put.shelf_id, 4);
  // The list goes out whole, with a in it although a is on the shelf already.
  EXPECT_EQ(put.series, mixed);

  LibraryEntry fav;
  fav.favorite = true;
  LibraryEntry plain;
  const std::vector<LibraryEntry> all_fav{fav, fav}, some_fav{fav, plain};
  EXPECT_EQ(bulk_favorite_label(all_fav), "Unfavorite");
  EXPECT_EQ(bulk_favorite_label(some_fav), "Favorite");
  // With nothing selected the label offers to add, in line with the value bulk_favorite would
  // send.
  EXPECT_EQ(bulk_favorite_label({}), "Favorite");
  const auto save = std::get<Bulk::Save>(bulk_favorite(all_fav).action);
  EXPECT_EQ(save.field, storage::LibraryField::Favorite);
  EXPECT_FALSE(save.entries[0].favorite || save.entries[1].favorite);
  const auto status = std::get<Bulk::Save>(bulk_status(some_fav, LibraryStatus::Planned).action);
  EXPECT_EQ(status.field, storage::LibraryField::Status);
  EXPECT_EQ(status.entries[1].status, LibraryStatus::Planned);
}

// Only the ids are filled in, since the helpers under test look at nothing else in a chapter.
std::vector<records::Chapter> chapters_of(const std::vector<std::string>& ids) {
  std::vector<records::Chapter> chapters;
  for (const auto& id : ids) chapters.push_back(records::Chapter{.id = {id}});
  return chapters;
}

// Plain strings compare with literals and print readably when a check fails.
std::vector<std::string> id_texts(const std::vector<records::ChapterId>& ids) {
  std::vector<std::string> texts;
  for (const auto& id : ids) texts.push_back(id.text);
  return texts;
}

TEST(MutationPayloads, ReadStateChangesAreTheChaptersNotYetInTheWantedState) {
  const auto chapters = chapters_of({"1", "2", "3"});
  records::SeriesState none_read;
  EXPECT_EQ(id_texts(read_state_changes(chapters, none_read, true)),
            (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_TRUE(read_state_changes(chapters, none_read, false).empty());
  records::SeriesState second_read;
  // One read chapter in the middle shows that the result keeps list order and that both directions
  // together cover the three chapters once.
  second_read.read = {records::ChapterId{"2"}};
  EXPECT_EQ(id_texts(read_state_changes(chapters, second_read, true)),
            (std::vector<std::string>{"1", "3"}));
  EXPECT_EQ(id_texts(read_state_changes(chapters, second_read, false)),
            (std::vector<std::string>{"2"}));
}

TEST(MutationPayloads, MarkUpToHere) {
  const auto chapters = chapters_of({"1", "2", "3", "4", "5"});
  records::SeriesState state;
  // Chapters 2 and 5 are read. One lies inside the ranges tested below and the other sits at the
  // very end.
  state.read = {records::ChapterId{"2"}, records::ChapterId{"5"}};
  struct Case {
    std::size_t index;
    bool read;
    std::optional<std::string> label;
    std::vector<std::string> chapters;
  };
  // Index 4 gives the same three chapters as index 3, because chapter 5 is read already. For index
  // 1 and unread, chapter 2 itself is the one difference, so nothing is offered. Index 9 lies past
  // the five chapters.
  const Case cases[] = {
      {3, true, "Mark read up to here (3 chapters)", {"1", "3", "4"}},
      {4, true, "Mark read up to here (3 chapters)", {"1", "3", "4"}},
      {3, false, "Mark unread up to here (1 chapter)", {"2"}},
      {1, false, std::nullopt, {}},  // nothing before it is read
      {0, true, std::nullopt, {}},   // nothing before it at all
      {9, true, std::nullopt, {}},
  };
  for (const auto& c : cases) {
    const auto got = mark_up_to_here(chapters, c.index, state, c.read);
    // Asserted because the lines below read through both optionals, and these must be filled or
    // empty together.
    ASSERT_EQ(got.has_value(), c.label.has_value()) << c.index << " " << c.read;
    if (!got) continue;
    EXPECT_EQ(got->label, *c.label);
    EXPECT_EQ(got->marks.read, c.read);
    EXPECT_EQ(id_texts(got->marks.chapters), c.chapters);
  }
}

TEST(MutationPayloads, ClearHistoryCountsWhatTheClearRemoves) {
  records::HistoryEntry pinned;
  pinned.pinned = true;
  const records::HistoryEntry unpinned;
  int asked = 0;
  const auto stored = [&]() -> std::optional<std::int64_t> {
    ++asked;
    return 800;
  };
  // Below the cap the loaded list is complete, so its one unpinned entry is the answer and the
  // stored count is not asked for.
  const std::vector<records::HistoryEntry> short_list{pinned, unpinned, pinned};
  EXPECT_EQ(history_clear_text(history_clear_count(short_list, stored)),
            "This removes 1 entry. Pinned entries and your library stay.");
  EXPECT_EQ(asked, 0);
  // Exactly at the cap with one pinned entry, so the list alone would give the cap minus one. That
  // differs from the stored 800 and shows which source was used.
  std::vector<records::HistoryEntry> cut(kHistoryCap, unpinned);
  cut.front() = pinned;
  EXPECT_EQ(history_clear_text(history_clear_count(cut, stored)),
            "This removes 800 entries. Pinned entries and your library stay.");
  EXPECT_EQ(history_clear_count(cut, [] { return std::optional<std::int64_t>(); }),
            kHistoryCap - 1)
      << "without a stored count, the list's";
  EXPECT_EQ(history_clear_text(0), "This removes 0 entries. Pinned entries and your library stay.");
}

TEST(ChoiceValue, ReadsAPlusAndDigitsOnlyUpToTheMaximum) {
  struct Case {
    std::string_view text;
    std::uint64_t max;
    std::optional<std::uint64_t> value;
  };
  // Each case pairs a text with the largest value its control accepts. The last three sit at the
  // edge of 64 bits: the largest number reads, and one more is refused before it can wrap to 0.
  const Case cases[] = {
      {"+45", 65'535, 45},
      {"0", 4, 0},
      {"4", 4, 4},
      {"5", 4, std::nullopt},
      {"-1", 65'535, std::nullopt},
      {"4.5", 65'535, std::nullopt},
      {"", 65'535, std::nullopt},
      {"+", 65'535, std::nullopt},
      {"-", 65'535, std::nullopt},
      {" 1", 65'535, std::nullopt},
      {"++1", 65'535, std::nullopt},
      {"70000", 65'535, std::nullopt},
      {"18446744073709551615", UINT64_MAX, UINT64_MAX},
      {"18446744073709551616", UINT64_MAX, std::nullopt},
      {"99999999999999999999", UINT64_MAX, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(read_choice_value(c.text, c.max), c.value) << c.text;
}

}  // namespace
}  // namespace velpra::ui::data
