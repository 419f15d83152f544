/*
 * Keeps the client's mutation state in step as runs start, pause, settle and undo their optimistic
 * changes. A run enters through its scope, then either starts or is parked while offline; settling
 * it updates the log and passes the scope to the next run in the queue. Optimistic batches take a
 * parallel path: begun before the run starts, rolled back if it fails, and finished in either
 * case. Rollback must come before finish, because finish removes the batch from the active list
 * that rollback searches.
 */
#include "ui-library/query/mutation.h"

#include <algorithm>
#include <unordered_set>

namespace vorl::query {
namespace {

// The pointer leads into the log's deque, so it must not be used after a record is erased.
MutationRecord* find_record(MutationLog& log, std::uint64_t id) {
  for (auto& record : log.records) {
    if (record.id == id) return &record;
  }
  return nullptr;
}

void log_changed(MutationLog& log, fw::App& app) {
  log.changes.update(app, [](std::uint64_t& value) { ++value; });
}

}  // namespace

void push_mutation_record(QueryClient& client, MutationRecord record, fw::App& app) {
  auto& log = client.mutations().log;
  log.records.push_back(std::move(record));
  log_changed(log, app);
}

void set_mutation_record_paused(QueryClient& client, std::uint64_t id, bool paused, fw::App& app) {
  auto& log = client.mutations().log;
  auto* record = find_record(log, id);
  // Each start clears the paused flag, so without this check a run that never paused would raise
  // the counter for nothing.
  if (record == nullptr || record->paused == paused) return;
  record->paused = paused;
  log_changed(log, app);
}

void set_mutation_record_failure_count(QueryClient& client, std::uint64_t id, std::uint32_t count,
                                       fw::App& app) {
  auto& log = client.mutations().log;
  auto* record = find_record(log, id);
  if (record == nullptr) return;
  record->failure_count = count;
  log_changed(log, app);
}

void update_mutation_record(QueryClient& client, std::uint64_t id, MutationStatus status,
                            const std::optional<std::string>& scope, fw::App& app) {
  auto& center = client.mutations();
  auto& log = center.log;
  // The status is written before the count below so that this run is included. An unknown id
  // doesn't end the call, since the scope must still be handed on.
  if (auto* record = find_record(log, id)) {
    record->status = status;
    record->paused = false;
  }
  // One pass: the number of settled records and the oldest of them.
  std::size_t settled = 0;
  auto oldest = log.records.end();
  for (auto r = log.records.begin(); r != log.records.end(); ++r) {
    if (r->status == MutationStatus::Pending) continue;
    // Records stand in order of submission, so the first settled one found is the earliest
    // submitted, not the earliest to settle.
    if (settled++ == 0) oldest = r;
  }
  // One call settles at most one record, so dropping one is enough: 33 settled become 32.
  if (settled > MutationLog::kSettledKept) log.records.erase(oldest);
  log_changed(log, app);

  if (!scope) return;
  auto it = center.scopes.find(*scope);
  if (it == center.scopes.end()) return;
  if (it->second.queue.empty()) {
    center.scopes.erase(it);
    return;
  }
  // The scope stays marked as running during the handover, so a run entering meanwhile still
  // queues. The entry leaves the queue before its start is called.
  QueuedMutation next = std::move(it->second.queue.front());
  it->second.queue.pop_front();
  run_or_pause(client, next.id, next.pause_if_offline, std::move(next.start), app);
}

void enter_mutation_scope(QueryClient& client, std::uint64_t id,
                          const std::optional<std::string>& scope, bool pause_if_offline,
                          MutationStart start, fw::App& app) {
  if (scope) {
    auto& slot = client.mutations().scopes[*scope];
    if (slot.scope.empty()) slot.scope = *scope;
    if (slot.running) {
      // The offline choice is stored with the run because the connection is checked when its turn
      // comes, not now.
      slot.queue.push_back(QueuedMutation{id, pause_if_offline, std::move(start)});
      return;
    }
    slot.running = true;
  }
  run_or_pause(client, id, pause_if_offline, std::move(start), app);
}

void run_or_pause(QueryClient& client, std::uint64_t id, bool pause_if_offline, MutationStart start,
                  fw::App& app) {
  if (pause_if_offline && !client.online().get_untracked(app)) {
    // A parked run still holds its scope, so later runs of that scope queue behind it.
    client.mutations().paused.push_back(std::move(start));
    set_mutation_record_paused(client, id, true, app);
    return;
  }
  start(app);
}

void set_client_online(QueryClient& client, bool online, fw::App& app) {
  if (client.online().get_untracked(app) == online) return;
  client.online().set(online, app);
  if (!online) return;
  for (const auto& entry : client.snapshot_entries()) entry->reconnected(app);
  // The list is emptied before any start is called, so a run parked meanwhile goes into a new list
  // and not the one being walked.
  auto paused = std::exchange(client.mutations().paused, {});
  for (auto& start : paused) start(app);
}

std::shared_ptr<OptimisticBatch> begin_optimistic_batch(
    std::vector<std::unique_ptr<OptimisticUpdate>> updates, QueryClient& client, fw::App& app) {
  auto batch = std::make_shared<OptimisticBatch>();
  batch->updates = std::move(updates);
  {
    auto held = batch->borrow.exclusive();
    for (auto& update : batch->updates) update->apply(client, app);
  }
  // Batches are appended, which keeps the list oldest first; rollback relies on this order.
  client.mutations().active_batches.push_back(batch);
  return batch;
}

void roll_back_optimistic_batch(QueryClient& client, const std::shared_ptr<OptimisticBatch>& batch,
                                fw::App& app) {
  auto& active = client.mutations().active_batches;
  auto it = std::find(active.begin(), active.end(), batch);
  if (it == active.end()) return;
  // The newer batches are copied before the erase, which invalidates the iterator.
  std::vector<std::shared_ptr<OptimisticBatch>> newer(it + 1, active.end());
  active.erase(it);
  auto revert = [&](OptimisticBatch& b) {
    auto held = b.borrow.exclusive();
    for (auto u = b.updates.rbegin(); u != b.updates.rend(); ++u) (*u)->revert(client, app);
  };
  // With A, B and C active and A failing, this reverts C, B and A, then applies B and C again.
  for (auto b = newer.rbegin(); b != newer.rend(); ++b) revert(**b);
  revert(*batch);
  for (auto& b : newer) {
    auto held = b->borrow.exclusive();
    for (auto& u : b->updates) u->apply(client, app);
  }
}

void finish_optimistic_batch(QueryClient& client, const std::shared_ptr<OptimisticBatch>& batch,
                             std::optional<QueryFilter> target, fw::App& app) {
  auto& center = client.mutations();
  // After a rollback the batch is already off the list and this removes nothing.
  std::erase(center.active_batches, batch);
  {
    auto held = batch->borrow.exclusive();
    for (auto& update : batch->updates) {
      if (auto t = update->target()) center.pending_invalidations.push_back(std::move(*t));
    }
  }
  if (target) center.pending_invalidations.push_back(std::move(*target));
  // While another batch is active the targets stay pending, and the last batch to finish
  // invalidates them all.
  if (!center.active_batches.empty()) return;
  auto targets = std::exchange(center.pending_invalidations, {});
  std::vector<EntryPtr> entries;
  std::unordered_set<std::uint64_t> seen;
  for (const auto& filter : targets) {
    for (auto& entry : client.collect_matching_query_entries(filter, app)) {
      // The insert succeeds only for an id not seen before, so an entry matched by two filters is
      // listed once.
      if (seen.insert(entry->entry_id()).second) entries.push_back(std::move(entry));
    }
  }
  client.invalidate_query_entries(entries, true, RefetchType::Active, app);
}

}  // namespace vorl::query
