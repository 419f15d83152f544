/*
 * Runs one sync pass as a coroutine. It lists the server's documents, loads the records kept from
 * the last run, and reuses those whose ETag still matches, reading the other documents. Reads from
 * linked documents go into the library first, and the local records are rebuilt if that wrote
 * anything. Then the names known to server, library or mirror are settled in sorted order by
 * merging, importing, deleting, publishing or leaving alone. For a name the mirror row is written
 * last, so a run cut short keeps the old row as the base for the next.
 */
#include "src/cubari_sync/sync_pass.h"

// g++ 12 pairs Asio's coroutine-frame allocator with the wrong delete when it inlines; the frames
// are allocated and freed by Asio's own operators.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
// g++ 12 sees variants moved out of a coroutine frame as uninitialised (a false alarm).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <algorithm>
#include <cmath>

#include "src/cubari_sync/chapter_sets.h"
#include "base/log/events.h"
#include "src/remote_storage/sync_paths.h"
#include "src/storage/history.h"
#include "src/storage/read_marks.h"
#include "src/storage/sync_mirror.h"
#include "src/storage/try.h"
#include "base/text/white_space.h"

namespace velpra::cubari_sync {
namespace {

using payloads::CubariSeries;
using remote_storage::is_conflict;
using remote_storage::RemoteStorageError;
using sync::database_error;
using sync::remote_error;
using sync::SyncCounts;
using sync::SyncError;
using RunResult = std::expected<SyncCounts, SyncError>;

void log_warning(std::string_view message, std::string_view error) {
  log::warn("velpra::cubari_sync", message, {{"error", error}});
}

// Both inputs must be sorted in plain string order, as must the sets given to contains; the result
// keeps that order. {3,4} without {3} gives {4}.
ChapterSet set_difference(const ChapterSet& a, const ChapterSet& b) {
  ChapterSet out;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  return out;
}

bool contains(const ChapterSet& set, const std::string& id) {
  return std::binary_search(set.begin(), set.end(), id);
}

// Turns record ids into the ids the library stores, in the same order. In the tests "5" becomes
// "ch-5" for a mangadex series, while "7" stays "7" for an imgur one.
std::vector<records::ChapterId> library_ids(const ChapterSet& ids, bool numbered) {
  std::vector<records::ChapterId> out;
  out.reserve(ids.size());
  for (const auto& id : ids) out.push_back(library_chapter_id(id, numbered));
  return out;
}

// Keeps (or, without a state, deletes) the document's mirror row.
std::expected<void, storage::StorageError> save_row(storage::LibraryDatabase& db,
                                                    const std::string& name,
                                                    const std::string& etag,
                                                    const CubariSeries* record) {
  if (!record) return storage::save_cubari_sync_doc(db, name, std::nullopt);
  // The ETag and the record are stored together because a later run uses the record in place of
  // the document body when the ETag matches.
  return storage::save_cubari_sync_doc(
      db, name, storage::SyncDocState{etag, payloads::write_cubari_series(*record)});
}

// A name missing from the result is handled as if no run had seen it: its chapters are joined
// without removals, and a document found only on the server is imported, not deleted.
std::expected<RecordMap, storage::StorageError> load_mirror(storage::LibraryDatabase& db) {
  VELPRA_TRY_ASSIGN(auto rows, storage::list_cubari_sync_docs(db));
  RecordMap mirror;
  for (auto& row : rows) {
    auto record = payloads::parse_cubari_series(row.record);
    // A row that does not read is left alone and unused this run.
    if (record)
      mirror.insert_or_assign(std::move(row.doc),
                              KnownRecord{std::move(row.etag), std::move(*record)});
  }
  return mirror;
}

// Reads from linked documents: gives how many documents wrote something.
std::expected<std::uint64_t, storage::StorageError> apply_linked_reads(storage::LibraryDatabase& db,
                                                                       const LocalPlan& plan,
                                                                       const RecordMap& remote,
                                                                       const RecordMap& mirror) {
  std::uint64_t applied = 0;
  for (const auto& [name, series] : plan.linked) {
    auto r = remote.find(name);
    if (r == remote.end()) continue;
    auto m = mirror.find(name);
    // Without a mirror record, all the chapters in the remote document count as new.
    VELPRA_TRY_ASSIGN(bool wrote,
                      apply_remote_reads(db, series, r->second.record,
                                         m == mirror.end() ? nullptr : &m->second.record));
    if (wrote) ++applied;
  }
  return applied;
}

// The mirror's names are included so that a row whose document and series are both gone is still
// visited and removed. Sorting comes first because unique drops only neighbouring duplicates.
std::vector<std::string> all_names(const RecordMap& remote, const LocalPlan& plan,
                                   const RecordMap& mirror) {
  std::vector<std::string> names;
  for (const auto& [name, _] : remote) names.push_back(name);
  for (const auto& [name, _] : plan.local) names.push_back(name);
  for (const auto& [name, _] : mirror) names.push_back(name);
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

}  // namespace

std::int64_t library_read_time(double timestamp_ms, bool keep_negative) {
  // The division comes before the cut to an integer, so -5999 ms gives -5 and 1e300 is held at the
  // largest 64-bit value.
  const std::int64_t seconds = saturating_i64(timestamp_ms / 1000.0);
  return seconds < 0 && !keep_negative ? 0 : seconds;
}

// Remote {1,4,5}, library {1,6} and mirror {1,4} give {1,5,6}: 1 is on both sides, 4 was seen
// before and is gone from the library, and 5 and 6 are new since the last run. Without a mirror
// nothing can count as removed, so the result is the full union {1,4,5,6}.
CubariSeries merge_cubari_records(const CubariSeries& remote, const CubariSeries& local,
                                  const CubariSeries* mirror) {
  ChapterSet r = chapter_set_from_json(remote);
  ChapterSet l = chapter_set_from_json(local);
  ChapterSet m = mirror ? chapter_set_from_json(*mirror) : ChapterSet{};
  ChapterSet both;
  std::set_union(r.begin(), r.end(), l.begin(), l.end(), std::back_inserter(both));
  ChapterSet merged_set;
  for (const auto& id : both) {
    // An id the last run saw survives only while both sides still hold it.
    if (contains(m, id) && !(contains(r, id) && contains(l, id))) continue;
    merged_set.push_back(id);
  }
  // Starting from the remote record keeps the members this merge does not touch, including those
  // other readers added.
  CubariSeries merged = remote;
  write_chapter_set(merged, merged_set);
  // Without a base there is no telling which side changed the pin, so a pin on either side holds.
  if (!mirror) {
    merged.pinned = remote.pinned || local.pinned;
  } else {
    // If the library's pin still equals the mirror's, the remote value stands, changed or not;
    // otherwise the library's wins. If both sides changed it they agree, as a pin has just two
    // values.
    merged.pinned = local.pinned == mirror->pinned ? remote.pinned : local.pinned;
  }
  auto pick = [](const std::string& r, const std::string& l) {
    return text::trim_white_space(r).empty() ? l : r;
  };
  merged.url = pick(remote.url, local.url);
  merged.title = pick(remote.title, local.title);
  merged.cover_url = pick(remote.cover_url, local.cover_url);
  // A comparison with NaN is false, so a NaN remote time already yields the local one. The
  // explicit test covers a NaN local time, which would otherwise be chosen over a real remote
  // time.
  merged.timestamp = std::isnan(local.timestamp) || remote.timestamp > local.timestamp
                         ? remote.timestamp
                         : local.timestamp;
  return merged;
}

std::unordered_set<std::string> select_published_docs(
    const std::unordered_map<std::string, LocalEntry>& local) {
  std::unordered_set<std::string> published;
  // The pointers refer to the map's own keys, which stay put because the map is not changed here.
  std::vector<std::pair<std::int64_t, const std::string*>> unpinned;
  for (const auto& [name, entry] : local) {
    if (entry.record.pinned) {
      published.insert(name);
    } else {
      // Integer keys give the sort a consistent order even if a timestamp is NaN, which comparing
      // the doubles directly would not.
      unpinned.emplace_back(total_order_key(entry.record.timestamp), &name);
    }
  }
  // The limit keeps the middle iterator within the range when there are fewer candidates than
  // places. Just the first keep entries are put in order; among equal times, which ones get in is
  // not fixed.
  std::size_t keep = std::min(unpinned.size(), kPublishedUnpinned);
  std::partial_sort(unpinned.begin(), unpinned.begin() + static_cast<std::ptrdiff_t>(keep),
                    unpinned.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (std::size_t i = 0; i < keep; ++i) published.insert(*unpinned[i].second);
  return published;
}

// The name and the record are taken by value so that they live in the coroutine frame across the
// suspension. access is a reference and has to outlive the operation.
asio::awaitable<remote_storage::Result<std::optional<std::string>>> put_cubari_record(
    const remote_storage::StorageAccess& access, std::string name, CubariSeries record,
    std::optional<std::string> expected_etag) {
  std::string body = payloads::write_cubari_series(record);
  co_return co_await remote_storage::put_cubari_doc(access, name, std::move(body),
                                                    std::move(expected_etag));
}

// Brings the library to the merged state by writing just the differences. With library {6} at 500
// and merged {5,6} at 500 seconds, chapter 5 is marked read and the history entry stays on 6,
// because its time is not older than the merged one.
std::expected<bool, storage::StorageError> apply_merged_record(storage::LibraryDatabase& db,
                                                               const LocalEntry& local,
                                                               const CubariSeries& merged) {
  ChapterSet merged_set = chapter_set_from_json(merged);
  ChapterSet local_set = chapter_set_from_json(local.record);
  ChapterSet added = set_difference(merged_set, local_set);
  ChapterSet removed = set_difference(local_set, merged_set);
  std::int64_t read_time = library_read_time(merged.timestamp, true);
  // Read marks go to the series of local.manga, while the pin below goes to the series of the
  // history row; the two can differ.
  auto chosen = records::series_ref(local.manga);
  bool changed = false;
  if (!added.empty()) {
    VELPRA_TRY(storage::set_chapter_read(db, chosen, library_ids(added, local.numbered_chapters),
                                         true, read_time));
    changed = true;
  }
  if (!removed.empty()) {
    VELPRA_TRY(storage::set_chapter_read(db, chosen, library_ids(removed, local.numbered_chapters),
                                         false, read_time));
    changed = true;
  }
  if (merged.pinned != local.row.pinned) {
    VELPRA_TRY(storage::set_history_pinned(db, local.row.series, merged.pinned));
    changed = true;
  }
  // The history entry is not moved back in time: an equal or later one keeps its chapter and its
  // time.
  if (local.row.updated_at >= read_time) return changed;
  if (!added.empty()) {
    // The entry moves to the latest of the newly added chapters, not to the latest of the whole
    // merged set.
    auto chapter = history_chapter_for_id(local.numbered_chapters, latest_chapter_id(added));
    VELPRA_TRY(storage::save_history_entry(db, local.manga, chapter.id, chapter.label,
                                           merged.pinned, read_time));
    return true;
  }
  // With nothing added, just the time moves forward, on the same chapter. That is done only where
  // the row belongs to the chosen series, so no second entry appears under another one.
  if (chosen != local.row.series) return changed;
  VELPRA_TRY(storage::save_history_entry(db, local.row.manga, local.row.chapter_id,
                                         local.row.chapter_label, merged.pinned, read_time));
  return true;
}

// Gives false, with nothing written, when the record yields no series or has no chapters; the
// caller then keeps no mirror row for it. A time before 1970 is stored as 0 here, unlike in
// apply_merged_record.
std::expected<bool, storage::StorageError> import_cubari_record(storage::LibraryDatabase& db,
                                                                const CubariSeries& remote,
                                                                bool allow_adult,
                                                                const sync::IdentityHosts& hosts) {
  auto series = sync::series_for_cubari_record(remote, allow_adult, hosts);
  if (!series) return false;
  ChapterSet ids = chapter_set_from_json(remote);
  if (ids.empty()) return false;
  std::int64_t read_time = library_read_time(remote.timestamp);
  VELPRA_TRY(storage::set_chapter_read(db, records::series_ref(series->manga),
                                       library_ids(ids, series->numbered_chapters), true,
                                       read_time));
  auto chapter = history_chapter_for_id(series->numbered_chapters, latest_chapter_id(ids));
  VELPRA_TRY(storage::save_history_entry(db, series->manga, chapter.id, chapter.label,
                                         remote.pinned, read_time));
  return true;
}

// Adds read marks but neither removes any nor touches the history. Taking away the mirror's
// chapters keeps a chapter unmarked in the library from being marked again: remote {1,2,3} with
// mirror {1,2} applies just 3.
std::expected<bool, storage::StorageError> apply_remote_reads(
    storage::LibraryDatabase& db, const sync::CubariRecordSeries& series,
    const CubariSeries& remote, const CubariSeries* mirror) {
  ChapterSet fresh = chapter_set_from_json(remote);
  if (mirror) fresh = set_difference(fresh, chapter_set_from_json(*mirror));
  if (fresh.empty()) return false;
  VELPRA_TRY(storage::set_chapter_read(db, records::series_ref(series.manga),
                                       library_ids(fresh, series.numbered_chapters), true,
                                       library_read_time(remote.timestamp)));
  return true;
}

// db and access are held by reference across suspensions and must outlive the run. An error ends
// the run at once, but names settled before it keep their library changes and mirror rows.
asio::awaitable<RunResult> run_cubari_sync(storage::LibraryDatabase& db,
                                           const remote_storage::StorageAccess& access,
                                           bool allow_adult, CubariSyncOptions options) {
  auto warn = options.warn ? options.warn : log_warning;
  SyncCounts counts;

  auto listed = co_await remote_storage::list_cubari_docs(access);
  if (!listed) co_return remote_error(std::move(listed.error()));
  auto mirror = load_mirror(db);
  if (!mirror) co_return database_error(std::move(mirror.error()));

  RecordMap remote;
  for (auto& item : *listed) {
    auto m = mirror->find(item.name);
    // An empty ETag must not match: a row gets one when a write returned none, and two empty
    // strings would pass for an unchanged document.
    if (m != mirror->end() && !item.etag.empty() && item.etag == m->second.etag) {
      remote.insert_or_assign(item.name, KnownRecord{item.etag, m->second.record});
      continue;
    }
    auto body = co_await remote_storage::get_cubari_doc(access, item.name);
    if (!body) co_return remote_error(std::move(body.error()));
    auto record = payloads::parse_cubari_series(*body);
    // The unreadable document is left out of remote and so is treated as absent below. If the
    // library then tries to create it, the create meets a conflict and the server's text stays as
    // it is.
    if (!record) {
      warn(kUnreadableRecordMessage, payloads::display(record.error()));
      continue;
    }
    remote.insert_or_assign(item.name, KnownRecord{item.etag, std::move(*record)});
  }

  auto plan = build_local_cubari_records(db, *mirror, remote, options.hosts);
  if (!plan) co_return database_error(std::move(plan.error()));
  auto linked = apply_linked_reads(db, *plan, remote, *mirror);
  if (!linked) co_return database_error(std::move(linked.error()));
  // The reads just written may change the local records, so a plan built before them could merge
  // outdated chapters.
  if (*linked > 0) {
    counts.applied += *linked;
    plan = build_local_cubari_records(db, *mirror, remote, options.hosts);
    if (!plan) co_return database_error(std::move(plan.error()));
  }

  const auto names = all_names(remote, *plan, *mirror);
  const auto published = select_published_docs(plan->local);
  for (const std::string& name : names) {
    auto r = remote.find(name);
    auto l = plan->local.find(name);
    auto m = mirror->find(name);
    const CubariSeries* mirror_record = m == mirror->end() ? nullptr : &m->second.record;
    // Starts out as success, so a branch that stores nothing, such as a conflict, leaves the
    // mirror row as it was and the loop goes on.
    std::expected<void, storage::StorageError> saved;

    if (r != remote.end() && l != plan->local.end()) {
      const KnownRecord& remote_doc = r->second;
      CubariSeries merged =
          merge_cubari_records(remote_doc.record, l->second.record, mirror_record);
      // The library is written before the server. If the put then fails, the old mirror row
      // remains, and with both sides otherwise unchanged the next run arrives at the same merge.
      auto changed = apply_merged_record(db, l->second, merged);
      if (!changed) co_return database_error(std::move(changed.error()));
      if (*changed) ++counts.applied;
      // The title is compared separately, so a title filled in from the library is worth a write,
      // while a difference in the cover alone is not.
      if (!records_equivalent(merged, remote_doc.record) ||
          merged.title != remote_doc.record.title) {
        // Counted before the put, so an attempt that ends in a conflict is included.
        ++counts.pushed;
        std::optional<std::string> expected = remote_doc.etag;
        auto put = co_await put_cubari_record(access, name, merged, std::move(expected));
        if (put) {
          saved = save_row(db, name, put->value_or(""), &merged);
        } else if (!is_conflict(put.error())) {
          co_return remote_error(std::move(put.error()));
        }
      } else {
        saved = save_row(db, name, remote_doc.etag, &merged);
      }
    } else if (r != remote.end()) {
      const KnownRecord& remote_doc = r->second;
      // This has to come before the deletion check. A linked document has no local record of its
      // own, so an unchanged one would otherwise look like a series the library dropped and be
      // deleted. Its reads are already applied; the row marks them as seen.
      if (plan->linked.contains(name)) {
        saved = save_row(db, name, remote_doc.etag, &remote_doc.record);
      } else if (mirror_record && records_equivalent(remote_doc.record, *mirror_record)) {
        // The library dropped the series and the server kept it as it was: remove it there.
        std::optional<std::string> expected = remote_doc.etag;
        auto deleted =
            co_await remote_storage::delete_cubari_doc(access, name, std::move(expected));
        if (deleted) {
          ++counts.pushed;
          saved = save_row(db, name, "", nullptr);
        } else if (!is_conflict(deleted.error())) {
          co_return remote_error(std::move(deleted.error()));
        }
      } else {
        // This also takes in a series the library dropped if its document has changed since the
        // last run: the newer reading brings it back.
        auto imported = import_cubari_record(db, remote_doc.record, allow_adult, options.hosts);
        if (!imported) co_return database_error(std::move(imported.error()));
        if (*imported) {
          ++counts.applied;
          saved = save_row(db, name, remote_doc.etag, &remote_doc.record);
        } else {
          // Without a row the document is read and judged again on the next run, for example once
          // adult sources are allowed.
          saved = save_row(db, name, "", nullptr);
        }
      }
    } else if (l != plan->local.end()) {
      const CubariSeries& local_record = l->second.record;
      if (mirror_record && mirror_record->timestamp >= local_record.timestamp) {
        // The server lost the document while the library did not change: leave both alone.
        saved = save_row(db, name, "-", mirror_record);
      } else if (published.contains(name)) {
        ++counts.pushed;
        // No expected ETag makes this a create, which fails if the document exists after all. That
        // conflict drops the row and does not end the run.
        std::optional<std::string> expected;
        auto put = co_await put_cubari_record(access, name, local_record, std::move(expected));
        if (put) {
          saved = save_row(db, name, put->value_or(""), &local_record);
        } else if (is_conflict(put.error())) {
          saved = save_row(db, name, "", nullptr);
        } else {
          co_return remote_error(std::move(put.error()));
        }
      } else {
        saved = save_row(db, name, "", nullptr);
      }
    } else {
      saved = save_row(db, name, "", nullptr);
    }
    if (!saved) co_return database_error(std::move(saved.error()));
  }
  co_return counts;
}

}  // namespace velpra::cubari_sync
