/*
 * Drives mutations through a test app in which the test itself decides when each write ends and
 * how. `run` starts a mutation and lets the app work until it parks; the write then sits in
 * `FakeWrites` until `answer` picks it by its variables and sends the reply, which settles the
 * run, begins a retry delay or lets the next run of a scope start. Results are read from the
 * handle's state, the client's log and the returned task. Run ids count from 1 in start order, so
 * `record(1)` is a test's first run. Retry delays elapse when the test advances the clock, so
 * exact times can be checked.
 */
#include "ui-library/query/mutation.h"

#include <gtest/gtest.h>

#include <deque>

#include "framework/app/test_app.h"
#include "ui-library/query/observer.h"
#include "ui-library/query/testing/fake_source.h"

namespace vorl::query {
namespace {

using namespace std::chrono_literals;
using testing::DbKey;
using testing::FakeSource;
using testing::InspectLog;
using Reply = std::expected<int, std::string>;
using Options = MutationOptions<std::string, int, std::string, int>;
using Handle = MutationHandle<std::string, int, std::string, int>;

// Writes that wait for the test's answer, one call at a time.
class FakeWrites {
 public:
  // One write in flight. `reply` is the sending half of the oneshot whose receiving half the
  // mutation awaits, so the write stays open while the call sits in `calls`.
  struct Call {
    std::string variables;
    std::uint32_t attempt = 0;
    std::shared_ptr<fw::OneshotSender<Reply>> reply;
  };

  // The returned function records the call in its own body and leaves the waiting to the coroutine
  // `wait`, so a write shows up in `calls` as soon as the function is invoked. It captures a bare
  // pointer to this object, which must be alive whenever a write starts.
  std::function<fw::Task<Reply>(std::string, FetcherContext)> fn() {
    return [this](std::string variables, FetcherContext context) {
      auto [sender, receiver] = fw::oneshot<Reply>();
      calls.push_back(Call{std::move(variables), context.attempt,
                           std::make_shared<fw::OneshotSender<Reply>>(std::move(sender))});
      return wait(std::move(receiver));
    };
  }
  // Answers the waiting call of `variables`.
  void answer(const std::string& variables, Reply reply) {
    // If two waiting calls have equal variables, the one made first is answered.
    auto it = std::find_if(calls.begin(), calls.end(),
                           [&](const Call& c) { return c.variables == variables; });
    // A failed ASSERT returns from this helper only: the failure is recorded, but the calling test
    // goes on.
    ASSERT_NE(it, calls.end()) << variables;
    auto call = std::move(*it);
    // The call leaves the queue before its reply is sent, so whatever the reply sets off, such as
    // a retry with the same variables, finds only unanswered calls here.
    calls.erase(it);
    call.reply->send(std::move(reply));
  }
  // Lists the variables in the order the writes began, so comparing it with a literal checks both
  // which runs have reached their write and in what order.
  std::vector<std::string> waiting() const {
    std::vector<std::string> out;
    for (const auto& c : calls) out.push_back(c.variables);
    return out;
  }

  std::deque<Call> calls;

 private:
  // The receiver is taken by value so that it lives in the coroutine's frame for as long as the
  // write is awaited.
  static fw::Task<Reply> wait(fw::OneshotReceiver<Reply> receiver) {
    auto reply = co_await receiver;
    // A receiver that ends without a value turns into an ordinary failed write, so the mutation
    // still gets a reply.
    if (!reply) co_return std::unexpected(std::string("no answer"));
    co_return std::move(*reply);
  }
};

// An update that logs what it is asked to do.
class LoggedUpdate final : public OptimisticUpdate {
 public:
  // `log` is borrowed and has to outlive the update. Several updates share one vector, which gives
  // a single order across batches. Without a `target` the update names no query.
  LoggedUpdate(std::string name, std::vector<std::string>& log,
               std::optional<QueryFilter> target = {})
      : name_(std::move(name)), log_(log), target_(std::move(target)) {}
  void apply(QueryClient&, fw::App&) override { log_.push_back("apply " + name_); }
  void revert(QueryClient&, fw::App&) override { log_.push_back("revert " + name_); }
  std::optional<QueryFilter> target() override { return target_; }

 private:
  std::string name_;
  std::vector<std::string>& log_;
  std::optional<QueryFilter> target_;
};

// Each test gets its own app and with it its own client, so run ids, the log and the scopes start
// afresh.
class MutationTest : public ::testing::Test {
 protected:
  fw::App& app() { return t.app(); }
  // The client belongs to the app and is created by the first request for it; later requests reach
  // the same one, so a test can change it here and see the effect on its mutations.
  std::shared_ptr<QueryClient> client() {
    return t.update([](fw::App& a) { return query_client(a); });
  }
  Options options() {
    Options o;
    o.mutation_fn = writes.fn();
    return o;
  }
  std::shared_ptr<Handle> create(Options o) {
    return t.update([&](fw::App& a) { return create_mutation(std::move(o), a); });
  }
  // Lets the app run until it parks before returning, so by then the write has been called unless
  // the run is parked offline or queued behind its scope. The task is handed back for tests that
  // check the delivered outcome.
  fw::Task<MutationOutcome<int, std::string>> run(const std::shared_ptr<Handle>& h, std::string v) {
    auto task = t.update([&](fw::App& a) { return mutate(h, std::move(v), a); });
    t.run_until_parked();
    return task;
  }
  void answer(const std::string& v, Reply reply) {
    writes.answer(v, std::move(reply));
    t.run_until_parked();
  }
  const MutationLog& log() { return client()->mutations().log; }
  // Gives null for a run the log no longer holds. The pointer leads into the client's log, which
  // later runs change, so tests look a record up again after each step instead of keeping it.
  const MutationRecord* record(std::uint64_t id) {
    for (const auto& r : log().records) {
      if (r.id == id) return &r;
    }
    return nullptr;
  }
  // Runs the app after the switch, so that parked runs have resumed by the time this returns when
  // `online` is true.
  void set_online(bool online) {
    t.update([&](fw::App& a) { set_client_online(*client(), online, a); });
    t.run_until_parked();
  }

  fw::TestApp t;
  FakeWrites writes;
};

TEST_F(MutationTest, RunsOfOneScopeGoOneAtATimeInStartOrder) {
  auto o = options();
  o.scope = "s";
  auto h = create(o);
  auto a = run(h, "A");
  auto b = run(h, "B");
  auto c = run(h, "C");
  // B and C have been started, but their write function is not called while A holds the scope.
  EXPECT_EQ(writes.waiting(), std::vector<std::string>{"A"});
  answer("A", 1);
  EXPECT_EQ(writes.waiting(), std::vector<std::string>{"B"});
  answer("B", 2);
  EXPECT_EQ(writes.waiting(), std::vector<std::string>{"C"});
  // C is the last run and nothing is queued behind it, yet the scope's entry has to stay until C
  // settles: a run started now must still wait.
  EXPECT_TRUE(client()->mutations().scopes.contains("s"));
  answer("C", 3);
  EXPECT_FALSE(client()->mutations().scopes.contains("s"));
  EXPECT_EQ(*a.get().value(), 1);
  EXPECT_EQ(*c.get().value(), 3);
  // With the scope's entry gone, a later run finds no one ahead of it and starts at once.
  auto d = run(h, "D");
  EXPECT_EQ(writes.waiting(), std::vector<std::string>{"D"});
}

TEST_F(MutationTest, RunsStartedOfflineWaitAndResumeInParkingOrder) {
  auto online_mode = create(options());
  auto scoped = options();
  scoped.scope = "s";
  auto scoped_handle = create(scoped);
  auto always = options();
  always.network_mode = NetworkMode::Always;
  auto always_handle = create(always);
  // Going offline before the runs start is what parks them. The ids that follow are A 1, S1 2, S2
  // 3, W 4 and C 5.
  set_online(false);
  auto a = run(online_mode, "A");
  auto s1 = run(scoped_handle, "S1");
  auto s2 = run(scoped_handle, "S2");
  auto w = run(always_handle, "W");
  auto c = run(online_mode, "C");
  EXPECT_EQ(writes.waiting(), std::vector<std::string>{"W"}) << "Always does not wait";
  // A parked run already counts as Pending although its write has not been called; only the
  // record's `paused` tells the two apart.
  EXPECT_EQ(online_mode->state().get_untracked(app()).status, MutationStatus::Pending);
  EXPECT_TRUE(record(1)->paused);
  EXPECT_FALSE(record(3)->paused) << "queued behind its scope, not parked";
  set_online(true);
  // W was already waiting, then the parked runs start in the order they were parked: A, S1, C. S2
  // stays out because S1 now holds the scope, and it starts only when S1 is answered below.
  EXPECT_EQ(writes.waiting(), (std::vector<std::string>{"W", "A", "S1", "C"}));
  EXPECT_FALSE(record(1)->paused);
  answer("S1", 1);
  EXPECT_EQ(writes.waiting(), (std::vector<std::string>{"W", "A", "C", "S2"}));
}

TEST_F(MutationTest, RetriesBackOffAndCountTheFailures) {
  auto o = options();
  // Two retries allow three calls in all: the first and one after each of the first two failures.
  o.retry = 2;
  auto h = create(o);
  const auto start = t.now();
  auto task = run(h, "A");
  answer("A", std::unexpected(std::string("e0")));
  EXPECT_EQ(record(1)->failure_count, 1U);
  EXPECT_EQ(h->state().get_untracked(app()).failure_count, 1U);
  // A failure with retries left raises the count but does not settle the run, so no error status
  // is shown between attempts.
  EXPECT_EQ(h->state().get_untracked(app()).status, MutationStatus::Pending);
  // Stops one millisecond short of the first delay, so this step and the next pin it to exactly
  // 1s.
  t.advance_clock(999ms);
  EXPECT_TRUE(writes.waiting().empty());
  t.advance_clock(1ms);
  ASSERT_EQ(writes.calls.size(), 1U);
  // Attempts count from 0, so the first retry carries 1.
  EXPECT_EQ(writes.calls[0].attempt, 1U);
  EXPECT_EQ(t.now() - start, 1s);
  answer("A", std::unexpected(std::string("e1")));
  EXPECT_EQ(record(1)->failure_count, 2U);
  // The second delay is twice the first: 1s + 2s puts the third call 3s after the start.
  t.advance_clock(2s);
  ASSERT_EQ(writes.calls.size(), 1U);
  EXPECT_EQ(t.now() - start, 3s);
  answer("A", std::unexpected(std::string("e2")));
  const auto state = h->state().get_untracked(app());
  EXPECT_EQ(state.status, MutationStatus::Error);
  // The last failure is counted too, so the total is one more than the number of retries.
  EXPECT_EQ(state.failure_count, 3U);
  EXPECT_EQ(*state.error, "e2");
  EXPECT_EQ(record(1)->status, MutationStatus::Error);
  EXPECT_EQ(*task.get().error(), "e2");
}

TEST_F(MutationTest, ARetryDelayIsAskedWithTheFailureCountBeforeItRises) {
  std::vector<std::string> asked;
  auto o = options();
  o.retry = 2;
  // The count passed in is the number of failures before the current one: 0 for e0 and 1 for e1.
  // The third failure finds no retry left, so no delay is asked for and e2 does not appear in
  // `asked`.
  o.retry_delay = [&](std::uint32_t count, const std::string& error) {
    asked.push_back(fmt::format("{} {}", count, error));
    return fw::Duration(5s);
  };
  auto h = create(o);
  auto task = run(h, "A");
  answer("A", std::unexpected(std::string("e0")));
  t.advance_clock(4999ms);
  EXPECT_TRUE(writes.waiting().empty());
  t.advance_clock(1ms);
  answer("A", std::unexpected(std::string("e1")));
  t.advance_clock(5s);
  answer("A", std::unexpected(std::string("e2")));
  EXPECT_EQ(asked, (std::vector<std::string>{"0 e0", "1 e1"}));
  EXPECT_EQ(*task.get().error(), "e2");
}

TEST_F(MutationTest, ANewRunClearsTheLastOutcomeFromTheState) {
  auto h = create(options());
  auto ok = run(h, "A");
  answer("A", 1);
  auto failing = run(h, "B");
  // `state` is a copy taken at this moment, so it has to be read again after each step.
  auto state = h->state().get_untracked(app());
  EXPECT_EQ(state.status, MutationStatus::Pending);
  EXPECT_EQ(state.data, nullptr) << "no success is shown for a run that has not settled";
  answer("B", std::unexpected(std::string("no")));
  state = h->state().get_untracked(app());
  // No retry is set in these options, so a single failed write settles the run.
  EXPECT_EQ(state.status, MutationStatus::Error);
  EXPECT_EQ(state.data, nullptr);
  EXPECT_EQ(state.failure_count, 1U);
  auto again = run(h, "C");
  state = h->state().get_untracked(app());
  // Starting C clears both the error and the failure count that B left, before C has any answer.
  EXPECT_EQ(state.error, nullptr);
  EXPECT_EQ(state.failure_count, 0U);
}

TEST_F(MutationTest, TheLogKeepsThirtyTwoSettledRecordsAndEveryPendingOne) {
  auto h = create(options());
  auto pending = run(h, "old");
  // The pending run has id 1 and the loop settles ids 2 to 34, which is 33 settled records against
  // a limit of 32. Id 2 is dropped, leaving id 1 and ids 3 to 34, 33 records together.
  for (int i = 0; i < 33; ++i) {
    auto task = run(h, std::to_string(i));
    answer(std::to_string(i), i);
  }
  const auto& records = log().records;
  ASSERT_EQ(records.size(), 33U);
  EXPECT_EQ(records.front().id, 1U);
  // The pending record is older than every settled one but does not count towards the limit, so it
  // stays in front.
  EXPECT_EQ(records.front().status, MutationStatus::Pending);
  EXPECT_EQ(records[1].id, 3U) << "the oldest settled record went";
  EXPECT_EQ(records.back().id, 34U);
}

TEST_F(MutationTest, TheLatestRunOwnsTheStateAndEarlierOnesOnlyLogAndDeliver) {
  auto h = create(options());
  auto first = run(h, "first");
  auto second = run(h, "second");
  // The older run is answered while the newer one is still open. Its success reaches its record
  // and its task, but the handle keeps showing the second run's variables and status.
  answer("first", 1);
  auto state = h->state().get_untracked(app());
  EXPECT_EQ(*state.variables, "second");
  EXPECT_EQ(state.status, MutationStatus::Pending);
  EXPECT_EQ(record(1)->status, MutationStatus::Success);
  EXPECT_EQ(*first.get().value(), 1);
  answer("second", 2);
  EXPECT_EQ(*h->state().get_untracked(app()).data, 2);
}

TEST_F(MutationTest, HooksRunInOrderWithTheContextOfTheRun) {
  std::vector<std::string> calls;
  auto o = options();
  // The returned 7 is the run's context. It is handed to the later hooks of the same run, which is
  // why 7 appears in the success and settled lines below.
  o.on_mutate = [&](const std::string& v, QueryClient&, fw::App&) {
    calls.push_back("mutate " + v);
    return 7;
  };
  o.on_success = [&](const int& d, const std::string&, const int& c, QueryClient&, fw::App&) {
    calls.push_back(fmt::format("success {} {}", d, c));
  };
  o.on_error = [&](const std::string& e, const std::string&, const int&, QueryClient&, fw::App&) {
    calls.push_back("error " + e);
  };
  o.on_settled = [&](const MutationOutcome<int, std::string>& out, const std::string&, const int& c,
                     QueryClient&, fw::App&) {
    calls.push_back(fmt::format("settled {} {}", out.has_value(), c));
  };
  auto h = create(o);
  auto task = run(h, "A");
  answer("A", 3);
  auto failing = run(h, "B");
  answer("B", std::unexpected(std::string("no")));
  // The outcome's own hook comes before `on_settled`, which runs for success and failure alike.
  EXPECT_EQ(calls, (std::vector<std::string>{"mutate A", "success 3 7", "settled true 7",
                                             "mutate B", "error no", "settled false 7"}));
}

TEST_F(MutationTest, AFailedBatchIsRolledBackAroundTheNewerBatches) {
  std::vector<std::string> applied;
  auto o = options();
  // Each run gets a batch of two updates, so the log shows the order within a batch as well as
  // between batches.
  o.optimistic = [&](const std::string& v, QueryClient&, fw::App&) {
    std::vector<std::unique_ptr<OptimisticUpdate>> updates;
    updates.push_back(std::make_unique<LoggedUpdate>(v + "1", applied));
    updates.push_back(std::make_unique<LoggedUpdate>(v + "2", applied));
    return updates;
  };
  auto h = create(o);
  auto a = run(h, "A");
  auto b = run(h, "B");
  auto c = run(h, "C");
  // Drops the six apply lines of the three starts, so that only the rollback is compared.
  applied.clear();
  answer("B", std::unexpected(std::string("no")));
  // B's changes lie under C's. The newer batch is therefore undone first, last update first, then
  // B, and C is put back in its original order. A is older than B and is not touched.
  EXPECT_EQ(applied, (std::vector<std::string>{"revert C2", "revert C1", "revert B2", "revert B1",
                                               "apply C1", "apply C2"}));
  EXPECT_EQ(client()->mutations().active_batches.size(), 2U);
  answer("A", 1);
  answer("C", 3);
  EXPECT_TRUE(client()->mutations().active_batches.empty());
}

TEST_F(MutationTest, BatchTargetsWaitForTheLastActiveBatchAndInvalidateEachQueryOnce) {
  // The observer keeps the query observed to the end, so each invalidation shows up as another
  // fetch in `source.started()`.
  FakeSource source;
  auto observer = t.update([&](fw::App& a) {
    return QueryObserver<DbKey, int>::observe(
        {DbKey{"shared"}, testing::options_from<DbKey>(source)}, a);
  });
  t.run_until_parked();
  source.succeed(1);
  t.run_until_parked();
  InspectLog inspected;
  // Installed after the first fetch has been answered, so the counts below cover only what the
  // mutations cause.
  inspected.install(*client());
  std::vector<std::string> applied;
  auto with_batch = options();
  with_batch.optimistic = [&](const std::string& v, QueryClient&, fw::App&) {
    std::vector<std::unique_ptr<OptimisticUpdate>> updates;
    updates.push_back(
        std::make_unique<LoggedUpdate>(v, applied, exact_key_filter(DbKey{"shared"})));
    return updates;
  };
  // This prefix filter covers the same entry as the batch's exact filter, so a settled run names
  // the entry twice.
  with_batch.invalidates = [](const std::string&, const MutationOutcome<int, std::string>&) {
    return std::optional<QueryFilter>(key_prefix_filter({KeySegment::fixed("db")}));
  };
  auto batched = create(with_batch);
  auto plain = options();
  plain.invalidates = with_batch.invalidates;
  auto direct = create(plain);

  auto first = run(batched, "first");
  auto second = run(batched, "second");
  answer("first", 1);
  EXPECT_EQ(inspected.count(inspect::kInvalidated), 0) << "another batch is still active";
  auto now = run(direct, "direct");
  answer("direct", 1);
  EXPECT_EQ(inspected.count(inspect::kInvalidated), 1)
      << "a run without a batch invalidates at once";
  answer("second", 2);
  EXPECT_EQ(inspected.count(inspect::kInvalidated), 2) << "both batches' targets name one entry";
  // One fetch for the observer, one for the direct run's invalidation and one when the last batch
  // settled.
  EXPECT_EQ(source.started(), 3);
}

TEST_F(MutationTest, ARunOutlivingItsHandleStillDeliversAndInvalidates) {
  FakeSource source;
  auto observer = t.update([&](fw::App& a) {
    return QueryObserver<DbKey, int>::observe({DbKey{"q"}, testing::options_from<DbKey>(source)},
                                              a);
  });
  t.run_until_parked();
  source.succeed(1);
  t.run_until_parked();
  auto o = options();
  o.invalidates = [](const std::string&, const MutationOutcome<int, std::string>&) {
    return std::optional<QueryFilter>(exact_key_filter(DbKey{"q"}));
  };
  auto h = create(o);
  auto task = run(h, "A");
  // The test lets go of its handle while the write is open, so what follows must not depend on
  // anyone still holding it.
  h.reset();
  answer("A", 5);
  EXPECT_EQ(*task.get().value(), 5);
  // The observer's own fetch and the one caused by the invalidation.
  EXPECT_EQ(source.started(), 2);
}

// A run whose client has gone (the app's globals dropped at quit) settles nothing: no callback,
// no state and no outcome.
TEST_F(MutationTest, ARunWhoseClientIsGoneSettlesNothing) {
  std::vector<std::string> told;
  auto o = options();
  o.on_success = [&](const int&, const std::string&, const int&, QueryClient&, fw::App&) {
    told.push_back("success");
  };
  o.on_settled = [&](const MutationOutcome<int, std::string>&, const std::string&, const int&,
                     QueryClient&, fw::App&) { told.push_back("settled"); };
  auto h = create(o);
  // The run is put together by hand and given no client, and `settle` is called directly. The name
  // hides the fixture's `run` helper within this test.
  auto run = std::make_shared<MutationRun<std::string, int, std::string, int>>();
  run->options = h->options();
  run->variables = std::make_shared<const std::string>("A");
  run->context = std::make_shared<const int>(0);
  run->handle = h;  // the handle's latest run, as its id and the handle's are both 0
  auto [sender, receiver] = fw::oneshot<MutationOutcome<int, std::string>>();
  run->completion.emplace(std::move(sender));
  t.update([&](fw::App& a) { run->settle(std::expected<int, std::string>(5), a); });
  // The hooks are in the run's options, so an empty list means that settling stopped before
  // reaching them.
  EXPECT_TRUE(told.empty());
  EXPECT_EQ(h->state().get_untracked(app()).status, MutationStatus::Idle);
  EXPECT_TRUE(run->completion.has_value()) << "the outcome was sent";
}

// A failed run invalidates as a successful one does, and before its handle and its record show
// the outcome: a view that waits for the error finds the queries already stale.
TEST_F(MutationTest, AFailedRunInvalidatesBeforeItsStateAndRecordShowTheOutcome) {
  FakeSource source;
  auto observer = t.update([&](fw::App& a) {
    return QueryObserver<DbKey, int>::observe({DbKey{"q"}, testing::options_from<DbKey>(source)},
                                              a);
  });
  t.run_until_parked();
  source.succeed(1);
  t.run_until_parked();
  // Declared before the options because `invalidates` reads the handle, which exists only after
  // `create`. The lambda captures the variable by reference and sees the value assigned later.
  std::shared_ptr<Handle> h;
  // Fetched in advance: the fixture's `client()` goes through `t.update`, and the lambda below
  // runs while the app is already settling the run.
  const std::shared_ptr<QueryClient> c = client();
  std::vector<std::string> seen;
  auto o = options();
  o.invalidates = [&](const std::string&, const MutationOutcome<int, std::string>& out) {
    seen.push_back(fmt::format("failed {} state {} record {}", !out.has_value(),
                               static_cast<int>(h->state().get_untracked(app()).status),
                               static_cast<int>(c->mutations().log.records.front().status)));
    return std::optional<QueryFilter>(exact_key_filter(DbKey{"q"}));
  };
  h = create(o);
  auto task = run(h, "A");
  answer("A", std::unexpected(std::string("no")));
  EXPECT_EQ(seen, std::vector<std::string>{"failed true state 1 record 1"}) << "both still Pending";
  EXPECT_EQ(source.started(), 2) << "the observed query is fetched again after the failure";
  EXPECT_EQ(h->state().get_untracked(app()).status, MutationStatus::Error);
  EXPECT_EQ(record(1)->status, MutationStatus::Error);
}

TEST_F(MutationTest, TheErrorHookNamesTheKeyAndTheVariablesType) {
  std::vector<MutationErrorReport> reports;
  // The hook is set on the client, not on a handle, so it hears the failures of both mutations
  // below.
  client()->mutations().error_hook = std::make_shared<MutationErrorHook>(
      [&](const MutationErrorReport& r, fw::App&) { reports.push_back(r); });
  auto keyless = create(options());
  auto keyed_options = options();
  keyed_options.key = KeySegments{KeySegment::fixed("library"), KeySegment::fixed("add")};
  auto keyed = create(keyed_options);
  auto a = run(keyless, "A");
  answer("A", std::unexpected(std::string("no")));
  auto b = run(keyed, "B");
  answer("B", std::unexpected(std::string("never")));
  ASSERT_EQ(reports.size(), 2U);
  // A mutation without a key is reported with an empty list as its key text.
  EXPECT_EQ(reports[0].key_text, "[]");
  EXPECT_EQ(reports[0].error_text, "no");
  // Looks only for a part of the type's name, since compilers spell the full name of `std::string`
  // differently.
  EXPECT_NE(reports[0].variables_type.find("string"), std::string_view::npos);
  EXPECT_EQ(reports[1].key_text, R"(["library", "add"])");
}

}  // namespace
}  // namespace vorl::query
