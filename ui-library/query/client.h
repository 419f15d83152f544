#pragma once
// The query client: the application's one query cache. It owns every entry in a table with three
// indexes (by key hash, by key prefix, by tag), the two default sets, the online flag and the
// change counter (signals), the id counter, the limits (2000 entries, 32 MiB of data), the timer
// heap with its single wake-up, the invalidation, release and connectivity channels with their
// tasks, the inspector and hooks, and the shared state of mutations.
//
// The client never knows key or data types: it reaches entries through `ErasedQueryEntry`.
// Everything runs on the UI thread inside an update of the app; only the senders of the
// invalidation and release channels, the connectivity notification and the callback queue cross
// threads. The client's bookkeeping sits behind one borrow flag, and no operation calls into an
// entry, a hook or a signal while it holds it.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "framework/app/app.h"
#include "framework/async/channel.h"
#include "framework/async/task.h"
#include "ui-library/query/detail/borrow.h"
#include "ui-library/query/fetch_context.h"
#include "ui-library/query/key.h"
#include "ui-library/query/options.h"
#include "ui-library/use/signal.h"

namespace vorl::query {

class QueryClient;
struct MutationCenter;

// ---- Records the client and its callers share ----

// What a query timer does when it is due.
enum class QueryTimerKind : std::uint32_t {
  StaleCheck = 0,  // generation: the stale-timer generation
  Retry = 1,       // fetch_id: the fetch to continue
  Interval = 2,    // generation: the interval-timer generation
  Linger = 3,      // generation: the linger-timer generation
};

// The payload every query timer hands to its entry's `on_timer`.
struct QueryTimerAction {
  QueryTimerKind kind = QueryTimerKind::StaleCheck;
  std::uint32_t generation = 0;
  std::uint64_t fetch_id = 0;
};

// Inspector event codes.
namespace inspect {
inline constexpr std::uint8_t kCreated = 0;
inline constexpr std::uint8_t kFetchStarted = 1;
inline constexpr std::uint8_t kFetchPaused = 2;
inline constexpr std::uint8_t kRetryScheduled = 3;
inline constexpr std::uint8_t kSucceeded = 4;
inline constexpr std::uint8_t kFailed = 5;
inline constexpr std::uint8_t kInvalidated = 7;
inline constexpr std::uint8_t kRemoved = 8;
}  // namespace inspect

struct QueryInspectEvent {
  std::uint8_t code = 0;
  // kFetchStarted: the fetch's page direction; kSucceeded: 1 when the stored data object changed.
  std::uint8_t flags = 0;
  // kRetryScheduled: the attempt number; kFailed: the failure count.
  std::uint32_t count = 0;
  std::string key;
  std::string_view key_type_name;
  std::uint64_t entry_id = 0;
};

// What the client's error hook is told when a query fails for good.
struct QueryErrorReport {
  std::string key_text;
  std::vector<std::string> segments;
  std::string_view key_type_name;
  std::shared_ptr<const void> error;  // the query's shared error
  std::string error_text;             // its display text, when the error type is formattable
};

// A self-contained description of one entry for inspection tools; it refers to nothing of the
// entry. Stale and gc times are resolved against the key type's default set.
struct EntrySnapshot {
  std::string_view type_name;  // the key type's full name
  KeySegments cache_key;
  std::string key_text;                  // single-line debug text of the key
  std::vector<std::string> tag_texts;    // each tag's single-line debug text, in the entry's order
  std::optional<std::string> data_text;  // multi-line debug text; only when asked for and held
  std::uint64_t serial = 0;  // the entry's id
  std::uint64_t size = 0;    // the weight of its data
  std::shared_ptr<const std::string> label;  // the options' label; null: none
  QueryStatus status = QueryStatus::Pending;
  bool has_error = false;
  std::uint32_t error_count = 0;
  std::optional<fw::Instant> data_updated_at;
  std::optional<fw::Instant> error_updated_at;
  std::uint32_t failure_count = 0;
  FetchStatus fetch_status = FetchStatus::Idle;
  std::uint8_t fetch_meta = 0;
  bool stale = false;
  std::uint32_t observer_count = 0;
  bool has_enabled_observers = false;
  std::optional<fw::Duration> stale_time;  // none: never stale
  fw::Duration gc_time{};
};

// The entry operation table: how the client, its timers and its tasks reach an entry of any key
// and data type. UI thread only.
class ErasedQueryEntry {
 public:
  virtual ~ErasedQueryEntry() = default;

  // In the order every implementation and caller shares; the field readers are plain reads, no
  // borrow and no allocation.
  virtual std::type_index key_type_id() const = 0;
  virtual std::string_view key_type_name() const = 0;
  const KeySegments& entry_cache_key() const { return segments_; }
  std::uint64_t entry_key_hash() const { return key_hash_; }
  virtual std::string key_debug() const = 0;
  // The key, for code that knows its type (see `KeyRef`).
  virtual const void* key_any() const = 0;
  // The number the entry got from the counter that entries and fetches share.
  std::uint64_t entry_id() const { return entry_id_; }
  virtual EntryActivity entry_activity(fw::Instant now) const = 0;
  // The last attach or release; unset for an entry never observed nor released.
  virtual std::optional<fw::Instant> entry_unobserved_since() const = 0;
  // unobserved_since + gc time while the entry is not removed and has no observers and no fetch.
  virtual std::optional<fw::Instant> entry_gc_deadline() const = 0;
  virtual TagList entry_tags() const = 0;
  virtual void invalidate_entry(fw::App& app) = 0;
  virtual void refetch_entry(bool cancel_refetch, fw::App& app) = 0;
  virtual void cancel_entry(fw::App& app) = 0;
  virtual void reset_entry(fw::App& app) = 0;
  virtual void on_timer(QueryTimerAction payload, fw::App& app) = 0;
  virtual void unobserved(fw::App& app) = 0;
  virtual void invalidate_and_refetch_entry(fw::App& app) = 0;
  virtual void window_focused(fw::App& app) = 0;
  virtual void reconnected(fw::App& app) = 0;
  virtual void visibility_changed(bool visible, fw::App& app) = 0;
  virtual void on_removed(fw::App& app) = 0;
  virtual EntrySnapshot entry_snapshot(bool include_data, fw::App& app) const = 0;
  // A tracked read of the fetch status with its meta (the page direction of the fetch).
  virtual std::pair<FetchStatus, std::uint8_t> entry_fetch_status(fw::App& app) const = 0;
  std::uint64_t entry_size() const { return size_; }

  // The table slot while the entry is in the table.
  std::optional<std::uint32_t> slot() const { return slot_; }

 protected:
  ErasedQueryEntry(KeySegments segments, std::uint64_t key_hash, std::uint64_t entry_id)
      : segments_(std::move(segments)), key_hash_(key_hash), entry_id_(entry_id) {}

  KeySegments segments_;
  std::uint64_t key_hash_ = 0;
  std::uint64_t entry_id_ = 0;
  std::uint64_t size_ = 0;
  std::optional<std::uint32_t> slot_;

 private:
  friend class QueryClient;
};

using EntryPtr = std::shared_ptr<ErasedQueryEntry>;

// ---- Filters ----

// A key for code that knows its type: `as<K>()` gives it when the type matches.
struct KeyRef {
  std::type_index type;
  const void* key;
  template <class K>
  const K* as() const {
    return type == std::type_index(typeid(K)) ? static_cast<const K*>(key) : nullptr;
  }
};

// What a filter's state predicate sees of an entry.
struct QueryEntrySummary {
  const KeySegments& key_segments;
  std::string key_debug;
  std::string_view key_type_name;
  std::uint32_t observers = 0;
  FetchStatus fetch_status = FetchStatus::Idle;
  bool has_enabled_observers = false;
  bool stale = false;
};

namespace filter_target {
struct All {};
struct KeyPrefix {
  KeySegments segments;  // empty: every entry
};
struct ExactKey {
  std::uint64_t hash = 0;
  std::function<bool(const KeyRef&)> equals;
};
struct Tag {
  query::Tag tag;  // id kAnyTagId: the kind under every id
};
}  // namespace filter_target

using QueryFilterTarget = std::variant<filter_target::All, filter_target::KeyPrefix,
                                       filter_target::ExactKey, filter_target::Tag>;

// A group of entries: candidates by target, then every set condition must hold. An ExactKey
// target without key_type matches nothing.
struct QueryFilter {
  std::optional<std::type_index> key_type;
  QueryFilterTarget target = filter_target::All{};
  std::function<bool(const KeyRef&)> key_predicate;
  std::function<bool(const QueryEntrySummary&)> state_predicate;
  std::optional<bool> active;  // has enabled observers
  std::optional<bool> stale;
  std::optional<FetchStatus> fetch_status;
};

QueryFilter key_prefix_filter(KeySegments prefix);
QueryFilter tag_filter(Tag tag);

// ---- Invalidation ----

// Which entries `invalidate_query_entries` refetches after marking them.
enum class RefetchType : std::uint8_t {
  Active = 0,    // with at least one enabled observer
  Inactive = 1,  // without observers
  All = 2,       // both of the above
  Skip = 3,      // none
};

// One message of the invalidation channel.
struct InvalidationRequest {
  enum class Kind : std::uint8_t { ByTag = 0, ByFilter = 1, ByKeyPrefix = 2, Everything = 3 };
  Kind kind = Kind::Everything;
  Tag tag;
  std::move_only_function<QueryFilter()> make_filter;  // runs once, on the UI thread
  KeySegments prefix;

  static InvalidationRequest by_tag(Tag tag);
  static InvalidationRequest by_filter(std::move_only_function<QueryFilter()> make_filter);
  static InvalidationRequest by_key_prefix(KeySegments prefix);
  static InvalidationRequest everything();
};

// ---- The client ----

using QueryInspector = std::function<void(const QueryInspectEvent&, fw::App&)>;
using QueryErrorHook = std::function<void(const QueryErrorReport&, fw::App&)>;
using QueryTrimHook = std::function<void(fw::App&)>;

class QueryClient : public std::enable_shared_from_this<QueryClient> {
 public:
  static constexpr std::uint64_t kMaxEntries = 2000;
  static constexpr std::uint64_t kSizeBudget = 32 * 1024 * 1024;
  static constexpr std::uint64_t kTrimThreshold = 4 * 1024 * 1024;

  // Made by query_client() only.
  struct PassKey {
   private:
    friend std::shared_ptr<QueryClient> query_client(fw::App& app);
    PassKey() = default;
  };
  QueryClient(PassKey, fw::App& app);
  ~QueryClient();
  QueryClient(const QueryClient&) = delete;
  QueryClient& operator=(const QueryClient&) = delete;

  const QueryDefaults& defaults(DefaultSet set) const {
    return set == DefaultSet::Network ? network_defaults_ : local_defaults_;
  }
  // Connectivity as the client knows it; true at start and while nothing is watched.
  const use::Signal<bool>& online() const { return online_; }
  // Raised by one on every structural change of the cache.
  const use::Signal<std::uint64_t>& changes() const { return changes_; }
  const std::shared_ptr<CallbackQueue>& callback_queue() const { return callback_queue_; }
  MutationCenter& mutations() { return *mutations_; }
  bool owner_thread() const { return std::this_thread::get_id() == owner_thread_; }

  // The next id of the counter that entries and fetches share; the first is 1.
  std::uint64_t next_id() { return ++next_id_; }

  // ---- The entry table ----

  // Stores a new entry: takes a slot (the most recently freed one first), indexes its key hash
  // and prefix fingerprint, and records the slot in the entry.
  std::uint32_t register_entry(EntryPtr entry);

  // The first entry under `hash` that `accept(const ErasedQueryEntry&)` accepts.
  template <class F>
  EntryPtr find_by_hash(std::uint64_t hash, F&& accept);

  // The entries `filter` selects, in candidate order, each with a new reference.
  std::vector<EntryPtr> collect_matching_query_entries(const QueryFilter& filter, fw::App& app);

  // Evicts unused entries, the one released longest ago first, while the table holds more than
  // kMaxEntries; never `spare` and never an entry in use.
  void enforce_entry_limit(std::uint32_t spare, fw::App& app);

  // Accounts a change of one entry's data size and evicts unused entries holding data, oldest
  // release first, while the total is over budget; never the entry at `slot`.
  void enforce_size_budget(std::uint32_t slot, std::uint64_t old_size, std::uint64_t new_size,
                           fw::App& app);

  // Takes the entry at `slot` out of the table and its indexes, calls its `on_removed`, emits event
  // 8 and raises the change counter. Nothing for an empty slot.
  void remove_entry(std::uint32_t slot, fw::App& app);

  // Every entry of the table in slot order, each with a new reference.
  std::vector<EntryPtr> snapshot_entries() const;

  std::uint64_t live_entries() const { return live_entries_; }
  std::uint64_t total_size() const { return total_size_; }

  void notify_query_client_changed(fw::App& app);
  void emit_query_inspect_event(const ErasedQueryEntry& entry, std::uint8_t code,
                                std::uint8_t flags, std::uint32_t count, fw::App& app);
  void report_error(const QueryErrorReport& report, fw::App& app);

  // ---- Timers ----

  // Pushes an entry timer and arms the wake-up for it when it is the earliest.
  void push_query_timer(fw::Instant at, std::weak_ptr<ErasedQueryEntry> entry,
                        QueryTimerAction payload, fw::App& app);
  // Moves the collection instant to `at` when none is set or it is later, and re-arms.
  void move_query_wakeup_earlier(fw::Instant at, fw::App& app);
  // One firing of the wake-up: due timers in order, then the collection pass when due.
  void run_query_timers(fw::App& app);

  std::optional<fw::Instant> wakeup_at() const { return wakeup_at_; }
  std::size_t pending_timers() const { return timers_.size(); }

  // ---- Invalidation ----

  // Marks each entry invalidated, then refetches it per `type`.
  void invalidate_query_entries(const std::vector<EntryPtr>& entries, bool cancel_refetch,
                                RefetchType type, fw::App& app);
  // Moves `slot` from the tags of `old_tags` to those of `new_tags`.
  void update_query_tag_index(std::uint32_t slot, const TagList& old_tags, const TagList& new_tags);
  // A sender of the invalidation channel, for any thread.
  fw::Sender<InvalidationRequest> invalidation_sender() const { return invalidation_tx_; }
  // Runs one batch of requests (the invalidation task's step).
  void run_invalidation_batch(std::vector<InvalidationRequest> batch, fw::App& app);

  // ---- Release channel and connectivity ----

  // Hands an entry whose last observer went back to the UI thread: its `unobserved` runs on the
  // next wake of the release task. Dropped when the channel is closed.
  void post_entry_release(std::weak_ptr<ErasedQueryEntry> entry) const;

  // True while a connectivity source is registered.
  bool watches_connectivity() const { return connectivity_registration_.has_value(); }

  // ---- Hooks ----

  void set_inspector(std::shared_ptr<QueryInspector> inspector) {
    inspector_ = std::move(inspector);
  }
  void set_error_hook(std::shared_ptr<QueryErrorHook> hook) { error_hook_ = std::move(hook); }
  bool has_error_hook() const { return error_hook_ != nullptr; }
  void set_trim_hook(std::shared_ptr<QueryTrimHook> hook) { trim_hook_ = std::move(hook); }

 private:
  friend std::shared_ptr<QueryClient> query_client(fw::App& app);

  struct Slot {
    EntryPtr entry;
    std::uint32_t next_free = 0;
  };
  struct QueryTimer {
    QueryTimerAction payload;
    fw::Instant at;
    std::weak_ptr<ErasedQueryEntry> entry;
    std::uint64_t seq = 0;
  };
  struct LaterTimer {
    bool operator()(const QueryTimer& a, const QueryTimer& b) const {
      return a.at != b.at ? a.at > b.at : a.seq > b.seq;
    }
  };

  struct Channels;
  QueryClient(fw::App& app, Channels channels);
  void start_tasks(fw::App& app);
  void rearm_query_timer(fw::Instant at, fw::App& app);
  // A task that sleeps until `at` and then runs the due timers.
  fw::Task<void> spawn_query_timer_task(fw::Instant at, fw::App& app);
  std::optional<std::uint32_t> pick_eviction(std::optional<std::uint32_t> spare, bool with_data,
                                             fw::Instant now) const;
  bool matches(const ErasedQueryEntry& entry, const QueryFilter& filter, fw::Instant now) const;

  QueryDefaults network_defaults_;
  QueryDefaults local_defaults_;
  use::Signal<bool> online_;
  use::Signal<std::uint64_t> changes_;
  std::unique_ptr<MutationCenter> mutations_;
  std::shared_ptr<CallbackQueue> callback_queue_;
  std::thread::id owner_thread_;

  mutable detail::BorrowFlag inner_;
  std::vector<Slot> entries_;
  std::optional<std::uint32_t> free_head_;
  std::uint64_t live_entries_ = 0;
  std::vector<std::uint64_t> prefix_fingerprints_;
  std::vector<QueryTimer> timers_;
  std::uint64_t timer_seq_ = 0;
  std::optional<fw::Instant> collect_at_;
  std::optional<fw::Instant> wakeup_at_;
  fw::Task<void> wakeup_task_;
  std::unordered_map<std::uint64_t, InlineList<std::uint32_t, 1>> key_index_;
  std::unordered_map<Tag, InlineList<std::uint32_t, 4>, TagHash> tag_index_;

  std::uint64_t next_id_ = 0;
  std::uint64_t total_size_ = 0;

  fw::Sender<std::weak_ptr<ErasedQueryEntry>> release_tx_;
  fw::Task<void> release_task_;
  fw::Sender<InvalidationRequest> invalidation_tx_;
  fw::Task<void> invalidation_task_;
  std::optional<fw::Subscription> connectivity_registration_;
  fw::Task<void> connectivity_task_;

  std::shared_ptr<QueryInspector> inspector_;
  std::shared_ptr<QueryErrorHook> error_hook_;
  std::shared_ptr<QueryTrimHook> trim_hook_;

  // Receiving ends, held from construction until the tasks start.
  struct PendingReceivers;
  std::unique_ptr<PendingReceivers> pending_receivers_;
};

// The app's client, created on first use (with its tasks, which first run after it is installed).
std::shared_ptr<QueryClient> query_client(fw::App& app);

// The app's client if it has been created.
std::shared_ptr<QueryClient> existing_query_client(fw::App& app);

// The instant every deadline of the cache is measured on.
inline fw::Instant query_clock_now(const fw::App& app) { return app.now(); }

// ---------------------------------------------------------------------------------------------
// Implementation.

namespace detail {
// Stops the program with "invalid key": a key index that names no entry.
[[noreturn]] void panic_invalid_key();
}  // namespace detail

template <class F>
EntryPtr QueryClient::find_by_hash(std::uint64_t hash, F&& accept) {
  auto borrow = inner_.shared();
  auto it = key_index_.find(hash);
  if (it == key_index_.end()) return nullptr;
  for (std::uint32_t slot : it->second) {
    // The index is updated before a slot is freed: a slot out of the table or empty is a fault.
    if (slot >= entries_.size() || !entries_[slot].entry) detail::panic_invalid_key();
    const auto& entry = entries_[slot].entry;
    if (accept(static_cast<const ErasedQueryEntry&>(*entry))) return entry;
  }
  return nullptr;
}

}  // namespace vorl::query
