#pragma once
// `QueryEntry<K, D, E>`: the cache record of one key, written once for every key and data type.
// It keeps the key, the state views read (a signal), the fetch state, the stale flag, the shared
// options, the tags, the observer counts, at most one fetch in flight with its waiters and
// cancellation context, and the generations of its timers (the heap itself is the client's).
//
// Fetch rules: a fetch either starts or joins the running one; a background fetcher's task runs on
// the background executor, a foreground fetcher's on the UI thread, a streamed fetcher's pump on
// the background executor; every result returns to the UI thread through a task that holds the
// entry and the client weakly and is matched to its fetch by id. Failures retry with back-off per
// the options; a fetch in Online mode pauses while the client is offline and resumes with the same
// attempt number.
//
// UI thread only, inside an update of the app. The entry's bookkeeping sits behind one borrow flag:
// `tags_fn` runs while it is held exclusively and `retry_if`/`retry_delay` while it is held
// shared, so none of them may call back into the entry; fetchers, `size_fn`, `initial_data`,
// `watch` and signal notifications run with it released.

#include <fmt/format.h>

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

#include "framework/app/app.h"
#include "framework/async/channel.h"
#include "framework/async/task.h"
#include "framework/diag/panic.h"
#include "framework/diag/type_name.h"
#include "ui-library/query/client.h"
#include "ui-library/query/detail/borrow.h"
#include "ui-library/query/fetch_context.h"
#include "ui-library/query/focus.h"
#include "ui-library/query/key.h"
#include "ui-library/query/options.h"
#include "ui-library/use/signal.h"

namespace vorl::query {

// What a waiter of a fetch receives: the shared data or the shared error; a waiter closed without
// a value means the fetch was cancelled, did not start or was dropped.
template <class D, class E>
using FetchOutcome = std::expected<std::shared_ptr<const D>, std::shared_ptr<const E>>;

// The key type's name in inspector events and failure reports: `KeyTraits<K>::kTypeName` when the
// traits give one (the name the application speaks of), else the C++ name.
template <QueryKey K>
std::string_view key_type_name() {
  if constexpr (requires { std::string_view(KeyTraits<K>::kTypeName); }) {
    return KeyTraits<K>::kTypeName;
  } else {
    return fw::diag::type_name<K>();
  }
}

namespace detail {
// Only the cache's own entry creation names this: entries are made through the client.
struct EntryCreation {
  explicit EntryCreation() = default;
};
}  // namespace detail

template <QueryKey K, class D, class E = std::string>
class QueryEntry final : public ErasedQueryEntry,
                         public std::enable_shared_from_this<QueryEntry<K, D, E>> {
 public:
  using Key = K;
  using Data = D;
  using Error = E;
  using Options = QueryOptions<K, D, E>;
  using OptionsPtr = std::shared_ptr<const Options>;
  using State = QueryState<D, E>;
  using DataPtr = std::shared_ptr<const D>;
  using ErrorPtr = std::shared_ptr<const E>;
  using Outcome = FetchOutcome<D, E>;
  using Result = std::expected<D, E>;
  // A result wrapped for the entry, on the thread that made it.
  using SharedResult = std::expected<DataPtr, E>;

  // A constrained friend template is not matched the same way by every compiler, so the key is
  // made from a tag only the creation names.
  struct PassKey {
    explicit PassKey(detail::EntryCreation) {}
  };
  QueryEntry(PassKey, QueryClient& client, K key, OptionsPtr options, fw::App& app);

  // ---- What observers and views read ----

  const K& key() const { return *key_; }
  const std::shared_ptr<const K>& shared_key() const { return key_; }
  // The state signal: read it tracked while rendering to re-render on change.
  const use::Signal<State>& state() const { return state_; }
  DataPtr data_untracked(fw::App& app) const { return state_.get_untracked(app).data; }
  // The fetch state (cached; the per-entry signal mirrors it once an observer bound the entry).
  FetchState fetch_state() const { return fetch_state_; }
  // A tracked read of the fetch state when the entry has its signals.
  FetchState read_entry_fetch_state(fw::App& app) const {
    return fetch_signal_ ? fetch_signal_->get(app) : fetch_state_;
  }
  // A tracked read of the stale flag when the entry has its signals.
  bool is_stale(fw::App& app) const {
    return stale_signal_ ? stale_signal_->get(app) : inner_.stale;
  }
  bool is_stale() const { return inner_.stale; }
  bool is_removed() const { return inner_.removed; }
  bool is_invalidated() const { return inner_.invalidated; }
  bool has_fetch() const { return inner_.in_flight.has_value(); }
  std::uint32_t observers() const { return inner_.observer_count; }
  std::uint32_t enabled_observers() const { return inner_.enabled_observer_count; }
  std::optional<fw::Instant> updated_at() const { return inner_.updated_at; }
  bool interval_armed() const { return inner_.interval_armed; }
  const OptionsPtr& options() const { return inner_.options; }

  // ---- Typed operations ----

  // The fetch decision: starts a fetch, or joins the running one unless `cancel_refetch` and the
  // entry has data (then the running fetch is restarted and its waiters carried over).
  void fetch_entry(bool cancel_refetch, fw::App& app);
  // Starts a fetch when needed and gives a receiver of its outcome; none when no fetch exists
  // afterwards (no fetcher, or the entry was removed).
  std::optional<fw::OneshotReceiver<Outcome>> fetch_and_wait(fw::App& app);
  // Replaces the options, then recomputes the tags.
  void set_entry_options(OptionsPtr options, fw::App& app);
  // The direction the next fetch takes (infinite queries).
  void set_pending_direction(PageDirection direction) { inner_.next_fetch_meta = direction; }

  // Observer binding (see observer.h): attach, rebind in place, detach now, detach on drop.
  void attach_observer(OptionsPtr options, bool enabled, fw::App& app);
  void rebind_observer(OptionsPtr options, bool was_enabled, bool enabled, fw::App& app);
  void detach_observer(bool was_enabled, fw::App& app);
  // Counts the observer out without an app; true when it was the last one.
  bool drop_observer(bool was_enabled);

  // ---- The entry operation table ----

  std::type_index key_type_id() const override { return typeid(K); }
  std::string_view key_type_name() const override { return vorl::query::key_type_name<K>(); }
  std::string key_debug() const override { return KeyTraits<K>::debug(*key_); }
  const void* key_any() const override { return key_.get(); }
  EntryActivity entry_activity(fw::Instant now) const override;
  std::optional<fw::Instant> entry_unobserved_since() const override {
    return inner_.unobserved_since;
  }
  std::optional<fw::Instant> entry_gc_deadline() const override;
  TagList entry_tags() const override { return inner_.tags; }
  void invalidate_entry(fw::App& app) override;
  void refetch_entry(bool cancel_refetch, fw::App& app) override {
    fetch_entry(cancel_refetch, app);
  }
  void cancel_entry(fw::App& app) override;
  void reset_entry(fw::App& app) override;
  void on_timer(QueryTimerAction payload, fw::App& app) override;
  void unobserved(fw::App& app) override;
  void invalidate_and_refetch_entry(fw::App& app) override;
  void window_focused(fw::App& app) override;
  void reconnected(fw::App& app) override;
  void visibility_changed(bool visible, fw::App& app) override;
  void on_removed(fw::App& app) override;
  EntrySnapshot entry_snapshot(bool include_data, fw::App& app) const override;
  std::pair<FetchStatus, std::uint8_t> entry_fetch_status(fw::App& app) const override {
    const FetchState state = read_entry_fetch_state(app);
    return {state.status, state.reason};
  }

 private:
  struct InFlightFetch {
    std::vector<fw::OneshotSender<Outcome>> waiters;
    fw::Task<void> task;
    fw::Task<void> stream_task;
    std::shared_ptr<FetchContext> abort_state;
    std::uint64_t fetch_id = 0;
    std::uint32_t attempt = 0;
    bool paused = false;
    bool first_chunk_seen = false;
    PageDirection fetch_meta = PageDirection::Refetch;
    // The data a background attempt compares its result with (identity only, never read).
    const D* compared_with = nullptr;
  };
  struct Watch {
    fw::Task<void> forwarder;
    fw::Task<void> task;
  };
  struct Inner {
    std::optional<fw::Instant> unobserved_since;  // unset until the first attach or release
    std::optional<fw::Instant> updated_at;
    std::optional<Watch> subscription;
    OptionsPtr options;
    TagList tags;
    std::optional<InFlightFetch> in_flight;
    std::uint32_t observer_count = 0;
    std::uint32_t enabled_observer_count = 0;
    std::uint32_t stale_timer_generation = 0;
    std::uint32_t interval_timer_generation = 0;
    std::uint32_t linger_timer_generation = 0;
    bool invalidated = false;
    bool removed = false;
    bool refetch_pending = false;
    bool interval_armed = false;
    bool interval_suspended = false;
    bool stale = false;
    PageDirection next_fetch_meta = PageDirection::Refetch;
  };
  enum class Fetcher : std::uint8_t { None, Background, Foreground, Stream };

  std::shared_ptr<QueryClient> client() const { return client_.lock(); }
  std::weak_ptr<ErasedQueryEntry> weak_erased() {
    return std::weak_ptr<ErasedQueryEntry>(this->shared_from_this());
  }

  // Options resolved against the key type's default set.
  fw::Duration gc_time() const {
    return inner_.options->gc_time.value_or(defaults_.gc_time);
  }
  StaleTime stale_time() const { return resolve_stale(*inner_.options); }
  StaleTime resolve_stale(const Options& options) const {
    return options.stale_time.kind == StaleTime::Kind::ClientDefault ? defaults_.stale_time
                                                                     : options.stale_time;
  }
  NetworkMode network_mode() const {
    return inner_.options->network_mode.value_or(defaults_.network_mode);
  }
  bool interval_in_background() const {
    return inner_.options->refetch_interval_in_background.value_or(
        defaults_.refetch_interval_in_background);
  }
  StreamRefetchMode stream_mode() const;
  Fetcher fetcher() const;
  bool is_streamed() const { return inner_.options->fetch_stream != nullptr; }

  bool compute_stale(fw::Instant now) const;
  bool client_online(fw::App& app) const;
  void write_stale(bool stale, fw::App& app);
  void set_fetch_state(FetchState state, fw::App& app);
  void refresh_entry_staleness(fw::App& app);
  void release(fw::App& app);
  void refresh_entry_tags(fw::App& app);
  void update_entry_size(fw::App& app);
  void apply_refetch_mode(RefetchTrigger mode, fw::App& app);
  void refetch_entry_on_mount(fw::App& app);
  void arm_interval(fw::App& app);
  void interval_tick(std::uint32_t generation, fw::App& app);
  void push_query_timer(fw::Instant at, QueryTimerKind kind, std::uint64_t value, fw::App& app);
  void emit(std::uint8_t code, std::uint8_t flags, std::uint32_t count, fw::App& app);
  void stop_subscription(std::optional<Watch> subscription);

  void spawn_entry_fetch(std::uint32_t attempt, fw::App& app);
  void start_stream_attempt(std::uint32_t attempt, fw::App& app);
  void check_fetch_network_mode(std::uint64_t fetch_id, fw::App& app);
  void complete_entry_fetch(std::uint64_t fetch_id, SharedResult result, fw::App& app);
  // Stored as of `now`, the instant the caller also records as the entry's `updated_at`.
  void store_data(D data, bool keep_equal, fw::Instant now, fw::App& app, bool& changed);
  // `data` may be the pointer the entry holds already: a background fetch hands that back
  // when its result equals it, having compared it with `compared_with` on its own thread, so
  // while the entry still holds that, nothing is compared here.
  void store_entry_data(DataPtr data, bool keep_equal, fw::Instant now, fw::App& app,
                        bool& changed, const D* compared_with = nullptr);
  void settle_fetch_error(std::uint64_t fetch_id, E error, fw::App& app);
  // Staleness, then the collection countdown of an unobserved entry.
  void schedule_entry_gc(fw::App& app);
  // The gc step, then the one refetch an invalidation asked for while the fetch ran.
  void after_settle(fw::App& app);
  void cancel_entry_fetch(fw::App& app);
  // Applies one batch of the stream of fetch `fetch_id`; false when the stream task stops (the
  // fetch is no longer current, or the batch held an error).
  bool apply_stream_batch(std::uint64_t fetch_id, std::vector<StreamItem<E>> batch, fw::App& app);
  void end_stream(std::uint64_t fetch_id, fw::App& app);
  void start_watch(fw::App& app);

  static fw::Task<void> fetch_task(std::weak_ptr<QueryEntry> entry,
                                   std::weak_ptr<QueryClient> client, std::uint64_t fetch_id,
                                   fw::Task<SharedResult> work, fw::AsyncApp app);
  // On the background thread: the fetch's result, or `previous` itself when the result equals
  // it, so the UI thread neither compares the two nor frees the copy.
  static fw::Task<SharedResult> shared_result(fw::Task<Result> work, DataPtr previous);
  static fw::Task<SharedResult> shared_result(fw::Task<Result> work);
  static fw::Task<void> stream_task(std::weak_ptr<QueryEntry> entry,
                                    std::weak_ptr<QueryClient> client, std::uint64_t fetch_id,
                                    fw::Receiver<StreamItem<E>> items, fw::AsyncApp app);
  static fw::Task<void> watch_task(std::weak_ptr<QueryEntry> entry,
                                   std::weak_ptr<QueryClient> client,
                                   fw::Receiver<std::monostate> notices, fw::AsyncApp app);

  std::shared_ptr<const K> key_;
  std::weak_ptr<QueryClient> client_;
  QueryDefaults defaults_;
  use::Signal<State> state_;
  FetchState fetch_state_;
  std::optional<use::Signal<FetchState>> fetch_signal_;
  std::optional<use::Signal<bool>> stale_signal_;
  mutable detail::BorrowFlag borrow_;
  Inner inner_;
};

// The entry of `key` if the client holds one of this key and data type.
template <QueryKey K, class D, class E = std::string>
std::shared_ptr<QueryEntry<K, D, E>> find_entry(QueryClient& client, const K& key);

// Finds the key's entry or creates it with `options` (registered, counted as a change, announced
// to the inspector and followed by the entry limit); the flag tells whether it was created.
template <QueryKey K, class D, class E>
std::pair<std::shared_ptr<QueryEntry<K, D, E>>, bool> get_or_create_entry(
    QueryClient& client, const K& key, std::shared_ptr<const QueryOptions<K, D, E>> options,
    fw::App& app);

// The key's current data, read without subscribing; never creates an entry.
template <QueryKey K, class D, class E = std::string>
std::shared_ptr<const D> get_query_data(QueryClient& client, const K& key, fw::App& app);

// Fresh data at once, or a task that waits for a fetch (joining a running one). An imperative
// fetch retries only when the options ask for it. The task gives none when no fetch could run.
template <QueryKey K, class D, class E>
fw::Task<std::optional<FetchOutcome<D, E>>> ensure_query_data(
    QueryClient& client, const K& key, std::shared_ptr<const QueryOptions<K, D, E>> options,
    fw::App& app);

// A filter of exactly this key (of this key type).
template <QueryKey K>
QueryFilter exact_key_filter(K key);

// A filter of every entry of the key type.
template <QueryKey K>
QueryFilter key_type_filter() {
  QueryFilter filter;
  filter.key_type = std::type_index(typeid(K));
  return filter;
}

// ---------------------------------------------------------------------------------------------
// Implementation.

namespace detail {

// now + d for a deadline of the program's own options: past the clock's range is a broken
// invariant, never a silent "never".
inline fw::Instant deadline_or_panic(fw::Instant at, fw::Duration d) {
  auto sum = checked_add(at, d);
  if (!sum) fw::diag::panic("overflow when adding duration to instant");
  return *sum;
}

inline std::string segment_plain_text(const KeySegment& segment) {
  return segment.is_text() ? std::string(segment.text()) : segment_debug_text(segment);
}

}  // namespace detail

template <QueryKey K, class D, class E>
QueryEntry<K, D, E>::QueryEntry(PassKey, QueryClient& client, K key, OptionsPtr options,
                                fw::App& app)
    : ErasedQueryEntry(KeyTraits<K>::segments(key), typed_key_hash(key), client.next_id()),
      key_(std::make_shared<const K>(std::move(key))),
      client_(client.weak_from_this()),
      defaults_(client.defaults(KeyTraits<K>::kDefaults)),
      state_(State{}, app) {
  const fw::Instant now = query_clock_now(app);
  State initial;
  if (options->initial_data) {
    if (auto data = options->initial_data(app)) {
      const fw::Instant at = options->initial_data_updated_at.value_or(now);
      initial.data = std::make_shared<D>(std::move(*data));
      initial.status = QueryStatus::Success;
      initial.data_updated_at = at;
      inner_.updated_at = at;
    }
  }
  inner_.options = std::move(options);
  inner_.tags = inner_.options->static_tags;
  const bool has_data = initial.data != nullptr;
  if (has_data && inner_.options->size_fn) size_ = inner_.options->size_fn(*initial.data);
  state_.set_always(std::move(initial), app);
  inner_.stale = compute_stale(now);
}

// ---- Lookup and creation ----

template <QueryKey K, class D, class E>
std::shared_ptr<QueryEntry<K, D, E>> find_entry(QueryClient& client, const K& key) {
  using Entry = QueryEntry<K, D, E>;
  auto found = client.find_by_hash(typed_key_hash(key), [&](const ErasedQueryEntry& entry) {
    return typeid(entry) == typeid(Entry) && *static_cast<const K*>(entry.key_any()) == key;
  });
  return std::static_pointer_cast<Entry>(std::move(found));
}

template <QueryKey K, class D, class E>
std::pair<std::shared_ptr<QueryEntry<K, D, E>>, bool> get_or_create_entry(
    QueryClient& client, const K& key, std::shared_ptr<const QueryOptions<K, D, E>> options,
    fw::App& app) {
  using Entry = QueryEntry<K, D, E>;
  if (auto found = find_entry<K, D, E>(client, key)) return {std::move(found), false};
  auto entry = std::make_shared<Entry>(typename Entry::PassKey{detail::EntryCreation{}}, client,
                                       key, std::move(options), app);
  const std::uint32_t slot = client.register_entry(entry);
  // Static tags are indexed from the start: a later recomputation that finds the same set changes
  // nothing, so they would otherwise never be found by tag.
  if (!entry->entry_tags().empty()) client.update_query_tag_index(slot, {}, entry->entry_tags());
  client.notify_query_client_changed(app);
  client.emit_query_inspect_event(*entry, inspect::kCreated, 0, 0, app);
  client.enforce_entry_limit(slot, app);
  // Initial data counts toward the size budget like fetched data.
  if (entry->entry_size() > 0 && entry->slot()) {
    client.enforce_size_budget(*entry->slot(), 0, entry->entry_size(), app);
  }
  return {std::move(entry), true};
}

template <QueryKey K, class D, class E>
std::shared_ptr<const D> get_query_data(QueryClient& client, const K& key, fw::App& app) {
  auto entry = find_entry<K, D, E>(client, key);
  return entry ? entry->data_untracked(app) : nullptr;
}

template <QueryKey K>
QueryFilter exact_key_filter(K key) {
  QueryFilter filter;
  filter.key_type = std::type_index(typeid(K));
  const std::uint64_t hash = typed_key_hash(key);
  filter.target = filter_target::ExactKey{hash, [key = std::move(key)](const KeyRef& ref) {
                                            const K* other = ref.as<K>();
                                            return other != nullptr && *other == key;
                                          }};
  return filter;
}

// ---- Staleness, state words, timers ----

template <QueryKey K, class D, class E>
bool QueryEntry<K, D, E>::compute_stale(fw::Instant now) const {
  if (!inner_.updated_at || inner_.invalidated) return true;
  const StaleTime st = stale_time();
  if (st.kind == StaleTime::Kind::Never) return false;
  return now >= detail::deadline_or_panic(*inner_.updated_at, st.after);
}

template <QueryKey K, class D, class E>
EntryActivity QueryEntry<K, D, E>::entry_activity(fw::Instant now) const {
  auto borrow = borrow_.shared();
  EntryActivity activity;
  activity.observer_count = inner_.observer_count;
  if (inner_.in_flight) {
    if (inner_.in_flight->paused) {
      activity.fetch_status = FetchStatus::Paused;
    } else if (!(is_streamed() && inner_.in_flight->first_chunk_seen)) {
      activity.fetch_status = FetchStatus::Fetching;
    }
  }
  activity.has_enabled_observers = inner_.enabled_observer_count > 0;
  activity.stale = compute_stale(now);
  activity.active = inner_.observer_count > 0 || inner_.in_flight.has_value();
  return activity;
}

template <QueryKey K, class D, class E>
std::optional<fw::Instant> QueryEntry<K, D, E>::entry_gc_deadline() const {
  auto borrow = borrow_.shared();
  if (inner_.removed || inner_.observer_count > 0 || inner_.in_flight || !inner_.unobserved_since) {
    return std::nullopt;
  }
  return checked_add(*inner_.unobserved_since, gc_time());
}

template <QueryKey K, class D, class E>
bool QueryEntry<K, D, E>::client_online(fw::App& app) const {
  auto c = client();
  return !c || c->online().get_untracked(app);
}

template <QueryKey K, class D, class E>
void QueryEntry<K, D, E>::write_stale(bool stale, fw::App& app) {
  if (inner_.stale == stale) return;
  inner_.stale = stale;
  if (stale_signal_) {
    stale_signal_->set(stale, app);
  } else if (auto c = client()) {
    c->notify_query_client_changed(app);
  }
}

template <QueryKey K, class D, class E>
void QueryEntry<K, D, E>::set_fetch_state(FetchState state, fw::App& app) {
  if (fetch_state_ == state) return;
  fetch_state_ = state;
  if (fetch_signal_) {
    fetch_signal_->set(state, app);
  } else if (auto c = client()) {
    c->notify_query_client_changed(app);
  }
}

template <QueryKey K, class D, class E>
void QueryEntry<K, D, E>::push_query_timer(fw::Instant at, QueryTimerKind kind, std::uint64_t value,
                                           fw::App& app) {
  QueryTimerAction action{kind, 0, 0};
  if (kind == QueryTimerKind::Retry) {
    action.fetch_id = value;
  } else {
    action.generation = static_cast<std::uint32_t>(value);
  }
  if (auto c = client()) c->push_query_timer(at, weak_erased(), action, app);
}

template <QueryKey K, class D, class E>
void QueryEntry<K, D, E>::emit(std::uint8_t code, std::uint8_t flags, std::uint32_t count,
                               fw::App& app) {
  if (auto c = client()) c->emit_query_inspect_event(*this, code, flags, count, app);
}

template <QueryKey K, class D, class E>
void QueryEntry<K, D, E>::refresh_entry_staleness(fw::App& app) {
  const fw::Instant now = query_clock_now(app);
  write_stale(compute_stale(now), app);
  const StaleTime st = stale_time();
  if (inner_.stale || inner_.observer_count == 0 || st.kind == StaleTime::Kind::Never ||
      !inner_.updated_at) {
    return;
  }
  const fw::Instant due = detail::deadline_or_panic(*inner_.updated_at, st.after);
  ++inner_.stale_timer_generation;
  push_query_timer(due, QueryTimerKind::StaleCheck, inner_.stale_timer_generation, app);
}

template <QueryKey K, class D, class E>
void QueryEntry<K, D, E>::release(fw::App& app) {
  const fw::Instant now = query_clock_now(app);
  inner_.unobserved_since = now;
  auto deadline = checked_add(now, gc_time());
  if (!deadline) return;  // not collected by time
  if (auto c = client()) c->move_query_wakeup_earlier(*deadline, app);
}

template <QueryKey K, class D, class E>
void QueryEntry<K, D, E>::refresh_entry_tags(fw::App& app) {
  // Held to the end: neither the tags function nor the client's index may read the entry.
  auto borrow = borrow_.exclusive();
  TagList next;
  auto add = [&](const Tag& tag) {
    if (std::find(next.begin(), next.end(), tag) == next.end()) next.push_back(tag);
  };
  for (const auto& tag : inner_.options->static_tags) add(tag);
  if (inner_.options->tags_fn) {
    if (auto data = state_.with_untracked(app, [](const State& s) { return s.data; })) {
      for (const auto& tag : inner_.options->tags_fn(*data)) add(tag);
    }
  }
  if (next == inner_.tags) return;
  if (auto c = client(); c && slot_) c->update_query_tag_index(*slot_, inner_.tags, next);
  inner_.tags = std::move(next);
}

template <QueryKey K, class D, class E>
void QueryEntry<K, D, E>::update_entry_size(fw::App& app) {
  const auto data = data_untracked(app);
  const std::uint64_t size = data && inner_.options->size_fn ? inner_.options->size_fn(*data) : 0;
  if (size == size_) return;
  const std::uint64_t old = std::exchange(size_, size);
  if (auto c = client(); c && slot_) c->enforce_size_budget(*slot_, old, size, app);
}

template <QueryKey K, class D, class E>
void QueryEntry<K, D, E>::set_entry_options(OptionsPtr options, fw::App& app) {
  inner_.options = std::move(options);
  refresh_entry_tags(app);
}

template <QueryKey K, class D, class E>
StreamRefetchMode QueryEntry<K, D, E>::stream_mode() const {
  const auto& o = *inner_.options;
  if (o.stream_refetch_mode) return *o.stream_refetch_mode;
  return o.fetch_stream && o.fetch_stream->is_latest() ? StreamRefetchMode::Replace
                                                       : StreamRefetchMode::Reset;
}

template <QueryKey K, class D, class E>
typename QueryEntry<K, D, E>::Fetcher QueryEntry<K, D, E>::fetcher() const {
  const auto& o = *inner_.options;
  if (o.fetch_stream) return Fetcher::Stream;
  if (o.fetch_foreground) return Fetcher::Foreground;
  if (o.fetch_background) return Fetcher::Background;
  return Fetcher::None;
}

// ---- Fetching ----

template <QueryKey K, class D, class E>
void QueryEntry<K, D, E>::fetch_entry(bool cancel_refetch, fw::App& app) {
  // A tracked read: a computation or a view that starts a fetch follows the entry's data.
  const bool has_data = state_.with(app, [](const State& s) { return s.data != nullptr; });
  const PageDirection direction = std::exchange(inner_.next_fetch_meta, PageDirection::Refetch);
  if (inner_.removed) return;
  std::vector<fw::OneshotSender<Outcome>> carried;
  bool restarted = false;
  if (inner_.in_flight) {
    if (!(cancel_refetch && has_data)) return;  // join the running fetch
    InFlightFetch old = std::move(*inner_.in_flight);
    inner_.in_flight.reset();
    old.abort_state->cancel();
    carried = std::move(old.waiters);
    restarted = true;
  }
  const Fetcher kind = fetcher();
  if (kind == Fetcher::None) {
    // Carried waiters close empty; a restarted fetch that cannot run again ends here.
    if (restarted) {
      set_fetch_state(FetchState{fetch_state_.failure_count, FetchStatus::Idle, 0}, app);
    }
    return;
  }
  if (kind == Fetcher::Stream && has_data && stream_mode() == StreamRefetchMode::Reset) {
    state_.update(app, [](State& s) {
      s.data.reset();
      s.error.reset();
      s.status = QueryStatus::Pending;
    });
    update_entry_size(app);
  }
  const bool paused = network_mode() == NetworkMode::Online && !client_online(app);
  auto c = client();
  if (!c) return;
  InFlightFetch record;
  record.waiters = std::move(carried);
  record.abort_state = std::make_shared<FetchContext>();
  record.fetch_id = c->next_id();
  record.paused = paused;
  record.fetch_meta = direction;
  inner_.in_flight = std::move(record);
  const auto reason = static_cast<std::uint8_t>(direction);
  if (paused) {
    set_fetch_state(FetchState{0, FetchStatus::Paused, reason}, app);
    emit(inspect::kFetchPaused, 0, 0, app);
    return;
  }
  set_fetch_state(FetchState{0, FetchStatus::Fetching, reason}, app);
  emit(inspect::kFetchStarted, reason, 0, app);
  spawn_entry_fetch(0, app);
}

template <QueryKey K, class D, class E>
std::optional<fw::OneshotReceiver<FetchOutcome<D, E>>> QueryEntry<K, D, E>::fetch_and_wait(
    fw::App& app) {
  fetch_entry(false, app);
  if (!inner_.in_flight) return std::nullopt;
  auto [sender, receiver] = fw::oneshot<Outcome>();
  inner_.in_flight->waiters.push_back(std::move(sender));
  return std::move(receiver);
}

template <QueryKey K, class D, class E>
fw::Task<typename QueryEntry<K, D, E>::SharedResult> QueryEntry<K, D, E>::shared_result(
    fw::Task<Result> work, DataPtr previous) {
  Result result = co_await std::move(work);
  if (!result) co_return std::unexpected(std::move(result.error()));
  if constexpr (std::equality_comparable<D>) {
    if (previous && *previous == *result) co_return previous;
  }
  co_return std::make_shared<D>(std::move(*result));
}

template <QueryKey K, class D, class E>
fw::Task<typename QueryEntry<K, D, E>::SharedResult> QueryEntry<K, D, E>::shared_result(
    fw::Task<Result> work) {
  Result result = co_await std::move(work);
  if (!result) co_return std::unexpected(std::move(result.error()));
  co_return std::make_shared<D>(std::move(*result));
}

template <QueryKey K, class D, class E>
fw::Task<void> QueryEntry<K, D, E>::fetch_task(std::weak_ptr<QueryEntry> entry,
                                               std::weak_ptr<QueryClient> client,
                                               std::uint64_t fetch_id,
                                               fw::Task<SharedResult> work, fw::AsyncApp app) {
  auto joined = co_await std::move(work).join();
  if (!joined) {
    if (joined.error().kind == fw::TaskErrorKind::Panicked) {
      fw::diag::panic(fmt::format("a query fetcher failed: {}", fw::display(joined.error())));
    }
    co_return;
  }
  static_cast<void>(app.update([&](fw::App& a) {
    // Both held for the whole settle: the client stays as it was when the result arrived.
    auto e = entry.lock();
    auto c = e ? client.lock() : nullptr;
    if (e && c) e->complete_entry_fetch(fetch_id, std::move(*joined), a);
  }));
}

template <QueryKey K, class D, class E>
void QueryEntry<K, D, E>::spawn_entry_fetch(std::uint32_t attempt, fw::App& app) {
  const Fetcher kind = fetcher();
  if (kind == Fetcher::Stream) {
    start_stream_attempt(attempt, app);
    return;
  }
  auto c = client();
  if (!c || kind == Fetcher::None) return;
  const std::uint64_t fetch_id = inner_.in_flight->fetch_id;
  FetcherContext context{inner_.in_flight->abort_state, c->callback_queue(), attempt};
  // Held across the call: the fetcher may replace the options or cancel its own fetch, and the
  // record is looked for again afterwards.
  const OptionsPtr options = inner_.options;
  fw::Task<SharedResult> work;
  const D* compared_with = nullptr;
  if (kind == Fetcher::Background) {
    DataPtr previous = data_untracked(app);
    compared_with = previous.get();
    auto call = options->fetch_background(key_, std::move(context));
    work = app.background().spawn(
        shared_result(detail::await_holding(options, std::move(call)), std::move(previous)));
  } else {
    const PageDirection meta = inner_.in_flight->fetch_meta;
    auto call = options->fetch_foreground(key_, std::move(context), data_untracked(app), meta,
                                          app.to_async());
    work = shared_result(detail::await_holding(options, std::move(call)));
  }
  auto task = app.foreground().spawn(
      fetch_task(this->weak_from_this(), client_, fetch_id, std::move(work), app.to_async()));
  if (inner_.in_flight && inner_.in_flight->fetch_id == fetch_id) {
    inner_.in_flight->task = std::move(task);
    inner_.in_flight->compared_with = compared_with;
  }
}

template <QueryKey K, class D, class E>
void QueryEntry<K, D, E>::check_fetch_network_mode(std::uint64_t fetch_id, fw::App& app) {
  if (!inner_.in_flight || inner_.in_flight->fetch_id != fetch_id || inner_.in_flight->task) return;
  if (fetcher() == Fetcher::None) {
    // The options lost their fetcher meanwhile: the fetch ends, its waiters closed empty.
    const std::uint32_t failures = inner_.in_flight->attempt;
    inner_.in_flight.reset();
    set_fetch_state(FetchState{failures, FetchStatus::Idle, 0}, app);
    return;
  }
  auto& f = *inner_.in_flight;
  const auto reason = static_cast<std::uint8_t>(f.fetch_meta);
  if (network_mode() != NetworkMode::Always && !client_online(app)) {
    f.paused = true;
    set_fetch_state(FetchState{f.attempt, FetchStatus::Paused, reason}, app);
    return;
  }
  f.paused = false;
  set_fetch_state(FetchState{f.attempt, FetchStatus::Fetching, reason}, app);
  spawn_entry_fetch(f.attempt, app);
}

template <QueryKey K, class D, class E>
void QueryEntry<K, D, E>::store_data(D data, bool keep_equal, fw::Instant now, fw::App& app,
                                     bool& changed) {
  store_entry_data(std::make_shared<D>(std::move(data)), keep_equal, now, app, changed);
}

template <QueryKey K, class D, class E>
void QueryEntry<K, D, E>::store_entry_data(DataPtr data, bool keep_equal, fw::Instant now,
                                           fw::App& app, bool& changed, const D* compared_with) {
  State current = state_.get_untracked(app);
  bool equal = keep_equal && current.data && current.data == data;
  if constexpr (std::equality_comparable<D>) {
    const bool compared = compared_with && compared_with == current.data.get();
    equal = equal || (keep_equal && !compared && current.data && *current.data == *data);
  }
  if (equal) {
    changed = false;
    if (current.status != QueryStatus::Success || current.error) {
      state_.update(app, [&](State& s) {
        s.status = QueryStatus::Success;
        s.error.reset();
        s.data_updated_at = now;
      });
    }
    return;
  }
  changed = true;
  state_.update(app, [&](State& s) {
    s.data = std::move(data);
    s.status = QueryStatus::Success;
    s.error.reset();
    s.data_updated_at = now;
  });
  // A background fetcher's data is plain data made off the UI thread: a large old value is
  // freed there as well.
  if (current.data && current.data.use_count() == 1 && fetcher() == Fetcher::Background) {
    app.background().release(std::move(current.data));
  }
}

template <QueryKey K, class D, class E>
void QueryEntry<K, D, E>::complete_entry_fetch(std::uint64_t fetch_id, SharedResult result,
                                               fw::App& app) {
  if (!result) {
    settle_fetch_error(fetch_id, std::move(result.error()), app);
    return;
  }
  // One instant for the entry's `updated_at` and the data's `data_updated_at`.
  const fw::Instant now = query_clock_now(app);
  if (!inner_.in_flight || inner_.in_flight->fetch_id != fetch_id) return;
  InFlightFetch record = std::move(*inner_.in_flight);
  inner_.in_flight.reset();
  inner_.updated_at = now;
  inner_.invalidated = inner_.refetch_pending;
  record.task.detach();  // the task running this step
  bool changed = false;
  store_entry_data(std::move(*result), true, now, app, changed, record.compared_with);
  if (changed) update_entry_size(app);
  refresh_entry_tags(app);
  set_fetch_state(FetchState{0, FetchStatus::Idle, 0}, app);
  emit(inspect::kSucceeded, changed ? 1 : 0, 0, app);
  const DataPtr data = data_untracked(app);
  for (auto& waiter : record.waiters) waiter.send(Outcome(data));
  after_settle(app);
}

template <QueryKey K, class D, class E>
void QueryEntry<K, D, E>::schedule_entry_gc(fw::App& app) {
  refresh_entry_staleness(app);
  if (inner_.observer_count == 0) release(app);
}

template <QueryKey K, class D, class E>
void QueryEntry<K, D, E>::after_settle(fw::App& app) {
  schedule_entry_gc(app);
  if (std::exchange(inner_.refetch_pending, false) && inner_.enabled_observer_count > 0) {
    fetch_entry(false, app);
  }
}

template <QueryKey K, class D, class E>
void QueryEntry<K, D, E>::settle_fetch_error(std::uint64_t fetch_id, E error, fw::App& app) {
  if (!inner_.in_flight || inner_.in_flight->fetch_id != fetch_id) return;
  auto& f = *inner_.in_flight;
  const std::uint32_t a = f.attempt;
  bool retry;
  std::optional<fw::Duration> delay;
  {
    auto borrow = borrow_.shared();
    const auto& o = *inner_.options;
    retry = o.retry_if ? o.retry_if(a, error) : a < o.retry.value_or(defaults_.retry);
    if (retry) delay = o.retry_delay ? o.retry_delay(a, error) : default_retry_delay(a);
  }
  const auto reason = static_cast<std::uint8_t>(f.fetch_meta);
  if (retry && delay) {
    f.attempt = a + 1;
    f.first_chunk_seen = false;
    f.stream_task = {};
    // A stream's task is dropped (a new attempt opens a new channel); any other has ended.
    if (is_streamed()) {
      f.task = {};
    } else {
      f.task.detach();
    }
    set_fetch_state(FetchState{f.attempt, FetchStatus::Fetching, reason}, app);
    const fw::Instant at = detail::deadline_or_panic(query_clock_now(app), *delay);
    push_query_timer(at, QueryTimerKind::Retry, fetch_id, app);
    emit(inspect::kRetryScheduled, 0, f.attempt, app);
    // The fetch goes on: a refetch asked for meanwhile waits for its end.
  } else {
    InFlightFetch record = std::move(f);
    inner_.in_flight.reset();
    if (is_streamed()) {
      record.task = {};
    } else {
      record.task.detach();
    }
    auto shared = std::make_shared<const E>(std::move(error));
    const fw::Instant now = query_clock_now(app);
    state_.update(app, [&](State& s) {
      s.error = shared;
      s.status = QueryStatus::Error;
      s.error_updated_at = now;
      ++s.error_count;
    });
    set_fetch_state(FetchState{a + 1, FetchStatus::Idle, 0}, app);
    for (auto& waiter : record.waiters) waiter.send(Outcome(std::unexpected(shared)));
    emit(inspect::kFailed, 0, a + 1, app);
    // Without a hook nobody reads the report: nothing is formatted.
    if (auto c = client(); c && c->has_error_hook()) {
      QueryErrorReport report;
      report.key_text = key_debug();
      for (const auto& s : segments_) report.segments.push_back(detail::segment_plain_text(s));
      report.key_type_name = key_type_name();
      report.error = shared;
      report.error_text = detail::error_text_of(*shared);
      c->report_error(report, app);
    }
    after_settle(app);
  }
}

template <QueryKey K, class D, class E>
void QueryEntry<K, D, E>::cancel_entry_fetch(fw::App& app) {
  inner_.refetch_pending = false;
  if (!inner_.in_flight) return;
  InFlightFetch record = std::move(*inner_.in_flight);
  inner_.in_flight.reset();
  record.abort_state->cancel();
  record.task = {};
  record.waiters.clear();  // closed without a value
  set_fetch_state(FetchState{fetch_state_.failure_count, FetchStatus::Idle, 0}, app);
}

// ---- Streams ----

template <QueryKey K, class D, class E>
void QueryEntry<K, D, E>::start_stream_attempt(std::uint32_t attempt, fw::App& app) {
  auto c = client();
  if (!c) return;
  const std::uint64_t fetch_id = inner_.in_flight->fetch_id;
  auto [sender, receiver] = fw::unbounded_channel<StreamItem<E>>();
  FetcherContext context{inner_.in_flight->abort_state, c->callback_queue(), attempt};
  const auto stream = inner_.options->fetch_stream;  // held across the call, as above
  auto call = stream->pump(key_, std::move(context), std::move(sender));
  auto pump = app.background().spawn(detail::await_holding(stream, std::move(call)));
  auto ui = app.foreground().spawn(
      stream_task(this->weak_from_this(), client_, fetch_id, std::move(receiver), app.to_async()));
  if (inner_.in_flight && inner_.in_flight->fetch_id == fetch_id) {
    inner_.in_flight->stream_task = std::move(pump);
    inner_.in_flight->task = std::move(ui);
  }
}

template <QueryKey K, class D, class E>
fw::Task<void> QueryEntry<K, D, E>::stream_task(std::weak_ptr<QueryEntry> entry,
                                                std::weak_ptr<QueryClient> client,
                                                std::uint64_t fetch_id,
                                                fw::Receiver<StreamItem<E>> items,
                                                fw::AsyncApp app) {
  constexpr std::size_t kBatch = 256;
  // Returning drops the receiver: the channel closes, what it still holds is dropped and the
  // forwarding task stops at its next send. After an error nothing more of this stream may reach
  // the entry, whose retry (under the same fetch id) opens a stream of its own.
  while (true) {
    auto batch = co_await items.recv_batch(kBatch);
    const bool ended = batch.empty();
    bool go_on = false;
    static_cast<void>(app.update([&](fw::App& a) {
      auto e = entry.lock();
      if (!e || !client.lock()) return;
      if (ended) {
        e->end_stream(fetch_id, a);
      } else {
        go_on = e->apply_stream_batch(fetch_id, std::move(batch), a);
      }
    }));
    if (ended || !go_on) co_return;
  }
}

template <QueryKey K, class D, class E>
bool QueryEntry<K, D, E>::apply_stream_batch(std::uint64_t fetch_id,
                                             std::vector<StreamItem<E>> batch, fw::App& app) {
  std::shared_ptr<const StreamFetch<K, D, E>> stream;
  bool reset_first = false;
  {
    auto borrow = borrow_.shared();
    if (!inner_.in_flight || inner_.in_flight->fetch_id != fetch_id ||
        !inner_.options->fetch_stream) {
      return false;
    }
    // The fold and the refetch mode are those of the options now, whatever the attempt began with.
    stream = inner_.options->fetch_stream;
    reset_first = !inner_.in_flight->first_chunk_seen && stream_mode() != StreamRefetchMode::Append;
  }
  std::vector<StreamChunk> chunks;
  chunks.reserve(batch.size());
  std::optional<E> error;
  for (auto& item : batch) {
    if (item.index() == 1) {
      error.emplace(std::move(std::get<1>(item)));
      break;
    }
    chunks.push_back(std::move(std::get<0>(item)));
  }
  if (!chunks.empty()) {
    const fw::Instant now = query_clock_now(app);
    bool changed = true;
    if (const auto* latest = std::get_if<StreamLatest<D>>(&stream->fold)) {
      store_data(latest->latest_value(std::move(chunks.back())), true, now, app, changed);
    } else {
      const auto& reduce = std::get<StreamReduce<D>>(stream->fold);
      state_.update(app, [&](State& s) {
        // Moved out and back: the task never copies the accumulated value. Entry values are
        // made as mutable objects, so the reducer may change one that only it holds.
        std::shared_ptr<D> acc = std::const_pointer_cast<D>(std::move(s.data));
        if (!acc || reset_first) acc = std::make_shared<D>(reduce.initial_value());
        for (auto& chunk : chunks) reduce.reducer(acc, std::move(chunk));
        s.data = std::move(acc);
        s.status = QueryStatus::Success;
        s.error.reset();
        s.data_updated_at = now;
      });
    }
    update_entry_size(app);
    std::vector<fw::OneshotSender<Outcome>> waiters;
    {
      auto borrow = borrow_.exclusive();
      inner_.updated_at = now;
      inner_.invalidated = false;
      if (!inner_.in_flight) {
        fw::diag::panic("the streamed fetch lost its record while applying a batch");
      }
      inner_.in_flight->attempt = 0;
      inner_.in_flight->first_chunk_seen = true;
      waiters = std::move(inner_.in_flight->waiters);
      inner_.in_flight->waiters.clear();
    }
    refresh_entry_tags(app);
    set_fetch_state(FetchState{0, FetchStatus::Idle, 0}, app);
    const DataPtr data = data_untracked(app);
    for (auto& waiter : waiters) waiter.send(Outcome(data));
    refresh_entry_staleness(app);
  }
  if (!error) return true;
  settle_fetch_error(fetch_id, std::move(*error), app);
  return false;
}

template <QueryKey K, class D, class E>
void QueryEntry<K, D, E>::end_stream(std::uint64_t fetch_id, fw::App& app) {
  if (!inner_.in_flight || inner_.in_flight->fetch_id != fetch_id) return;
  InFlightFetch record = std::move(*inner_.in_flight);
  inner_.in_flight.reset();
  record.task.detach();
  const DataPtr data = data_untracked(app);
  for (auto& waiter : record.waiters) {
    if (data) waiter.send(Outcome(data));
  }
  record.waiters.clear();
  set_fetch_state(FetchState{0, FetchStatus::Idle, 0}, app);
  after_settle(app);
}

// ---- Watch ----

template <QueryKey K, class D, class E>
fw::Task<void> QueryEntry<K, D, E>::watch_task(std::weak_ptr<QueryEntry> entry,
                                               std::weak_ptr<QueryClient> client,
                                               fw::Receiver<std::monostate> notices,
                                               fw::AsyncApp app) {
  constexpr std::size_t kBatch = 1024;
  while (true) {
    auto batch = co_await notices.recv_batch(kBatch);
    if (batch.empty()) co_return;
    static_cast<void>(app.update([&](fw::App& a) {
      auto e = entry.lock();
      if (e && client.lock()) e->invalidate_and_refetch_entry(a);
    }));
  }
}

template <QueryKey K, class D, class E>
void QueryEntry<K, D, E>::start_watch(fw::App& app) {
  auto [sender, receiver] = fw::unbounded_channel<std::monostate>();
  Watch subscription;
  auto call = inner_.options->watch(key_, NoticeSink(std::move(sender)));
  subscription.forwarder =
      app.background().spawn(detail::await_holding(inner_.options, std::move(call)));
  subscription.task = app.foreground().spawn(
      watch_task(this->weak_from_this(), client_, std::move(receiver), app.to_async()));
  inner_.subscription = std::move(subscription);
}

template <QueryKey K, class D, class E>
void QueryEntry<K, D, E>::stop_subscription(std::optional<Watch> subscription) {
  subscription.reset();  // dropping the handles cancels both tasks
}

// ---- Observers ----

template <QueryKey K, class D, class E>
void QueryEntry<K, D, E>::apply_refetch_mode(RefetchTrigger mode, fw::App& app) {
  if (mode == RefetchTrigger::Always ||
      (mode == RefetchTrigger::IfStale && compute_stale(query_clock_now(app)))) {
    fetch_entry(false, app);
  }
}

template <QueryKey K, class D, class E>
void QueryEntry<K, D, E>::refetch_entry_on_mount(fw::App& app) {
  if (!data_untracked(app)) {
    fetch_entry(false, app);
    return;
  }
  apply_refetch_mode(inner_.options->refetch_on_mount.value_or(defaults_.refetch_on_mount),
                     app);
}

template <QueryKey K, class D, class E>
void QueryEntry<K, D, E>::attach_observer(OptionsPtr options, bool enabled, fw::App& app) {
  if (!fetch_signal_) {
    fetch_signal_.emplace(fetch_state_, app);
    stale_signal_.emplace(inner_.stale, app);
  }
  {
    auto borrow = borrow_.exclusive();
    ++inner_.observer_count;
    if (enabled) ++inner_.enabled_observer_count;
    inner_.unobserved_since = query_clock_now(app);
    ++inner_.linger_timer_generation;
  }
  set_entry_options(std::move(options), app);
  if (auto c = client()) c->notify_query_client_changed(app);
  refresh_entry_staleness(app);
  if (!inner_.subscription && inner_.options->watch) start_watch(app);
  if (inner_.options->refetch_interval && !inner_.interval_armed) arm_interval(app);
  if (enabled) refetch_entry_on_mount(app);
}

template <QueryKey K, class D, class E>
void QueryEntry<K, D, E>::rebind_observer(OptionsPtr options, bool was_enabled, bool enabled,
                                          fw::App& app) {
  // The staleness and the watch stay as the attach left them. Options that bring an interval arm
  // it even on a rebind: the downloads list polls while the queue is busy, also when the queue
  // turns busy after the page bound its observer.
  set_entry_options(std::move(options), app);
  if (inner_.options->refetch_interval && !inner_.interval_armed) arm_interval(app);
  if (was_enabled == enabled) return;
  if (enabled) {
    ++inner_.enabled_observer_count;
    refetch_entry_on_mount(app);
  } else if (inner_.enabled_observer_count > 0) {
    --inner_.enabled_observer_count;
  }
}

template <QueryKey K, class D, class E>
bool QueryEntry<K, D, E>::drop_observer(bool was_enabled) {
  auto borrow = borrow_.exclusive();
  const std::uint32_t before = inner_.observer_count;
  if (inner_.observer_count > 0) --inner_.observer_count;
  if (was_enabled && inner_.enabled_observer_count > 0) --inner_.enabled_observer_count;
  return before < 2;
}

template <QueryKey K, class D, class E>
void QueryEntry<K, D, E>::detach_observer(bool was_enabled, fw::App& app) {
  if (drop_observer(was_enabled)) {
    unobserved(app);
  } else if (auto c = client()) {
    c->notify_query_client_changed(app);
  }
}

template <QueryKey K, class D, class E>
void QueryEntry<K, D, E>::unobserved(fw::App& app) {
  std::optional<Watch> subscription;
  bool idle = false;
  bool cancel_now = false;
  bool delayed_cancel = false;
  fw::Duration delay{};
  std::uint32_t linger_gen = 0;
  {
    auto borrow = borrow_.exclusive();
    idle = inner_.observer_count == 0 && !inner_.removed;
    if (idle) {
      inner_.interval_armed = false;
      inner_.interval_suspended = false;
      ++inner_.interval_timer_generation;
      subscription = std::exchange(inner_.subscription, std::nullopt);
    }
    if (inner_.in_flight && idle) {
      if (is_streamed()) {
        delayed_cancel = true;
        delay = inner_.options->stream_cancel_delay.value_or(defaults_.stream_cancel_delay);
        linger_gen = inner_.linger_timer_generation;
      } else if (inner_.in_flight->waiters.empty() && !inner_.options->keep_unobserved_fetch) {
        cancel_now = true;
      }
    }
  }
  if (auto c = client()) c->notify_query_client_changed(app);
  if (subscription) {
    stop_subscription(std::move(subscription));
    {
      auto borrow = borrow_.exclusive();
      inner_.invalidated = true;  // changes can no longer be seen
    }
    write_stale(true, app);
  }
  if (cancel_now) cancel_entry_fetch(app);
  if (delayed_cancel) {
    const fw::Instant at = detail::deadline_or_panic(query_clock_now(app), delay);
    push_query_timer(at, QueryTimerKind::Linger, linger_gen, app);
  } else if (idle) {
    release(app);
  }
}

// ---- Interval ----

template <QueryKey K, class D, class E>
void QueryEntry<K, D, E>::arm_interval(fw::App& app) {
  inner_.interval_armed = true;
  inner_.interval_suspended = false;
  ++inner_.interval_timer_generation;
  const fw::Instant at = checked_add(query_clock_now(app), *inner_.options->refetch_interval)
                             .value_or(fw::Instant::max());
  push_query_timer(at, QueryTimerKind::Interval, inner_.interval_timer_generation, app);
}

template <QueryKey K, class D, class E>
void QueryEntry<K, D, E>::interval_tick(std::uint32_t generation, fw::App& app) {
  std::optional<fw::Duration> every;
  bool in_background = false;
  bool fetch_now = false;
  {
    auto borrow = borrow_.shared();
    if (!inner_.interval_armed || generation != inner_.interval_timer_generation ||
        inner_.removed) {
      return;
    }
    every = inner_.options->refetch_interval;
    in_background = interval_in_background();
    fetch_now = inner_.enabled_observer_count > 0 && !inner_.in_flight;
  }
  if (!every) {
    auto borrow = borrow_.exclusive();
    inner_.interval_armed = false;
    return;
  }
  if (!in_background && !query_app_visible(app)) {
    auto borrow = borrow_.exclusive();
    inner_.interval_suspended = true;
    return;
  }
  if (fetch_now) fetch_entry(false, app);
  // The next tick keeps the generation: only a new arming voids the ticks before it.
  const fw::Instant at = detail::deadline_or_panic(query_clock_now(app), *every);
  push_query_timer(at, QueryTimerKind::Interval, generation, app);
}

// ---- Client-driven operations ----

template <QueryKey K, class D, class E>
void QueryEntry<K, D, E>::invalidate_entry(fw::App& app) {
  {
    auto borrow = borrow_.exclusive();
    inner_.invalidated = true;
  }
  write_stale(true, app);
  emit(inspect::kInvalidated, 0, 0, app);
}

template <QueryKey K, class D, class E>
void QueryEntry<K, D, E>::invalidate_and_refetch_entry(fw::App& app) {
  // Marked as `invalidate_entry` marks, but not reported: the inspector hears of invalidations
  // the client asks for, not of each change notice.
  std::uint32_t enabled = 0;
  bool in_flight = false;
  bool streamed = false;
  {
    auto borrow = borrow_.exclusive();
    inner_.invalidated = true;
    enabled = inner_.enabled_observer_count;
    in_flight = inner_.in_flight.has_value();
    streamed = is_streamed();
  }
  write_stale(true, app);
  if (enabled == 0) return;
  if (streamed) {
    fetch_entry(true, app);
  } else if (in_flight) {
    auto borrow = borrow_.exclusive();
    inner_.refetch_pending = true;
  } else {
    fetch_entry(false, app);
  }
}

template <QueryKey K, class D, class E>
void QueryEntry<K, D, E>::cancel_entry(fw::App& app) {
  cancel_entry_fetch(app);
  bool no_observers = false;
  {
    auto borrow = borrow_.shared();
    no_observers = inner_.observer_count == 0;
  }
  if (no_observers) release(app);
}

template <QueryKey K, class D, class E>
void QueryEntry<K, D, E>::reset_entry(fw::App& app) {
  cancel_entry_fetch(app);
  // Held across the initial-data call, which may replace the entry's options.
  OptionsPtr options;
  {
    auto borrow = borrow_.shared();
    options = inner_.options;
  }
  const fw::Instant now = query_clock_now(app);
  std::optional<D> data;
  if (options->initial_data) data = options->initial_data(app);
  State initial;
  if (data) {
    initial.data = std::make_shared<D>(std::move(*data));
    initial.status = QueryStatus::Success;
    initial.data_updated_at = options->initial_data_updated_at.value_or(now);
  }
  {
    auto borrow = borrow_.exclusive();
    inner_.updated_at = initial.data_updated_at;
    inner_.invalidated = false;
  }
  state_.set_always(std::move(initial), app);
  update_entry_size(app);
  set_fetch_state(FetchState{}, app);
  refresh_entry_staleness(app);
  options.reset();
  bool refetch = false;
  {
    auto borrow = borrow_.shared();
    refetch = inner_.enabled_observer_count > 0;
  }
  if (refetch) fetch_entry(false, app);
}

template <QueryKey K, class D, class E>
void QueryEntry<K, D, E>::on_timer(QueryTimerAction payload, fw::App& app) {
  switch (payload.kind) {
    case QueryTimerKind::StaleCheck: {
      bool current = false;
      {
        auto borrow = borrow_.shared();
        current = payload.generation == inner_.stale_timer_generation;
      }
      if (current) refresh_entry_staleness(app);
      break;
    }
    case QueryTimerKind::Retry:
      check_fetch_network_mode(payload.fetch_id, app);
      break;
    case QueryTimerKind::Interval:
      interval_tick(payload.generation, app);
      break;
    case QueryTimerKind::Linger: {
      {
        auto borrow = borrow_.shared();
        if (payload.generation != inner_.linger_timer_generation || inner_.observer_count > 0 ||
            inner_.removed) {
          break;
        }
      }
      cancel_entry_fetch(app);
      {
        auto borrow = borrow_.exclusive();
        inner_.invalidated = true;
      }
      write_stale(true, app);
      release(app);
      break;
    }
  }
}

template <QueryKey K, class D, class E>
void QueryEntry<K, D, E>::window_focused(fw::App& app) {
  RefetchTrigger mode = RefetchTrigger::Never;
  {
    auto borrow = borrow_.shared();
    if (inner_.enabled_observer_count == 0) return;
    mode =
        inner_.options->refetch_on_window_focus.value_or(defaults_.refetch_on_window_focus);
  }
  apply_refetch_mode(mode, app);
}

template <QueryKey K, class D, class E>
void QueryEntry<K, D, E>::reconnected(fw::App& app) {
  std::optional<std::uint64_t> paused;
  RefetchTrigger mode = RefetchTrigger::Never;
  bool streamed = false;
  {
    auto borrow = borrow_.shared();
    if (inner_.in_flight && inner_.in_flight->paused) {
      paused = inner_.in_flight->fetch_id;
    } else if (inner_.enabled_observer_count == 0) {
      return;
    }
    mode = inner_.options->refetch_on_reconnect.value_or(defaults_.refetch_on_reconnect);
    streamed = is_streamed();
  }
  if (paused) {
    check_fetch_network_mode(*paused, app);
    return;
  }
  if (mode == RefetchTrigger::Always ||
      (mode == RefetchTrigger::IfStale && compute_stale(query_clock_now(app)))) {
    fetch_entry(streamed, app);
  }
}

template <QueryKey K, class D, class E>
void QueryEntry<K, D, E>::visibility_changed(bool visible, fw::App& app) {
  bool resume = false;
  bool streamed = false;
  bool enabled = false;
  bool in_flight = false;
  bool always_online = false;
  {
    auto borrow = borrow_.shared();
    if (interval_in_background()) return;
    resume = inner_.interval_suspended && inner_.interval_armed;
    streamed = is_streamed();
    enabled = inner_.enabled_observer_count > 0;
    in_flight = inner_.in_flight.has_value();
    always_online = network_mode() == NetworkMode::Always;
  }
  if (visible) {
    if (resume) {
      // An interval the options no longer have still gets its tick: the tick disarms it, so
      // that options bringing one later arm it again.
      fw::Duration every{};
      std::optional<fw::Instant> updated_at;
      std::uint32_t generation = 0;
      {
        auto borrow = borrow_.exclusive();
        inner_.interval_suspended = false;
        every = inner_.options->refetch_interval.value_or(fw::Duration{});
        updated_at = inner_.updated_at;
        generation = inner_.interval_timer_generation;
      }
      const fw::Instant now = query_clock_now(app);
      fw::Instant at = now;
      if (updated_at) at = std::max(now, detail::deadline_or_panic(*updated_at, every));
      push_query_timer(at, QueryTimerKind::Interval, generation, app);
    }
    if (!in_flight && streamed && enabled && !always_online &&
        compute_stale(query_clock_now(app))) {
      fetch_entry(false, app);
    }
    return;
  }
  if (streamed && in_flight && !always_online) {
    cancel_entry_fetch(app);
    {
      auto borrow = borrow_.exclusive();
      inner_.invalidated = true;
    }
    write_stale(true, app);
  }
}

template <QueryKey K, class D, class E>
void QueryEntry<K, D, E>::on_removed(fw::App& app) {
  cancel_entry_fetch(app);
  std::optional<Watch> subscription;
  {
    auto borrow = borrow_.exclusive();
    inner_.removed = true;
    inner_.interval_armed = false;
    subscription = std::exchange(inner_.subscription, std::nullopt);
  }
  stop_subscription(std::move(subscription));
}

template <QueryKey K, class D, class E>
EntrySnapshot QueryEntry<K, D, E>::entry_snapshot(bool include_data, fw::App& app) const {
  // Tracked reads: a computation or view that takes the snapshot follows the entry's result and,
  // when the entry has its signals, its fetch state and staleness.
  const State s = state_.get(app);
  const FetchState fetch = read_entry_fetch_state(app);
  const bool stale = is_stale(app);
  auto borrow = borrow_.shared();
  EntrySnapshot out;
  if (include_data && s.data) {
    if constexpr (requires { KeyTraits<K>::data_debug(*s.data); }) {
      out.data_text = multi_line_debug_text(KeyTraits<K>::data_debug(*s.data));
    } else if constexpr (fmt::is_formattable<D>::value) {
      out.data_text = multi_line_debug_text(fmt::format("{}", *s.data));
    }
  }
  out.gc_time = gc_time();
  const StaleTime st = stale_time();
  if (st.kind != StaleTime::Kind::Never) out.stale_time = st.after;
  out.serial = entry_id_;
  out.size = size_;
  out.observer_count = inner_.observer_count;
  out.has_enabled_observers = inner_.enabled_observer_count > 0;
  out.tag_texts.reserve(inner_.tags.size());
  for (const auto& tag : inner_.tags) out.tag_texts.push_back(tag_debug_text(tag));
  out.cache_key = segments_;
  out.key_text = key_debug();
  out.status = s.status;
  out.has_error = s.error != nullptr;
  out.error_count = s.error_count;
  out.data_updated_at = s.data_updated_at;
  out.error_updated_at = s.error_updated_at;
  out.failure_count = fetch.failure_count;
  out.fetch_status = fetch.status;
  out.fetch_meta = fetch.reason;
  out.stale = stale;
  out.label = inner_.options->label;
  out.type_name = key_type_name();
  return out;
}

// ---- Ensure data ----

namespace detail {

template <class Outcome>
fw::Task<std::optional<Outcome>> await_fetch_outcome(
    std::optional<fw::OneshotReceiver<Outcome>> receiver) {
  if (!receiver) co_return std::nullopt;
  auto outcome = co_await *receiver;
  if (!outcome) co_return std::nullopt;
  co_return std::move(*outcome);
}

}  // namespace detail

template <QueryKey K, class D, class E>
fw::Task<std::optional<FetchOutcome<D, E>>> ensure_query_data(
    QueryClient& client, const K& key, std::shared_ptr<const QueryOptions<K, D, E>> options,
    fw::App& app) {
  using Outcome = FetchOutcome<D, E>;
  if (!options->retry && !options->retry_if) {
    auto copy = std::make_shared<QueryOptions<K, D, E>>(*options);
    copy->retry = 0;
    options = std::move(copy);
  }
  auto [entry, created] = get_or_create_entry<K, D, E>(client, key, options, app);
  if (entry->observers() == 0) entry->set_entry_options(options, app);
  // Nothing to cancel: this releases it, starting its collection clock.
  if (created) entry->cancel_entry(app);
  if (entry->data_untracked(app) && entry->updated_at() && !entry->is_invalidated()) {
    // Fresh by the given options' stale time.
    const fw::Instant now = query_clock_now(app);
    const StaleTime st = options->stale_time.kind == StaleTime::Kind::ClientDefault
                             ? client.defaults(KeyTraits<K>::kDefaults).stale_time
                             : options->stale_time;
    auto due = st.kind == StaleTime::Kind::Never ? std::nullopt
                                                 : checked_add(*entry->updated_at(), st.after);
    // A stale time past the clock's end is never reached.
    if (st.kind == StaleTime::Kind::Never || !due || now < *due) {
      return fw::Task<std::optional<Outcome>>::ready(
          std::optional<Outcome>(Outcome(entry->data_untracked(app))));
    }
  }
  return app.foreground().spawn(detail::await_fetch_outcome<Outcome>(entry->fetch_and_wait(app)));
}

}  // namespace vorl::query
