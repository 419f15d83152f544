#pragma once
// What the two sync back ends last saw of each document in the user's remoteStorage account:
// its ETag and body, kept per document name. cubari_sync is the Cubari-compatible sync's,
// velpra_sync the own sync's; the two are never mixed.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/storage/database.h"
#include "src/storage/error.h"

namespace velpra::storage {

struct SyncDocRow {
  std::string doc;
  std::string etag;
  std::string record;  // the body as last read or written; may be empty
  friend bool operator==(const SyncDocRow&, const SyncDocRow&) = default;
};

// The state to keep for one document.
struct SyncDocState {
  std::string etag;
  std::string record;
  friend bool operator==(const SyncDocState&, const SyncDocState&) = default;
};

// Every row, in no set order.
std::expected<std::vector<SyncDocRow>, StorageError> list_cubari_sync_docs(LibraryDatabase& db);
// Keeps the state of the document, replacing an older one; no state deletes its row.
std::expected<void, StorageError> save_cubari_sync_doc(LibraryDatabase& db, std::string_view doc,
                                                       const std::optional<SyncDocState>& state);
std::expected<void, StorageError> clear_cubari_sync_state(LibraryDatabase& db);

// The same for the own sync's table.
std::expected<std::vector<SyncDocRow>, StorageError> list_sync_docs(LibraryDatabase& db);
std::expected<void, StorageError> save_sync_doc(LibraryDatabase& db, std::string_view doc,
                                                const std::optional<SyncDocState>& state);
std::expected<void, StorageError> clear_sync_docs(LibraryDatabase& db);

}  // namespace velpra::storage
