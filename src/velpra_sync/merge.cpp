/*
 * Merges two versions of a series' state, remote and local, against the base they are compared
 * with. Sets keep additions and honour removals, while single values follow whichever side
 * changed, or the later or earlier time. `merge_series_records` applies the matching rule to each
 * part and builds a new record, leaving its inputs untouched. Where both sides changed a library
 * field, the local value wins.
 */
#include "src/velpra_sync/merge.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace velpra::velpra_sync {
namespace {

using sync::BookmarkRecord;
using sync::SeriesRecord;

template <class Key>
std::set<Key> merge_sets(const std::set<Key>& a, const std::set<Key>& b, const std::set<Key>& base) {
  std::set<Key> out;
  for (const auto* side : {&a, &b}) {
    for (const auto& x : *side) {
      // An element stays if both sides have it, or if one has it and the base does not, which
      // makes it an addition. One that is in the base but on a single side was removed by the
      // other. With base {x, y}, a {x} and b {x, y, z}, the result is {x, z}.
      if ((a.contains(x) && b.contains(x)) || !base.contains(x)) out.insert(x);
    }
  }
  return out;
}

template <class Map>
auto keys_of(const Map& map) {
  std::set<typename Map::key_type> out;
  for (const auto& entry : map) out.insert(entry.first);
  return out;
}

using BookmarkKey = std::pair<std::string, std::uint32_t>;

// A later entry of the same key gives that key's time.
std::map<BookmarkKey, std::int64_t> bookmark_map(const std::vector<BookmarkRecord>& list) {
  std::map<BookmarkKey, std::int64_t> out;
  for (const auto& b : list) out[{b.chapter, b.page}] = b.created_at;
  return out;
}

// The earlier time where both sides have the key, else the one side's.
template <class Key>
std::int64_t earlier_time(const std::map<Key, std::int64_t>& remote,
                          const std::map<Key, std::int64_t>& local, const Key& key) {
  // The key must be on at least one side, because the last line reads the local entry without a
  // check. Keys from `merge_sets` qualify: it only emits elements of its two sides.
  const auto r = remote.find(key);
  const auto l = local.find(key);
  if (r != remote.end() && l != local.end()) return std::min(r->second, l->second);
  return r != remote.end() ? r->second : l->second;
}

std::optional<sync::LibraryRecord> merge_library(const SeriesRecord& remote,
                                                 const SeriesRecord& local,
                                                 const SeriesRecord& base) {
  // Local presence wins if it differs from the base, otherwise the remote one decides. An entry
  // removed locally therefore stays removed even if the remote still has it.
  const bool present = local.library.has_value() != base.library.has_value()
                           ? local.library.has_value()
                           : remote.library.has_value();
  if (!present) return std::nullopt;
  // Once `present` is true, a missing side means the base had no entry either, so the other side
  // added it and is taken whole.
  if (!remote.library) return local.library;
  if (!local.library) return remote.library;
  // If both sides added the entry, default values stand in for the base, and a local field still
  // at its default gives way to the remote one.
  const sync::LibraryRecord base_entry = base.library.value_or(sync::LibraryRecord{});
  const auto& r = *remote.library;
  const auto& l = *local.library;
  sync::LibraryRecord out;
  out.status = l.status == base_entry.status ? r.status : l.status;
  out.favorite = l.favorite == base_entry.favorite ? r.favorite : l.favorite;
  out.pinned = l.pinned == base_entry.pinned ? r.pinned : l.pinned;
  out.added_at = std::min(r.added_at, l.added_at);
  return out;
}

std::optional<sync::HistoryRecord> merge_history(const SeriesRecord& remote,
                                                 const SeriesRecord& local,
                                                 const SeriesRecord& base) {
  if (!remote.history && !local.history) return std::nullopt;
  if (!remote.history || !local.history) {
    // One side lacks the history. With a base time of 100, a remaining side at 100 is dropped as
    // removed, while one at 120 was updated since and is kept. Without a base it counts as new and
    // is kept.
    const auto& side = remote.history ? *remote.history : *local.history;
    // The other side removed it and this one did not touch it since.
    if (base.history && base.history->updated_at >= side.updated_at) return std::nullopt;
    return side;
  }
  const auto& r = *remote.history;
  const auto& l = *local.history;
  // Equal times favour the local record.
  sync::HistoryRecord out = r.updated_at > l.updated_at ? r : l;
  // The pin is merged apart from the times, so the older record can still contribute it: base
  // unpinned, remote pinned at 10, local unpinned at 20 gives the local record, pinned.
  const bool base_pinned = base.history && base.history->pinned;
  out.pinned = l.pinned == base_pinned ? r.pinned : l.pinned;
  return out;
}

}  // namespace

std::set<std::string> merge_string_sets(const std::set<std::string>& a,
                                        const std::set<std::string>& b,
                                        const std::set<std::string>& base) {
  return merge_sets(a, b, base);
}

std::vector<std::string> merge_shelf_lists(std::span<const std::string> remote,
                                           std::span<const std::string> local,
                                           std::span<const std::string> base) {
  const std::set<std::string> kept = merge_string_sets(
      {remote.begin(), remote.end()}, {local.begin(), local.end()}, {base.begin(), base.end()});
  // The comparison includes order, so a mere reordering counts as a local change and makes the
  // local order lead. Base [A, B], local [B, A] and remote [A, B, C] give [B, A, C].
  const bool local_unchanged = std::ranges::equal(local, base);
  const auto first = local_unchanged ? remote : local;
  const auto second = local_unchanged ? local : remote;
  std::vector<std::string> out;
  std::set<std::string> taken;
  for (const auto list : {first, second}) {
    for (const auto& name : list) {
      // The `kept` test drops removed names; `taken` drops repeats, both within a list and between
      // the two.
      if (kept.contains(name) && taken.insert(name).second) out.push_back(name);
    }
  }
  return out;
}

SeriesRecord empty_series_record(std::string_view source, std::string_view manga) {
  SeriesRecord record;
  record.source = std::string(source);
  record.manga = std::string(manga);
  return record;
}

// Ignores `series`, `source` and `manga`: a record holding only those has no user state.
bool is_empty_state(const SeriesRecord& record) {
  return !record.library && !record.history && !record.progress && record.read.empty() &&
         record.bookmarks.empty() && record.shelves.empty();
}

SeriesRecord merge_series_records(const SeriesRecord& remote, const SeriesRecord& local,
                                  const SeriesRecord& base) {
  // The identity comes from the local record alone, so all three records must describe the same
  // series.
  SeriesRecord out = empty_series_record(local.source, local.manga);
  out.series = remote.series ? remote.series : local.series;
  out.library = merge_library(remote, local, base);
  out.history = merge_history(remote, local, base);
  // Progress does not consult the base: the later update wins, a tie goes to local, and a lone
  // side is kept.
  if (remote.progress && local.progress) {
    out.progress = remote.progress->updated_at > local.progress->updated_at ? remote.progress
                                                                            : local.progress;
  } else {
    out.progress = remote.progress ? remote.progress : local.progress;
  }

  // The base decides which ids survive, but its times are not used.
  for (const auto& id : merge_sets(keys_of(remote.read), keys_of(local.read), keys_of(base.read))) {
    out.read[id] = earlier_time(remote.read, local.read, id);
  }

  // Turning the lists into maps collapses repeated bookmarks, so the merged list has one entry per
  // chapter and page.
  const auto remote_marks = bookmark_map(remote.bookmarks);
  const auto local_marks = bookmark_map(local.bookmarks);
  // std::set orders the keys by chapter id bytes, then page: the bookmark order.
  for (const auto& key : merge_sets(keys_of(remote_marks), keys_of(local_marks),
                                    keys_of(bookmark_map(base.bookmarks)))) {
    out.bookmarks.push_back({key.first, key.second, earlier_time(remote_marks, local_marks, key)});
  }

  out.shelves = merge_string_sets(remote.shelves, local.shelves, base.shelves);
  return out;
}

}  // namespace velpra::velpra_sync
