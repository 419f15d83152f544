/*
 * Keeps an app's query entries in a table of numbered slots and finds, invalidates, refetches,
 * evicts and times them there. `key_index_`, `tag_index_` and `prefix_fingerprints_` refer to
 * entries by slot, so `register_entry`, `update_query_tag_index` and `remove_entry` must keep them
 * in agreement with the table. Invalidation requests and entry releases arrive through channels,
 * and a task for each handles them in batches inside an app update. A single wakeup task serves
 * both the timer heap and the collection deadline. Methods that change the table borrow `inner_`
 * exclusively and give it back before `on_timer`, `on_removed` or the hooks run.
 */
#include "ui-library/query/client.h"

#include <algorithm>
#include <set>

#include "framework/diag/panic.h"
#include "ui-library/query/connectivity.h"
#include "ui-library/query/mutation.h"

namespace vorl::query {
namespace {

// Holds the strong reference that keeps the client alive. The client's tasks hold weak ones,
// because the client owns those tasks and a strong reference would tie the two together for good.
struct QueryClientGlobal {
  std::shared_ptr<QueryClient> client;
};

[[noreturn]] void panic_empty_slot() { fw::diag::panic("a query index names an empty slot"); }

fw::Task<void> query_timer_task(std::weak_ptr<QueryClient> weak, fw::AsyncApp app,
                                fw::Duration delay) {
  co_await app.foreground().timer(delay);
  // The client is locked inside the update, after the wait, so a pending timer does not keep it
  // alive.
  static_cast<void>(app.update([&](fw::App& a) {
    if (auto client = weak.lock()) client->run_query_timers(a);
  }));
}

fw::Task<void> run_query_invalidator(std::weak_ptr<QueryClient> weak,
                                     fw::Receiver<InvalidationRequest> requests, fw::AsyncApp app) {
  while (true) {
    auto batch = co_await requests.recv_batch();
    // An empty batch ends the loop, and so does an update that can no longer run.
    if (batch.empty()) co_return;
    auto updated = app.update([&](fw::App& a) {
      if (auto client = weak.lock()) client->run_invalidation_batch(std::move(batch), a);
    });
    if (!updated) co_return;
  }
}

fw::Task<void> run_release_queue(std::weak_ptr<QueryClient> weak,
                                 fw::Receiver<std::weak_ptr<ErasedQueryEntry>> releases,
                                 fw::AsyncApp app) {
  while (true) {
    auto batch = co_await releases.recv_batch();
    if (batch.empty()) co_return;
    auto updated = app.update([&](fw::App& a) {
      if (!weak.lock()) return;
      for (const auto& weak_entry : batch) {
        // An entry that died while its release was queued is passed over.
        if (auto entry = weak_entry.lock()) entry->unobserved(a);
      }
    });
    if (!updated) co_return;
  }
}

fw::Task<void> watch_connectivity(std::weak_ptr<QueryClient> weak, fw::Receiver<bool> values,
                                  fw::AsyncApp app) {
  while (true) {
    auto batch = co_await values.recv_batch();
    if (batch.empty()) co_return;
    const bool online = batch.back();  // bursts coalesce: the latest wins
    auto updated = app.update([&](fw::App& a) {
      if (auto client = weak.lock()) set_client_online(*client, online, a);
    });
    if (!updated) co_return;
  }
}

}  // namespace

namespace detail {
void panic_invalid_key() { fw::diag::panic("invalid key"); }
}  // namespace detail

// Keeps the receiving ends between construction and `start_tasks`. Requests sent in that interval
// wait in the unbounded channels.
struct QueryClient::PendingReceivers {
  fw::Receiver<std::weak_ptr<ErasedQueryEntry>> release;
  fw::Receiver<InvalidationRequest> invalidation;
};

QueryFilter key_prefix_filter(KeySegments prefix) {
  QueryFilter filter;
  filter.target = filter_target::KeyPrefix{std::move(prefix)};
  return filter;
}

QueryFilter tag_filter(Tag tag) {
  QueryFilter filter;
  filter.target = filter_target::Tag{std::move(tag)};
  return filter;
}

InvalidationRequest InvalidationRequest::by_tag(Tag tag) {
  InvalidationRequest r;
  r.kind = Kind::ByTag;
  r.tag = std::move(tag);
  return r;
}

InvalidationRequest InvalidationRequest::by_filter(
    std::move_only_function<QueryFilter()> make_filter) {
  // The filter is not built here: `run_invalidation_batch` calls `make_filter` when it handles the
  // request, so the filter reflects that later moment.
  InvalidationRequest r;
  r.kind = Kind::ByFilter;
  r.make_filter = std::move(make_filter);
  return r;
}

InvalidationRequest InvalidationRequest::by_key_prefix(KeySegments prefix) {
  InvalidationRequest r;
  r.kind = Kind::ByKeyPrefix;
  r.prefix = std::move(prefix);
  return r;
}

// Relies on a default-constructed request having `Kind::Everything`; changing that default would
// change what this call means.
InvalidationRequest InvalidationRequest::everything() { return {}; }

// ---- Creation ----

struct QueryClient::Channels {
  std::pair<fw::Sender<std::weak_ptr<ErasedQueryEntry>>,
            fw::Receiver<std::weak_ptr<ErasedQueryEntry>>>
      release = fw::unbounded_channel<std::weak_ptr<ErasedQueryEntry>>();
  std::pair<fw::Sender<InvalidationRequest>, fw::Receiver<InvalidationRequest>> invalidation =
      fw::unbounded_channel<InvalidationRequest>();
};

QueryClient::QueryClient(PassKey, fw::App& app) : QueryClient(app, Channels{}) {}

// Takes both channels as one argument so that each pair can be split: the senders become members
// for the client's lifetime, the receivers wait for `start_tasks`.
QueryClient::QueryClient(fw::App& app, Channels channels)
    : network_defaults_(network_query_defaults()),
      local_defaults_(local_query_defaults()),
      online_(true, app),
      changes_(std::uint64_t{0}, app),
      mutations_(std::make_unique<MutationCenter>(app)),
      callback_queue_(std::make_shared<CallbackQueue>()),
      owner_thread_(std::this_thread::get_id()),
      release_tx_(std::move(channels.release.first)),
      invalidation_tx_(std::move(channels.invalidation.first)),
      pending_receivers_(std::make_unique<PendingReceivers>(PendingReceivers{
          std::move(channels.release.second), std::move(channels.invalidation.second)})) {}

// Defined here because `PendingReceivers` is complete only in this file, and destroying the
// `unique_ptr` to it needs the complete type.
QueryClient::~QueryClient() = default;

void QueryClient::start_tasks(fw::App& app) {
  // Empties `pending_receivers_`, so this must run once per client. It cannot be part of the
  // constructor: `weak_from_this` gives a usable pointer only after `make_shared` has set up the
  // owner, which is why `query_client` calls it next.
  auto receivers = std::move(pending_receivers_);
  std::weak_ptr<QueryClient> weak = weak_from_this();
  release_task_ = app.foreground().spawn(
      run_release_queue(weak, std::move(receivers->release), app.to_async()));
  invalidation_task_ = app.foreground().spawn(
      run_query_invalidator(weak, std::move(receivers->invalidation), app.to_async()));

  auto* provider = app.try_global<ConnectivityProvider>();
  // Without a provider `online_` keeps the `true` it was constructed with.
  if (provider == nullptr || !provider->source) return;
  auto [tx, rx] = fw::unbounded_channel<bool>();
  auto registration = provider->source->register_hints(
      [tx](ConnectivityLevel level) { on_connectivity_hint(tx, level); });
  if (!registration) return;  // runs as if always online
  connectivity_registration_ = std::move(*registration);
  connectivity_task_ =
      app.foreground().spawn(watch_connectivity(weak, std::move(rx), app.to_async()));
}

std::shared_ptr<QueryClient> query_client(fw::App& app) {
  // Later calls return the client made by the first. `existing_query_client` is for callers that
  // must not create one.
  if (auto* global = app.try_global<QueryClientGlobal>()) return global->client;
  auto client = std::make_shared<QueryClient>(QueryClient::PassKey{}, app);
  client->start_tasks(app);
  app.set_global(QueryClientGlobal{client});
  return client;
}

std::shared_ptr<QueryClient> existing_query_client(fw::App& app) {
  auto* global = app.try_global<QueryClientGlobal>();
  return global ? global->client : nullptr;
}

// ---- The entry table ----

std::uint32_t QueryClient::register_entry(EntryPtr entry) {
  auto borrow = inner_.exclusive();
  std::uint32_t slot;
  // Free slots form a list through `next_free`, whose last member points to itself. If slot 1 is
  // freed and then slot 2, the head is 2, 2 points to 1 and 1 points to 1. The next entry takes
  // slot 2, the one after it takes slot 1, and the self-reference then empties the list.
  if (free_head_) {
    slot = *free_head_;
    const std::uint32_t next = entries_[slot].next_free;
    free_head_ = next == slot ? std::nullopt : std::optional<std::uint32_t>(next);
  } else {
    slot = static_cast<std::uint32_t>(entries_.size());
    entries_.emplace_back();
  }
  ++live_entries_;
  // Different keys can share a hash, so the index holds a list of slots and lookups compare
  // further.
  key_index_[entry->entry_key_hash()].push_back(slot);
  // Runs parallel to `entries_`, so a prefix search can reject a slot without touching its entry.
  if (prefix_fingerprints_.size() <= slot) prefix_fingerprints_.resize(slot + 1, 0);
  prefix_fingerprints_[slot] = prefix_fingerprint(entry->entry_cache_key());
  entry->slot_ = slot;
  entries_[slot].entry = std::move(entry);
  return slot;
}

std::vector<EntryPtr> QueryClient::snapshot_entries() const {
  // The copies are strong pointers, so the caller can go on while entries are removed from the
  // table.
  auto borrow = inner_.shared();
  std::vector<EntryPtr> out;
  out.reserve(live_entries_);
  for (const auto& s : entries_) {
    if (s.entry) out.push_back(s.entry);
  }
  return out;
}

// Fields left unset in the filter do not restrict it. Key type and key predicate are tested first,
// and the entry's activity is worked out only when a condition on its state is present.
bool QueryClient::matches(const ErasedQueryEntry& entry, const QueryFilter& filter,
                          fw::Instant now) const {
  if (filter.key_type && *filter.key_type != entry.key_type_id()) return false;
  if (filter.key_predicate && !filter.key_predicate(KeyRef{entry.key_type_id(), entry.key_any()})) {
    return false;
  }
  if (!filter.active && !filter.stale && !filter.fetch_status && !filter.state_predicate)
    return true;
  const EntryActivity activity = entry.entry_activity(now);
  if (filter.active && *filter.active != activity.has_enabled_observers) return false;
  if (filter.stale && *filter.stale != activity.stale) return false;
  if (filter.fetch_status && *filter.fetch_status != activity.fetch_status) return false;
  if (filter.state_predicate) {
    QueryEntrySummary summary{entry.entry_cache_key(),
                              entry.key_debug(),
                              entry.key_type_name(),
                              activity.observer_count,
                              activity.fetch_status,
                              activity.has_enabled_observers,
                              activity.stale};
    if (!filter.state_predicate(summary)) return false;
  }
  return true;
}

std::vector<EntryPtr> QueryClient::collect_matching_query_entries(const QueryFilter& filter,
                                                                  fw::App& app) {
  const fw::Instant now = query_clock_now(app);
  // The predicates of the filter run under this borrow, so they must not add or remove entries:
  // the loops below are walking `entries_`.
  auto borrow = inner_.shared();
  std::vector<EntryPtr> out;
  auto consider = [&](std::uint32_t slot) {
    const auto& entry = entries_[slot].entry;
    // An index that still names an emptied slot has fallen out of step with the table, and that
    // stops the program.
    if (!entry) panic_empty_slot();
    if (matches(*entry, filter, now)) out.push_back(entry);
  };
  std::visit(
      [&](const auto& target) {
        using T = std::decay_t<decltype(target)>;
        if constexpr (std::is_same_v<T, filter_target::All>) {
          for (std::uint32_t s = 0; s < entries_.size(); ++s) {
            if (entries_[s].entry) consider(s);
          }
        } else if constexpr (std::is_same_v<T, filter_target::KeyPrefix>) {
          const auto& prefix = target.segments;
          // An empty prefix matches whatever the table holds, as `All` does.
          if (prefix.empty()) {
            for (std::uint32_t s = 0; s < entries_.size(); ++s) {
              if (entries_[s].entry) consider(s);
            }
            return;
          }
          const std::uint64_t want = prefix_fingerprint(prefix);
          // A prefix of one segment is compared by the low 32 bits of the fingerprint, a longer
          // one by all 64. Equal bits are just a hint, since fingerprints can collide;
          // `key_starts_with` makes the decision.
          const std::uint64_t mask = prefix.size() == 1 ? 0xFFFF'FFFF : ~std::uint64_t{0};
          for (std::uint32_t s = 0; s < entries_.size(); ++s) {
            if ((prefix_fingerprints_[s] & mask) != (want & mask)) continue;
            const auto& entry = entries_[s].entry;
            if (!entry || !key_starts_with(entry->entry_cache_key(), prefix)) continue;
            consider(s);
          }
        } else if constexpr (std::is_same_v<T, filter_target::ExactKey>) {
          // An exact key has no meaning without its type, so such a filter finds nothing.
          if (!filter.key_type) return;
          auto it = key_index_.find(target.hash);
          if (it == key_index_.end()) return;
          for (std::uint32_t s : it->second) {
            const auto& entry = entries_[s].entry;
            if (!entry) panic_empty_slot();
            if (entry->key_type_id() != *filter.key_type) continue;
            // Sorts out keys of the same type whose hashes happen to be equal.
            if (target.equals && !target.equals(KeyRef{entry->key_type_id(), entry->key_any()})) {
              continue;
            }
            consider(s);
          }
        } else {
          if (target.tag.id != kAnyTagId) {
            auto it = tag_index_.find(target.tag);
            if (it == tag_index_.end()) return;
            for (std::uint32_t s : it->second) consider(s);
            return;
          }
          // `kAnyTagId` stands for every tag of one kind. An entry may carry several of these, so
          // the set keeps it from being returned twice; it also yields the slots in ascending
          // order.
          std::set<std::uint32_t> slots;
          for (const auto& [tag, list] : tag_index_) {
            if (tag.kind == target.tag.kind) slots.insert(list.begin(), list.end());
          }
          for (std::uint32_t s : slots) consider(s);
        }
      },
      filter.target);
  return out;
}

// Finds the inactive entry that has gone unobserved longest. `spare` protects the slot the caller
// is working on, and `with_data` skips entries of size 0, whose removal would free nothing.
// Returns nothing when no entry qualifies.
std::optional<std::uint32_t> QueryClient::pick_eviction(std::optional<std::uint32_t> spare,
                                                        bool with_data, fw::Instant now) const {
  auto borrow = inner_.shared();
  std::optional<std::uint32_t> chosen;
  std::optional<fw::Instant> chosen_at;
  for (std::uint32_t s = 0; s < entries_.size(); ++s) {
    const auto& entry = entries_[s].entry;
    if (!entry || (spare && *spare == s)) continue;
    if (with_data && entry->entry_size() == 0) continue;
    if (entry->entry_activity(now).active) continue;
    const std::optional<fw::Instant> at = entry->entry_unobserved_since();
    // Never released counts as earliest; on equal instants the lower slot stays chosen.
    if (!chosen || (chosen_at && (!at || *at < *chosen_at))) {
      chosen = s;
      chosen_at = at;
    }
  }
  // An entry never released is one whose life has not begun: eviction waits for it.
  if (chosen && !chosen_at) return std::nullopt;
  return chosen;
}

void QueryClient::enforce_entry_limit(std::uint32_t spare, fw::App& app) {
  // Gives up when nothing can be evicted, so the table may stay above `kMaxEntries` while its
  // entries are in use.
  while (live_entries_ > kMaxEntries) {
    auto victim = pick_eviction(spare, false, query_clock_now(app));
    if (!victim) return;
    remove_entry(*victim, app);
  }
}

void QueryClient::enforce_size_budget(std::uint32_t slot, std::uint64_t old_size,
                                      std::uint64_t new_size, fw::App& app) {
  // Swaps the entry's old size for its new one: a total of 100 with 30 replaced by 50 becomes 120.
  // The comparison keeps the unsigned subtraction from wrapping round.
  total_size_ = (total_size_ >= old_size ? total_size_ - old_size : 0) + new_size;
  if (total_size_ <= kSizeBudget) return;
  std::uint64_t freed = 0;
  while (total_size_ > kSizeBudget) {
    // The entry that has just grown is spared, so one that exceeds the budget by itself stays.
    auto victim = pick_eviction(slot, true, query_clock_now(app));
    if (!victim) break;
    // Read before `remove_entry`, which empties the slot.
    freed += entries_[*victim].entry->entry_size();
    remove_entry(*victim, app);
  }
  // The hook runs once for the whole pass, not per entry, and only when the pass freed enough. The
  // local copy keeps the hook alive if it replaces itself while running.
  if (freed >= kTrimThreshold && trim_hook_) {
    auto hook = trim_hook_;
    (*hook)(app);
  }
}

void QueryClient::remove_entry(std::uint32_t slot, fw::App& app) {
  // Takes over the table's reference, so the entry lives until the callbacks at the end are done.
  EntryPtr entry;
  {
    auto borrow = inner_.exclusive();
    if (slot >= entries_.size() || !entries_[slot].entry) return;
    entry = std::move(entries_[slot].entry);
    // With an empty free list the slot points to itself, which marks the end for `register_entry`.
    entries_[slot].next_free = free_head_.value_or(slot);
    free_head_ = slot;
    --live_entries_;
    if (auto it = key_index_.find(entry->entry_key_hash()); it != key_index_.end()) {
      it->second.erase_value(slot);
      if (it->second.empty()) key_index_.erase(it);
    }
    // Uses the entry's current tags, so these must be the ones last given to
    // `update_query_tag_index`. A tag left behind would lead a later search to an empty slot.
    for (const auto& tag : entry->entry_tags()) {
      if (auto it = tag_index_.find(tag); it != tag_index_.end()) {
        it->second.erase_value(slot);
        if (it->second.empty()) tag_index_.erase(it);
      }
    }
    prefix_fingerprints_[slot] = 0;
    entry->slot_.reset();
  }
  const std::uint64_t size = entry->entry_size();
  total_size_ = total_size_ >= size ? total_size_ - size : 0;
  // The table is consistent and the borrow released by now, so the entry and the listeners can
  // call back into the client.
  entry->on_removed(app);
  emit_query_inspect_event(*entry, inspect::kRemoved, 0, 0, app);
  notify_query_client_changed(app);
}

void QueryClient::notify_query_client_changed(fw::App& app) {
  // The number itself carries no meaning; its change is what tells observers to look again.
  changes_.update(app, [](std::uint64_t& value) { ++value; });
}

void QueryClient::emit_query_inspect_event(const ErasedQueryEntry& entry, std::uint8_t code,
                                           std::uint8_t flags, std::uint32_t count, fw::App& app) {
  if (!inspector_) return;
  auto inspector = inspector_;  // it may replace itself while it runs
  QueryInspectEvent event{
      code, flags, count, entry.key_debug(), entry.key_type_name(), entry.entry_id()};
  (*inspector)(event, app);
}

void QueryClient::report_error(const QueryErrorReport& report, fw::App& app) {
  if (!error_hook_) return;
  // Copied for the same reason as the inspector above.
  auto hook = error_hook_;
  (*hook)(report, app);
}

// ---- Timers ----

void QueryClient::push_query_timer(fw::Instant at, std::weak_ptr<ErasedQueryEntry> entry,
                                   QueryTimerAction payload, fw::App& app) {
  auto borrow = inner_.exclusive();
  // Holds the entry weakly: a pending timer does not prolong its life, and `run_query_timers`
  // skips it once it is gone.
  timers_.push_back(QueryTimer{payload, at, std::move(entry), ++timer_seq_});
  std::push_heap(timers_.begin(), timers_.end(), LaterTimer{});
  rearm_query_timer(at, app);
}

void QueryClient::move_query_wakeup_earlier(fw::Instant at, fw::App& app) {
  auto borrow = inner_.exclusive();
  // The collection deadline only ever moves earlier here. A later request can be dropped because
  // each collection looks for the next deadline itself.
  if (collect_at_ && *collect_at_ <= at) return;
  collect_at_ = at;
  rearm_query_timer(at, app);
}

void QueryClient::rearm_query_timer(fw::Instant at, fw::App& app) {
  // A wakeup that is already due sooner will do: when it fires, `run_query_timers` arms the next
  // one. The callers hold the exclusive borrow, so this method takes none.
  if (wakeup_at_ && *wakeup_at_ <= at) return;
  // Replacing the task cancels the one armed for later.
  wakeup_task_ = spawn_query_timer_task(at, app);
  wakeup_at_ = at;
}

fw::Task<void> QueryClient::spawn_query_timer_task(fw::Instant at, fw::App& app) {
  const fw::Instant now = query_clock_now(app);
  // An instant already past gives a delay of zero, not a negative one.
  const fw::Duration delay = at > now ? at - now : fw::Duration::zero();
  return app.foreground().spawn(query_timer_task(weak_from_this(), app.to_async(), delay));
}

void QueryClient::run_query_timers(fw::App& app) {
  const fw::Instant now = query_clock_now(app);
  bool collect = false;
  std::vector<QueryTimer> due;
  fw::Task<void> own_task;
  {
    auto borrow = inner_.exclusive();
    wakeup_at_.reset();
    // Moves the handle of the task now running out of the member. Otherwise arming the next wakeup
    // would replace it, and so cancel the task in the middle of this call.
    own_task = std::move(wakeup_task_);
    if (collect_at_ && *collect_at_ <= now) {
      collect_at_.reset();
      collect = true;
    }
    // The heap keeps the earliest timer in front, so the loop can stop at the first one not yet
    // due. Due timers are gathered first and run after the borrow ends, because their handlers may
    // add new ones.
    while (!timers_.empty() && timers_.front().at <= now) {
      std::pop_heap(timers_.begin(), timers_.end(), LaterTimer{});
      due.push_back(std::move(timers_.back()));
      timers_.pop_back();
    }
  }
  // The running task's own handle: it ends right after this update.
  own_task.detach();

  for (auto& timer : due) {
    if (auto entry = timer.entry.lock()) entry->on_timer(timer.payload, app);
  }

  if (collect) {
    // Entries due within a second are collected together.
    const fw::Instant cutoff = now + std::chrono::seconds(1);
    std::vector<std::uint32_t> marked;
    std::optional<fw::Instant> earliest;
    {
      auto borrow = inner_.shared();
      for (std::uint32_t s = 0; s < entries_.size(); ++s) {
        const auto& entry = entries_[s].entry;
        if (!entry) continue;
        auto deadline = entry->entry_gc_deadline();
        if (!deadline) continue;
        if (*deadline <= cutoff) {
          marked.push_back(s);
        } else if (!earliest || *deadline < *earliest) {
          earliest = deadline;
        }
      }
    }
    // Waits until the scan's shared borrow is over, since `remove_entry` needs an exclusive one.
    for (std::uint32_t s : marked) remove_entry(s, app);
    if (earliest) move_query_wakeup_earlier(*earliest, app);
  }

  auto borrow = inner_.exclusive();
  // Picks the nearer of the collection deadline and the first timer. Handlers may have armed a
  // wakeup in the meantime, and `rearm_query_timer` then keeps the earlier of the two.
  std::optional<fw::Instant> next = collect_at_;
  if (!timers_.empty() && (!next || timers_.front().at < *next)) next = timers_.front().at;
  if (next) rearm_query_timer(*next, app);
}

// ---- Invalidation ----

void QueryClient::invalidate_query_entries(const std::vector<EntryPtr>& entries,
                                           bool cancel_refetch, RefetchType type, fw::App& app) {
  const fw::Instant now = query_clock_now(app);
  for (const auto& entry : entries) {
    // Comes before the activity is read, and applies to entries that are not refetched too, `Skip`
    // included.
    entry->invalidate_entry(app);
    const EntryActivity activity = entry->entry_activity(now);
    const bool enabled = activity.has_enabled_observers;
    const bool unobserved = activity.observer_count == 0;
    bool refetch = false;
    switch (type) {
      case RefetchType::Active:
        refetch = enabled;
        break;
      case RefetchType::Inactive:
        refetch = unobserved;
        break;
      case RefetchType::All:
        // Not the same as every entry: one with two observers, both disabled, is neither enabled
        // nor unobserved and is left without a refetch.
        refetch = enabled || unobserved;
        break;
      case RefetchType::Skip:
        break;
    }
    if (refetch) entry->refetch_entry(cancel_refetch, app);
  }
}

void QueryClient::update_query_tag_index(std::uint32_t slot, const TagList& old_tags,
                                         const TagList& new_tags) {
  auto borrow = inner_.exclusive();
  // The old tags go first, so a tag present in both lists ends up with the slot once. `old_tags`
  // must be what the index holds for this slot, or stale references remain.
  for (const auto& tag : old_tags) {
    if (auto it = tag_index_.find(tag); it != tag_index_.end()) {
      it->second.erase_value(slot);
      if (it->second.empty()) tag_index_.erase(it);
    }
  }
  for (const auto& tag : new_tags) tag_index_[tag].push_back(slot);
}

// Merges the requests so that an entry hit by several of them is invalidated and refetched once.
void QueryClient::run_invalidation_batch(std::vector<InvalidationRequest> batch, fw::App& app) {
  bool everything = false;
  std::vector<Tag> tags;
  std::vector<QueryFilter> filters;
  for (auto& request : batch) {
    switch (request.kind) {
      case InvalidationRequest::Kind::ByTag:
        if (std::find(tags.begin(), tags.end(), request.tag) == tags.end()) {
          tags.push_back(std::move(request.tag));
        }
        break;
      case InvalidationRequest::Kind::ByFilter:
        filters.push_back(request.make_filter());
        break;
      case InvalidationRequest::Kind::ByKeyPrefix:
        filters.push_back(key_prefix_filter(std::move(request.prefix)));
        break;
      case InvalidationRequest::Kind::Everything:
        everything = true;
        break;
    }
  }
  std::vector<EntryPtr> targets;
  // Covers whatever the tags and filters could have found, so those are not looked up.
  if (everything) {
    targets = snapshot_entries();
  } else {
    std::vector<bool> taken;
    auto add = [&](std::vector<EntryPtr> found) {
      for (auto& entry : found) {
        // `taken` is indexed by slot: an entry in slot 3 that matches two tags is added for the
        // first and skipped for the second. Entries fresh from the table have a slot, and nothing
        // is removed while the targets are being collected.
        const std::uint32_t s = entry->slot().value_or(0);
        if (taken.size() <= s) taken.resize(s + 1, false);
        if (taken[s]) continue;
        taken[s] = true;
        targets.push_back(std::move(entry));
      }
    };
    for (auto& tag : tags) add(collect_matching_query_entries(tag_filter(std::move(tag)), app));
    for (const auto& filter : filters) add(collect_matching_query_entries(filter, app));
  }
  // Runs after the searches, when no borrow is held. The strong pointers in `targets` keep an
  // entry alive even if handling an earlier one removes it from the table.
  for (const auto& entry : targets) entry->invalidate_and_refetch_entry(app);
}

// ---- Release channel ----

void QueryClient::post_entry_release(std::weak_ptr<ErasedQueryEntry> entry) const {
  // Needs no `fw::App`, so a caller without one can report a release; `run_release_queue` calls
  // `unobserved` later, inside an update. A failed send is ignored, as there is then no task left
  // to act on it.
  static_cast<void>(release_tx_.send(std::move(entry)));
}

}  // namespace vorl::query
