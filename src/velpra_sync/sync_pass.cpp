/*
 * Runs one sync pass as a chain of coroutines that share a single Pass object holding the
 * database, the server access, the mirror rows and the counters. Shelves and series follow one
 * path: list and read the remote documents, load the local state, merge both against the mirror's
 * base, apply the result to the database, then write or delete the remote document. Device and
 * reading-time documents are not merged: this installation writes its own and takes in those of
 * the others. The mirror row is saved after the work it stands for, so an interrupted or
 * conflicting document is handled again in the next pass. A conflict is not an error, while
 * database and other server errors travel up and end the pass.
 */
#include "src/velpra_sync/sync_pass.h"

// g++ 12 pairs Asio's coroutine-frame allocator with the wrong delete when it inlines; the frames
// are allocated and freed by Asio's own operators.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
// g++ 12 sees variants moved out of a coroutine frame as uninitialised (a false alarm).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/log/events.h"
#include "src/remote_storage/sync_paths.h"
#include "src/storage/devices.h"
#include "src/storage/reading_time.h"
#include "src/storage/shelves.h"
#include "src/storage/sync_mirror.h"
#include "src/storage/sync_snapshot.h"
#include "src/sync/own_documents.h"
#include "src/velpra_sync/merge.h"

// g++ 12 gives a coroutine's frame type a linkage of its own, whatever the linkage of the types
// it holds (GCC bug 101118), and warns outside the main file (so in every file of a unity batch)
// when a frame holds a lambda or a type of an anonymous namespace; no frame is named across files.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"

namespace velpra::velpra_sync {
namespace {

using remote_storage::FolderItem;
using remote_storage::is_conflict;
using remote_storage::RemoteStorageError;
using sync::database_error;
using sync::remote_error;
using sync::SeriesRecord;
using sync::SyncCounts;
using sync::SyncError;
using Step = std::expected<void, SyncError>;
using Mirror = std::map<std::string, storage::SyncDocState, std::less<>>;

void log_unreadable(std::string_view doc) {
  log::warn("velpra::velpra_sync", kUnreadableDocumentMessage, {{"doc", doc}});
}

// What every step shares within one pass.
struct Pass {
  storage::LibraryDatabase& db;
  const remote_storage::StorageAccess& access;
  // Refers to the parameter of run_velpra_sync, which lives in that coroutine's frame for the
  // whole pass.
  const OwnSyncOptions& options;
  std::string device_id;
  std::string device_name;
  bool allow_adult = false;
  // The mirror table by full document key, loaded once at the start; change it through save_row so
  // that table and copy agree.
  Mirror mirror;
  // applied grows when shelves or a series change in the database; taking in other installations'
  // devices and reading time does not count.
  SyncCounts counts;
};

// Keeps the state of a document in the table and in the pass's copy; none deletes both.
Step save_row(Pass& pass, const std::string& key, std::optional<storage::SyncDocState> state) {
  // The table goes first: if it fails, the copy in memory still shows what is stored.
  if (auto saved = storage::save_sync_doc(pass.db, key, state); !saved) {
    return database_error(std::move(saved.error()));
  }
  if (state) {
    pass.mirror[key] = std::move(*state);
  } else {
    pass.mirror.erase(key);
  }
  return {};
}

void warn_unreadable(const Pass& pass, std::string_view key) {
  // Calling an empty std::function would throw, so the log takes over when no callback was given.
  if (pass.options.warn) {
    pass.options.warn(key);
  } else {
    log_unreadable(key);
  }
}

// Whether the mirror holds the key under exactly this ETag (empty ones match too).
const storage::SyncDocState* unchanged_row(const Pass& pass, const std::string& key,
                                           const std::string& etag) {
  // The pointer returned leads into the mirror and holds until save_row erases or rewrites that
  // row.
  const auto row = pass.mirror.find(key);
  return row != pass.mirror.end() && row->second.etag == etag ? &row->second : nullptr;
}

template <class Body>
struct Listed {
  // The ETag from the listing, on which a later write or delete is made conditional.
  std::string etag;
  Body record;
};
template <class Body>
struct Folder {
  // Keyed by the full key, folder prefix included, as in the mirror.
  std::map<std::string, Listed<Body>> documents;
  // Listed, but unreadable or of another format version.
  std::set<std::string> skipped;
};
// Mirror rows hold just the record, whereas a server document also carries a format version; hence
// two kinds of reader.
template <class Body>
using RecordReader = std::expected<Body, json::Error> (*)(std::string_view);
template <class Body>
using DocumentReader = std::expected<sync::Versioned<Body>, json::Error> (*)(std::string_view);

// The readable documents of a folder: unchanged ones from the mirror, the others read from the
// server; one that does not read, or is of another format version, is left out with a warning.
template <class Body>
asio::awaitable<std::expected<Folder<Body>, SyncError>> read_sync_folder(
    Pass& pass, std::string folder, RecordReader<Body> read_record,
    DocumentReader<Body> read_document) {
  auto items = co_await remote_storage::list_sync_docs(pass.access, folder);
  if (!items) co_return remote_error(std::move(items.error()));
  Folder<Body> out;
  for (const auto& item : *items) {
    const std::string key = folder + item.name;
    // An empty ETag proves nothing about the content, so such a document is fetched. A row whose
    // record does not parse also falls through to the fetch below.
    if (const auto* row = item.etag.empty() ? nullptr : unchanged_row(pass, key, item.etag)) {
      if (auto record = read_record(row->record)) {
        out.documents.insert_or_assign(key, Listed<Body>{item.etag, std::move(*record)});
        continue;
      }
    }
    auto body = co_await remote_storage::get_sync_doc(pass.access, key);
    // A failed fetch ends the whole step. Treating the document as absent instead could look like
    // a removal on the server.
    if (!body) co_return remote_error(std::move(body.error()));
    auto document = read_document(*body);
    if (!document || !sync::applies(*document)) {
      warn_unreadable(pass, key);
      out.skipped.insert(key);
      continue;
    }
    // The listed ETag is kept even if the document changed before it was fetched. A conditional
    // write then conflicts, or the next listing shows another ETag and the document is read again.
    out.documents.insert_or_assign(key, Listed<Body>{item.etag, std::move(document->body)});
  }
  co_return out;
}

// Conflict is an outcome and not an error, so the pass goes on with the next document.
enum class WriteOutcome { Written, Conflict };

// Writes the document conditional on the listed ETag (or on its absence) and records the new
// state as the mirror row; a conflict leaves the row for the next pass to merge again.
asio::awaitable<std::expected<WriteOutcome, SyncError>> write_sync_doc(
    Pass& pass, std::string key, std::string document, std::string record,
    std::optional<std::string> expected_etag) {
  ++pass.counts.pushed;
  auto written = co_await remote_storage::put_sync_doc(pass.access, key, std::move(document),
                                                       std::move(expected_etag));
  if (!written) {
    if (is_conflict(written.error())) co_return WriteOutcome::Conflict;
    co_return remote_error(std::move(written.error()));
  }
  // Without an ETag from the server the row stores an empty one. It cannot match a non-empty ETag
  // in the next listing, so the document is then read again.
  auto saved = save_row(pass, key, storage::SyncDocState{written->value_or(""), std::move(record)});
  if (!saved) co_return std::unexpected(std::move(saved.error()));
  co_return WriteOutcome::Written;
}

asio::awaitable<Step> sync_shelves(Pass& pass) {
  const std::string key(sync::kShelvesDocumentName);
  // The empty folder name lists the top level, so the keys there are bare document names.
  auto folder = co_await read_sync_folder<sync::ShelvesRecord>(
      pass, "", sync::parse_shelves_record, sync::read_shelves_document);
  if (!folder) co_return std::unexpected(std::move(folder.error()));
  const auto remote = folder->documents.find(key);
  const bool has_remote = remote != folder->documents.end();

  // Stays empty when there is no row or it does not parse. Every shelf on either side then counts
  // as added and none is removed.
  std::vector<std::string> base;
  if (const auto row = pass.mirror.find(key); row != pass.mirror.end()) {
    if (auto parsed = sync::parse_shelves_record(row->second.record))
      base = std::move(parsed->shelves);
  }
  auto local = storage::list_shelf_names(pass.db);
  if (!local) co_return database_error(std::move(local.error()));

  // Without a readable remote document the local list stands as it is; a missing document never
  // removes local shelves.
  const std::vector<std::string> merged =
      has_remote ? merge_shelf_lists(remote->second.record.shelves, *local, base) : *local;
  // With base {A, B}, local {A} and remote {A, B, C} the merge gives {A, C}. That differs from
  // both sides, so the database is changed here and the document is written further down.
  if (merged != *local) {
    if (auto replaced = storage::replace_shelves(pass.db, merged); !replaced) {
      co_return database_error(std::move(replaced.error()));
    }
    ++pass.counts.applied;
  }

  // The server already holds this list in this order, so recording the agreement is enough and
  // nothing is sent.
  if (has_remote && remote->second.record.shelves == merged) {
    co_return save_row(
        pass, key, storage::SyncDocState{remote->second.etag, sync::write_shelves_record(merged)});
  }
  // Nothing exists on either side, so no empty document is created.
  if (!has_remote && merged.empty()) co_return Step{};
  // Left unset when no document was read, which makes the write create-only: a document that is
  // there after all gives a conflict and is not overwritten.
  std::optional<std::string> expected;
  if (has_remote) expected = remote->second.etag;
  auto written = co_await write_sync_doc(pass, key, sync::write_shelves_document(merged),
                                         sync::write_shelves_record(merged), std::move(expected));
  if (!written) co_return std::unexpected(std::move(written.error()));
  co_return Step{};
}

// Drops a record that does not belong under its key, or that must never be synced.
bool belongs_under(const std::string& key, const SeriesRecord& record) {
  // True when the record may be used: it names a source other than "local", and its own identity
  // leads back to the key it was found under.
  return !record.source.empty() && record.source != "local" &&
         key == sync::series_document_name(record.source, record.manga);
}

void drop_foreign_metadata(SeriesRecord& record) {
  // The rest of the record stays usable; just metadata that describes another series is taken off.
  if (record.series && (record.series->id.text != record.manga ||
                        record.series->attribution.source.text != record.source)) {
    record.series.reset();
  }
}

bool equal_without_metadata(const SeriesRecord& a, const SeriesRecord& b) {
  SeriesRecord a2 = a;
  // With b's metadata copied into the copy of a, the full comparison can differ in the other
  // fields alone.
  a2.series = b.series;
  return a2 == b;
}

asio::awaitable<Step> sync_one_series(Pass& pass, const std::string& key,
                                      const Listed<SeriesRecord>* remote,
                                      const SeriesRecord* local_state, bool listed_unusable) {
  // remote and local_state are null when that side has no record; both point into maps that
  // sync_series keeps alive while it awaits this call.
  std::optional<SeriesRecord> base;
  if (const auto row = pass.mirror.find(key); row != pass.mirror.end()) {
    if (auto parsed = sync::parse_series_record(row->second.record)) base = std::move(*parsed);
  }
  // A listed document this installation cannot take counts as absent; over a base, that would
  // remove locally what the last sync held, so such a key is left alone. Without a base nothing
  // is removed, and the create-only write meets the document and leaves it untouched.
  if (listed_unusable && base) co_return Step{};
  // A side that exists names the series; the base does so for a key known from the mirror alone.
  // If that row does not parse either, there is no identity and the row is left as it is.
  const SeriesRecord* identity = remote        ? &remote->record
                                 : local_state ? local_state
                                 : base        ? &*base
                                               : nullptr;
  if (!identity) co_return Step{};
  // Applies just to series that are not held locally; one that is goes on syncing whatever the
  // setting.
  if (remote && !local_state && identity->source == kAdultSource && !pass.allow_adult) {
    co_return Step{};
  }
  // Stands in for each missing side. Against a base an empty side reads as a removal, without one
  // it adds nothing.
  const SeriesRecord empty = empty_series_record(identity->source, identity->manga);
  const SeriesRecord& local = local_state ? *local_state : empty;
  const SeriesRecord merged =
      merge_series_records(remote ? remote->record : empty, local, base ? *base : empty);

  // A difference in metadata alone does not touch the database.
  if (!equal_without_metadata(merged, local)) {
    // Applied before the server is written. If that write conflicts, the old base stays, and the
    // next pass merges the already updated local state against the newer document.
    if (auto applied = storage::apply_sync_snapshot(pass.db, local, merged, pass.device_id);
        !applied) {
      co_return database_error(std::move(applied.error()));
    }
    ++pass.counts.applied;
  }

  // This comparison includes the metadata, so a document that differs in nothing else is still
  // written.
  if (remote && remote->record == merged) {
    co_return save_row(pass, key,
                       storage::SyncDocState{remote->etag, sync::write_series_record(merged)});
  }
  if (is_empty_state(merged)) {
    // There is no document to delete, so dropping the row is all that is left.
    if (!remote) co_return save_row(pass, key, std::nullopt);
    // Conditional on the listed ETag, so a change made by another installation since the listing
    // is not deleted with it.
    auto deleted = co_await remote_storage::delete_sync_doc(pass.access, key, remote->etag);
    if (!deleted) {
      // The row stays as well, and the next pass merges the changed document against the same
      // base.
      if (is_conflict(deleted.error())) co_return Step{};
      co_return remote_error(std::move(deleted.error()));
    }
    ++pass.counts.pushed;
    co_return save_row(pass, key, std::nullopt);
  }
  std::optional<std::string> expected;
  if (remote) expected = remote->etag;
  auto written = co_await write_sync_doc(pass, key, sync::write_series_document(merged),
                                         sync::write_series_record(merged), std::move(expected));
  if (!written) co_return std::unexpected(std::move(written.error()));
  co_return Step{};
}

asio::awaitable<Step> sync_series(Pass& pass) {
  const std::string folder_key = "series/";
  auto folder = co_await read_sync_folder<SeriesRecord>(pass, folder_key, sync::parse_series_record,
                                                        sync::parse_series_document);
  if (!folder) co_return std::unexpected(std::move(folder.error()));
  std::map<std::string, Listed<SeriesRecord>> remote;
  // Keys that are on the server but cannot be used. They are kept out of remote, so without this
  // set they would look like deleted documents.
  std::set<std::string> untouchable = std::move(folder->skipped);
  for (auto& [key, listed] : folder->documents) {
    if (!belongs_under(key, listed.record)) {
      untouchable.insert(key);
      continue;
    }
    drop_foreign_metadata(listed.record);
    remote.emplace(key, std::move(listed));
  }

  auto snapshot = storage::read_sync_snapshot(pass.db, pass.device_id);
  if (!snapshot) co_return database_error(std::move(snapshot.error()));
  std::map<std::string, SeriesRecord> local;
  for (auto& [ref, record] : *snapshot) {
    // The same source is refused by belongs_under on the remote side, so it syncs in neither
    // direction.
    if (record.source == "local") continue;
    // The key has to be built before the record is moved into the map.
    std::string key = sync::series_document_name(record.source, record.manga);
    local.emplace(std::move(key), std::move(record));
  }

  // Mirror keys join those of both sides so that a series gone from both is still visited and its
  // row can be dropped. The keys are copied because save_row changes the mirror during the loop
  // below.
  std::vector<std::string> keys;
  for (const auto& entry : remote) keys.push_back(entry.first);
  for (const auto& entry : local) keys.push_back(entry.first);
  // The map is sorted, so keys with this prefix lie together: the walk starts at the first one not
  // below "series/" and stops at the first without the prefix, such as one under "stats/".
  for (auto it = pass.mirror.lower_bound(folder_key);
       it != pass.mirror.end() && it->first.starts_with(folder_key); ++it) {
    keys.push_back(it->first);
  }
  // unique removes just neighbouring duplicates, so the sort must come first; a key found in all
  // three places is then handled once.
  std::ranges::sort(keys);
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());

  for (const auto& key : keys) {
    const auto r = remote.find(key);
    const auto l = local.find(key);
    auto done = co_await sync_one_series(pass, key, r == remote.end() ? nullptr : &r->second,
                                         l == local.end() ? nullptr : &l->second,
                                         untouchable.contains(key));
    // Series finished before the error keep their saved rows and are not undone.
    if (!done) co_return done;
  }
  co_return Step{};
}

asio::awaitable<Step> sync_devices(Pass& pass) {
  const std::string folder_key = "devices/";
  auto items = co_await remote_storage::list_sync_docs(pass.access, folder_key);
  if (!items) co_return remote_error(std::move(items.error()));
  const std::string own_key = sync::device_document_name(pass.device_id);
  const FolderItem* own_item = nullptr;
  for (const auto& item : *items) {
    const std::string key = folder_key + item.name;
    if (key == own_key) {
      // Points into items, which must stay unchanged until the end of this step. The own document
      // is not read back, since this installation writes its content.
      own_item = &item;
      continue;
    }
    if (unchanged_row(pass, key, item.etag)) continue;
    auto body = co_await remote_storage::get_sync_doc(pass.access, key);
    if (!body) co_return remote_error(std::move(body.error()));
    // Another installation's document of a format this one cannot read is left for later.
    const auto document = sync::read_device_document(*body);
    if (!document) warn_unreadable(pass, key);
    if (!document || !sync::applies(*document)) continue;
    // Saved before the mirror row: if this fails, the ETag is not recorded and the next pass reads
    // the document again.
    if (auto saved =
            storage::save_device(pass.db, item.name, document->body.name, document->body.platform);
        !saved) {
      co_return database_error(std::move(saved.error()));
    }
    // The record stays empty because these documents are never merged; the ETag alone tells
    // whether to read them again.
    if (auto saved = save_row(pass, key, storage::SyncDocState{item.etag, ""}); !saved) {
      co_return saved;
    }
  }

  std::string record = sync::write_device_record(pass.device_name, sync::kThisPlatform);
  if (own_item) {
    const auto* row = unchanged_row(pass, own_key, own_item->etag);
    // Both must match: a changed device name shows in the record, and a document changed on the
    // server shows in the ETag.
    if (row && row->record == record) co_return Step{};
  }
  std::optional<std::string> expected;
  if (own_item) expected = own_item->etag;
  auto written = co_await write_sync_doc(
      pass, own_key, sync::write_device_document(pass.device_name, sync::kThisPlatform),
      std::move(record), std::move(expected));
  if (!written) co_return std::unexpected(std::move(written.error()));
  co_return Step{};
}

asio::awaitable<Step> sync_reading_stats(Pass& pass) {
  const std::string folder_key = "stats/";
  auto items = co_await remote_storage::list_sync_docs(pass.access, folder_key);
  if (!items) co_return remote_error(std::move(items.error()));
  // Maps the name within the folder to its ETag. The transparent comparison allows the lookup by
  // string_view below.
  std::map<std::string, std::string, std::less<>> listed;
  for (const auto& item : *items) listed.insert_or_assign(item.name, item.etag);

  for (const auto& [name, etag] : listed) {
    const auto parsed = sync::parse_stats_document_name(name);
    // Passes over names that do not parse and this installation's own documents, which are written
    // further down and not taken in.
    if (!parsed || parsed->device == pass.device_id) continue;
    const std::string key = folder_key + name;
    if (unchanged_row(pass, key, etag)) continue;
    auto body = co_await remote_storage::get_sync_doc(pass.access, key);
    if (!body) co_return remote_error(std::move(body.error()));
    // A document that does not read, or that names another device inside, is read again next
    // pass: its writer may yet mend it.
    const auto document = sync::read_stats_document(*body);
    if (!document) {
      warn_unreadable(pass, key);
      continue;
    }
    const auto rows = sync::stats_rows_to_apply(name, *document);
    if (!rows) continue;
    // The rows go in before the mirror row is saved, so a failure between the two makes the next
    // pass replace the same days again.
    if (auto replaced = storage::replace_device_reading_time(
            pass.db, rows->device, rows->days.first, rows->days.last, rows->rows);
        !replaced) {
      co_return database_error(std::move(replaced.error()));
    }
    if (auto saved = save_row(pass, key, storage::SyncDocState{etag, ""}); !saved) co_return saved;
  }

  auto own = storage::list_own_reading_time(pass.db);
  if (!own) co_return database_error(std::move(own.error()));
  // One document per window of this device's own reading time, each checked and written
  // separately.
  for (const auto& [window, rows] : sync::rows_by_window(*own)) {
    const std::string key = sync::stats_document_name(pass.device_id, window);
    std::string record = sync::write_stats_record(pass.device_id, rows);
    // The listing has bare names, so the "stats/" prefix is cut off the key before the lookup.
    const auto item = listed.find(std::string_view(key).substr(folder_key.size()));
    if (item != listed.end()) {
      const auto* row = unchanged_row(pass, key, item->second);
      // Skipped when neither the local rows nor the document have changed since the last write. If
      // the document is missing from the listing, it is written anew even though a matching row
      // exists.
      if (row && row->record == record) continue;
    }
    std::optional<std::string> expected;
    if (item != listed.end()) expected = item->second;
    auto written =
        co_await write_sync_doc(pass, key, sync::write_stats_document(pass.device_id, rows),
                                std::move(record), std::move(expected));
    if (!written) co_return std::unexpected(std::move(written.error()));
  }
  co_return Step{};
}

}  // namespace

asio::awaitable<std::expected<SyncCounts, SyncError>> run_velpra_sync(
    storage::LibraryDatabase& db, const remote_storage::StorageAccess& access, bool allow_adult,
    OwnSyncOptions options) {
  // db and access are held by reference across every suspension, so the caller must keep both
  // alive until the coroutine has finished.
  auto identity = storage::get_device_id(db);
  if (!identity) co_return database_error(std::move(identity.error()));
  auto rows = storage::list_sync_docs(db);
  if (!rows) co_return database_error(std::move(rows.error()));

  Pass pass{db,
            access,
            options,
            identity->id,
            identity->name,
            allow_adult,
            {},
            {}};
  // Later steps consult this copy instead of querying the table for each document.
  for (auto& row : *rows) {
    pass.mirror.insert_or_assign(std::move(row.doc),
                                 storage::SyncDocState{std::move(row.etag), std::move(row.record)});
  }

  // A conflict inside a step does not show up here; what ends the pass is a database error or
  // another server error.
  if (auto done = co_await sync_shelves(pass); !done) co_return std::unexpected(done.error());
  if (auto done = co_await sync_series(pass); !done) co_return std::unexpected(done.error());
  if (auto done = co_await sync_devices(pass); !done) co_return std::unexpected(done.error());
  if (auto done = co_await sync_reading_stats(pass); !done) {
    co_return std::unexpected(done.error());
  }
  co_return pass.counts;
}

}  // namespace velpra::velpra_sync

#pragma GCC diagnostic pop
