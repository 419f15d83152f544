/*
 * Lets a test watch how a client drives an entry without a real query behind it. Overrides that
 * act append a short word to one list, so the order of the client's calls can be compared, while
 * the const overrides answer from public fields or with fixed values. The helper at the end
 * creates an entry, registers it, then indexes its tags under the slot that registration returned.
 */
#pragma once
// A minimal entry for the client's own tests: it records what the client calls, and its
// activity, release instant and tags are set by the test.

#include <string>
#include <typeindex>
#include <utility>
#include <vector>

#include "ui-library/query/client.h"

namespace vorl::query::testing {

class RecordingEntry final : public ErasedQueryEntry {
 public:
  // The segments are copied, not moved, into the base: the hash reads the same parameter, and the
  // order in which arguments are evaluated is unspecified.
  RecordingEntry(KeySegments segments, std::uint64_t entry_id)
      : ErasedQueryEntry(segments, query::key_hash(segments), entry_id) {}

  std::vector<std::string> calls;
  // Timer payloads go here and not into `calls`, so the order between a timer and another call is
  // not recorded.
  std::vector<QueryTimerAction> fired;
  EntryActivity activity;
  std::optional<fw::Instant> released;
  TagList tag_list;
  std::optional<fw::Instant> deadline;
  // Optional; runs after the payload is recorded, so the hook already finds it in `fired`.
  std::function<void(QueryTimerAction, fw::App&)> timer_hook;

  void set_size(std::uint64_t size) { size_ = size; }
  // Compares whole strings: "refetch" does not count a "refetch!".
  int count(const std::string& call) const {
    int n = 0;
    for (const auto& c : calls) n += c == call ? 1 : 0;
    return n;
  }

  std::type_index key_type_id() const override { return typeid(RecordingEntry); }
  std::string_view key_type_name() const override { return "RecordingEntry"; }
  std::string key_debug() const override { return key_debug_text(segments_); }
  const void* key_any() const override { return this; }
  EntryActivity entry_activity(fw::Instant) const override { return activity; }
  std::optional<fw::Instant> entry_unobserved_since() const override { return released; }
  std::optional<fw::Instant> entry_gc_deadline() const override { return deadline; }
  TagList entry_tags() const override { return tag_list; }
  // Recorded under its own word, since "invalidate" stands for `invalidate_and_refetch_entry`.
  void invalidate_entry(fw::App&) override { calls.push_back("mark_invalidated"); }
  // The "!" marks a refetch asked for with `cancel` set.
  void refetch_entry(bool cancel, fw::App&) override {
    calls.push_back(cancel ? "refetch!" : "refetch");
  }
  void cancel_entry(fw::App&) override { calls.push_back("cancel"); }
  void reset_entry(fw::App&) override { calls.push_back("reset"); }
  void on_timer(QueryTimerAction payload, fw::App& app) override {
    fired.push_back(payload);
    if (timer_hook) timer_hook(payload, app);
  }
  void unobserved(fw::App&) override { calls.push_back("unobserved"); }
  void invalidate_and_refetch_entry(fw::App&) override { calls.push_back("invalidate"); }
  void window_focused(fw::App&) override { calls.push_back("window_focused"); }
  void reconnected(fw::App&) override { calls.push_back("reconnected"); }
  void visibility_changed(bool visible, fw::App&) override {
    calls.push_back(visible ? "visible" : "hidden");
  }
  void on_removed(fw::App&) override { calls.push_back("remove"); }
  EntrySnapshot entry_snapshot(bool, fw::App&) const override { return {}; }
  std::pair<FetchStatus, std::uint8_t> entry_fetch_status(fw::App&) const override {
    return {FetchStatus::Idle, 0};
  }
};

// Registers a recording entry for `segments` and keeps its tags indexed.
inline std::shared_ptr<RecordingEntry> add_recording_entry(QueryClient& client,
                                                           KeySegments segments,
                                                           TagList tags = {}) {
  auto entry = std::make_shared<RecordingEntry>(std::move(segments), client.next_id());
  entry->tag_list = tags;
  const auto slot = client.register_entry(entry);
  // Writing `tag_list` later does not by itself touch the index.
  client.update_query_tag_index(slot, {}, tags);
  return entry;
}

}  // namespace vorl::query::testing
