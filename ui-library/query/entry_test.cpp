/*
 * Steps a query entry through fetching, retrying, offline pauses, invalidation, cancelling,
 * staleness, polling and collection, on a test app whose clock moves when told to. A key and its
 * options are bound through an observer or an ensure call, the fetcher passes its call to a fake
 * source, and the test settles that call and reads back the entry's state, fetch state and logged
 * events. By default a NetKey retries, waits while offline and is stale at once; a DbKey does none
 * of these. The death tests build their own app inside the statement that is expected to abort.
 */
#include "ui-library/query/entry.h"

#include <gtest/gtest.h>

#include <asio/steady_timer.hpp>

#include "framework/app/test_app.h"
#include "framework/io/asio_bridge.h"
#include "ui-library/query/focus.h"
#include "ui-library/query/mutation.h"
#include "ui-library/query/observer.h"
#include "ui-library/query/testing/fake_source.h"
#include "ui-library/use/effect.h"

namespace vorl::query {
namespace {

using namespace std::chrono_literals;
using testing::DbKey;
using testing::FakeSource;
using testing::InspectLog;
using testing::NetKey;
using NetObserver = QueryObserver<NetKey, int>;
using DbObserver = QueryObserver<DbKey, int>;
using NetOptions = QueryOptions<NetKey, int, std::string>;
using DbOptions = QueryOptions<DbKey, int, std::string>;

// A test's locals, such as its observers and entries, are destroyed before these members, and
// source is destroyed before t because it is declared after it. Observers can therefore still
// reach the app when they let go of their entry.
class QueryEntryTest : public ::testing::Test {
 protected:
  fw::App& app() { return t.app(); }
  std::shared_ptr<QueryClient> client() {
    return t.update([](fw::App& a) { return query_client(a); });
  }
  // The options parameter is wrapped in type_identity_t so that K is deduced from the key alone; a
  // shared pointer to mutable options then converts to the const one. The returned pointer is what
  // keeps the entry observed: resetting it makes the observer leave.
  template <class K>
  std::shared_ptr<QueryObserver<K, int>> observe(
      K key,
      std::type_identity_t<std::shared_ptr<const QueryOptions<K, int, std::string>>> options) {
    return t.update([&](fw::App& a) {
      return QueryObserver<K, int>::observe({std::move(key), std::move(options)}, a);
    });
  }
  // Asks for data without an observer, so the entry is held by the waiting task's fetch and not by
  // a binding. The task's result is empty when the fetch was cancelled or the options have no
  // fetcher; otherwise it holds the outcome with the data.
  template <class K>
  auto ensure(
      K key,
      std::type_identity_t<std::shared_ptr<const QueryOptions<K, int, std::string>>> options) {
    return t.update([&](fw::App& a) {
      return ensure_query_data<K, int, std::string>(*client(), key, std::move(options), a);
    });
  }
  void set_online(bool online) {
    t.update([&](fw::App& a) { set_client_online(*client(), online, a); });
  }
  // Answers the waiting call and lets the result settle.
  void answer(int value) {
    // The first run lets a fetch that was just asked for reach the source, so that there is a call
    // to answer. A cancelled call stays queued in the source, so a test that cancels one has to
    // answer it before using this helper for the next call.
    t.run_until_parked();
    source.succeed(value);
    t.run_until_parked();
  }
  // Settles one attempt, not the whole fetch: if retries are left, the entry is then waiting for
  // its retry delay and the source has no call until the clock moves.
  void fail(std::string error) {
    t.run_until_parked();
    source.fail(std::move(error));
    t.run_until_parked();
  }

  // The clock of this app moves through advance_clock, so delays can be checked to the millisecond
  // without real waiting.
  fw::TestApp t;
  FakeSource source;
};

TEST_F(QueryEntryTest, AFailingNetworkQueryRetriesWithBackOffThenGivesUp) {
  InspectLog log;
  log.install(*client());
  std::vector<QueryErrorReport> reports;
  // The hook collects one report per fetch that gives up. The three failures that lead to a retry
  // must not show up here, which the size check at the end relies on.
  client()->set_error_hook(std::make_shared<QueryErrorHook>(
      [&](const QueryErrorReport& r, fw::App&) { reports.push_back(r); }));
  auto observer = observe(NetKey{"a"}, testing::options_from<NetKey>(source));
  // Data is stored first so that the later error can be seen to leave it in place.
  answer(1);
  auto entry = observer->entry(app());

  t.update([&](fw::App& a) { observer->refetch(a); });
  t.run_until_parked();
  // These are the default delays for attempts 0, 1 and 2, so a fetch makes up to four attempts:
  // the first one and three retries.
  const fw::Duration waits[] = {1s, 2s, 4s};
  for (std::uint32_t attempt = 0; attempt < 3; ++attempt) {
    ASSERT_EQ(source.waiting(), 1U);
    EXPECT_EQ(source.front().attempt, attempt);
    fail("down");
    // The failure is counted as soon as it happens, and the fetch stays in the Fetching status
    // through the delay. With attempt 0 the state reads 1 failure while no call is running.
    EXPECT_EQ(entry->fetch_state(), (FetchState{attempt + 1, FetchStatus::Fetching, 0}));
    // The query's own status does not change while retries remain; readers keep seeing the earlier
    // success.
    EXPECT_EQ(entry->state().get_untracked(app()).status, QueryStatus::Success);
    // One millisecond before the deadline nothing may have started; the next millisecond starts
    // the retry. For attempt 1 that is 1999 ms and then 2000 ms.
    t.advance_clock(waits[attempt] - 1ms);
    EXPECT_EQ(source.waiting(), 0U) << "attempt " << attempt + 1 << " came early";
    t.advance_clock(1ms);
  }
  fail("still down");

  const auto state = entry->state().get_untracked(app());
  EXPECT_EQ(state.status, QueryStatus::Error);
  EXPECT_EQ(*state.data, 1);
  EXPECT_EQ(*state.error, "still down");
  // error_count counts fetches that gave up, whereas the failure count in the fetch state counts
  // attempts: here 1 against 4.
  EXPECT_EQ(state.error_count, 1U);
  EXPECT_EQ(entry->fetch_state(), (FetchState{4, FetchStatus::Idle, 0}));
  EXPECT_EQ(log.count(inspect::kRetryScheduled), 3);
  ASSERT_EQ(log.events.back().code, inspect::kFailed);
  EXPECT_EQ(log.events.back().count, 4U);
  ASSERT_EQ(reports.size(), 1U);
  EXPECT_EQ(reports[0].key_text, R"(NetKey { name: "a" })");
  EXPECT_EQ(reports[0].segments, (std::vector<std::string>{"net", "a"}));
  EXPECT_EQ(reports[0].error_text, "still down");
}

TEST_F(QueryEntryTest, RetryDelaysDoubleUpToThirtySeconds) {
  // The delay is 2^attempt seconds, capped at 30 s. Attempt 4 gives 16 s, attempt 5 would give 32
  // s and is cut to 30 s. Attempt 400 is far beyond what an integer can hold as a power of two, so
  // the cap has to work without computing it.
  const std::pair<std::uint32_t, fw::Duration> cases[] = {
      {0, 1s}, {1, 2s}, {2, 4s}, {3, 8s}, {4, 16s}, {5, 30s}, {16, 30s}, {400, 30s}};
  for (const auto& [attempt, delay] : cases)
    EXPECT_EQ(default_retry_delay(attempt), delay) << attempt;
}

TEST_F(QueryEntryTest, ARetryDelayOfNoneGivesUpEvenWhenTheRetryTestAllowsIt) {
  auto options = testing::options_from<NetKey>(source);
  options->retry_if = [](std::uint32_t, const std::string&) { return true; };
  // An empty delay outranks the retry test: although retry_if says yes, the first failure ends the
  // fetch and the source sees a single call.
  options->retry_delay = [](std::uint32_t, const std::string&) {
    return std::optional<fw::Duration>();
  };
  auto observer = observe(NetKey{"a"}, options);
  fail("no");
  EXPECT_EQ(observer->entry(app())->state().get_untracked(app()).status, QueryStatus::Error);
  EXPECT_EQ(source.started(), 1);
}

TEST_F(QueryEntryTest, AnEqualResultKeepsTheSameDataObject) {
  InspectLog log;
  log.install(*client());
  auto observer = observe(NetKey{"a"}, testing::options_from<NetKey>(source));
  answer(5);
  // This holds the data object itself, so the later comparisons are between pointers and not
  // between the numbers in them. Readers that compare pointers see no change when a refetch brings
  // an equal value.
  const auto first = observer->data(app());
  EXPECT_EQ(log.events.back().flags, 1) << "the first data is a new object";
  t.update([&](fw::App& a) { observer->refetch(a); });
  answer(5);
  EXPECT_EQ(observer->data(app()), first);
  EXPECT_EQ(log.events.back().code, inspect::kSucceeded);
  // The success is still logged, but with flag 0, since the old object was kept. Flag 1 marks a
  // result that replaced the object.
  EXPECT_EQ(log.events.back().flags, 0);
  t.update([&](fw::App& a) { observer->refetch(a); });
  answer(6);
  EXPECT_NE(observer->data(app()), first);
  EXPECT_EQ(log.events.back().flags, 1);
}

TEST_F(QueryEntryTest, AnInvalidationDuringAFetchStartsExactlyOneMoreFetch) {
  auto observer = observe(DbKey{"a"}, testing::options_from<DbKey>(source));
  auto entry = observer->entry(app());
  // The first call has to be running before the invalidations, otherwise they would not fall
  // inside a fetch.
  t.run_until_parked();
  t.update([&](fw::App& a) {
    // Neither call starts a fetch now. Both ask for one after the running fetch, and the two
    // requests merge into one, so the total is 2 calls and not 3.
    entry->invalidate_and_refetch_entry(a);
    entry->invalidate_and_refetch_entry(a);
  });
  answer(1);
  EXPECT_EQ(source.started(), 2);
  // The value 1 is stored, but the fetch that brought it began before the invalidation, so it does
  // not clear the stale mark. The second fetch began after it and does.
  EXPECT_TRUE(entry->is_stale()) << "the data predates the invalidation";
  answer(2);
  EXPECT_EQ(source.started(), 2);
  EXPECT_FALSE(entry->is_stale());
  EXPECT_EQ(*observer->data(app()), 2);
}

// A DbKey makes no retries by default, so a single failure ends the fetch. The refetch that was
// asked for meanwhile starts after an error just as it does after a success.
TEST_F(QueryEntryTest, AnInvalidationDuringAFetchThatFailsForGoodStartsOneMoreFetch) {
  auto observer = observe(DbKey{"a"}, testing::options_from<DbKey>(source));
  auto entry = observer->entry(app());
  t.run_until_parked();
  t.update([&](fw::App& a) { entry->invalidate_and_refetch_entry(a); });
  fail("locked");
  // The entry already shows the error while the follow-up fetch is in flight, because a new fetch
  // does not reset the status.
  EXPECT_EQ(entry->state().get_untracked(app()).status, QueryStatus::Error);
  EXPECT_EQ(source.started(), 2);
  answer(1);
  EXPECT_EQ(source.started(), 2);
  EXPECT_FALSE(entry->is_stale());
}

// A retry keeps the fetch going, and with it the refetch an invalidation asked for meanwhile:
// that refetch starts once the retried fetch has ended.
TEST_F(QueryEntryTest, AnInvalidationDuringAFetchThatIsRetriedStartsOneMoreFetchAfterTheRetry) {
  auto options = testing::options_from<DbKey>(source);
  // One retry is set explicitly, since the default for a DbKey is none and the failure would then
  // end the fetch at once.
  options->retry = 1;
  auto observer = observe(DbKey{"a"}, options);
  auto entry = observer->entry(app());
  t.run_until_parked();
  t.update([&](fw::App& a) { entry->invalidate_and_refetch_entry(a); });
  fail("locked");
  EXPECT_EQ(source.started(), 1) << "the retry waits for its delay";
  // This is the delay after the first failure. The retry it starts belongs to the same fetch, so
  // the pending refetch is still held back.
  t.advance_clock(1s);
  answer(1);
  // One answer moves the count from 2 to 3: it ends the retried attempt and with it the fetch,
  // which releases the refetch.
  EXPECT_EQ(source.started(), 3) << "the retried attempt, then the invalidation's refetch";
  answer(2);
  EXPECT_EQ(source.started(), 3);
  EXPECT_EQ(*observer->data(app()), 2);
  EXPECT_FALSE(entry->is_stale());
}

TEST_F(QueryEntryTest, ARefetchAskedForDuringAFetchIsDroppedByACancelOrWithoutObservers) {
  auto cancelled = observe(DbKey{"a"}, testing::options_from<DbKey>(source));
  auto entry = cancelled->entry(app());
  t.run_until_parked();
  t.update([&](fw::App& a) {
    entry->invalidate_and_refetch_entry(a);
    // The cancel ends the fetch and also forgets the refetch waiting behind it. If that request
    // survived, a third call would follow answer(1) below.
    entry->cancel_entry(a);
  });
  source.succeed(100);  // the cancelled call's answer goes nowhere
  t.update([&](fw::App& a) { cancelled->refetch(a); });
  answer(1);
  EXPECT_EQ(source.started(), 2) << "the cancel dropped the refetch the invalidation asked for";
  // The new fetch started after the invalidation, so its result clears the stale mark.
  EXPECT_FALSE(entry->is_stale());

  // Nobody observes the entry when its fetch succeeds: no fetch, and it stays stale.
  auto left = observe(DbKey{"b"}, testing::options_from<DbKey>(source));
  entry = left->entry(app());
  // This joins the fetch the observer started and adds a waiter to it. The waiter is what keeps
  // the fetch alive when the observer leaves below; without one, the departure would cancel it.
  auto waiting = t.update([&](fw::App& a) { return entry->fetch_and_wait(a); });
  t.run_until_parked();
  t.update([&](fw::App& a) { entry->invalidate_and_refetch_entry(a); });
  // The entry pointer taken above keeps the entry reachable once the observer is gone.
  left.reset();
  t.run_until_parked();
  ASSERT_TRUE(entry->has_fetch()) << "an awaited fetch outlives its observers";
  answer(2);
  // Two calls came from the first half and one from this observer. The waiter joined that call,
  // and the pending refetch was dropped because nobody observes the entry.
  EXPECT_EQ(source.started(), 3);
  EXPECT_TRUE(entry->is_stale());
  ASSERT_TRUE(entry->data_untracked(app()));
  EXPECT_EQ(*entry->data_untracked(app()), 2);
}

TEST_F(QueryEntryTest, RetriesFollowTheKeysDefaultSetUnlessTheOptionsSetACount) {
  InspectLog log;
  log.install(*client());
  // Fails every attempt of a new entry; gives the attempts made and the final fetch state.
  const auto fail_all = [&](auto key, std::optional<std::uint32_t> retry) {
    using K = decltype(key);
    auto options = testing::options_from<K>(source);
    // An empty count leaves the choice to the key's default set; a set one replaces it, including
    // 0.
    options->retry = retry;
    log.events.clear();
    const int before = source.started();
    auto observer = observe(key, options);
    t.run_until_parked();
    // Each round fails a call and steps 1 s, which covers the first retry's delay only. With a
    // retry count above 1 the next delay would be 2 s and the loop would end too early, so the
    // cases below use at most one retry.
    while (source.waiting() > 0) {
      fail("down");
      t.advance_clock(1s);
    }
    const auto entry = observer->entry(app());
    EXPECT_EQ(entry->state().get_untracked(app()).error_count, 1U) << key.name;
    EXPECT_EQ(log.count(inspect::kFailed), 1) << key.name;
    EXPECT_EQ(log.events.back().count, entry->fetch_state().failure_count) << key.name;
    // The first attempt has no retry event, so attempts are one more than retries. For one retry
    // that is 1 + 1 = 2 calls.
    EXPECT_EQ(log.count(inspect::kRetryScheduled) + 1, source.started() - before) << key.name;
    return std::pair{source.started() - before, entry->fetch_state()};
  };
  using Outcome = std::pair<int, FetchState>;
  // The keys differ, so each case gets a fresh entry whose error count starts at 0. The last case
  // shows that an explicit 0 switches off the retries a NetKey would otherwise make.
  EXPECT_EQ(fail_all(DbKey{"db"}, std::nullopt), (Outcome{1, {1, FetchStatus::Idle, 0}}));
  EXPECT_EQ(fail_all(DbKey{"db once more"}, 1), (Outcome{2, {2, FetchStatus::Idle, 0}}));
  EXPECT_EQ(fail_all(NetKey{"net never"}, 0), (Outcome{1, {1, FetchStatus::Idle, 0}}));
}

TEST_F(QueryEntryTest, TheNetworkModeDecidesWhetherAnOfflineFetchAndItsRetryRun) {
  set_online(false);
  // Calls started and the fetch status.
  using Seen = std::pair<int, FetchStatus>;
  // What the first attempt and the retry after its failure do while offline.
  const auto run = [&](auto key, std::optional<NetworkMode> mode) {
    using K = decltype(key);
    auto options = testing::options_from<K>(source);
    // An unset mode falls back to the key's default set, in which a NetKey waits for the network
    // and a DbKey does not.
    options->network_mode = mode;
    options->retry = 1;
    const int before = source.started();
    auto observer = observe(key, options);
    auto entry = observer->entry(app());
    t.run_until_parked();
    const Seen first{source.started() - before, entry->fetch_state().status};
    // A paused fetch has handed no call to the source, so there is nothing to fail and the step of
    // 1 s leaves it paused.
    if (source.waiting() > 0) fail("down");
    t.advance_clock(1s);
    const Seen retry{source.started() - before, entry->fetch_state().status};
    // Settles whatever call is left so that the next run starts with an empty source and its
    // waiting count refers to its own call.
    source.succeed_all(1);
    t.run_until_parked();
    return std::pair{first, retry};
  };
  using Runs = std::pair<Seen, Seen>;
  constexpr auto kFetching = FetchStatus::Fetching;
  constexpr auto kPaused = FetchStatus::Paused;
  // Each pair holds the calls started so far and the status, first after the initial attempt and
  // then after the retry's delay. {1, Fetching} followed by {2, Fetching} means the retry ran
  // although the app was offline.
  EXPECT_EQ(run(NetKey{"unset"}, std::nullopt), (Runs{{0, kPaused}, {0, kPaused}}));
  EXPECT_EQ(run(DbKey{"unset"}, std::nullopt), (Runs{{1, kFetching}, {2, kFetching}}));
  EXPECT_EQ(run(NetKey{"always"}, NetworkMode::Always), (Runs{{1, kFetching}, {2, kFetching}}));
}

TEST_F(QueryEntryTest, AMarkDuringAFetchIsAbsorbedByItsResult) {
  auto observer = observe(DbKey{"a"}, testing::options_from<DbKey>(source));
  auto entry = observer->entry(app());
  t.run_until_parked();
  // This sets the stale mark without asking for a fetch. The running fetch may therefore clear it,
  // unlike invalidate_and_refetch_entry, which leaves the entry stale until a later fetch has
  // ended.
  t.update([&](fw::App& a) { entry->invalidate_entry(a); });
  EXPECT_TRUE(entry->is_stale());
  answer(1);
  EXPECT_EQ(source.started(), 1);
  EXPECT_FALSE(entry->is_stale());
}

TEST_F(QueryEntryTest, ACancelWhileWaitingForARetryClosesTheWaitersAndKeepsTheFailureCount) {
  auto options = testing::options_from<NetKey>(source);
  options->retry = 3;
  // There is no observer here, only the waiting task, so the cancel below has to be what finishes
  // it.
  auto task = ensure(NetKey{"a"}, options);
  fail("down");
  auto entry = find_entry<NetKey, int>(*client(), NetKey{"a"});
  // The status is still Fetching although no call is running: the fetch is between its first
  // attempt and its retry.
  EXPECT_EQ(entry->fetch_state(), (FetchState{1, FetchStatus::Fetching, 0}));
  t.update([&](fw::App& a) { entry->cancel_entry(a); });
  t.run_until_parked();
  ASSERT_TRUE(task.is_finished());
  // The waiter finishes with an empty result, which differs from an error: the failure "down" is
  // not passed on, as the fetch never gave up by itself.
  EXPECT_FALSE(task.get().has_value());
  // The cancel resets the status but not the failure count.
  EXPECT_EQ(entry->fetch_state(), (FetchState{1, FetchStatus::Idle, 0}));
  // This reaches the moment the retry was due. A retry timer that outlived the cancel would start
  // a second call here.
  t.advance_clock(1s);
  EXPECT_EQ(source.started(), 1);
}

TEST_F(QueryEntryTest, ACancelStopsAPausedOrRunningFetchAndKeepsTheResult) {
  auto observer = observe(NetKey{"a"}, testing::options_from<NetKey>(source));
  answer(1);
  auto entry = observer->entry(app());

  // A fetch paused while offline: its waiter gets nothing and the status goes back to idle.
  set_online(false);
  t.update([&](fw::App& a) { entry->invalidate_entry(a); });
  // The waiter makes the paused fetch observable from outside: it must end when the fetch is
  // cancelled, and not hang until the app is online again.
  auto paused = ensure(NetKey{"a"}, testing::options_from<NetKey>(source));
  t.run_until_parked();
  ASSERT_EQ(entry->fetch_state().status, FetchStatus::Paused);
  t.update([&](fw::App& a) { entry->cancel_entry(a); });
  t.run_until_parked();
  ASSERT_TRUE(paused.is_finished());
  EXPECT_FALSE(paused.get().has_value());
  // The paused fetch never made an attempt, so no failure was counted.
  EXPECT_EQ(entry->fetch_state(), (FetchState{0, FetchStatus::Idle, 0}));
  EXPECT_FALSE(entry->has_fetch());
  const auto kept = entry->state().get_untracked(app());
  EXPECT_EQ(kept.status, QueryStatus::Success);
  EXPECT_EQ(*kept.data, 1);

  // A running fetch: its abort callback runs once, however often the entry is cancelled, and
  // the answer that still comes is dropped.
  set_online(true);  // the observed entry is still stale: the reconnection fetches it
  t.run_until_parked();
  ASSERT_EQ(source.waiting(), 1U);
  int aborted = 0;
  // The callback is registered on the context of this one call, so it shows the cancel reaching
  // the fetcher's own work. The second cancel below finds no fetch and must not run it again.
  source.front().cancel->on_cancel([&] { ++aborted; });
  t.update([&](fw::App& a) {
    entry->cancel_entry(a);
    entry->cancel_entry(a);
  });
  t.run_until_parked();
  EXPECT_EQ(aborted, 1);
  // The source still holds the cancelled call and can answer it. The entry no longer waits for
  // that attempt, so the value 7 is dropped and 1 stays.
  source.succeed(7);
  t.run_until_parked();
  EXPECT_EQ(*entry->state().get_untracked(app()).data, 1);
  EXPECT_EQ(entry->fetch_state(), (FetchState{0, FetchStatus::Idle, 0}));
}

TEST_F(QueryEntryTest, OfflinePausesAndResumesKeepTheAttemptNumber) {
  InspectLog log;
  log.install(*client());
  set_online(false);
  auto observer = observe(NetKey{"a"}, testing::options_from<NetKey>(source));
  auto entry = observer->entry(app());
  t.run_until_parked();
  EXPECT_EQ(source.started(), 0);
  EXPECT_EQ(entry->fetch_state().status, FetchStatus::Paused);
  EXPECT_EQ(log.events.back().code, inspect::kFetchPaused);
  // Through the erased interface: the status with its meta, without the attempt count.
  const auto erased = [&] {
    // Uses the type-erased base, which code that does not know the key and data types goes
    // through.
    const std::shared_ptr<const ErasedQueryEntry> erased_entry = entry;
    return erased_entry->entry_fetch_status(app());
  };
  EXPECT_EQ(erased(), (std::pair{FetchStatus::Paused, std::uint8_t{0}}));
  // The paused fetch goes on by itself once the app is online; nothing asks for it again.
  set_online(true);
  t.run_until_parked();
  ASSERT_EQ(source.waiting(), 1U);
  fail("down");
  // The connection drops while the retry waits for its delay. The delay runs to its end, and the
  // fetch then pauses instead of making the call.
  set_online(false);
  t.advance_clock(1s);
  EXPECT_EQ(entry->fetch_state(), (FetchState{1, FetchStatus::Paused, 0}));
  EXPECT_EQ(source.started(), 1);
  set_online(true);
  t.run_until_parked();
  ASSERT_EQ(source.waiting(), 1U);
  // The resumed fetch continues with attempt 1. Starting again at 0 would give it its retries and
  // short delays anew after each loss of connection.
  EXPECT_EQ(source.front().attempt, 1U);
  EXPECT_EQ(entry->fetch_state(), (FetchState{1, FetchStatus::Fetching, 0}));
  EXPECT_EQ(erased(), (std::pair{FetchStatus::Fetching, std::uint8_t{0}}));
  answer(3);
  EXPECT_EQ(erased(), (std::pair{FetchStatus::Idle, std::uint8_t{0}}));
}

TEST_F(QueryEntryTest, AFetcherThatCancelsItsOwnFetchLeavesNoAttemptBehind) {
  auto options = testing::options_from<DbKey>(source);
  // Empty until the entry exists, and filled before the first fetch below. The fetcher needs it to
  // reach the entry it runs for.
  std::weak_ptr<QueryEntry<DbKey, int>> self;
  // A copy of the source's fetcher is taken before the option is replaced. Calling through
  // options->fetch_background inside the lambda would call the lambda itself.
  auto call_source = options->fetch_background;
  options->fetch_background = [&, call_source](std::shared_ptr<const DbKey> key,
                                               FetcherContext context) {
    auto call = call_source(std::move(key), std::move(context));
    // The cancel runs while the entry is still starting this attempt. When the fetcher returns its
    // call, the entry has to notice that the fetch is gone and must not store the attempt as
    // running.
    if (auto entry = self.lock()) entry->cancel_entry(app());
    return call;
  };
  auto entry = t.update([&](fw::App& a) {
    return get_or_create_entry<DbKey, int, std::string>(*client(), DbKey{"a"}, options, a).first;
  });
  self = entry;
  t.update([&](fw::App& a) { entry->fetch_entry(false, a); });
  // No executor run is needed before these checks: the fetcher ran and cancelled during the update
  // itself.
  EXPECT_FALSE(entry->has_fetch());
  EXPECT_EQ(entry->fetch_state(), (FetchState{0, FetchStatus::Idle, 0}));
  ASSERT_EQ(source.waiting(), 1U);
  EXPECT_TRUE(source.front().cancel->is_cancelled());
  // The source's call is answered although its attempt was cancelled, to show that the late result
  // finds no way into the entry.
  answer(5);
  EXPECT_EQ(entry->data_untracked(app()), nullptr) << "the cancelled attempt's answer goes nowhere";
}

TEST_F(QueryEntryTest, AnEntrysActivityFollowsItsObserversItsFetchAndItsStaleness) {
  const auto activity = [&](const auto& entry) {
    return entry->entry_activity(query_clock_now(app()));
  };
  set_online(false);
  auto net = observe(NetKey{"a"}, testing::options_from<NetKey>(source));
  auto net_entry = net->entry(app());
  t.run_until_parked();
  // The first value is the number of observers and the fourth the staleness. An entry without data
  // counts as stale, whether its fetch is paused or running.
  EXPECT_EQ(activity(net_entry), (EntryActivity{1, FetchStatus::Paused, true, true, true}));
  set_online(true);
  t.run_until_parked();
  EXPECT_EQ(activity(net_entry), (EntryActivity{1, FetchStatus::Fetching, true, true, true}));
  answer(1);
  EXPECT_EQ(activity(net_entry), (EntryActivity{1, FetchStatus::Idle, true, true, true}))
      << "a stale time of 0 s makes the data stale at once";

  auto db = observe(DbKey{"b"}, testing::options_from<DbKey>(source));
  auto db_entry = db->entry(app());
  answer(2);
  // The fourth value is false here because a DbKey's data does not age by default.
  EXPECT_EQ(activity(db_entry), (EntryActivity{1, FetchStatus::Idle, true, false, true}));
  db.reset();
  t.run_until_parked();
  EXPECT_EQ(activity(db_entry), (EntryActivity{0, FetchStatus::Idle, false, false, false}));
}

TEST_F(QueryEntryTest, OfflineFirstRunsItsFirstAttemptAndPausesItsRetry) {
  set_online(false);
  auto options = testing::options_from<NetKey>(source);
  options->network_mode = NetworkMode::OfflineFirst;
  // The first attempt runs although the app is offline, because this mode holds back retries and
  // not the first call. It fails, and after the delay of 1 s the retry pauses with the source
  // still at one call.
  auto observer = observe(NetKey{"a"}, options);
  fail("down");
  EXPECT_EQ(source.started(), 1);
  t.advance_clock(1s);
  EXPECT_EQ(observer->entry(app())->fetch_state(), (FetchState{1, FetchStatus::Paused, 0}));
  EXPECT_EQ(source.started(), 1);
}

TEST_F(QueryEntryTest, EnsureDataAnswersFreshDataAtOnceAndOtherwiseJoinsOrFetches) {
  t.advance_clock(1ms);  // the data is written after the clock's start
  auto options = testing::options_from<DbKey>(source);
  auto joined = ensure(DbKey{"a"}, options);
  auto second = ensure(DbKey{"a"}, options);
  answer(7);
  EXPECT_EQ(source.started(), 1) << "the second call joined the first fetch";
  EXPECT_EQ(*joined.get()->value(), 7);
  EXPECT_EQ(*second.get()->value(), 7);
  auto fresh = ensure(DbKey{"a"}, options);
  // The task is finished without an executor run, so fresh data is returned within the call
  // itself.
  EXPECT_TRUE(fresh.is_finished());
  EXPECT_EQ(*fresh.get()->value(), 7);

  // The given stale time decides; one that ends past the clock's range is never reached.
  t.advance_clock(2ms);
  // The second number is the total of calls so far. The data is 2 ms old: under the longest stale
  // time it is fresh and the count stays 1, under 1 ms it is stale and a second call starts. The
  // fresh case has to come first, as the stale one leaves a fetch in flight.
  const std::pair<fw::Duration, int> stale_times[] = {{fw::Duration::max(), 1}, {1ms, 2}};
  for (const auto& [stale_time, fetches] : stale_times) {
    auto timed = testing::options_from<DbKey>(source);
    timed->stale_time = StaleTime::after_duration(stale_time);
    auto answered = ensure(DbKey{"a"}, timed);
    t.run_until_parked();
    EXPECT_EQ(source.started(), fetches) << stale_time.count();
    EXPECT_EQ(answered.is_finished(), fetches == 1) << stale_time.count();
  }
  // Settles the call that the 1 ms case left behind.
  answer(8);

  // Empty options have no fetcher. With no data to answer from either, the task ends with an empty
  // result instead of waiting forever.
  auto no_fetcher = ensure(DbKey{"b"}, std::make_shared<const DbOptions>());
  t.run_until_parked();
  EXPECT_FALSE(no_fetcher.get().has_value());
}

TEST_F(QueryEntryTest, ACancellingRefetchRestartsOnlyWhenThereIsData) {
  auto options = testing::options_from<NetKey>(source);
  auto first = ensure(NetKey{"a"}, options);
  auto entry = find_entry<NetKey, int>(*client(), NetKey{"a"});
  t.run_until_parked();
  // The argument true asks to cancel a running fetch and start over. With no data yet the request
  // joins the running fetch, so the first waiter is served by the original call.
  t.update([&](fw::App& a) { entry->fetch_entry(true, a); });
  t.run_until_parked();
  EXPECT_EQ(source.started(), 1) << "without data it joins";
  answer(1);
  EXPECT_EQ(*first.get()->value(), 1);

  auto waiting = t.update([&](fw::App& a) { return entry->fetch_and_wait(a); });
  t.run_until_parked();
  // The context is copied now because the call it belongs to is about to be replaced.
  auto old_cancel = source.front().cancel;
  t.update([&](fw::App& a) { entry->fetch_entry(true, a); });
  t.run_until_parked();
  EXPECT_TRUE(old_cancel->is_cancelled());
  // The three calls are the initial one, the one behind the waiter and its replacement.
  EXPECT_EQ(source.started(), 3);
  source.succeed(100);  // the old call's answer goes nowhere
  answer(2);
  auto outcome = waiting->try_recv();
  ASSERT_TRUE(outcome && outcome->has_value());
  // The restart hands the waiters over to the new fetch. They neither end empty nor receive the
  // old call's 100.
  EXPECT_EQ(*outcome->value().value(), 2) << "the old waiter gets the new fetch's outcome";
  EXPECT_EQ(*entry->data_untracked(app()), 2);
}

TEST_F(QueryEntryTest, AComputationThatStartsAFetchRunsAgainWhenTheDataArrives) {
  auto options = testing::options_from<DbKey>(source);
  auto entry = t.update([&](fw::App& a) {
    return get_or_create_entry<DbKey, int, std::string>(*client(), DbKey{"a"}, options, a).first;
  });
  // The effect reads nothing itself: only the fetch decision's read can make it run again.
  int runs = 0;
  auto effect = t.update([&](fw::App& a) {
    return use::tracked_effect(
        [&](fw::App& app) {
          // Only the first run asks for a fetch, so the second run cannot start another one.
          // Deciding whether to fetch reads the entry's state on behalf of the effect, and that
          // read subscribes it.
          if (++runs == 1) entry->fetch_entry(false, app);
        },
        a);
  });
  EXPECT_EQ(runs, 1);
  answer(3);
  EXPECT_EQ(runs, 2);
}

TEST_F(QueryEntryTest, DatabaseDataStaysFreshUntilInvalidatedAndSourceDataStalesAtOnce) {
  auto db = observe(DbKey{"a"}, testing::options_from<DbKey>(source));
  // Each observer's call is answered before the next observer is made, so that 1 goes to the DbKey
  // and 2 to the NetKey.
  answer(1);
  auto net = observe(NetKey{"a"}, testing::options_from<NetKey>(source));
  answer(2);
  t.advance_clock(3600s);
  EXPECT_FALSE(db->entry(app())->is_stale());
  EXPECT_TRUE(net->entry(app())->is_stale());
  t.update([&](fw::App& a) { db->entry(a)->invalidate_entry(a); });
  EXPECT_TRUE(db->entry(app())->is_stale());
}

TEST_F(QueryEntryTest, AStaleTimeTurnsTheEntryStaleThroughItsTimer) {
  auto options = testing::options_from<DbKey>(source);
  // The data is stored at the start, so the deadline is 60 s: still fresh at 59 s, stale at
  // exactly 60 s.
  options->stale_time = StaleTime::after_duration(60s);
  auto observer = observe(DbKey{"a"}, options);
  answer(1);
  auto entry = observer->entry(app());
  t.advance_clock(59s);
  EXPECT_FALSE(entry->is_stale(app()));
  t.advance_clock(1s);
  EXPECT_TRUE(entry->is_stale(app()));
}

TEST_F(QueryEntryTest, TheLastObserverLeavingCancelsAFetchThatNobodyAwaits) {
  for (const bool keep : {false, true}) {
    auto options = testing::options_from<DbKey>(source);
    // Without this option, an observer that leaves last takes the unawaited fetch with it; with
    // it, the fetch runs on and stores its result.
    options->keep_unobserved_fetch = keep;
    const DbKey key{keep ? "kept" : "cancelled"};
    auto observer = observe(key, options);
    t.run_until_parked();
    // Copied while the call is at the front of the source, as the checks below need it after the
    // observer has left.
    auto cancel = source.front().cancel;
    observer.reset();
    t.run_until_parked();
    auto entry = find_entry<DbKey, int>(*client(), key);
    EXPECT_EQ(cancel->is_cancelled(), !keep) << key.name;
    EXPECT_EQ(entry->has_fetch(), keep) << key.name;
    // The source answers in both cases. The value arrives in the kept entry and is dropped for the
    // cancelled one.
    source.succeed(1);
    t.run_until_parked();
    EXPECT_EQ(entry->data_untracked(app()) != nullptr, keep) << key.name;
  }
}

TEST_F(QueryEntryTest, IntervalTicksPauseWhileHiddenAndResumeAfterTheLastData) {
  auto options = testing::options_from<DbKey>(source);
  options->refetch_interval = 750ms;
  // Later steps are given relative to this start, so each clock step subtracts the time already
  // passed: 1400 ms minus the 750 ms gone is a step of 650 ms.
  const auto start = t.now();
  auto observer = observe(DbKey{"a"}, options);
  answer(1);
  t.advance_clock(750ms);
  ASSERT_EQ(source.waiting(), 1U);
  t.advance_clock(start + 1400ms - t.now());
  answer(2);  // the data now dates from 1.4 s
  t.advance_clock(50ms);
  // At 1450 ms, shortly before the tick due at 1500 ms. A tick that falls while the app is hidden
  // starts no call and suspends the interval.
  t.update([](fw::App& a) { set_app_visible(false, a); });
  t.advance_clock(start + 1600ms - t.now());
  EXPECT_EQ(source.started(), 2) << "the tick at 1.5 s fell while hidden";
  // Showing the app does not fetch at once here: the data is 200 ms old, and the next tick is due
  // 750 ms after the data, at 2150 ms.
  t.update([](fw::App& a) { set_app_visible(true, a); });
  t.advance_clock(start + 2150ms - t.now() - 1ms);
  EXPECT_EQ(source.started(), 2);
  t.advance_clock(1ms);
  EXPECT_EQ(source.started(), 3) << "next tick at 1.4 s + 750 ms";
}

TEST_F(QueryEntryTest, AnIntervalDroppedWhileHiddenEndsWhenShownAndCanBeArmedAgain) {
  auto polling = testing::options_from<DbKey>(source);
  polling->refetch_interval = 750ms;
  auto observer = observe(DbKey{"a"}, polling);
  answer(1);
  t.update([](fw::App& a) { set_app_visible(false, a); });
  t.advance_clock(800ms);
  ASSERT_EQ(source.started(), 1) << "the tick fell while hidden";
  t.update([&](fw::App& a) {
    // Rebinding the same key with options that have no interval happens while the interval is
    // suspended, so no timer is running that could notice the change.
    observer->set_query(DbObserver::Handle{DbKey{"a"}, testing::options_from<DbKey>(source)}, a);
  });
  // The resume finds that no interval is wanted any more and ends the suspended one. If it stayed
  // marked as suspended, the rebinding below could not arm a new timer.
  t.update([](fw::App& a) { set_app_visible(true, a); });
  t.run_until_parked();
  t.update([&](fw::App& a) { observer->set_query(DbObserver::Handle{DbKey{"a"}, polling}, a); });
  t.advance_clock(750ms);
  EXPECT_EQ(source.started(), 2) << "the interval asked for again polls";
}

TEST_F(QueryEntryTest, AnUnobservedEntryIsCollectedOnlyAfterItsFetchSettles) {
  auto c = client();
  // Collection is counted from the end of the fetch. The default collection time of 300 s has
  // passed at 310 s, but the fetch holds the entry; it is answered at 310 s, and the entry goes at
  // 310 + 300 = 610 s.
  const auto start = t.now();
  auto task = ensure(DbKey{"a"}, testing::options_from<DbKey>(source));
  t.advance_clock(310s);
  EXPECT_EQ(c->live_entries(), 1U) << "a fetch in flight holds it";
  answer(1);
  // Stops 1 ms before the deadline, to pin down the exact moment of collection.
  t.advance_clock(start + 610s - t.now() - 1ms);
  EXPECT_EQ(c->live_entries(), 1U);
  t.advance_clock(1ms);
  EXPECT_EQ(c->live_entries(), 0U);
}

TEST_F(QueryEntryTest, TheOptionsOfTheLastBindingWin) {
  auto first = testing::options_from<DbKey>(source);
  auto second = testing::options_from<DbKey>(source);
  auto a = observe(DbKey{"a"}, first);
  auto b = observe(DbKey{"a"}, second);
  EXPECT_EQ(a->entry(app()), b->entry(app()));
  // Both observers share one entry, and an entry has one set of options. The later binding
  // replaces the earlier one's, also for the observer that came first.
  EXPECT_EQ(a->entry(app())->options(), second);
  EXPECT_EQ(a->entry(app())->observers(), 2U);
}

TEST_F(QueryEntryTest, AValueAfterAnErrorClearsTheErrorButKeepsItsCountAndTime) {
  auto observer = observe(DbKey{"a"}, testing::options_from<DbKey>(source));
  auto entry = observer->entry(app());
  auto state = entry->state().get_untracked(app());
  EXPECT_EQ(state.status, QueryStatus::Pending);
  EXPECT_EQ(state.data, nullptr);
  EXPECT_EQ(state.error, nullptr);
  EXPECT_EQ(state.error_count, 0U);

  fail("locked");
  const auto failed_at = entry->state().get_untracked(app()).error_updated_at;
  ASSERT_TRUE(failed_at.has_value());
  // The clock moves on so that an error time rewritten by the next success would differ from
  // failed_at.
  t.advance_clock(5s);
  t.update([&](fw::App& a) { observer->refetch(a); });
  answer(3);
  state = entry->state().get_untracked(app());
  EXPECT_EQ(state.status, QueryStatus::Success);
  EXPECT_EQ(*state.data, 3);
  EXPECT_EQ(state.error, nullptr);
  // A success clears the error itself, but the count and the time remain as a record of past
  // failures. The next failure raises the count to 2.
  EXPECT_EQ(state.error_count, 1U);
  EXPECT_EQ(state.error_updated_at, failed_at);

  const auto stored_at = state.data_updated_at;
  t.advance_clock(5s);
  t.update([&](fw::App& a) { observer->refetch(a); });
  fail("locked again");
  state = entry->state().get_untracked(app());
  EXPECT_EQ(state.status, QueryStatus::Error);
  EXPECT_EQ(*state.data, 3);
  // A failed refetch keeps the data and its date, so the age of the data is still known while the
  // status is Error.
  EXPECT_EQ(state.data_updated_at, stored_at);
  EXPECT_EQ(state.error_count, 2U);
}

TEST_F(QueryEntryTest, AStreamWinsOverAUiThreadFetcherWhichWinsOverABackgroundOne) {
  auto foreground = [](std::shared_ptr<const DbKey>, FetcherContext, std::shared_ptr<const int>,
                       PageDirection, fw::AsyncApp) -> fw::Task<testing::Reply> { co_return 7; };
  // These options hold two fetchers: the background one from the source and the one on the UI
  // thread that gives 7.
  auto both = testing::options_from<DbKey>(source);
  both->fetch_foreground = foreground;
  // A copy is extended, so the first case keeps its options without a stream.
  auto all = std::make_shared<DbOptions>(*both);
  // The first function sends raw chunks into the sink, the second turns each chunk into data. A
  // single chunk of 9 ends up as the value.
  all->fetch_stream = stream_map<DbKey, int, std::string, int>(
      [](std::shared_ptr<const DbKey>, FetcherContext,
         StreamSink<int, std::string> sink) -> fw::Task<void> {
        sink.chunk(9);
        co_return;
      },
      [](const int& chunk) { return chunk; });
  const std::pair<std::shared_ptr<DbOptions>, int> cases[] = {{both, 7}, {all, 9}};
  for (const auto& [options, expected] : cases) {
    // The expected value serves as the key's name, so the two cases do not share an entry.
    auto observer = observe(DbKey{std::to_string(expected)}, options);
    t.run_until_parked();
    EXPECT_EQ(*observer->data(app()), expected);
  }
  EXPECT_EQ(source.started(), 0);
}

// The token is a by-value parameter, so it lives in the coroutine's frame and is released when
// that frame is destroyed, whether the work has finished or was cancelled.
fw::Task<testing::Reply> reply_after_a_second(std::shared_ptr<int> held, fw::AsyncApp app) {
  co_await app.foreground().timer(1s);
  co_return *held;
}

// A UI-thread fetch lets go of what its work held before anyone sees the value it brought; one
// cancelled while it waits lets go at once and delivers nothing.
TEST_F(QueryEntryTest, AUiThreadFetchLetsGoOfItsWorkBeforeItsValueIsSeen) {
  // The weak pointer sits behind a shared one so that the fetcher and the test look at the same
  // object. It tells whether the work is still alive without keeping it alive.
  auto held = std::make_shared<std::weak_ptr<int>>();
  auto options = testing::options_from<DbKey>(source);
  options->fetch_foreground = [held](std::shared_ptr<const DbKey>, FetcherContext,
                                     std::shared_ptr<const int>, PageDirection, fw::AsyncApp app) {
    auto token = std::make_shared<int>(5);
    *held = token;
    // The token is moved and not copied, so the coroutine is its sole owner and its release marks
    // the end of the work.
    return reply_after_a_second(std::move(token), std::move(app));
  };

  auto observer = observe(DbKey{"delivered"}, options);
  // Stays empty until the effect has seen data, so the check below also fails if the effect never
  // saw any.
  std::optional<bool> released_when_seen;
  auto effect = t.update([&](fw::App& a) {
    return use::tracked_effect(
        [&](fw::App& app) {
          // Reading the data subscribes the effect, which then runs when the value arrives. At
          // that point the coroutine's frame must be gone already.
          if (observer->data(app)) released_when_seen = held->expired();
        },
        a);
  });
  t.run_until_parked();
  EXPECT_FALSE(held->expired());
  t.advance_clock(1s);
  t.run_until_parked();
  ASSERT_NE(observer->data(app()), nullptr);
  EXPECT_EQ(*observer->data(app()), 5);
  EXPECT_EQ(released_when_seen, true);

  auto cancelled = observe(DbKey{"cancelled"}, options);
  t.run_until_parked();
  ASSERT_FALSE(held->expired());
  auto entry = cancelled->entry(app());
  // The last observer leaves and nobody awaits the fetch, so it is cancelled. The token is
  // released before the clock moves, which means the work does not wait for its timer to end.
  cancelled.reset();
  t.run_until_parked();
  EXPECT_TRUE(held->expired());
  // Passes the moment at which the cancelled work would have delivered its value.
  t.advance_clock(1s);
  t.run_until_parked();
  EXPECT_EQ(entry->data_untracked(app()), nullptr);
  EXPECT_FALSE(entry->has_fetch());
  EXPECT_EQ(source.started(), 0);
}

TEST_F(QueryEntryTest, ResetReturnsToTheInitialStateAndRefetches) {
  auto observer = observe(DbKey{"a"}, testing::options_from<DbKey>(source));
  answer(1);
  auto entry = observer->entry(app());
  t.update([&](fw::App& a) { observer->refetch(a); });
  fail("broken");
  ASSERT_EQ(entry->state().get_untracked(app()).error_count, 1U);
  t.update([&](fw::App& a) { entry->reset_entry(a); });
  // Read before the executor runs: the reset clears data, error and error count and starts the new
  // fetch in the same update. The source's third call follows the initial one and the failed
  // refetch.
  const auto state = entry->state().get_untracked(app());
  EXPECT_EQ(state.status, QueryStatus::Pending);
  EXPECT_EQ(state.data, nullptr);
  EXPECT_EQ(state.error, nullptr);
  EXPECT_EQ(state.error_count, 0U);
  EXPECT_EQ(entry->fetch_state().status, FetchStatus::Fetching);
  t.run_until_parked();
  EXPECT_EQ(source.started(), 3);
}

TEST_F(QueryEntryTest, AResetToInitialDataKeepsItsDateAndFetchesOnlyForEnabledObservers) {
  const auto start = t.now();
  auto seeded = testing::options_from<NetKey>(source);
  seeded->initial_data = [](fw::App&) { return std::optional<int>(5); };
  // The seed carries its own date. With a stale time of 60 s it is fresh when the observer binds,
  // so no call starts until the explicit refetch at 10 s.
  seeded->initial_data_updated_at = start;
  seeded->stale_time = StaleTime::after_duration(60s);
  auto observer = observe(NetKey{"a"}, seeded);
  t.advance_clock(10s);
  t.update([&](fw::App& a) { observer->refetch(a); });
  answer(9);
  auto idle = std::make_shared<NetOptions>(*seeded);
  // Same seed, but the observer no longer counts as enabled, so the reset below has nobody to
  // fetch for.
  idle->enabled = false;
  t.update([&](fw::App& a) { observer->set_query(NetObserver::Handle{NetKey{"a"}, idle}, a); });
  auto entry = observer->entry(app());
  t.update([&](fw::App& a) { entry->reset_entry(a); });
  t.run_until_parked();
  const auto state = entry->state().get_untracked(app());
  ASSERT_NE(state.data, nullptr);
  EXPECT_EQ(*state.data, 5);
  EXPECT_EQ(state.status, QueryStatus::Success);
  // The reset restores the seed's date, not the time of the reset or of the value 9.
  EXPECT_EQ(state.data_updated_at, start);
  EXPECT_EQ(entry->updated_at(), start);
  EXPECT_FALSE(entry->is_stale());
  EXPECT_EQ(source.started(), 1) << "the only observer is disabled";
  // Moves to 60 s after the start. Counted from the refetch or the reset at 10 s, the data would
  // be stale only at 70 s.
  t.advance_clock(start + 60s - t.now());
  EXPECT_TRUE(entry->is_stale()) << "stale by the seed's own date, through a new stale timer";
}

TEST_F(QueryEntryTest, AnIntervalAllowedInTheBackgroundTicksWhileHidden) {
  auto options = testing::options_from<DbKey>(source);
  options->refetch_interval = 750ms;
  // This lets the tick at 750 ms start a call although the app is hidden, so the interval is not
  // suspended.
  options->refetch_interval_in_background = true;
  auto observer = observe(DbKey{"a"}, options);
  answer(1);
  t.update([](fw::App& a) { set_app_visible(false, a); });
  t.advance_clock(750ms);
  EXPECT_EQ(source.started(), 2);
  answer(2);
  t.advance_clock(750ms);
  EXPECT_EQ(source.started(), 3);
}

TEST_F(QueryEntryTest, TagsComeOnceEachFromStaticTagsAndTheData) {
  auto options = testing::options_from<DbKey>(source);
  options->static_tags = {Tag{"library", 0}};
  // The function repeats the static tag and gives its own series tag twice. For the value 4 the
  // entry ends up with two tags, library 0 and series 4.
  options->tags_fn = [](const int& v) {
    return std::vector<Tag>{Tag{"library", 0}, Tag{"series", std::uint64_t(v)},
                            Tag{"series", std::uint64_t(v)}};
  };
  auto observer = observe(DbKey{"a"}, options);
  auto entry = observer->entry(app());
  EXPECT_EQ(entry->entry_tags(), (TagList{Tag{"library", 0}}));
  EXPECT_EQ(client()->collect_matching_query_entries(tag_filter(Tag{"library", 0}), app()),
            std::vector<EntryPtr>{entry})
      << "static tags are indexed from the entry's creation";
  // New data adds the tags computed from it to the index, next to the static ones.
  answer(4);
  EXPECT_EQ(entry->entry_tags(), (TagList{Tag{"library", 0}, Tag{"series", 4}}));
  auto found = client()->collect_matching_query_entries(tag_filter(Tag{"series", 4}), app());
  EXPECT_EQ(found, std::vector<EntryPtr>{entry});
  t.update([&](fw::App& a) { observer->refetch(a); });
  answer(5);
  // The value 5 replaces series 4 by series 5, so the old tag must leave the index. Otherwise
  // invalidating series 4 would still reach this entry.
  EXPECT_TRUE(
      client()->collect_matching_query_entries(tag_filter(Tag{"series", 4}), app()).empty());
  // kAnyTagId matches a series tag whatever its id, here series 5.
  EXPECT_EQ(
      client()->collect_matching_query_entries(tag_filter(Tag{"series", kAnyTagId}), app()).size(),
      1U);
}

TEST_F(QueryEntryTest, ASnapshotDescribesTheEntryForTheInspector) {
  auto options = testing::options_from<NetKey>(source);
  options->static_tags = {Tag{"search", 1}, Tag{"series", 4096}};
  options->gc_time = 60s;
  options->label = std::make_shared<const std::string>("search page");
  auto observer = observe(NetKey{"a"}, options);
  answer(9);
  auto entry = observer->entry(app());
  // The first argument decides whether the data is turned into text; passing false further down
  // leaves data_text empty.
  const auto s = entry->entry_snapshot(true, app());
  EXPECT_EQ(s.type_name, entry->key_type_name());
  EXPECT_EQ(s.key_text, R"(NetKey { name: "a" })");
  EXPECT_EQ(s.data_text, "9");
  EXPECT_EQ(s.tag_texts, (std::vector<std::string>{R"(Tag { kind: "search", id: 1 })",
                                                   R"(Tag { kind: "series", id: 4096 })"}));
  EXPECT_EQ(s.gc_time, 60s);
  EXPECT_EQ(s.stale_time, fw::Duration(0s)) << "the network default";
  EXPECT_EQ(s.cache_key, entry->entry_cache_key());
  EXPECT_EQ(s.serial, entry->entry_id());
  // Both sides are pointers, so this holds only if the snapshot shares the label's string.
  EXPECT_EQ(s.label, options->label) << "the label's characters are shared";
  EXPECT_EQ(s.observer_count, 1U);
  EXPECT_TRUE(s.has_enabled_observers);
  EXPECT_TRUE(s.stale);
  EXPECT_EQ(s.status, QueryStatus::Success);
  EXPECT_EQ(s.fetch_status, FetchStatus::Idle);
  EXPECT_FALSE(entry->entry_snapshot(false, app()).data_text);

  // A local key leaves the stale time at its default, never; no label, no tags.
  auto db = observe(DbKey{"b"}, testing::options_from<DbKey>(source));
  const auto d = db->entry(app())->entry_snapshot(true, app());
  // An empty stale time stands for never, as opposed to 0 s for the NetKey above.
  EXPECT_EQ(d.stale_time, std::nullopt);
  EXPECT_EQ(d.gc_time, 300s);
  EXPECT_EQ(d.label, nullptr);
  EXPECT_TRUE(d.tag_texts.empty());
  EXPECT_FALSE(d.data_text) << "no data yet";
  EXPECT_EQ(d.fetch_status, FetchStatus::Fetching);
}

TEST_F(QueryEntryTest, AComputationTakingASnapshotFollowsTheEntrysFetchState) {
  auto observer = observe(DbKey{"a"}, testing::options_from<DbKey>(source));
  answer(1);
  auto entry = observer->entry(app());
  std::vector<FetchStatus> seen;
  auto effect = t.update([&](fw::App& a) {
    return use::tracked_effect(
        [&, entry](fw::App& app) {
          // Taking the snapshot inside the effect is the tracked read; nothing else here could
          // make it run again.
          seen.push_back(entry->entry_snapshot(false, app).fetch_status);
        },
        a);
  });
  t.run_until_parked();
  t.update([&](fw::App& a) { observer->refetch(a); });
  t.run_until_parked();
  // The refetch is left unanswered, so there are exactly two runs: one at the start and one when
  // the fetch begins.
  EXPECT_EQ(seen, (std::vector<FetchStatus>{FetchStatus::Idle, FetchStatus::Fetching}));
}

TEST_F(QueryEntryTest,
       InvalidatingReportsAndNeverFetchesWhileInvalidateAndRefetchFetchesUnreported) {
  InspectLog log;
  log.install(*client());
  auto observer = observe(DbKey{"a"}, testing::options_from<DbKey>(source));
  answer(1);
  auto entry = observer->entry(app());
  t.update([&](fw::App& a) { entry->invalidate_entry(a); });
  // A second mark changes nothing in the entry, yet it is reported again.
  t.update([&](fw::App& a) { entry->invalidate_entry(a); });
  t.run_until_parked();
  EXPECT_TRUE(entry->is_stale()) << "local data stays stale until a fetch stores data";
  EXPECT_EQ(source.started(), 1) << "the refetch is the caller's decision";
  EXPECT_EQ(log.count(inspect::kInvalidated), 2) << "also when it was stale already";

  t.update([&](fw::App& a) { entry->invalidate_and_refetch_entry(a); });
  t.run_until_parked();
  EXPECT_EQ(source.started(), 2);
  // The combined operation is not logged as an invalidation, so the count stays at the two marks
  // above.
  EXPECT_EQ(log.count(inspect::kInvalidated), 2);
}

TEST_F(QueryEntryTest, CancellingAFetchCancelsItsIoWork) {
  // The I/O thread reports through one-shot channels: when its operation waits, and when its
  // task is torn down.
  using Flag = std::shared_ptr<fw::OneshotSender<bool>>;
  // Its destructor runs when the coroutine's frame goes away, by finishing or by being destroyed
  // while suspended. That makes it a signal for the teardown itself.
  struct Guard {
    Flag torn_down;
    ~Guard() { torn_down->send(true); }
  };
  struct Io {
    static fw::Task<int> wait_long(Flag started, Flag torn_down) {
      Guard guard{std::move(torn_down)};
      // An hour is far beyond the waits of 10 s in the test, so the operation cannot end by itself
      // and a teardown in time must come from the cancel.
      asio::steady_timer timer(fw::io::current_strand(), std::chrono::hours(1));
      // Sent right before the wait, so that the test cancels work that has begun on the I/O
      // thread.
      started->send(true);
      co_await fw::io::await_op<void(asio::error_code)>(
          [&](auto handler) { timer.async_wait(std::move(handler)); });
      co_return 1;
    }
    static fw::Task<std::expected<int, std::string>> fetch(std::shared_ptr<FetchContext> context,
                                                           Flag started, Flag torn_down) {
      // Passing the fetch's context along ties the I/O work to the fetch: cancelling the fetch
      // cancels the work through it.
      auto result = co_await run_on_io_for_fetch(
          std::move(context), wait_long(std::move(started), std::move(torn_down)));
      if (!result) co_return std::unexpected(fw::display(result.error()));
      co_return *result;
    }
  };
  auto [started_tx, started] = fw::oneshot<bool>();
  auto [torn_down_tx, torn_down] = fw::oneshot<bool>();
  // Held by shared pointers because the fetcher captures them by value and passes copies on with
  // each call.
  Flag started_flag = std::make_shared<fw::OneshotSender<bool>>(std::move(started_tx));
  Flag torn_down_flag = std::make_shared<fw::OneshotSender<bool>>(std::move(torn_down_tx));
  auto options = std::make_shared<NetOptions>();
  options->fetch_background = [=](std::shared_ptr<const NetKey>, FetcherContext context) {
    return Io::fetch(context.cancel, started_flag, torn_down_flag);
  };
  auto task = ensure(NetKey{"io"}, std::shared_ptr<const NetOptions>(options));
  t.run_until_parked();
  // The I/O work runs outside the test's executor and clock, so the test blocks in real time, up
  // to 10 s, instead of stepping.
  ASSERT_TRUE(started.recv_blocking(10s).has_value());
  // The work is alive before the cancel, so the later signal can be put down to it.
  EXPECT_FALSE(torn_down.try_recv().has_value());
  t.update([&](fw::App& a) { find_entry<NetKey, int>(*client(), NetKey{"io"})->cancel_entry(a); });
  EXPECT_TRUE(torn_down.recv_blocking(10s).has_value());
  t.run_until_parked();
  EXPECT_FALSE(task.get().has_value());
}

TEST_F(QueryEntryTest, FocusAndReconnectRefetchByTheirModeTheDefaultSetAndEnabledObservers) {
  struct Case {
    const char* what;
    bool network;
    bool enabled;
    std::optional<RefetchTrigger> on_focus;
    bool invalidated;
    int focus_fetches;
    int reconnect_fetches;
  };
  // For a local key neither trigger fetches, even after an invalidation, until a mode is set:
  // Always fetches on focus although the data is fresh. A network key's data is stale at once, so
  // both triggers fetch, unless its only observer is disabled.
  const Case cases[] = {
      {"local defaults", false, true, std::nullopt, false, 0, 0},
      {"local, invalidated", false, true, std::nullopt, true, 0, 0},
      {"local, focus always", false, true, RefetchTrigger::Always, false, 1, 0},
      {"network defaults", true, true, std::nullopt, false, 1, 1},
      {"network, disabled observer", true, false, std::nullopt, false, 0, 0},
  };
  // Answers calls until none is left, because an answer may itself lead to another call.
  const auto settle = [&] {
    t.run_until_parked();
    while (source.waiting() > 0) {
      source.succeed(1);
      t.run_until_parked();
    }
  };
  // Counts the calls started by the trigger alone, and then settles them so that the next trigger
  // does not meet a running fetch.
  const auto fetches_after = [&](auto trigger) {
    const int before = source.started();
    trigger();
    t.run_until_parked();
    const int started = source.started() - before;
    settle();
    return started;
  };
  const auto focus = [&] {
    t.update([](fw::App& a) {
      // Focus is taken away first, so that setting it is a change and not a repeat of the present
      // state.
      set_app_focused(false, a);
      set_app_focused(true, a);
    });
  };
  const auto reconnect = [&] {
    set_online(false);
    set_online(true);
  };
  for (const auto& c : cases) {
    const auto run = [&]<class K>(K key) {
      auto options = testing::options_from<K>(source);
      options->enabled = c.enabled;
      // Left untouched when the case names no mode, so that the key's default set applies.
      if (c.on_focus) options->refetch_on_window_focus = *c.on_focus;
      auto observer = observe(std::move(key), options);
      // Finishes the fetch made on binding, which would otherwise hide whether the trigger started
      // one.
      settle();
      if (c.invalidated) t.update([&](fw::App& a) { observer->entry(a)->invalidate_entry(a); });
      EXPECT_EQ(fetches_after(focus), c.focus_fetches) << c.what;
      EXPECT_EQ(fetches_after(reconnect), c.reconnect_fetches) << c.what;
    };
    if (c.network) {
      run(NetKey{c.what});
    } else {
      run(DbKey{c.what});
    }
  }
}

// A stale time or a retry delay that takes its deadline past the clock's range is a broken
// option, not a "never".
TEST(QueryEntryDeathTest, AStaleOrRetryDeadlinePastTheClocksRangeStopsTheProgram) {
  struct Case {
    const char* what;
    void (*set)(DbOptions&);
    // A success is needed to set the stale deadline, and a failure to set the retry deadline.
    bool fails;
  };
  const Case cases[] = {
      {"stale time",
       [](DbOptions& o) { o.stale_time = StaleTime::after_duration(fw::Duration::max()); }, false},
      {"retry delay",
       [](DbOptions& o) {
         o.retry = 1;
         o.retry_delay = [](std::uint32_t, const std::string&) {
           return std::optional<fw::Duration>(fw::Duration::max());
         };
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The clock is moved 1 ms from its start before the fetch, so adding the longest duration to
    // the present time overflows. An ensure call treats the same stale time as never reached, but
    // an observed entry computes a deadline for it.
    EXPECT_DEATH(
        {
          fw::TestApp t;
          FakeSource source;
          auto options = testing::options_from<DbKey>(source);
          c.set(*options);
          t.advance_clock(1ms);
          auto observer = t.update([&](fw::App& a) {
            return DbObserver::observe({DbKey{"a"}, options}, a);
          });
          t.run_until_parked();
          if (c.fails) {
            source.fail("down");
          } else {
            source.succeed(1);
          }
          t.run_until_parked();
        },
        "overflow when adding duration to instant");
  }
}

// Operations of the entry table reached from code that runs while the entry's state is borrowed
// (its tags function, during a fetch's completion).
TEST(QueryEntryDeathTest, AnOperationOnAnEntryWhoseStateIsBorrowedStopsTheProgram) {
  using Operation = void (*)(ErasedQueryEntry&, fw::App&);
  const std::pair<const char*, Operation> cases[] = {
      {"invalidate", [](ErasedQueryEntry& e, fw::App& a) { e.invalidate_entry(a); }},
      {"invalidate and refetch",
       [](ErasedQueryEntry& e, fw::App& a) { e.invalidate_and_refetch_entry(a); }},
      {"cancel", [](ErasedQueryEntry& e, fw::App& a) { e.cancel_entry(a); }},
      {"reset", [](ErasedQueryEntry& e, fw::App& a) { e.reset_entry(a); }},
      {"unobserved", [](ErasedQueryEntry& e, fw::App& a) { e.unobserved(a); }},
      {"focus", [](ErasedQueryEntry& e, fw::App& a) { e.window_focused(a); }},
      {"removed", [](ErasedQueryEntry& e, fw::App& a) { e.on_removed(a); }},
  };
  for (const auto& c : cases) {
    const Operation operation = c.second;
    const auto reach_during_completion = [operation] {
      fw::TestApp t;
      FakeSource source;
      // Filled right after binding. The tags function runs when data arrives, which is later, and
      // the observer keeps the entry alive meanwhile.
      ErasedQueryEntry* entry = nullptr;
      auto options = testing::options_from<DbKey>(source);
      options->tags_fn = [&](const int&) {
        // Called from inside the entry's own completion, while its state is still borrowed. Each
        // operation needs that state too, and going on would work on an entry that is half
        // updated.
        operation(*entry, t.app());
        return std::vector<Tag>{};
      };
      auto observer = t.update([&](fw::App& a) {
        auto o = DbObserver::observe({DbKey{"a"}, options}, a);
        entry = o->entry(a).get();
        return o;
      });
      t.run_until_parked();
      source.succeed(1);
      t.run_until_parked();
    };
    EXPECT_DEATH(reach_during_completion(), "query state already") << c.first;
  }
}

TEST(QueryEntryDeathTest, AResumedIntervalPastTheClocksRangeStopsTheProgram) {
  // The tick due at 751 ms falls while the app is hidden and suspends the interval. The longest
  // interval is then bound, which arms nothing yet. Showing the app adds it to the data's date of
  // 1 ms, and that sum overflows.
  EXPECT_DEATH(
      {
        fw::TestApp t;
        FakeSource source;
        auto polling = testing::options_from<DbKey>(source);
        polling->refetch_interval = 750ms;
        t.advance_clock(1ms);
        auto observer = t.update([&](fw::App& a) {
          return DbObserver::observe({DbKey{"a"}, polling}, a);
        });
        t.run_until_parked();
        source.succeed(1);
        t.run_until_parked();
        t.update([](fw::App& a) { set_app_visible(false, a); });
        t.advance_clock(800ms);  // the tick falls while hidden: suspended
        auto far = testing::options_from<DbKey>(source);
        far->refetch_interval = fw::Duration::max();
        t.update([&](fw::App& a) { observer->set_query(DbObserver::Handle{DbKey{"a"}, far}, a); });
        t.update([](fw::App& a) { set_app_visible(true, a); });
      },
      "overflow when adding duration to instant");
}

}  // namespace
}  // namespace vorl::query
