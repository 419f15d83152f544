#pragma once
// One run of the own sync: shelves, series, devices and reading time kept in step between the
// user's installations through documents under "velpra/v1/". Each document is merged three-way
// against what this installation and the server last agreed on (the mirror table velpra_sync),
// and every write is conditional on the ETag the listing showed, or on the document not
// existing, so that no installation overwrites another's change unseen. One request at a time;
// a document's mirror row is saved right after the decision about it.

#include <asio/awaitable.hpp>
#include <expected>
#include <functional>
#include <string_view>

#include "src/remote_storage/documents.h"
#include "src/storage/database.h"
#include "src/sync/series_document.h"
#include "src/sync/sync_outcome.h"

namespace velpra::velpra_sync {

inline constexpr std::string_view kUnreadableDocumentMessage =
    "skipped an unreadable sync document";
// The one adult source whose series are taken in from the server only while adult content is on.
inline constexpr std::string_view kAdultSource = "cubari-proxy:nhentai";

struct OwnSyncOptions {
  // Receives the key of each skipped document that does not read or is of another format
  // version; the process log when empty.
  std::function<void(std::string_view doc)> warn;
};

// The shelves step, the series step, the devices step and the reading-time step, in this order;
// the first error ends the pass, and what was saved before it stays.
asio::awaitable<std::expected<sync::SyncCounts, sync::SyncError>> run_velpra_sync(
    storage::LibraryDatabase& db, const remote_storage::StorageAccess& access, bool allow_adult,
    OwnSyncOptions options = {});

}  // namespace velpra::velpra_sync
