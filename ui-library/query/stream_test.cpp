/*
 * Runs streamed queries and watches end to end on a test app whose clock the tests advance by
 * hand. A test writes items to a Feed, whose producer forwards them to the stream's sink; the
 * entry folds them in batches, and the observer gives back the data. This work runs on the app's
 * executor, so a test lets it park between writing and checking. A feed can be written to once an
 * attempt has started, which is why binding an observer parks too.
 */
#include <gtest/gtest.h>

#include <array>
#include <numeric>
#include <variant>

#include "framework/app/test_app.h"
#include "ui-library/query/entry.h"
#include "ui-library/query/focus.h"
#include "ui-library/query/observer.h"
#include "ui-library/query/testing/fake_source.h"
#include "ui-library/use/effect.h"

namespace vorl::query {
namespace {

using namespace std::chrono_literals;
using testing::InspectLog;
using testing::NetKey;
using Values = std::vector<int>;
using Observer = QueryObserver<NetKey, Values>;
using Options = QueryOptions<NetKey, Values, std::string>;

// A stream the test feeds: each `send` writes its items to the sink at once (a chunk per int, an
// error per text); `end` ends the stream of the current attempt.
class Feed {
 public:
  using Item = std::variant<int, std::string>;

  // The closure holds a pointer to this feed, so the feed must stay alive and in place as long as
  // an entry may start an attempt.
  StreamProducer<NetKey, int, std::string> producer() {
    return
        [this](std::shared_ptr<const NetKey>, FetcherContext, StreamSink<int, std::string> sink) {
          auto [tx, rx] = fw::unbounded_channel<std::vector<Item>>();
          // Replacing the sender drops the one of the attempt before, so that attempt's loop ends
          // and later sends reach the newest attempt.
          sender_.emplace(std::move(tx));
          ++attempts;
          return run(std::move(rx), std::move(sink));
        };
  }
  // One call is one channel message, so its items arrive together. An attempt must be open: before
  // the first one or after `end` there is no sender to dereference.
  void send(std::vector<Item> items) { ASSERT_TRUE(sender_->send(std::move(items)).has_value()); }
  // Dropping the sender ends the loop in `run`, which then releases the sink and so ends the
  // stream. Afterwards `stream_gone` returns false, as it needs a sender to ask.
  void end() { sender_.reset(); }
  // The current attempt's producer has gone: its end of the feed was dropped with it.
  bool stream_gone() const { return sender_ && sender_->is_closed(); }

  // Goes up when the producer is called, before its task runs, so it counts retries and restarts
  // as well as first fetches.
  int attempts = 0;

 private:
  // Static and with its parameters by value: the coroutine frame owns the receiver and the sink,
  // and the running task does not touch the feed.
  static fw::Task<void> run(fw::Receiver<std::vector<Item>> rx, StreamSink<int, std::string> sink) {
    while (auto items = co_await rx.recv()) {
      // There is no suspension between the items of one message, so they are queued in one go and
      // the batch limits can be tested with exact numbers.
      for (auto& item : *items) {
        if (item.index() == 0) {
          sink.chunk(std::get<0>(item));
        } else {
          // The sink's result is ignored and the loop goes on, so a feed keeps sending after an
          // error. The tests of what follows an error depend on that.
          sink.error(std::get<1>(item));
        }
      }
    }
  }

  std::optional<fw::Sender<std::vector<Item>>> sender_;
};

class StreamTest : public ::testing::Test {
 protected:
  fw::App& app() { return t.app(); }
  // The fold appends each chunk, so the data lists exactly the chunks applied, in order. The
  // options come back mutable so that a test can adjust them before binding.
  std::shared_ptr<Options> fold_options() {
    auto o = std::make_shared<Options>();
    o->fetch_stream = stream_fold<NetKey, Values, std::string, int>(
        feed.producer(), [] { return Values{}; },
        [](Values& acc, const int& c) { acc.push_back(c); });
    return o;
  }
  // The key is fixed, so a second call within a test binds to the same entry, which the cancel
  // test uses to observe a stream again.
  std::shared_ptr<Observer> observe(std::shared_ptr<const Options> o) {
    auto observer = t.update([&](fw::App& a) {
      return Observer::observe({NetKey{"s"}, std::move(o)}, a);
    });
    t.run_until_parked();
    return observer;
  }
  void send(std::vector<Feed::Item> items) {
    feed.send(std::move(items));
    t.run_until_parked();
  }
  // Counts the writes of the entry's state.
  std::shared_ptr<int> count_writes(Observer& observer) {
    auto writes = std::make_shared<int>(0);
    // The disposer is kept in the fixture so that the watch lasts beyond this call. The value
    // present at binding is not counted: the tests expect exactly one write per batch.
    effects.push_back(t.update([&](fw::App& a) {
      return use::watch(
          observer.entry(a)->state(),
          [writes](const QueryState<Values, std::string>&, fw::App&) { ++*writes; }, a);
    }));
    return writes;
  }

  fw::TestApp t;
  Feed feed;
  std::vector<use::EffectDisposer> effects;
};

TEST_F(StreamTest, EachBatchOfChunksIsFoldedInOneWrite) {
  auto observer = observe(fold_options());
  auto writes = count_writes(*observer);
  send({1, 2});
  EXPECT_EQ(*observer->data(app()), (Values{1, 2}));
  // The first batch already makes the fetch state idle, although the stream is open. `has_fetch`
  // is what tells a running stream from a finished one.
  EXPECT_EQ(observer->entry(app())->fetch_state().status, FetchStatus::Idle);
  EXPECT_TRUE(observer->entry(app())->has_fetch()) << "in flight until the stream ends";
  send({3});
  EXPECT_EQ(*writes, 2);
  EXPECT_EQ(*observer->data(app()), (Values{1, 2, 3}));
  feed.end();
  t.run_until_parked();
  EXPECT_FALSE(observer->entry(app())->has_fetch());
  // The end of the stream clears the fetch without writing the state, so views are not notified
  // again.
  EXPECT_EQ(*writes, 2);
}

TEST_F(StreamTest, BatchesHoldAtMost256Chunks) {
  auto observer = observe(fold_options());
  auto writes = count_writes(*observer);
  std::vector<Feed::Item> items;
  for (int i = 0; i < 600; ++i) items.emplace_back(i);
  send(items);
  // 600 chunks make batches of 256, 256 and 88, and each batch is one write.
  EXPECT_EQ(*writes, 3);
  Values all(600);
  std::iota(all.begin(), all.end(), 0);
  EXPECT_EQ(*observer->data(app()), all) << "every chunk, in the stream's order";
}

TEST_F(StreamTest, AnErrorInABatchSettlesAfterTheChunksBeforeItAndDropsTheRest) {
  auto observer = observe(fold_options());
  send({1, std::string("broken"), 2});
  auto entry = observer->entry(app());
  EXPECT_EQ(*observer->data(app()), (Values{1}));
  // One failed attempt, yet still fetching: the entry is waiting for its retry, and the error is
  // not final.
  EXPECT_EQ(entry->fetch_state(), (FetchState{1, FetchStatus::Fetching, 0}));
  // The options set no delay of their own, and the default for attempt 0 is 1000 << 0 = 1000 ms,
  // so one second is just enough.
  t.advance_clock(1s);
  EXPECT_EQ(feed.attempts, 2) << "the retry opens a new stream";
  send({5});
  EXPECT_EQ(*observer->data(app()), (Values{5})) << "the retry's first batch starts over";
}

// The old stream goes on sending after its error: what it had queued then, and its end, must not
// reach the retry, which runs under the same fetch id.
TEST_F(StreamTest, AfterAnErrorTheStreamStopsAndTheRetrysOutcomeIsWhatTheEntryShows) {
  auto o = fold_options();
  // One retry makes the second failure final, so the test can tell the retry's outcome from
  // leftovers of the first stream.
  o->retry = 1;
  auto observer = observe(o);
  std::vector<Feed::Item> items{1, std::string("broken")};
  // With the chunk and the error before them these make 302 items, so 46 are still queued when the
  // first batch of 256 has been taken.
  for (int i = 0; i < 300; ++i) items.emplace_back(100 + i);  // past the first batch of 256
  send(items);
  feed.end();
  t.run_until_parked();
  auto entry = observer->entry(app());
  EXPECT_EQ(*observer->data(app()), (Values{1})) << "nothing after the error is applied";
  EXPECT_EQ(entry->fetch_state(), (FetchState{1, FetchStatus::Fetching, 0}));
  EXPECT_TRUE(entry->has_fetch()) << "the old stream's end does not finish the retry";

  t.advance_clock(1s);
  ASSERT_EQ(feed.attempts, 2) << "the retry runs";
  send({std::string("broken again")});
  const auto held = entry->state().get_untracked(app());
  EXPECT_EQ(held.status, QueryStatus::Error) << "the retry failed for good";
  ASSERT_TRUE(held.error);
  EXPECT_EQ(*held.error, "broken again");
  // Two failures, the first attempt and its single retry, and no further attempt pending.
  EXPECT_EQ(entry->fetch_state(), (FetchState{2, FetchStatus::Idle, 0}));
  EXPECT_FALSE(entry->has_fetch());
}

// Options replaced while a stream runs: the next batch folds with the new fold and refetch mode.
TEST_F(StreamTest, EachBatchFoldsWithTheOptionsOfThatMoment) {
  auto observer = observe(fold_options());
  send({1});
  auto tenfold = std::make_shared<Options>();
  // The new fold takes int chunks like the old one. The running stream's chunks meet this fold,
  // and `StreamChunk::take` panics on any other type.
  tenfold->fetch_stream = stream_fold<NetKey, Values, std::string, int>(
      feed.producer(), [] { return Values{}; },
      [](Values& acc, const int& c) { acc.push_back(10 * c); });
  t.update([&](fw::App& a) { observer->set_query(Observer::Handle{NetKey{"s"}, tenfold}, a); });
  t.run_until_parked();
  send({2});
  // The stored 1 is not folded again; chunk 2 goes through the new fold and becomes 20.
  EXPECT_EQ(*observer->data(app()), (Values{1, 20}));
  EXPECT_EQ(feed.attempts, 1) << "the stream went on";
}

// A reducer that changes the value in place sees the very value the last batch stored.
TEST_F(StreamTest, TheAccumulatorIsHandedBackNotCopied) {
  StreamReduce<Values> reduce;
  reduce.initial_value = [] { return Values{}; };
  // Built on `stream_fetch` directly, because the reducer of `stream_fold` copies a value that
  // others hold. This one pushes without looking at the use count, so a changed address would mean
  // that the entry made the copy.
  reduce.reducer = [](std::shared_ptr<Values>& acc, StreamChunk chunk) {
    acc->push_back(std::move(chunk).take<int>());
  };
  auto o = std::make_shared<Options>();
  o->fetch_stream = stream_fetch<NetKey, Values, std::string, int>(
      feed.producer(), StreamFold<Values>(std::move(reduce)));
  auto observer = observe(o);
  send({1});
  // A raw pointer, so that the test does not become another holder of the value.
  const Values* first = observer->data(app()).get();
  send({2, 3});
  EXPECT_EQ(observer->data(app()).get(), first);
  EXPECT_EQ(*observer->data(app()), (Values{1, 2, 3}));
}

TEST_F(StreamTest, RefetchModesDecideWhatHappensToTheHeldData) {
  for (const auto mode :
       {StreamRefetchMode::Reset, StreamRefetchMode::Append, StreamRefetchMode::Replace}) {
    auto o = fold_options();
    o->stream_refetch_mode = mode;
    auto observer = t.update([&](fw::App& a) {
      // Each mode gets its own key, and so an entry without data from the mode before.
      return Observer::observe({NetKey{std::to_string(static_cast<int>(mode))}, o}, a);
    });
    t.run_until_parked();
    send({1});
    // The first stream must end before the refetch, so that the refetch starts from a finished
    // fetch with data {1}.
    feed.end();
    t.run_until_parked();
    t.update([&](fw::App& a) { observer->refetch(a); });
    t.run_until_parked();
    const auto held = observer->entry(app())->state().get_untracked(app());
    // Checked before the new stream has sent a chunk: Reset has already dropped the data, while
    // Append and Replace still show {1}.
    EXPECT_EQ(held.status,
              mode == StreamRefetchMode::Reset ? QueryStatus::Pending : QueryStatus::Success);
    EXPECT_EQ(held.data == nullptr, mode == StreamRefetchMode::Reset);
    send({2});
    // Chunk 2 is added to {1} under Append. Replace swaps {1} for {2} at this first batch, and
    // Reset starts from the empty initial value.
    EXPECT_EQ(*observer->data(app()),
              mode == StreamRefetchMode::Append ? (Values{1, 2}) : (Values{2}));
    feed.end();
    t.run_until_parked();
  }
}

TEST_F(StreamTest, AMapStreamKeepsTheLastChunkOfEachBatchAndAnEqualObject) {
  auto o = std::make_shared<Options>();
  o->fetch_stream = stream_map<NetKey, Values, std::string, int>(
      feed.producer(), [](const int& c) { return Values{c}; });
  auto observer = observe(o);
  send({1, 2, 3});
  const auto first = observer->data(app());
  EXPECT_EQ(*first, Values{3});
  send({3});
  // Compares pointers, not contents: a batch that maps to an equal value leaves the stored object
  // in place. `first` keeps that object alive, so a new one could not reuse its address.
  EXPECT_EQ(observer->data(app()), first);
  send({4});
  EXPECT_EQ(*observer->data(app()), Values{4});
}

// The batch's instant is read once, before its chunk is mapped: the data and the entry carry
// that one instant however long the mapping takes.
TEST_F(StreamTest, AMapStreamStampsItsDataWithTheInstantItsBatchBegan) {
  auto o = std::make_shared<Options>();
  o->fetch_stream =
      stream_map<NetKey, Values, std::string, int>(feed.producer(), [this](const int& c) {
        // Makes the mapping take a second of clock time. An instant read after it would be `began`
        // plus 1 s, and the checks below would fail.
        t.advance_clock(1s);
        return Values{c};
      });
  auto observer = observe(o);
  const fw::Instant began = t.now();
  send({7});
  const auto entry = observer->entry(app());
  EXPECT_EQ(*observer->data(app()), Values{7});
  EXPECT_EQ(entry->state().get_untracked(app()).data_updated_at, began);
  EXPECT_EQ(entry->updated_at(), began);
}

TEST_F(StreamTest, AStreamThatEndsWithoutChunksClosesItsWaitersEmpty) {
  auto options = fold_options();
  auto waiting = t.update([&](fw::App& a) {
    return ensure_query_data<NetKey, Values, std::string>(*query_client(a), NetKey{"e"}, options,
                                                          a);
  });
  t.run_until_parked();
  feed.end();
  t.run_until_parked();
  // The waiter must finish although no chunk ever gave it data; it then holds no value instead of
  // waiting forever.
  ASSERT_TRUE(waiting.is_finished());
  EXPECT_FALSE(waiting.get().has_value());
}

TEST_F(StreamTest, AnUnobservedStreamIsCancelledAfterItsDelayUnlessObservedAgain) {
  auto options = fold_options();
  auto observer = observe(options);
  send({1});
  auto entry = observer->entry(app());
  observer.reset();
  t.run_until_parked();
  // The default delay is 2 s, so this stops 500 ms short of the cancel. The further second after
  // rebinding passes the old deadline, which shows that the pending cancel no longer applies.
  t.advance_clock(1500ms);
  observer = observe(options);
  t.advance_clock(1s);
  EXPECT_TRUE(entry->has_fetch()) << "the new binding kept the stream";
  EXPECT_EQ(feed.attempts, 1);
  observer.reset();
  t.run_until_parked();
  // The delay counts anew from this second drop, so the full 2 s are needed.
  t.advance_clock(2s);
  EXPECT_FALSE(entry->has_fetch());
  EXPECT_TRUE(entry->is_stale());
  EXPECT_TRUE(feed.stream_gone()) << "the cancel stops the forwarding";
  observer = observe(options);
  EXPECT_EQ(feed.attempts, 2) << "the next binding refetches";
}

TEST_F(StreamTest, HidingTheAppCancelsARunningStreamAndShowingItRefetches) {
  auto observer = observe(fold_options());
  send({1});
  auto entry = observer->entry(app());
  EXPECT_FALSE(feed.stream_gone());
  t.update([](fw::App& a) { set_app_visible(false, a); });
  // Checked before the executor runs: hiding drops the fetch within the update itself, while the
  // producer's task goes away when the executor next runs.
  EXPECT_FALSE(entry->has_fetch());
  EXPECT_TRUE(entry->is_stale());
  t.run_until_parked();
  EXPECT_TRUE(feed.stream_gone()) << "dropping the fetch stops its forwarding too";
  t.update([](fw::App& a) { set_app_visible(true, a); });
  t.run_until_parked();
  EXPECT_EQ(feed.attempts, 2);
}

TEST_F(StreamTest, HidingLeavesAStreamThatMayRunInTheBackgroundOrWithoutANetworkAlone) {
  // These lambdas capture nothing, so they convert to the plain function pointers that the table
  // of cases holds.
  const auto in_background = [](Options& o) { o.refetch_interval_in_background = true; };
  const auto without_network = [](Options& o) { o.network_mode = NetworkMode::Always; };
  const std::pair<const char*, void (*)(Options&)> cases[] = {{"background", in_background},
                                                              {"always", without_network}};
  std::array<Feed, 2> feeds;  // they outlive the entries' streams
  for (std::size_t i = 0; i < 2; ++i) {
    const char* name = cases[i].first;
    const auto set = cases[i].second;
    Feed& own = feeds[i];
    auto o = std::make_shared<Options>();
    o->fetch_stream = stream_fold<NetKey, Values, std::string, int>(
        own.producer(), [] { return Values{}; },
        [](Values& acc, const int& c) { acc.push_back(c); });
    set(*o);
    auto observer = t.update([&](fw::App& a) { return Observer::observe({NetKey{name}, o}, a); });
    t.run_until_parked();
    // Writes to this case's own feed. The fixture's `send` would write to the shared one, where no
    // attempt has started.
    own.send({1});
    t.run_until_parked();
    auto entry = observer->entry(app());
    t.update([](fw::App& a) { set_app_visible(false, a); });
    EXPECT_TRUE(entry->has_fetch()) << name;
    EXPECT_FALSE(entry->is_invalidated()) << name;
    t.update([](fw::App& a) { set_app_visible(true, a); });
    t.run_until_parked();
    // Still the first attempt: the stream was neither cancelled nor invalidated, so showing the
    // app again restarts nothing.
    EXPECT_EQ(own.attempts, 1) << name;
  }
}

// A watch's notice stream: each number the test sends becomes that many notices at once.
fw::Task<void> forward_notices(fw::Receiver<int> rx, NoticeSink sink) {
  while (auto n = co_await rx.recv()) {
    // The notices are sent without a suspension between them, so 2000 of them queue up together
    // and split at the batch limit.
    for (int i = 0; i < *n; ++i) sink.notify();
  }
}

TEST_F(StreamTest, AWatchInvalidatesOncePerBatchOfNotices) {
  auto [tx, rx] = fw::unbounded_channel<int>();
  // A std::function needs a copyable closure, so the receiver is held through a shared pointer.
  // The watch moves it out, and can therefore be started just once per test.
  auto shared_rx = std::make_shared<std::optional<fw::Receiver<int>>>(std::move(rx));
  testing::FakeSource source;
  auto options = std::make_shared<QueryOptions<testing::DbKey, int, std::string>>();
  options->fetch_background = source.fetcher<testing::DbKey>();
  options->watch = [shared_rx](std::shared_ptr<const testing::DbKey>, NoticeSink sink) {
    return forward_notices(std::move(**shared_rx), std::move(sink));
  };
  InspectLog log;
  log.install(*t.update([](fw::App& a) { return query_client(a); }));
  auto observer = t.update([&](fw::App& a) {
    return QueryObserver<testing::DbKey, int>::observe({testing::DbKey{"dir"}, options}, a);
  });
  t.run_until_parked();
  source.succeed(1);
  t.run_until_parked();
  ASSERT_TRUE(tx.send(2000).has_value());
  t.run_until_parked();
  EXPECT_EQ(log.count(inspect::kInvalidated), 0) << "change notices are not reported";
  // 2000 notices make two batches, 1,024 and 976, and so two invalidations. The first starts a
  // refetch that is still unanswered when the second comes, so the source has started two fetches
  // in all: the initial one and this one.
  EXPECT_EQ(source.started(), 2) << "the second invalidation joined the refetch";
  observer.reset();
  t.run_until_parked();
  EXPECT_TRUE(tx.is_closed()) << "the watch stopped with the last observer";
}

// On a streamed entry that keeps its data, each invalidation restarts the stream: the number of
// restarts is the number of invalidations, one per batch of at most 1,024 notices.
TEST_F(StreamTest, AWatchRestartsAStreamOncePerBatchOfNotices) {
  auto [tx, rx] = fw::unbounded_channel<int>();
  auto shared_rx = std::make_shared<std::optional<fw::Receiver<int>>>(std::move(rx));
  auto o = fold_options();
  // With Append the data survives each restart, so the check after the next chunk can show {1, 2}.
  o->stream_refetch_mode = StreamRefetchMode::Append;
  o->watch = [shared_rx](std::shared_ptr<const NetKey>, NoticeSink sink) {
    return forward_notices(std::move(**shared_rx), std::move(sink));
  };
  auto observer = observe(o);
  send({1});
  ASSERT_EQ(feed.attempts, 1);
  ASSERT_TRUE(tx.send(2000).has_value());
  t.run_until_parked();
  // The initial attempt plus one restart for each of the two batches.
  EXPECT_EQ(feed.attempts, 3) << "batches of 1,024 and 976 notices";
  send({2});
  EXPECT_EQ(*observer->data(app()), (Values{1, 2})) << "the restarted stream folds onto the data";
  // Exactly the limit: 1,024 notices fit one batch and cause one restart, not a second for an
  // empty remainder.
  ASSERT_TRUE(tx.send(1024).has_value());
  t.run_until_parked();
  EXPECT_EQ(feed.attempts, 4);
}

TEST(StreamLingerDeathTest, ALingerPastTheClocksRangeStopsTheProgram) {
  // The app and the feed are built inside the lambda, because a death test runs its statement in a
  // child process and the state should belong to that run.
  const auto leave_a_running_stream = [] {
    fw::TestApp t;
    Feed feed;
    auto o = std::make_shared<Options>();
    o->fetch_stream = stream_fold<NetKey, Values, std::string, int>(
        feed.producer(), [] { return Values{}; },
        [](Values& acc, const int& c) { acc.push_back(c); });
    o->stream_cancel_delay = fw::Duration::max();
    // Moves the clock forward first, since adding the longest duration overflows only from an
    // instant after the clock's epoch.
    t.advance_clock(1ms);
    auto observer = t.update([&](fw::App& a) { return Observer::observe({NetKey{"s"}, o}, a); });
    t.run_until_parked();
    // Dropping the last observer starts the linger, and computing its deadline is what stops the
    // program.
    observer.reset();
    t.run_until_parked();
  };
  EXPECT_DEATH(leave_a_running_stream(), "overflow when adding duration to instant");
}

}  // namespace
}  // namespace vorl::query
