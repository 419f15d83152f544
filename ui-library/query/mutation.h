#pragma once
// Mutations: writes run on demand, tracked for the views that started them. A run is logged in
// the client's mutation log, waits behind earlier runs of its scope, pauses while the client is
// offline (in Online mode), retries with back-off, may apply optimistic updates that are rolled
// back in order when it fails, and invalidates the queries its definition names once it settles.
//
// Everything runs on the UI thread; only the mutation function's task runs on the background
// executor. A run holds its handle weakly: a run whose handle is gone still completes, logs,
// invalidates and delivers its outcome, and only skips the state writes.

#include <fmt/format.h>

#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "framework/app/app.h"
#include "framework/async/channel.h"
#include "framework/async/task.h"
#include "framework/diag/panic.h"
#include "framework/diag/type_name.h"
#include "ui-library/query/client.h"
#include "ui-library/query/detail/borrow.h"
#include "ui-library/query/fetch_context.h"
#include "ui-library/use/signal.h"

namespace vorl::query {

enum class MutationStatus : std::uint8_t { Idle = 0, Pending = 1, Success = 2, Error = 3 };

// One run in the client's log.
struct MutationRecord {
  std::optional<KeySegments> key;
  fw::Instant submitted_at;
  std::optional<std::string> scope;
  std::shared_ptr<const void> variables;
  std::type_index variables_type = typeid(void);
  std::uint64_t id = 0;
  std::uint32_t failure_count = 0;
  bool paused = false;
  MutationStatus status = MutationStatus::Pending;
};

// The recent runs: every pending one and at most kSettledKept settled ones, oldest first, with a
// counter signal raised on every change.
struct MutationLog {
  static constexpr std::size_t kSettledKept = 32;
  std::deque<MutationRecord> records;
  use::Signal<std::uint64_t> changes;
};

// A run's start, called once on the UI thread.
using MutationStart = std::move_only_function<void(fw::App&)>;

struct QueuedMutation {
  std::uint64_t id = 0;
  bool pause_if_offline = false;
  MutationStart start;
};

// A scope's record, present while a run of the scope is running, paused or waiting to retry.
struct MutationScope {
  std::string scope;
  std::deque<QueuedMutation> queue;
  bool running = false;
};

// A reversible change to cached data, applied when its run starts.
class OptimisticUpdate {
 public:
  virtual ~OptimisticUpdate() = default;
  virtual void apply(QueryClient& client, fw::App& app) = 0;
  virtual void revert(QueryClient& client, fw::App& app) = 0;
  // The queries to invalidate once the run settles, after the last active batch.
  virtual std::optional<QueryFilter> target() = 0;
};

struct OptimisticBatch {
  std::vector<std::unique_ptr<OptimisticUpdate>> updates;
  detail::BorrowFlag borrow;
};

// The payload's type name in error reports: the compiler's spelling, unless the program that
// owns the type names it otherwise (a specialisation declared before any mutation over it runs).
template <class V>
struct PayloadTypeName {
  static std::string_view name() { return fw::diag::type_name<V>(); }
};
// A run without a payload names it as the empty tuple.
template <>
struct PayloadTypeName<std::monostate> {
  static std::string_view name() { return "()"; }
};

struct MutationErrorReport {
  std::string key_text;  // "[]" without a key
  std::string_view variables_type;
  std::shared_ptr<const void> error;
  std::string error_text;  // when the error type is formattable
  KeySegments key;
};

using MutationErrorHook = std::function<void(const MutationErrorReport&, fw::App&)>;

// The mutation state the client holds.
struct MutationCenter {
  explicit MutationCenter(fw::App& app) : log{{}, use::Signal<std::uint64_t>(0, app)} {}

  std::vector<MutationStart> paused;
  std::vector<std::shared_ptr<OptimisticBatch>> active_batches;
  std::vector<QueryFilter> pending_invalidations;
  std::uint64_t next_mutation_id = 0;
  MutationLog log;
  std::unordered_map<std::string, MutationScope> scopes;
  std::shared_ptr<MutationErrorHook> error_hook;
};

// ---- Log and scope operations ----

void push_mutation_record(QueryClient& client, MutationRecord record, fw::App& app);
// Sets the record's paused flag when it differs (and raises the counter).
void set_mutation_record_paused(QueryClient& client, std::uint64_t id, bool paused, fw::App& app);
void set_mutation_record_failure_count(QueryClient& client, std::uint64_t id, std::uint32_t count,
                                       fw::App& app);
// Settles the record, drops the oldest settled record beyond kSettledKept, and hands the scope on
// to its next queued run (or removes the scope when none waits).
void update_mutation_record(QueryClient& client, std::uint64_t id, MutationStatus status,
                            const std::optional<std::string>& scope, fw::App& app);
// Queues the run behind its scope's running run, or goes on to run_or_pause.
void enter_mutation_scope(QueryClient& client, std::uint64_t id,
                          const std::optional<std::string>& scope, bool pause_if_offline,
                          MutationStart start, fw::App& app);
// Parks the run while offline when it pauses offline; otherwise starts it now.
void run_or_pause(QueryClient& client, std::uint64_t id, bool pause_if_offline, MutationStart start,
                  fw::App& app);
// Writes `online` when it differs; on true, tells every entry it reconnected (slot order) and
// starts the paused runs in parking order.
void set_client_online(QueryClient& client, bool online, fw::App& app);

// ---- Optimistic batches ----

std::shared_ptr<OptimisticBatch> begin_optimistic_batch(
    std::vector<std::unique_ptr<OptimisticUpdate>> updates, QueryClient& client, fw::App& app);
// After a failure: reverts the newer batches (newest first), then this one, then re-applies the
// newer ones (oldest first).
void roll_back_optimistic_batch(QueryClient& client, const std::shared_ptr<OptimisticBatch>& batch,
                                fw::App& app);
// After a settle: queues the batch's targets and the run's own; invalidates them all, each entry
// once, when no batch is active any more.
void finish_optimistic_batch(QueryClient& client, const std::shared_ptr<OptimisticBatch>& batch,
                             std::optional<QueryFilter> target, fw::App& app);

// ---- Definitions, handles and runs ----

template <class D, class E>
using MutationOutcome = std::expected<std::shared_ptr<const D>, std::shared_ptr<const E>>;

// V variables, D data, E error, C context.
template <class V, class D, class E, class C = std::monostate>
struct MutationOptions {
  std::optional<KeySegments> key;
  std::optional<std::string> scope;
  // Runs on the background executor; see the note on fetchers in options.h.
  std::function<fw::Task<std::expected<D, E>>(V, FetcherContext)> mutation_fn;
  std::function<C(const V&, QueryClient&, fw::App&)> on_mutate;  // none: C{}
  std::function<void(const D&, const V&, const C&, QueryClient&, fw::App&)> on_success;
  std::function<void(const E&, const V&, const C&, QueryClient&, fw::App&)> on_error;
  std::function<void(const MutationOutcome<D, E>&, const V&, const C&, QueryClient&, fw::App&)>
      on_settled;
  std::function<std::vector<std::unique_ptr<OptimisticUpdate>>(const V&, QueryClient&, fw::App&)>
      optimistic;
  std::function<std::optional<QueryFilter>(const V&, const MutationOutcome<D, E>&)> invalidates;
  // (failure count, error) -> delay; none: the default back-off.
  std::function<fw::Duration(std::uint32_t, const E&)> retry_delay;
  std::uint32_t retry = 0;
  NetworkMode network_mode = NetworkMode::Online;
};

template <class V, class D, class E>
struct MutationState {
  std::optional<fw::Instant> submitted_at;
  std::shared_ptr<const V> variables;
  std::shared_ptr<const D> data;
  std::shared_ptr<const E> error;
  std::uint32_t failure_count = 0;
  MutationStatus status = MutationStatus::Idle;
};

// What a view keeps: the definition, the id of its latest run and the state of that run.
template <class V, class D, class E, class C = std::monostate>
class MutationHandle {
 public:
  using Options = MutationOptions<V, D, E, C>;
  using State = MutationState<V, D, E>;

  MutationHandle(std::shared_ptr<const Options> options, use::Signal<State> state)
      : options_(std::move(options)), state_(std::move(state)) {}

  const use::Signal<State>& state() const { return state_; }
  std::uint64_t latest_id() const { return latest_id_; }
  const std::shared_ptr<const Options>& options() const { return options_; }

 private:
  template <class V2, class D2, class E2, class C2>
  friend fw::Task<MutationOutcome<D2, E2>> mutate(
      const std::shared_ptr<MutationHandle<V2, D2, E2, C2>>& handle, V2 variables, fw::App& app);
  template <class V2, class D2, class E2, class C2>
  friend struct MutationRun;

  std::shared_ptr<const Options> options_;
  std::uint64_t latest_id_ = 0;
  use::Signal<State> state_;
};

template <class V, class D, class E, class C>
std::shared_ptr<MutationHandle<V, D, E, C>> create_mutation(MutationOptions<V, D, E, C> options,
                                                            fw::App& app) {
  return std::make_shared<MutationHandle<V, D, E, C>>(
      std::make_shared<const MutationOptions<V, D, E, C>>(std::move(options)),
      use::Signal<MutationState<V, D, E>>(MutationState<V, D, E>{}, app));
}

// Starts a run; the task (already spawned on the UI thread) completes with the outcome when the
// run settles, and never when the run ends without one.
template <class V, class D, class E, class C>
fw::Task<MutationOutcome<D, E>> mutate(const std::shared_ptr<MutationHandle<V, D, E, C>>& handle,
                                       V variables, fw::App& app);

// ---------------------------------------------------------------------------------------------
// Implementation.

template <class V, class D, class E, class C>
struct MutationRun {
  using Handle = MutationHandle<V, D, E, C>;
  using Outcome = MutationOutcome<D, E>;

  std::shared_ptr<const MutationOptions<V, D, E, C>> options;
  std::shared_ptr<const V> variables;
  std::shared_ptr<const C> context;
  std::weak_ptr<Handle> handle;
  // The client that logged the run: once it is gone the run ends without a trace.
  std::weak_ptr<QueryClient> client;
  std::optional<fw::OneshotSender<Outcome>> completion;
  std::uint64_t id = 0;
  std::shared_ptr<OptimisticBatch> batch;
  std::uint32_t failure_count = 0;
  std::shared_ptr<FetchContext> fetch_context;

  // The handle when this run is still its latest.
  std::shared_ptr<Handle> current_handle() const {
    auto h = handle.lock();
    return h && h->latest_id_ == id ? h : nullptr;
  }

  // False when the client is gone.
  bool record_failure(fw::App& app) {
    auto c = client.lock();
    if (!c) return false;
    set_mutation_record_failure_count(*c, id, failure_count, app);
    if (auto h = current_handle()) {
      h->state_.update(app, [&](MutationState<V, D, E>& s) { s.failure_count = failure_count; });
    }
    return true;
  }

  void settle(std::expected<D, E> result, fw::App& app) {
    auto client = this->client.lock();
    if (!client) return;  // no callback, state, log or outcome: the task waits for ever
    Outcome outcome =
        result ? Outcome(std::make_shared<const D>(std::move(*result)))
               : Outcome(std::unexpected(std::make_shared<const E>(std::move(result.error()))));
    if (outcome) {
      if (options->on_success) options->on_success(**outcome, *variables, *context, *client, app);
    } else {
      if (batch) roll_back_optimistic_batch(*client, batch, app);
      if (auto hook = client->mutations().error_hook) {
        MutationErrorReport report{options->key ? key_debug_text(*options->key) : "[]",
                                   PayloadTypeName<V>::name(), outcome.error(),
                                   detail::error_text_of(*outcome.error()),
                                   options->key.value_or(KeySegments{})};
        (*hook)(report, app);
      }
      if (options->on_error)
        options->on_error(*outcome.error(), *variables, *context, *client, app);
    }
    if (options->on_settled) options->on_settled(outcome, *variables, *context, *client, app);
    std::optional<QueryFilter> target;
    if (options->invalidates) target = options->invalidates(*variables, outcome);
    if (batch) {
      finish_optimistic_batch(*client, batch, std::move(target), app);
    } else if (target) {
      client->invalidate_query_entries(client->collect_matching_query_entries(*target, app), true,
                                       RefetchType::Active, app);
    }
    if (auto h = current_handle()) {
      h->state_.update(app, [&](MutationState<V, D, E>& s) {
        if (outcome) {
          s.status = MutationStatus::Success;
          s.failure_count = 0;
          s.data = *outcome;
        } else {
          s.status = MutationStatus::Error;
          s.failure_count = failure_count + 1;
          s.error = outcome.error();
        }
      });
    }
    update_mutation_record(*client, id, outcome ? MutationStatus::Success : MutationStatus::Error,
                           options->scope, app);
    if (completion) std::exchange(completion, std::nullopt)->send(std::move(outcome));
  }

  // A run that resumes to find the application or its client gone (at quit) ends quietly,
  // without settling.
  static fw::Task<void> run(std::shared_ptr<MutationRun> self, fw::AsyncApp app) {
    using Callbacks = std::shared_ptr<CallbackQueue>;
    while (true) {
      auto callbacks = app.update([&](fw::App&) -> std::optional<Callbacks> {
        auto c = self->client.lock();
        if (!c) return std::nullopt;
        return c->callback_queue();
      });
      if (!callbacks || !*callbacks) co_return;
      FetcherContext context{self->fetch_context, std::move(**callbacks), self->failure_count};
      auto call = self->options->mutation_fn(*self->variables, std::move(context));
      auto work = app.background().spawn(detail::await_holding(self->options, std::move(call)));
      auto joined = co_await std::move(work).join();
      if (!joined) {
        if (joined.error().kind == fw::TaskErrorKind::Panicked) {
          fw::diag::panic(
              fmt::format("a mutation function failed: {}", fw::display(joined.error())));
        }
        co_return;
      }
      auto result = std::move(*joined);
      if (!result && self->failure_count < self->options->retry) {
        const fw::Duration delay =
            self->options->retry_delay
                ? self->options->retry_delay(self->failure_count, result.error())
                : default_retry_delay(self->failure_count);
        ++self->failure_count;
        const auto recorded = app.update([&](fw::App& a) { return self->record_failure(a); });
        if (!recorded || !*recorded) co_return;
        co_await app.background().timer(delay);
        continue;
      }
      static_cast<void>(app.update([&](fw::App& a) { self->settle(std::move(result), a); }));
      co_return;
    }
  }
};

namespace detail {

template <class Outcome>
fw::Task<Outcome> await_mutation_outcome(fw::OneshotReceiver<Outcome> receiver) {
  auto outcome = co_await receiver;
  if (outcome) co_return std::move(*outcome);
  // The run ended without settling: this task never completes.
  auto [never_sent, never] = fw::oneshot<Outcome>();
  auto nothing = co_await never;
  co_return std::move(*nothing);
}

}  // namespace detail

template <class V, class D, class E, class C>
fw::Task<MutationOutcome<D, E>> mutate(const std::shared_ptr<MutationHandle<V, D, E, C>>& handle,
                                       V variables, fw::App& app) {
  using Run = MutationRun<V, D, E, C>;
  auto client = query_client(app);
  auto& center = client->mutations();
  const std::uint64_t id = ++center.next_mutation_id;
  const fw::Instant now = query_clock_now(app);
  auto shared_variables = std::make_shared<const V>(std::move(variables));
  const auto& options = handle->options_;

  handle->latest_id_ = id;
  handle->state_.set_always(
      MutationState<V, D, E>{now, shared_variables, nullptr, nullptr, 0, MutationStatus::Pending},
      app);
  push_mutation_record(*client,
                       MutationRecord{options->key, now, options->scope, shared_variables,
                                      typeid(V), id, 0, false, MutationStatus::Pending},
                       app);

  auto run = std::make_shared<Run>();
  run->options = options;
  run->variables = shared_variables;
  run->context = std::make_shared<const C>(
      options->on_mutate ? options->on_mutate(*shared_variables, *client, app) : C{});
  run->handle = handle;
  run->client = client;
  run->id = id;
  if (options->optimistic) {
    run->batch =
        begin_optimistic_batch(options->optimistic(*shared_variables, *client, app), *client, app);
  }
  auto [sender, receiver] = fw::oneshot<MutationOutcome<D, E>>();
  run->completion.emplace(std::move(sender));

  MutationStart start = [run, id](fw::App& a) {
    set_mutation_record_paused(*query_client(a), id, false, a);
    run->fetch_context = std::make_shared<FetchContext>();
    a.foreground().spawn(Run::run(run, a.to_async())).detach();
  };
  enter_mutation_scope(*client, id, options->scope, options->network_mode == NetworkMode::Online,
                       std::move(start), app);
  return app.foreground().spawn(detail::await_mutation_outcome(std::move(receiver)));
}

}  // namespace vorl::query
