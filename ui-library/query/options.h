#pragma once
// The records of a query: its options (shared, replaced whole, never changed in place), the state
// views read, the fetch state, the client's default sets that unset options resolve against, and
// the shapes of the fetchers.
//
// Durations are `fw::Duration`; an unset option is an empty optional and resolves against the key
// type's default set. Instants are on the framework's executor clock.

#include <fmt/format.h>

#include <concepts>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "framework/app/app.h"
#include "framework/async/channel.h"
#include "framework/async/task.h"
#include "framework/diag/panic.h"
#include "ui-library/query/fetch_context.h"
#include "ui-library/query/key.h"

namespace vorl::query {

enum class QueryStatus : std::uint8_t { Pending = 0, Error = 1, Success = 2 };
enum class FetchStatus : std::uint8_t { Idle = 0, Fetching = 1, Paused = 2 };
enum class RefetchTrigger : std::uint8_t { IfStale = 0, Always = 1, Never = 2 };

// When a fetch may run: Online pauses while the client is offline; Always never pauses;
// OfflineFirst runs its first attempt offline and pauses its retries.
enum class NetworkMode : std::uint8_t { Online = 0, Always = 1, OfflineFirst = 2 };

// What a fetch of an infinite query does (0 for every other query).
enum class PageDirection : std::uint8_t { Refetch = 0, Next = 1, Previous = 2 };

// How a streamed query's refetch treats the data it holds.
enum class StreamRefetchMode : std::uint8_t { Reset = 0, Append = 1, Replace = 2 };

// How long data stays fresh: the client default, never stale, or stale after a duration.
struct StaleTime {
  enum class Kind : std::uint8_t { ClientDefault, Never, After };
  Kind kind = Kind::ClientDefault;
  fw::Duration after{};

  static StaleTime client_default() { return {}; }
  static StaleTime never() { return {Kind::Never, {}}; }
  static StaleTime after_duration(fw::Duration d) { return {Kind::After, d}; }
  friend bool operator==(const StaleTime&, const StaleTime&) = default;
};

// A client default set.
struct QueryDefaults {
  fw::Duration gc_time{};
  fw::Duration stream_cancel_delay{};
  StaleTime stale_time;  // Never or After
  std::uint32_t retry = 0;
  bool refetch_interval_in_background = false;
  RefetchTrigger refetch_on_mount = RefetchTrigger::IfStale;
  RefetchTrigger refetch_on_window_focus = RefetchTrigger::IfStale;
  RefetchTrigger refetch_on_reconnect = RefetchTrigger::IfStale;
  NetworkMode network_mode = NetworkMode::Online;
};

// For key types fetched from outside sources: gc 300 s, stale at once, 3 retries, refetch on
// focus and reconnect when stale, paused while offline.
QueryDefaults network_query_defaults();
// For the local database and file system: gc 300 s, never stale, no retry, no refetch on focus or
// reconnect, never paused.
QueryDefaults local_query_defaults();

// The fetch state, one word: a write that changes nothing notifies nobody.
struct FetchState {
  std::uint32_t failure_count = 0;  // failed attempts of the current fetch
  FetchStatus status = FetchStatus::Idle;
  std::uint8_t reason = 0;  // the page direction of the current fetch
  friend bool operator==(const FetchState&, const FetchState&) = default;
};

// What views read of an entry. Data is kept when a later fetch fails.
template <class D, class E>
struct QueryState {
  std::optional<fw::Instant> data_updated_at;
  std::optional<fw::Instant> error_updated_at;
  std::shared_ptr<const D> data;
  std::shared_ptr<const E> error;
  std::uint32_t error_count = 0;
  QueryStatus status = QueryStatus::Pending;
};

// What an entry is doing at an instant: the client's filters, eviction and invalidation read it.
struct EntryActivity {
  std::uint32_t observer_count = 0;
  FetchStatus fetch_status = FetchStatus::Idle;
  bool has_enabled_observers = false;
  bool stale = false;
  bool active = false;  // a fetch in flight or an observer attached
  friend bool operator==(const EntryActivity&, const EntryActivity&) = default;
};

// Data shown while the bound entry has none: the data the observer showed before, or computed.
template <class D>
struct Placeholder {
  enum class Kind : std::uint8_t { KeepPrevious, Compute };
  Kind kind = Kind::KeepPrevious;
  std::function<D()> compute;

  static Placeholder keep_previous() { return {}; }
  static Placeholder computed(std::function<D()> f) { return {Kind::Compute, std::move(f)}; }
};

// ---- Fetchers ----
//
// A fetcher is called on the UI thread and returns a task, which the library runs where the
// fetcher's kind says. The library keeps the options, and so the fetcher's captures, alive while
// that task runs; whatever the task needs of other state it must own.

template <class K, class D, class E>
using BackgroundFetcher =
    std::function<fw::Task<std::expected<D, E>>(std::shared_ptr<const K>, FetcherContext)>;

template <class K, class D, class E>
using ForegroundFetcher = std::function<fw::Task<std::expected<D, E>>(
    std::shared_ptr<const K>, FetcherContext, std::shared_ptr<const D>, PageDirection,
    fw::AsyncApp)>;

// One chunk of a streamed fetch as the UI side receives it: the value the producer made, owned
// and opaque to the query library; the fold of the current options takes its type back. Moves
// between threads.
class StreamChunk {
 public:
  template <class C>
    requires(!std::same_as<std::remove_cvref_t<C>, StreamChunk>)
  explicit StreamChunk(C value)
      : held_(std::make_unique<Held<std::remove_cvref_t<C>>>(std::move(value))) {}

  // The value, moved out. A chunk of another type is a fold that does not belong to the stream:
  // the program stops.
  template <class C>
  C take() && {
    auto* held = dynamic_cast<Held<C>*>(held_.get());
    if (!held) fw::diag::panic("a streamed chunk met a fold of another type");
    return std::move(held->value);
  }

 private:
  struct Base {
    virtual ~Base() = default;
  };
  template <class C>
  struct Held final : Base {
    explicit Held(C v) : value(std::move(v)) {}
    C value;
  };
  std::unique_ptr<Base> held_;
};

// An item of a streamed fetch: a chunk or the stream's error.
template <class E>
using StreamItem = std::variant<StreamChunk, E>;

// How a streamed fetch turns its chunks into the data. Reduce: `reducer` applies each chunk to
// the accumulated value, which starts as `initial_value()`; it gets the shared value itself and
// may change it in place (when nobody else holds it) or put another in its place. Latest: the
// data is `latest_value` of the newest chunk of each batch.
template <class D>
struct StreamReduce {
  std::function<D()> initial_value;
  std::function<void(std::shared_ptr<D>&, StreamChunk)> reducer;
};
template <class D>
struct StreamLatest {
  std::function<D(StreamChunk)> latest_value;
};
template <class D>
using StreamFold = std::variant<StreamReduce<D>, StreamLatest<D>>;

// What a stream producer writes to. `chunk` and `error` return false once nobody listens, and the
// producer should then stop. Any thread.
template <class C, class E>
class StreamSink {
 public:
  StreamSink(std::function<bool(C)> chunk, std::function<bool(E)> error)
      : chunk_(std::move(chunk)), error_(std::move(error)) {}
  bool chunk(C value) const { return chunk_(std::move(value)); }
  bool error(E value) const { return error_(std::move(value)); }

 private:
  std::function<bool(C)> chunk_;
  std::function<bool(E)> error_;
};

// A streamed fetcher: `pump`, called on the UI thread, gives the task that runs on the background
// executor and forwards every item of the stream, in order, until the stream ends (the sender is
// dropped, which ends the channel). The entry reads `fold` from its options at every batch.
template <class K, class D, class E>
struct StreamFetch {
  StreamFold<D> fold;
  std::function<fw::Task<void>(std::shared_ptr<const K>, FetcherContext, fw::Sender<StreamItem<E>>)>
      pump;
  bool is_latest() const { return fold.index() == 1; }
};

// A stream producer: writes the chunks (or errors) of one attempt to the sink and returns when the
// stream ends.
template <class K, class C, class E>
using StreamProducer =
    std::function<fw::Task<void>(std::shared_ptr<const K>, FetcherContext, StreamSink<C, E>)>;

// A streamed fetcher of `producer`'s chunks with its own fold.
template <class K, class D, class E, class C>
std::shared_ptr<const StreamFetch<K, D, E>> stream_fetch(StreamProducer<K, C, E> producer,
                                                         StreamFold<D> fold);

// A streamed fetcher that folds chunks into the data, starting from `initial()`; a value that
// others hold too is copied before the chunk changes it.
template <class K, class D, class E, class C>
std::shared_ptr<const StreamFetch<K, D, E>> stream_fold(StreamProducer<K, C, E> producer,
                                                        std::function<D()> initial,
                                                        std::function<void(D&, const C&)> fold);

// A streamed fetcher whose data is the mapping of the last chunk of each batch.
template <class K, class D, class E, class C>
std::shared_ptr<const StreamFetch<K, D, E>> stream_map(StreamProducer<K, C, E> producer,
                                                       std::function<D(const C&)> map);

// A watch: writes one notice per change of what the key names, until the stream ends. Runs on the
// background executor; `notify` returns false once nobody listens.
class NoticeSink {
 public:
  explicit NoticeSink(fw::Sender<std::monostate> sender) : sender_(std::move(sender)) {}
  bool notify() const { return sender_.send(std::monostate{}).has_value(); }

 private:
  fw::Sender<std::monostate> sender_;
};

template <class K>
using WatchFn = std::function<fw::Task<void>(std::shared_ptr<const K>, NoticeSink)>;

// The options of a query, shared between its handles, its entry and its fetches.
template <class K, class D, class E>
struct QueryOptions {
  std::optional<Placeholder<D>> placeholder;
  // Data before the first fetch (none when it gives none).
  std::function<std::optional<D>(fw::App&)> initial_data;
  // A short name that entry snapshots carry (characters shared); nothing else reads it.
  std::shared_ptr<const std::string> label;
  std::optional<std::uint32_t> retry;
  std::optional<fw::Duration> gc_time;
  // When the initial data counts as written; unset: the moment it is applied.
  std::optional<fw::Instant> initial_data_updated_at;
  std::optional<fw::Duration> refetch_interval;
  std::optional<fw::Duration> stream_cancel_delay;
  StaleTime stale_time;
  BackgroundFetcher<K, D, E> fetch_background;
  // (attempt, error) -> retry?
  std::function<bool(std::uint32_t, const E&)> retry_if;
  // (attempt, error) -> the delay, or none: give up.
  std::function<std::optional<fw::Duration>(std::uint32_t, const E&)> retry_delay;
  WatchFn<K> watch;
  std::shared_ptr<const StreamFetch<K, D, E>> fetch_stream;
  TagList static_tags;
  std::function<std::vector<Tag>(const D&)> tags_fn;
  ForegroundFetcher<K, D, E> fetch_foreground;
  // An infinite query's page test: would a fetch in this direction fetch something?
  std::function<bool(const D&, PageDirection)> has_page;
  std::function<std::uint64_t(const D&)> size_fn;
  bool enabled = true;
  bool keep_unobserved_fetch = false;
  std::optional<bool> refetch_interval_in_background;
  std::optional<RefetchTrigger> refetch_on_mount;
  std::optional<RefetchTrigger> refetch_on_window_focus;
  std::optional<RefetchTrigger> refetch_on_reconnect;
  std::optional<StreamRefetchMode> stream_refetch_mode;
  std::optional<NetworkMode> network_mode;
};

// The default retry delay after the failed attempt `attempt`: 1 s, 2 s, 4 s, ... capped at 30 s.
fw::Duration default_retry_delay(std::uint32_t attempt);

// `at + d`, or none when the sum cannot be represented.
std::optional<fw::Instant> checked_add(fw::Instant at, fw::Duration d);

// ---------------------------------------------------------------------------------------------
// Implementation.

namespace detail {

// Awaits `work` while holding `owner`, so that what the work's closure captured outlives it.
template <class Owner, class T>
fw::Task<T> await_holding([[maybe_unused]] std::shared_ptr<Owner> owner, fw::Task<T> work) {
  co_return co_await std::move(work);
}

// The display text of an error, when its type is formattable.
template <class E>
std::string error_text_of(const E& error) {
  if constexpr (fmt::is_formattable<E>::value) {
    return fmt::format("{}", error);
  } else {
    return {};
  }
}

}  // namespace detail

template <class K, class D, class E, class C>
std::shared_ptr<const StreamFetch<K, D, E>> stream_fetch(StreamProducer<K, C, E> producer,
                                                         StreamFold<D> fold) {
  auto fetch = std::make_shared<StreamFetch<K, D, E>>();
  fetch->fold = std::move(fold);
  fetch->pump = [producer = std::move(producer)](std::shared_ptr<const K> key,
                                                 FetcherContext context,
                                                 fw::Sender<StreamItem<E>> sender) {
    StreamSink<C, E> sink(
        [sender](C chunk) {
          return sender.send(StreamItem<E>(std::in_place_index<0>, StreamChunk(std::move(chunk))))
              .has_value();
        },
        [sender](E error) {
          return sender.send(StreamItem<E>(std::in_place_index<1>, std::move(error))).has_value();
        });
    return producer(std::move(key), std::move(context), std::move(sink));
  };
  return fetch;
}

template <class K, class D, class E, class C>
std::shared_ptr<const StreamFetch<K, D, E>> stream_fold(StreamProducer<K, C, E> producer,
                                                        std::function<D()> initial,
                                                        std::function<void(D&, const C&)> fold) {
  StreamReduce<D> reduce;
  reduce.initial_value = std::move(initial);
  reduce.reducer = [fold = std::move(fold)](std::shared_ptr<D>& acc, StreamChunk chunk) {
    const C value = std::move(chunk).template take<C>();
    // Views may still hold the value of the last batch: they keep what they were shown.
    if (acc.use_count() > 1) acc = std::make_shared<D>(std::as_const(*acc));
    fold(*acc, value);
  };
  return stream_fetch<K, D, E, C>(std::move(producer), StreamFold<D>(std::move(reduce)));
}

template <class K, class D, class E, class C>
std::shared_ptr<const StreamFetch<K, D, E>> stream_map(StreamProducer<K, C, E> producer,
                                                       std::function<D(const C&)> map) {
  StreamLatest<D> latest;
  latest.latest_value = [map = std::move(map)](StreamChunk chunk) {
    return map(std::move(chunk).template take<C>());
  };
  return stream_fetch<K, D, E, C>(std::move(producer), StreamFold<D>(std::move(latest)));
}

}  // namespace vorl::query
