#pragma once
// One run of the Cubari-compatible sync: the series documents under "cubari/series/" brought into
// step with the library's reading history by a three-way merge against what the last run saw
// (the mirror table cubari_sync). One remote operation at a time; each document's mirror row is
// written as soon as the document is settled, never before the server write it records.

#include <asio/awaitable.hpp>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "src/cubari_sync/local_records.h"
#include "src/remote_storage/documents.h"
#include "src/sync/sync_outcome.h"

namespace velpra::cubari_sync {

struct CubariSyncOptions {
  sync::IdentityHosts hosts;
  // Receives each skipped unreadable document's message and reading error; the process log
  // when empty.
  std::function<void(std::string_view message, std::string_view error)> warn;
};

inline constexpr std::string_view kUnreadableRecordMessage = "skipped an unreadable Cubari record";
// How many unpinned local-only records a run may create on the server.
inline constexpr std::size_t kPublishedUnpinned = 20;

asio::awaitable<std::expected<sync::SyncCounts, sync::SyncError>> run_cubari_sync(
    storage::LibraryDatabase& db, const remote_storage::StorageAccess& access, bool allow_adult,
    CubariSyncOptions options = {});

// Three-way merge: chapters read on either side since the last run are kept and chapters one
// side removed since then are dropped; the pin of the side that changed it; the remote texts
// unless blank; the later timestamp; everything else as the remote record has it.
payloads::CubariSeries merge_cubari_records(const payloads::CubariSeries& remote,
                                            const payloads::CubariSeries& local,
                                            const payloads::CubariSeries* mirror);

// The names this run may create on the server: every pinned local record and the 20 most
// recently read unpinned ones.
std::unordered_set<std::string> select_published_docs(
    const std::unordered_map<std::string, LocalEntry>& local);

// A record's timestamp (milliseconds) as a library time: whole seconds toward zero (held within
// the signed 64-bit range), NaN as 0, a time before 1970 as 0 unless `keep_negative` (a merged
// record's time).
std::int64_t library_read_time(double timestamp_ms, bool keep_negative = false);

// Writes the record as its document: conditional on the expected ETag, or a create.
asio::awaitable<remote_storage::Result<std::optional<std::string>>> put_cubari_record(
    const remote_storage::StorageAccess& access, std::string name, payloads::CubariSeries record,
    std::optional<std::string> expected_etag);

// The library write-backs; each gives whether it wrote anything.
std::expected<bool, storage::StorageError> apply_merged_record(
    storage::LibraryDatabase& db, const LocalEntry& local, const payloads::CubariSeries& merged);
std::expected<bool, storage::StorageError> import_cubari_record(
    storage::LibraryDatabase& db, const payloads::CubariSeries& remote, bool allow_adult,
    const sync::IdentityHosts& hosts = {});
std::expected<bool, storage::StorageError> apply_remote_reads(
    storage::LibraryDatabase& db, const sync::CubariRecordSeries& series,
    const payloads::CubariSeries& remote, const payloads::CubariSeries* mirror);

}  // namespace velpra::cubari_sync
