/*
 * Checks the client's entry table, filters, eviction, timers, collection and invalidation on a
 * test app whose clock moves only when a test advances it. Entries come from two places: real ones
 * through `get_or_create_entry` or an observer, and recording ones whose activity a test sets by
 * hand and whose calls it reads back. Work is done inside `t.update`, and queued tasks run when
 * the test calls `run_until_parked` or moves the clock. Tests about age advance the clock between
 * creations so that release times differ and the eviction order is determined.
 */
#include "ui-library/query/client.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "framework/app/test_app.h"
#include "ui-library/query/entry.h"
#include "ui-library/query/observer.h"
#include "ui-library/query/testing/fake_source.h"
#include "ui-library/query/testing/recording_entry.h"

namespace vorl::query {
namespace testing {
// A key made of whatever segments a test gives.
struct SegKey {
  KeySegments segments;
  friend bool operator==(const SegKey&, const SegKey&) = default;
};
// Another key type with SegKey's cache keys: the two share every hash.
struct TwinKey {
  KeySegments segments;
  friend bool operator==(const TwinKey&, const TwinKey&) = default;
};
}  // namespace testing

// Both traits hand out the key's own segments unchanged, so a SegKey and a TwinKey with equal
// segments collide on purpose; the lookup has to tell them apart by entry type.
template <>
struct KeyTraits<testing::SegKey> {
  static KeySegments segments(const testing::SegKey& key) { return key.segments; }
  static std::string debug(const testing::SegKey& key) { return key_debug_text(key.segments); }
  static constexpr DefaultSet kDefaults = DefaultSet::Local;
};
template <>
struct KeyTraits<testing::TwinKey> {
  static KeySegments segments(const testing::TwinKey& key) { return key.segments; }
  static std::string debug(const testing::TwinKey& key) { return key_debug_text(key.segments); }
  static constexpr DefaultSet kDefaults = DefaultSet::Local;
};

namespace {

using namespace std::chrono_literals;
using testing::add_recording_entry;
using testing::DbKey;
using testing::FakeSource;
using testing::RecordingEntry;
using testing::SegKey;
using testing::TwinKey;
using DbOptions = QueryOptions<DbKey, int, std::string>;

// A segment of the fixed kind; tests that need to compare it with the shared kind build that one
// explicitly.
KeySegment text(std::string_view t) { return KeySegment::fixed(t); }

// Holds the app and the shortcuts to its client. `client()` fetches the client inside an update,
// so a test that installs a log or a hook does so on the same client that `db_entry` later uses.
class QueryClientTest : public ::testing::Test {
 protected:
  fw::App& app() { return t.app(); }
  std::shared_ptr<QueryClient> client() {
    return t.update([](fw::App& a) { return query_client(a); });
  }

  // A Local-set entry holding `value` from its creation, never observed; released at once
  // (as ensuring its data would) unless `release` is false.
  std::shared_ptr<QueryEntry<DbKey, int>> db_entry(
      const std::string& name, int value, std::function<std::uint64_t(const int&)> size = {},
      bool release = true) {
    // These options carry no fetcher, so such an entry cannot start a fetch and draws no fetch id;
    // its data comes from `initial_data` alone.
    auto options = std::make_shared<DbOptions>();
    options->initial_data = [value](fw::App&) { return std::optional<int>(value); };
    // Set before creation because the entry's constructor measures its initial data, and the
    // creation then charges that size to the budget.
    options->size_fn = std::move(size);
    return t.update([&](fw::App& a) {
      auto entry =
          get_or_create_entry<DbKey, int, std::string>(*client(), DbKey{name}, options, a).first;
      // With no fetch running and no observer, the cancel only records the release instant. That
      // instant starts the collection countdown and gives the entry its age for eviction.
      if (release) entry->cancel_entry(a);
      return entry;
    });
  }

  fw::TestApp t;
};

// `find_entry` accepts a candidate of the right hash only when its dynamic type matches and the
// stored key is equal. Without the type check the second creation would return the first entry,
// cast to the wrong type.
TEST_F(QueryClientTest, KeysOfTwoTypesThatShareAHashGetAnEntryEach) {
  t.update([&](fw::App& a) {
    auto c = query_client(a);
    const KeySegments segments{text("db"), text("twin")};
    auto [seg, seg_created] = get_or_create_entry<SegKey, int, std::string>(
        *c, SegKey{segments}, std::make_shared<QueryOptions<SegKey, int, std::string>>(), a);
    auto [twin, twin_created] = get_or_create_entry<TwinKey, int, std::string>(
        *c, TwinKey{segments}, std::make_shared<QueryOptions<TwinKey, int, std::string>>(), a);
    EXPECT_TRUE(seg_created);
    EXPECT_TRUE(twin_created);
    // The premise of the test: if the hashes differed, separate entries would prove nothing about
    // collisions, hence the assert.
    ASSERT_EQ(seg->entry_key_hash(), twin->entry_key_hash());
    EXPECT_NE(seg->slot(), twin->slot());
    EXPECT_EQ((find_entry<SegKey, int, std::string>(*c, SegKey{segments})), seg);
    EXPECT_EQ((find_entry<TwinKey, int, std::string>(*c, TwinKey{segments})), twin);
  });
}

// Looks a key up by value, not by how its segments were built. Fixed and shared text are equal,
// signed and unsigned 7 are equal, but an id of 7 is another key, so five calls leave three
// entries.
TEST_F(QueryClientTest, EqualKeysNameOneEntryAndIdsStandApart) {
  auto c = client();
  auto options = std::make_shared<QueryOptions<SegKey, int, std::string>>();
  auto entry_of = [&](KeySegments segments) {
    return t.update([&](fw::App& a) {
      return get_or_create_entry<SegKey, int, std::string>(*c, SegKey{std::move(segments)}, options,
                                                           a)
          .first;
    });
  };
  auto history = entry_of({text("db"), text("history")});
  EXPECT_EQ(entry_of({KeySegment::shared("db"), KeySegment::shared("history")}), history);
  auto seven = entry_of({KeySegment::integer(7)});
  EXPECT_EQ(entry_of({KeySegment::unsigned_integer(7)}), seven);
  EXPECT_NE(entry_of({KeySegment::id(7)}), seven);
  EXPECT_EQ(c->live_entries(), 3U);
  EXPECT_EQ(history->key_debug(), R"(["db", "history"])");
}

// Each entry takes the next number in its constructor, and a fetch takes one from the same counter
// when it starts. No fetch runs here, so the entries get 1 and 2.
TEST_F(QueryClientTest, EntriesAndFetchesDrawTheirIdsFromOneCounter) {
  auto c = client();
  testing::InspectLog log;
  // Installed before the entries are made, since the created event is emitted during creation.
  log.install(*c);
  auto first = db_entry("first", 1);
  auto second = db_entry("second", 2);
  EXPECT_EQ(first->entry_id(), 1U);
  EXPECT_EQ(second->entry_id(), 2U);
  // The call itself draws a number, so 3 is used up by this check.
  EXPECT_EQ(c->next_id(), 3U);
  std::vector<std::uint64_t> created;
  for (const auto& event : log.events) {
    if (event.code == inspect::kCreated) created.push_back(event.entry_id);
  }
  EXPECT_EQ(created, (std::vector<std::uint64_t>{1, 2}));
}

// A prefix is compared segment by segment from the front: "db" matches db/history, db/series/md/x
// and db itself, but not pages/db, where it comes second. The expected lists also fix the order of
// the results, here the order of creation.
TEST_F(QueryClientTest, KeyPrefixFiltersMatchWholeLeadingSegments) {
  auto c = client();
  auto history = add_recording_entry(*c, {text("db"), text("history")});
  auto series = add_recording_entry(
      *c, {text("db"), text("series"), KeySegment::shared("md"), KeySegment::shared("x")});
  auto pages = add_recording_entry(*c, {text("pages"), text("db")});
  auto db = add_recording_entry(*c, {text("db")});
  auto ids = [&](KeySegments prefix) {
    std::vector<std::uint64_t> out;
    for (const auto& e :
         c->collect_matching_query_entries(key_prefix_filter(std::move(prefix)), app())) {
      out.push_back(e->entry_id());
    }
    return out;
  };
  using Ids = std::vector<std::uint64_t>;
  EXPECT_EQ(ids({text("db")}), (Ids{history->entry_id(), series->entry_id(), db->entry_id()}));
  EXPECT_EQ(ids({KeySegment::shared("db"), text("history")}), Ids{history->entry_id()});
  // A prefix longer than the key matches nothing, even though the key's two segments agree with
  // its beginning.
  EXPECT_EQ(ids({text("db"), text("history"), text("more")}), Ids{});
  // The empty prefix puts no condition on the key, so it matches all four.
  EXPECT_EQ(ids({}).size(), 4U);
}

// `both` carries two ids of the tag "t". A search for any id reaches it twice in the index but
// must list it once, so the count is 2 and not 3.
TEST_F(QueryClientTest, TagFiltersFindEachEntryOnceAndExactKeysNeedAKeyType) {
  auto c = client();
  auto both = add_recording_entry(*c, {text("a")}, {Tag{"t", 1}, Tag{"t", 2}});
  auto other = add_recording_entry(*c, {text("b")}, {Tag{"t", 3}, Tag{"u", 1}});
  auto count = [&](const QueryFilter& filter) {
    return c->collect_matching_query_entries(filter, app()).size();
  };
  EXPECT_EQ(count(tag_filter(Tag{"t", kAnyTagId})), 2U);
  EXPECT_EQ(count(tag_filter(Tag{"t", 2})), 1U);
  // The tag "u" exists with id 1 only; a matching name is not enough.
  EXPECT_EQ(count(tag_filter(Tag{"u", 2})), 0U);

  auto real = db_entry("x", 1);
  auto exact = exact_key_filter(DbKey{"x"});
  EXPECT_EQ(c->collect_matching_query_entries(exact, app()), std::vector<EntryPtr>{real});
  // The hash and the equality test stay in the filter, yet without a key type it must match
  // nothing.
  exact.key_type.reset();
  EXPECT_EQ(count(exact), 0U);
  EXPECT_EQ(count(exact_key_filter(DbKey{"y"})), 0U);
}

// Each condition is set on a fresh filter so that it is tested alone.
TEST_F(QueryClientTest, StateConditionsOfAFilterReadTheEntrysActivity) {
  auto c = client();
  auto active = add_recording_entry(*c, {text("a")});
  active->activity = {.observer_count = 1, .has_enabled_observers = true, .active = true};
  auto stale_paused = add_recording_entry(*c, {text("b")});
  // This entry has `active` set as well but no observers, so the filter on active entries must not
  // go by that flag alone.
  stale_paused->activity = {.fetch_status = FetchStatus::Paused, .stale = true, .active = true};
  auto only = [&](QueryFilter filter) {
    auto found = c->collect_matching_query_entries(filter, app());
    // Zero stands for none or several matches. It cannot be mistaken for an entry, as ids start at
    // 1.
    return found.size() == 1 ? found[0]->entry_id() : 0;
  };
  QueryFilter f;
  f.active = true;
  EXPECT_EQ(only(f), active->entry_id());
  f = {};
  f.stale = true;
  EXPECT_EQ(only(f), stale_paused->entry_id());
  f = {};
  f.fetch_status = FetchStatus::Paused;
  EXPECT_EQ(only(f), stale_paused->entry_id());
  f = {};
  f.state_predicate = [](const QueryEntrySummary& s) {
    return s.observers == 1 && s.key_debug == R"(["a"])";
  };
  EXPECT_EQ(only(f), active->entry_id());
}

// Fills the table to 2000 with 3 named entries and 1997 fillers, then adds one more. The two
// oldest are in use and are passed over, so the third, "never observed", goes and filler0 stays.
TEST_F(QueryClientTest, TheEntryLimitEvictsTheOldestReleasedUnusedEntryNeverTheNewOne) {
  auto c = client();
  FakeSource source;
  // In use: one observed, one fetching; both released before everything else.
  auto observed_options = testing::options_from<DbKey>(source);
  auto observer = t.update([&](fw::App& a) {
    return QueryObserver<DbKey, int>::observe({DbKey{"observed"}, observed_options}, a);
  });
  // A step between creations gives each release its own instant; equal instants would leave the
  // oldest undetermined.
  t.advance_clock(1ms);
  auto fetching = t.update([&](fw::App& a) {
    return ensure_query_data<DbKey, int, std::string>(*c, DbKey{"fetching"},
                                                      testing::options_from<DbKey>(source), a);
  });
  t.advance_clock(1ms);
  // Created with data and released without ever being observed: it can go.
  db_entry("never observed", 1);
  for (int i = 0; i < 1997; ++i) {
    t.advance_clock(1ms);
    db_entry("filler" + std::to_string(i), i);
  }
  ASSERT_EQ(c->live_entries(), 2000U);
  // The limit is enforced during creation, before `db_entry` releases the entry. The new entry has
  // no release instant then and is spared because its own slot is passed along.
  auto newest = db_entry("newest", 0);
  EXPECT_EQ(c->live_entries(), 2000U);
  EXPECT_EQ((find_entry<DbKey, int>(*c, DbKey{"never observed"})), nullptr);
  EXPECT_NE((find_entry<DbKey, int>(*c, DbKey{"observed"})), nullptr);
  EXPECT_NE((find_entry<DbKey, int>(*c, DbKey{"fetching"})), nullptr);
  EXPECT_EQ((find_entry<DbKey, int>(*c, DbKey{"newest"})), newest);
  EXPECT_NE((find_entry<DbKey, int>(*c, DbKey{"filler0"})), nullptr);
}

// Without a release instant an entry has no collection deadline and sorts before all others.
// Reaching it ends the eviction pass, so the table grows to 2001 although older fillers could go.
TEST_F(QueryClientTest, AnEntryNeverReleasedHoldsEvictionUntilItIsReleased) {
  auto c = client();
  auto unreleased = db_entry("unreleased", 1, {}, false);
  EXPECT_EQ(unreleased->entry_unobserved_since(), std::nullopt);
  EXPECT_EQ(unreleased->entry_gc_deadline(), std::nullopt);
  for (int i = 0; i < 1999; ++i) {
    t.advance_clock(1ms);
    db_entry("filler" + std::to_string(i), i);
  }
  ASSERT_EQ(c->live_entries(), 2000U);
  db_entry("one more", 0);
  EXPECT_EQ(c->live_entries(), 2001U) << "the unreleased entry counts as earliest and stops";
  EXPECT_NE((find_entry<DbKey, int>(*c, DbKey{"filler0"})), nullptr);

  // Moves past the release of "one more", so that the late release below is the newest of all.
  t.advance_clock(1ms);
  t.update([&](fw::App& a) { unreleased->cancel_entry(a); });  // released now, the newest release
  // Brings the table to 2002, so this pass has to evict two: filler0 and filler1, the oldest
  // releases now that nothing blocks the pass.
  db_entry("last", 0);
  EXPECT_EQ(c->live_entries(), 2000U);
  EXPECT_EQ((find_entry<DbKey, int>(*c, DbKey{"filler0"})), nullptr);
  EXPECT_EQ((find_entry<DbKey, int>(*c, DbKey{"filler1"})), nullptr);
  EXPECT_NE((find_entry<DbKey, int>(*c, DbKey{"unreleased"})), nullptr);
}

// The loop bound is inclusive, so one entry more than the limit exists. All are marked as observed
// and active, and the pass must leave them alone rather than drop data in use.
TEST_F(QueryClientTest, WhenEveryOtherEntryIsInUseTheTableGrowsPastTheLimit) {
  auto c = client();
  for (std::uint64_t i = 0; i <= QueryClient::kMaxEntries; ++i) {
    auto e = add_recording_entry(*c, {KeySegment::unsigned_integer(i)});
    e->activity = {.observer_count = 1, .active = true};
  }
  t.update([&](fw::App& a) { c->enforce_entry_limit(0, a); });
  EXPECT_EQ(c->live_entries(), QueryClient::kMaxEntries + 1);
}

// Values stand for sizes in MiB. x (1) and y (31) make 32, which is within the budget; z brings
// 33, so x goes and 32 remain. w brings 42, so y goes and 11 remain. Freeing 1 MiB does not call
// the trim hook, freeing 31 does.
TEST_F(QueryClientTest, TheSizeBudgetEvictsUnusedDataOldestFirstAndTrimsAfterFourMiB) {
  auto c = client();
  int trims = 0;
  c->set_trim_hook(std::make_shared<QueryTrimHook>([&](fw::App&) { ++trims; }));
  // The value is widened before the multiplication, so the product is formed in 64 bits.
  auto mib = [](const int& v) { return std::uint64_t(v) * 1024 * 1024; };
  db_entry("x", 1, mib);
  t.advance_clock(1ms);
  db_entry("y", 31, mib);
  t.advance_clock(1ms);
  EXPECT_EQ(c->total_size(), mib(32));
  db_entry("z", 1, mib);
  EXPECT_EQ((find_entry<DbKey, int>(*c, DbKey{"x"})), nullptr);
  EXPECT_EQ(c->total_size(), mib(32));
  EXPECT_EQ(trims, 0) << "one pass freed only 1 MiB";
  t.advance_clock(1ms);
  db_entry("w", 10, mib);
  EXPECT_EQ((find_entry<DbKey, int>(*c, DbKey{"y"})), nullptr);
  EXPECT_EQ(c->total_size(), mib(11));
  EXPECT_EQ(trims, 1);
}

// The refetched entry grows from 1 to 20 MiB beside another of 20, which makes 40. The other one
// must go, although the growing entry is older.
TEST_F(QueryClientTest, AnEntryIsNeverEvictedByItsOwnSizeChange) {
  auto c = client();
  FakeSource source;
  auto mib = [](const int& v) { return std::uint64_t(v) * 1024 * 1024; };
  auto options = testing::options_from<DbKey>(source);
  options->initial_data = [](fw::App&) { return std::optional<int>(1); };
  options->initial_data_updated_at = t.now();
  // Short enough that the data, dated at creation, is stale after the 2 s step. With fresh data
  // `ensure_query_data` would answer at once and no size would change.
  options->stale_time = StaleTime::after_duration(1s);
  options->size_fn = mib;
  t.update([&](fw::App& a) {
    get_or_create_entry<DbKey, int, std::string>(*c, DbKey{"oldest"}, options, a);
  });
  t.advance_clock(2s);
  db_entry("other", 20, mib);
  auto task = t.update([&](fw::App& a) {
    return ensure_query_data<DbKey, int, std::string>(*c, DbKey{"oldest"}, options, a);
  });
  t.run_until_parked();
  source.succeed(20);
  // When the result is stored the fetch record has already been taken out of the entry, so a
  // running fetch no longer protects it; what does is its own slot, passed with the size change.
  t.run_until_parked();
  EXPECT_NE((find_entry<DbKey, int>(*c, DbKey{"oldest"})), nullptr);
  EXPECT_EQ((find_entry<DbKey, int>(*c, DbKey{"other"})), nullptr);
  EXPECT_EQ(c->total_size(), mib(20));
  EXPECT_EQ(*task.get()->value(), 20);
}

// The deadline decides first, then the order of pushing: the timer for 3 s fires before the three
// for 5 s, which follow as 1, 2, 4. The generation only serves as a label here.
TEST_F(QueryClientTest, TimersDueTogetherFireInPushOrder) {
  auto c = client();
  auto e = add_recording_entry(*c, {text("e")});
  const auto now = t.now();
  t.update([&](fw::App& a) {
    c->push_query_timer(now + 5s, e, QueryTimerAction{QueryTimerKind::StaleCheck, 1}, a);
    c->push_query_timer(now + 5s, e, QueryTimerAction{QueryTimerKind::StaleCheck, 2}, a);
    c->push_query_timer(now + 3s, e, QueryTimerAction{QueryTimerKind::StaleCheck, 3}, a);
    c->push_query_timer(now + 5s, e, QueryTimerAction{QueryTimerKind::StaleCheck, 4}, a);
  });
  // One step crosses both deadlines, so everything is due in this single advance.
  t.advance_clock(5s);
  std::vector<std::uint64_t> order;
  for (const auto& p : e->fired) order.push_back(p.generation);
  EXPECT_EQ(order, (std::vector<std::uint64_t>{3, 1, 2, 4}));
  EXPECT_EQ(c->pending_timers(), 0U);
  EXPECT_FALSE(c->wakeup_at());
}

// However many timers wait in the client's heap, the dispatcher holds one wake-up, for the
// earliest of them.
TEST_F(QueryClientTest, OneWakeUpIsArmedForTheEarliestDeadline) {
  auto c = client();
  auto e = add_recording_entry(*c, {text("e")});
  auto later = add_recording_entry(*c, {text("later")});
  const auto now = t.now();
  auto push = [&](std::shared_ptr<RecordingEntry> entry, fw::Duration d, std::uint32_t v) {
    t.update([&](fw::App& a) {
      c->push_query_timer(now + d, entry, QueryTimerAction{QueryTimerKind::StaleCheck, v}, a);
    });
    // Lets the wake-up settle before the test looks at the dispatcher.
    t.run_until_parked();
  };
  push(e, 10s, 1);
  EXPECT_EQ(c->wakeup_at(), now + 10s);
  EXPECT_EQ(t.dispatcher().pending_timers(), 1U);
  push(e, 5s, 2);
  EXPECT_EQ(c->wakeup_at(), now + 5s);
  EXPECT_EQ(t.dispatcher().pending_timers(), 1U) << "the wake-up armed for later was cancelled";
  // Later than the armed 5 s, so the wake-up stays where it is.
  push(e, 7s, 3);
  EXPECT_EQ(c->wakeup_at(), now + 5s);
  // A handler that pushes a far timer does not hold back the pending ones.
  e->timer_hook = [&](QueryTimerAction p, fw::App& a) {
    if (p.generation == 2)
      c->push_query_timer(now + 60s, later, QueryTimerAction{QueryTimerKind::StaleCheck, 9}, a);
  };
  t.advance_clock(5s);
  // The timer at 5 s has fired and its hook has pushed one for 60 s; the 7 s timer still pending
  // must win.
  EXPECT_EQ(c->wakeup_at(), now + 7s);
  // Now at 10 s: the timers for 7 s and 10 s fire, which makes three for `e`, and the one for 60 s
  // is left.
  t.advance_clock(5s);
  EXPECT_EQ(c->wakeup_at(), now + 60s);
  EXPECT_EQ(e->fired.size(), 3U);
}

TEST_F(QueryClientTest, DeadlinesWithinOneSecondAreCollectedInOnePass) {
  auto c = client();
  const auto start = t.now();
  t.update([&](fw::App& a) { db_entry("first", 1)->cancel_entry(a); });
  t.advance_clock(800ms);
  t.update([&](fw::App& a) { db_entry("second", 2)->cancel_entry(a); });
  // Goes to 1 ms before the first deadline, from 0.8 s to 299.999 s, to show that nothing is
  // collected earlier.
  t.advance_clock(start + 300s - t.now() - 1ms);
  EXPECT_EQ(c->live_entries(), 2U);
  t.advance_clock(1ms);
  EXPECT_EQ(c->live_entries(), 0U) << "the deadline 300.8 s rides with 300.0 s";
  EXPECT_FALSE(c->wakeup_at());
}

// "kept" is released at 0 s and "later" at 10 s. Observing "kept" at 100 s takes its deadline
// away, so the wake-up at 300 s collects nothing and must arm the next one for 310 s, when "later"
// goes.
TEST_F(QueryClientTest, AnEntryObservedBeforeItsDeadlineStaysAndTheNextPassComesFromTheRest) {
  auto c = client();
  FakeSource source;
  const auto start = t.now();
  t.update([&](fw::App& a) { db_entry("kept", 1)->cancel_entry(a); });
  t.advance_clock(10s);
  t.update([&](fw::App& a) { db_entry("later", 2)->cancel_entry(a); });
  t.advance_clock(90s);
  // These options bring a fetcher the entry lacked before, so a count of zero starts at the end
  // means that mounting chose not to fetch.
  auto options = testing::options_from<DbKey>(source);
  auto observer = t.update([&](fw::App& a) {
    return QueryObserver<DbKey, int>::observe({DbKey{"kept"}, options}, a);
  });
  t.advance_clock(start + 300s - t.now());
  EXPECT_EQ(c->live_entries(), 2U);
  EXPECT_EQ(c->wakeup_at(), start + 310s);
  t.advance_clock(10s);
  EXPECT_EQ(c->live_entries(), 1U);
  EXPECT_NE((find_entry<DbKey, int>(*c, DbKey{"kept"})), nullptr);
  EXPECT_EQ(source.started(), 0) << "fresh data: the mount rule fetched nothing";
}

TEST_F(QueryClientTest, ActiveInvalidationRefetchesOnlyEntriesWithEnabledObservers) {
  auto c = client();
  FakeSource source;
  auto options = testing::options_from<DbKey>(source);
  // A copy that keeps the fetcher: a wrongly started refetch would reach the source and be
  // counted.
  auto disabled = std::make_shared<DbOptions>(*options);
  disabled->enabled = false;
  disabled->initial_data = [](fw::App&) { return std::optional<int>(1); };
  auto observer = t.update([&](fw::App& a) {
    return QueryObserver<DbKey, int>::observe({DbKey{"d"}, disabled}, a);
  });
  auto entry = observer->entry(app());
  EXPECT_FALSE(entry->is_stale());
  t.update([&](fw::App& a) { c->invalidate_query_entries({entry}, true, RefetchType::Active, a); });
  t.run_until_parked();
  // The entry is marked stale even though nobody enabled is there to refetch it.
  EXPECT_TRUE(entry->is_stale());
  EXPECT_EQ(source.started(), 0);
}

// Runs each refetch type against an unobserved entry, one with only disabled observers and one
// with an enabled observer. The disabled one is refetched by none of them: it is neither active
// nor inactive.
TEST_F(QueryClientTest, EachRefetchTypeRefetchesItsEntriesAfterMarkingEveryOne) {
  struct Case {
    RefetchType type;
    bool unobserved, observed_disabled, observed_enabled;  // refetched?
  };
  const Case cases[] = {
      {RefetchType::Active, false, false, true},
      {RefetchType::Inactive, true, false, false},
      {RefetchType::All, true, false, true},
      {RefetchType::Skip, false, false, false},
  };
  auto c = client();
  for (const auto& k : cases) {
    // New entries in each round, so the recorded calls start empty.
    auto unobserved = add_recording_entry(*c, {text("u")});
    auto disabled = add_recording_entry(*c, {text("d")});
    disabled->activity.observer_count = 2;
    auto enabled = add_recording_entry(*c, {text("e")});
    enabled->activity.observer_count = 1;
    enabled->activity.has_enabled_observers = true;
    t.update([&](fw::App& a) {
      c->invalidate_query_entries({unobserved, disabled, enabled}, true, k.type, a);
    });
    const std::pair<std::shared_ptr<RecordingEntry>, bool> expected[] = {
        {unobserved, k.unobserved}, {disabled, k.observed_disabled}, {enabled, k.observed_enabled}};
    for (const auto& [entry, refetched] : expected) {
      // The whole call list is compared, so the mark must come before the refetch and neither may
      // happen twice.
      const auto want = refetched ? std::vector<std::string>{"mark_invalidated", "refetch!"}
                                  : std::vector<std::string>{"mark_invalidated"};
      EXPECT_EQ(entry->calls, want) << static_cast<int>(k.type) << " " << entry->key_debug();
    }
  }
}

// Requests sent before the client's task runs are handled as one batch, and an entry matched by
// several of them is invalidated once.
TEST_F(QueryClientTest, AnInvalidationBatchInvalidatesEachEntryOnce) {
  auto c = client();
  auto a = add_recording_entry(*c, {text("db"), text("a")}, {Tag{"t", 1}});
  auto b = add_recording_entry(*c, {text("db"), text("b")}, {Tag{"t", 2}});
  auto z = add_recording_entry(*c, {text("z")});
  auto tx = c->invalidation_sender();
  ASSERT_TRUE(tx.send(InvalidationRequest::by_tag(Tag{"t", 1})).has_value());
  ASSERT_TRUE(tx.send(InvalidationRequest::everything()).has_value());
  ASSERT_TRUE(tx.send(InvalidationRequest::by_tag(Tag{"t", 2})).has_value());
  // `a` matches its tag and the request for everything, and so does `b`; each still counts one.
  t.run_until_parked();
  for (const auto& e : {a, b, z}) EXPECT_EQ(e->count("invalidate"), 1);

  ASSERT_TRUE(tx.send(InvalidationRequest::by_tag(Tag{"t", 1})).has_value());
  ASSERT_TRUE(tx.send(InvalidationRequest::by_key_prefix({text("db")})).has_value());
  ASSERT_TRUE(tx.send(InvalidationRequest::by_filter([] {
                  return tag_filter(Tag{"t", 2});
                }))
                  .has_value());
  // `a` matches by tag and prefix, `b` by prefix and filter, so both go from 1 to 2. `z` matches
  // none of the three and stays at 1.
  t.run_until_parked();
  EXPECT_EQ(a->count("invalidate"), 2);
  EXPECT_EQ(b->count("invalidate"), 2);
  EXPECT_EQ(z->count("invalidate"), 1);
}

// A miss gives null and leaves the table empty; an entry made by a mere lookup would count toward
// the limit.
TEST_F(QueryClientTest, LookingUpDataCreatesNothing) {
  auto c = client();
  EXPECT_EQ((get_query_data<DbKey, int>(*c, DbKey{"none"}, app())), nullptr);
  EXPECT_EQ(c->live_entries(), 0U);
  db_entry("some", 4);
  EXPECT_EQ(*(get_query_data<DbKey, int>(*c, DbKey{"some"}, app())), 4);
}

// Removal takes the entry out of the table, but the observer still holds it and can read its data.
TEST_F(QueryClientTest, ARemovedEntryKeepsServingItsObserverAndNeverFetchesAgain) {
  auto c = client();
  FakeSource source;
  testing::InspectLog log;
  log.install(*c);
  auto observer = t.update([&](fw::App& a) {
    return QueryObserver<DbKey, int>::observe({DbKey{"r"}, testing::options_from<DbKey>(source)},
                                              a);
  });
  t.run_until_parked();
  source.succeed(3);
  t.run_until_parked();
  auto entry = observer->entry(app());
  t.update([&](fw::App& a) { c->remove_entry(*entry->slot(), a); });
  EXPECT_EQ(log.count(inspect::kRemoved), 1);
  EXPECT_EQ((find_entry<DbKey, int>(*c, DbKey{"r"})), nullptr);
  EXPECT_EQ(*observer->data(app()), 3);
  // `fetch_entry` returns early on a removed entry, so the one start counted below is the fetch
  // from mounting.
  t.update([&](fw::App& a) { observer->refetch(a); });
  t.run_until_parked();
  EXPECT_EQ(source.started(), 1);
}

// The test app installs no connectivity provider. The client must then report online, since
// fetches in Online mode would otherwise pause with nothing to resume them.
TEST_F(QueryClientTest, WithoutAConnectivitySourceTheClientStaysOnline) {
  auto c = client();
  t.run_until_parked();
  EXPECT_FALSE(c->watches_connectivity());
  EXPECT_TRUE(c->online().get_untracked(app()));
}

}  // namespace
}  // namespace vorl::query
