/*
 * Checks how an observer binds to an entry, reads its data and lets it go, with a `FakeSource`
 * that holds each fetch until the test answers it. Observers are made and rebound inside
 * `t.update`; `source.started()` then tells whether that began a fetch, and the entry's counts
 * tell who is still attached. Dropping an observer takes effect in two steps: the count falls at
 * once, while the unobserved step waits until the app runs again. For that reason the place of
 * each `run_until_parked` call is part of what a test checks.
 */
#include "ui-library/query/observer.h"

#include <gtest/gtest.h>

#include "framework/app/test_app.h"
#include "ui-library/query/testing/fake_source.h"
#include "ui-library/use/effect.h"

namespace vorl::query {
namespace {

using namespace std::chrono_literals;
using testing::DbKey;
using testing::FakeSource;
using Observer = QueryObserver<DbKey, int>;
using Options = QueryOptions<DbKey, int, std::string>;
using OptionsPtr = std::shared_ptr<const Options>;

// Observers with the same key share one entry in the app's client, so a test that needs
// independent entries uses different keys.
class QueryObserverTest : public ::testing::Test {
 protected:
  fw::App& app() { return t.app(); }
  // The options come back mutable, so a test can adjust them before handing them over; observers
  // take them as const.
  std::shared_ptr<Options> options() { return testing::options_from<DbKey>(source); }
  std::shared_ptr<Observer> observe(const std::string& key, OptionsPtr o) {
    return t.update([&](fw::App& a) { return Observer::observe({DbKey{key}, std::move(o)}, a); });
  }
  void set_query(Observer& observer, std::optional<QueryHandle<DbKey, int>> handle) {
    t.update([&](fw::App& a) { observer.set_query(std::move(handle), a); });
  }
  // The first run lets a fetch that was just asked for reach the source, as there must be a call
  // to answer. The second lets the answer reach the entry and its readers.
  void answer(int value) {
    t.run_until_parked();
    source.succeed(value);
    t.run_until_parked();
  }

  fw::TestApp t;
  FakeSource source;
};

TEST_F(QueryObserverTest, TheMountRuleDecidesByDataStalenessTriggerAndEnabled) {
  struct Case {
    const char* key;
    bool has_data;
    bool stale;
    std::optional<RefetchTrigger> trigger;
    bool enabled;
    bool fetches;
  };
  // Without data an enabled observer fetches even under Never. With data the trigger decides, and
  // staleness matters only for IfStale and the default. A disabled observer does not fetch in
  // either case.
  const Case cases[] = {
      {"no data, Never", false, false, RefetchTrigger::Never, true, true},
      {"fresh, default", true, false, std::nullopt, true, false},
      {"stale, IfStale", true, true, RefetchTrigger::IfStale, true, true},
      {"fresh, Always", true, false, RefetchTrigger::Always, true, true},
      {"stale, Never", true, true, RefetchTrigger::Never, true, false},
      {"no data, disabled", false, false, std::nullopt, false, false},
  };
  const auto start = t.now();
  // Initial data dated `start` is now one hour old, which leaves room for a stale time on either
  // side of its age.
  t.advance_clock(1h);
  // Holding the observers keeps each entry attached while the later cases run.
  std::vector<std::shared_ptr<Observer>> kept;
  for (const auto& c : cases) {
    auto o = options();
    if (c.has_data) {
      o->initial_data = [](fw::App&) { return std::optional<int>(1); };
      o->initial_data_updated_at = start;
      // Against an age of 1h, a stale time of 60s has passed and one of 2h has not.
      o->stale_time = StaleTime::after_duration(c.stale ? 60s : 2h);
    }
    o->refetch_on_mount = c.trigger;
    o->enabled = c.enabled;
    // The source counts over all cases, so each case compares with the count before it.
    const int before = source.started();
    kept.push_back(observe(c.key, o));
    t.run_until_parked();
    EXPECT_EQ(source.started() - before, c.fetches ? 1 : 0) << c.key;
    EXPECT_EQ(kept.back()->entry(app())->enabled_observers(), c.enabled ? 1U : 0U) << c.key;
    if (c.has_data) {
      EXPECT_EQ(*kept.back()->data(app()), 1) << c.key;
    }
  }
}

TEST_F(QueryObserverTest, KeepPreviousShowsTheOldDataUntilTheNewKeyHasSome) {
  auto o = options();
  o->placeholder = Placeholder<int>::keep_previous();
  auto observer = observe("a", o);
  answer(1);
  auto old_entry = observer->entry(app());
  // A refetch nobody awaits is running on the old key when the observer moves on.
  t.update([&](fw::App& a) { observer->refetch(a); });
  // The refetch must have reached the source, or `source.front()` below would have no call whose
  // cancellation can be watched.
  t.run_until_parked();
  std::vector<std::string> order;
  source.front().cancel->on_cancel([&] { order.push_back("old fetch cancelled"); });
  auto client = t.update([](fw::App& a) { return query_client(a); });
  client->set_inspector(std::make_shared<QueryInspector>([&](const QueryInspectEvent& e, fw::App&) {
    if (e.code == inspect::kFetchStarted) order.push_back("fetch of " + e.key);
  }));

  set_query(*observer, QueryHandle<DbKey, int>{DbKey{"b"}, o});
  // The new entry is attached before the old one is detached, so b's fetch starts first. Detaching
  // then leaves the old entry without observers, and its fetch is cancelled.
  EXPECT_EQ(order,
            (std::vector<std::string>{R"(fetch of DbKey { name: "b" })", "old fetch cancelled"}));
  EXPECT_EQ(old_entry->observers(), 0U);
  EXPECT_EQ(*observer->data(app()), 1) << "the previous key's data stands in";
  EXPECT_EQ(observer->bound_key(), DbKey{"b"});
  // The cancelled call is still the oldest one at the source and would otherwise take the answer
  // meant for b. Its 0 must not show up in the observer's data.
  source.succeed(0);  // the cancelled call
  answer(2);
  EXPECT_EQ(*observer->data(app()), 2);
}

TEST_F(QueryObserverTest, RebindingToTheSameEntryChangesOnlyOptionsAndCounts) {
  auto disabled = options();
  // Disabled with initial data: the entry has a value to show, but binding starts no fetch.
  disabled->enabled = false;
  disabled->initial_data = [](fw::App&) { return std::optional<int>(1); };
  auto observer = observe("a", disabled);
  auto entry = observer->entry(app());
  t.run_until_parked();
  EXPECT_EQ(source.started(), 0);

  auto plain = options();
  plain->initial_data = disabled->initial_data;
  // The key leads to the entry already bound, so `set_query` only swaps the options and moves the
  // enabled count from 0 to 1. It does not attach again.
  set_query(*observer, QueryHandle<DbKey, int>{DbKey{"a"}, plain});
  t.run_until_parked();
  EXPECT_EQ(source.started(), 0)
      << "fresh data: the mount rule of the newly enabled observer stays";
  EXPECT_EQ(entry->observers(), 1U);
  EXPECT_EQ(entry->enabled_observers(), 1U);
  // Compares pointers: the entry now holds the very options object of the last rebind.
  EXPECT_EQ(entry->options(), plain);

  // Options that add a refetch interval arm it on the rebind.
  auto polling = std::make_shared<Options>(*plain);
  polling->refetch_interval = 750ms;
  set_query(*observer, QueryHandle<DbKey, int>{DbKey{"a"}, polling});
  EXPECT_TRUE(entry->interval_armed());
  t.run_until_parked();
  // Arming the interval does not fetch by itself; the first fetch comes with the tick 750ms later.
  EXPECT_EQ(source.started(), 0);
  t.advance_clock(750ms);
  EXPECT_EQ(source.started(), 1);
  answer(2);
  // Goes back to options without an interval while the timer is armed.
  set_query(*observer, QueryHandle<DbKey, int>{DbKey{"a"}, plain});
  t.advance_clock(750ms);
  EXPECT_EQ(source.started(), 1) << "the tick finds no interval and stops";
  EXPECT_FALSE(entry->interval_armed());
}

TEST_F(QueryObserverTest, DroppingTheLastObserverQueuesTheUnobservedStep) {
  auto a = observe("a", options());
  auto b = observe("a", options());
  // Holding the entry lets the test read its counts after both observers are gone.
  auto entry = a->entry(app());
  t.run_until_parked();
  EXPECT_EQ(source.started(), 1) << "two observers share one fetch";
  auto cancel = source.front().cancel;
  // One observer remains, so this drop hands nothing to the release channel and the shared fetch
  // goes on.
  b.reset();
  t.run_until_parked();
  EXPECT_FALSE(cancel->is_cancelled());
  EXPECT_EQ(entry->observers(), 1U);
  a.reset();
  // The destructor lowers the count directly. It has no app to work with, so the cancellation is
  // left to the client's release task.
  EXPECT_EQ(entry->observers(), 0U);
  EXPECT_FALSE(cancel->is_cancelled()) << "not before the release task wakes";
  t.run_until_parked();
  EXPECT_TRUE(cancel->is_cancelled());
}

// The dropped observer's notice comes after a new observer bound the entry: the notice finds it
// observed and leaves its fetch, its interval and its collection clock alone.
TEST_F(QueryObserverTest, AnEntryObservedAgainBeforeTheReleaseTaskWakesIsLeftAlone) {
  auto polling = options();
  polling->refetch_interval = 1s;
  auto first = observe("a", polling);
  auto entry = first->entry(app());
  t.run_until_parked();
  ASSERT_EQ(source.started(), 1);
  auto cancel = source.front().cancel;
  // The app is not run until it parks between the drop and the new observer, so the release notice
  // is still queued when the entry is observed again.
  first.reset();
  auto second = observe("a", polling);
  t.run_until_parked();
  EXPECT_FALSE(cancel->is_cancelled());
  EXPECT_EQ(entry->observers(), 1U);
  EXPECT_TRUE(entry->interval_armed());
}

TEST_F(QueryObserverTest, AnEntryRemovedBeforeTheReleaseTaskWakesIsLeftAlone) {
  auto observer = observe("a", options());
  answer(1);
  auto client = t.update([](fw::App& a) { return query_client(a); });
  // A weak pointer, so that the test itself does not keep the entry alive and can see whether
  // anything else does.
  std::weak_ptr<QueryEntry<DbKey, int>> entry = observer->entry(app());
  observer.reset();
  // Removes the entry while its release notice is still queued. The notice holds the entry weakly
  // too, so it does not keep the removed entry alive.
  t.update([&](fw::App& a) { client->remove_entry(*entry.lock()->slot(), a); });
  t.run_until_parked();
  EXPECT_TRUE(entry.expired());
  EXPECT_EQ(client->live_entries(), 0U);
}

TEST_F(QueryObserverTest, DetachingKeepsThePreviousDataOnlyWithKeepPrevious) {
  auto keep = options();
  keep->placeholder = Placeholder<int>::keep_previous();
  auto kept = observe("a", keep);
  auto plain = observe("a", options());
  answer(3);
  auto entry = kept->entry(app());
  // Both ways to detach are used: no handle at all here, and a handle without options on the next
  // line.
  set_query(*kept, std::nullopt);
  set_query(*plain, QueryHandle<DbKey, int>{DbKey{"a"}, nullptr});
  // On detaching, the value shown so far is stored as the placeholder, so it stays readable
  // although no entry is bound. The other observer's options do not ask for this, so it reads
  // none.
  EXPECT_EQ(*kept->data(app()), 3);
  EXPECT_EQ(plain->data(app()), nullptr);
  EXPECT_EQ(kept->entry(app()), nullptr);
  EXPECT_FALSE(plain->bound_key());
  EXPECT_EQ(entry->observers(), 0U);
  t.update([&](fw::App& a) {
    // Neither call has an entry to act on, so both return without a fetch and the count stays at
    // the one fetch the two observers shared.
    plain->refetch(a);
    plain->fetch_next_page(a);
  });
  t.run_until_parked();
  EXPECT_EQ(source.started(), 1);
}

TEST_F(QueryObserverTest, AComputedPlaceholderStandsInUntilData) {
  auto o = options();
  o->placeholder = Placeholder<int>::computed([] { return -1; });
  auto observer = observe("a", o);
  // Read before the app has run the fetch: the placeholder is computed while binding, so there is
  // a value at once.
  EXPECT_EQ(*observer->data(app()), -1);
  answer(4);
  EXPECT_EQ(*observer->data(app()), 4);
}

TEST_F(QueryObserverTest, ReadersFollowTheBindingAndTheEntrysData) {
  auto observer = observe("a", options());
  // Declared before the effect, which writes to them by reference, so they are destroyed after it.
  int runs = 0;
  std::optional<int> seen;
  auto effect = t.update([&](fw::App& a) {
    return use::tracked_effect(
        [&](fw::App& app) {
          ++runs;
          auto d = observer->data(app);
          seen = d ? std::optional<int>(*d) : std::nullopt;
        },
        a);
  });
  EXPECT_EQ(runs, 1);
  answer(5);
  // The answer causes exactly one more run.
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(seen, 5);
  set_query(*observer, QueryHandle<DbKey, int>{DbKey{"b"}, options()});
  // Rebinding publishes the new binding and starts b's fetch within one update, and the reader
  // runs once for both. b has no data and no placeholder, so it sees none.
  EXPECT_EQ(runs, 3);
  EXPECT_EQ(seen, std::nullopt);
}

TEST_F(QueryObserverTest, AnIntervalArmsForADisabledObserverButTicksFetchOnlyForEnabledOnes) {
  auto disabled = options();
  disabled->enabled = false;
  disabled->refetch_interval = 1s;
  disabled->initial_data = [](fw::App&) { return std::optional<int>(1); };
  auto quiet = observe("a", disabled);
  // The interval belongs to the entry and is armed although its only observer is disabled; the
  // tick is where the enabled count matters.
  EXPECT_TRUE(quiet->entry(app())->interval_armed());
  t.advance_clock(1s);
  EXPECT_EQ(source.started(), 0);
  auto enabled = std::make_shared<Options>(*disabled);
  enabled->enabled = true;
  auto active = observe("a", enabled);
  t.run_until_parked();
  // The fresh initial data keeps the new observer from fetching on mount, so the fetch below can
  // only come from the tick.
  EXPECT_EQ(source.started(), 0) << "fresh data";
  t.advance_clock(1s);
  EXPECT_EQ(source.started(), 1);
}

TEST_F(QueryObserverTest, ASelectFunctionHandsOutItsOutputForTheEntrysCurrentData) {
  using Selecting = QueryObserver<DbKey, int, std::string, std::string>;
  using Handle = Selecting::Handle;
  // The prefix is copied into the inner function, which lives on in the handle after this call has
  // returned. Different prefixes show which function made a value.
  auto select = [](std::string prefix) {
    return std::make_shared<const std::function<std::string(const int&)>>(
        [prefix](const int& value) { return prefix + std::to_string(value); });
  };
  auto o = options();
  o->placeholder = Placeholder<int>::computed([] { return 9; });
  auto observer = t.update([&](fw::App& a) {
    return Selecting::observe(Handle{DbKey{"a"}, o, select("v")}, a);
  });
  std::vector<std::string> seen;
  auto effect = t.update([&](fw::App& a) {
    return use::tracked_effect(
        [&](fw::App& app) {
          // Reading through `data` follows the binding, the derived value and, through it, the
          // entry's state, so the effect runs again when the function is replaced as well as when
          // data arrives.
          auto d = observer->data(app);
          seen.push_back(d ? *d : "none");
        },
        a);
  });
  EXPECT_EQ(seen, std::vector<std::string>{"v9"}) << "the computed placeholder goes through select";

  answer(1);
  EXPECT_EQ(seen.back(), "v1") << "the entry's new data reaches the reader";
  EXPECT_EQ(*t.update([&](fw::App& a) { return observer->peek_data(a); }), "v1");

  // Same entry, another function: the derived value is rebuilt and published.
  t.update([&](fw::App& a) { observer->set_query(Handle{DbKey{"a"}, o, select("w")}, a); });
  // The data is still 1 and no fetch was answered: the value changed only because the new function
  // was applied to it.
  EXPECT_EQ(seen.back(), "w1");
  // The rebind happened in place, so the observer is not counted twice.
  EXPECT_EQ(observer->entry(app())->observers(), 1U);

  // KeepPrevious on another key shows the previous selected value until the new entry has data.
  auto keep = options();
  keep->placeholder = Placeholder<int>::keep_previous();
  t.update([&](fw::App& a) { observer->set_query(Handle{DbKey{"b"}, keep, select("x")}, a); });
  EXPECT_EQ(seen.back(), "w1");
  answer(2);
  EXPECT_EQ(seen.back(), "x2");
}

}  // namespace
}  // namespace vorl::query
