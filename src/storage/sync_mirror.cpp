/*
 * Keeps the sync state of documents, an etag and a record for each document name, in two tables of
 * the same shape. The public functions only pick the table: they pass kCubari or kOwn to a shared
 * helper, which runs that table's statement inside one with_connection call. The two sets
 * therefore behave alike but stay apart, and clearing one leaves the other as it was.
 */
#include "src/storage/sync_mirror.h"

#include "src/storage/try.h"

namespace velpra::storage {
namespace {

// One table's statements; constant texts, so each is prepared once.
struct MirrorTable {
  // Must select doc, etag and record in this order, since list_docs unpacks the columns by
  // position.
  std::string_view list;
  // Takes the name, etag and record as ?1 to ?3. The conflict clause makes a second save of the
  // same name replace its row instead of failing.
  std::string_view save;
  std::string_view remove;
  std::string_view clear;
};

constexpr MirrorTable kCubari{
    "SELECT doc, etag, record FROM cubari_sync",
    "INSERT INTO cubari_sync (doc, etag, record) VALUES (?1, ?2, ?3) "
    "ON CONFLICT(doc) DO UPDATE SET etag = excluded.etag, record = excluded.record",
    "DELETE FROM cubari_sync WHERE doc = ?1",
    "DELETE FROM cubari_sync",
};

constexpr MirrorTable kOwn{
    "SELECT doc, etag, record FROM velpra_sync",
    "INSERT INTO velpra_sync (doc, etag, record) VALUES (?1, ?2, ?3) "
    "ON CONFLICT(doc) DO UPDATE SET etag = excluded.etag, record = excluded.record",
    "DELETE FROM velpra_sync WHERE doc = ?1",
    "DELETE FROM velpra_sync",
};

std::expected<std::vector<SyncDocRow>, StorageError> list_docs(LibraryDatabase& db,
                                                               const MirrorTable& table) {
  // A whole table of documents for a sync pass.
  return db.with_connection(
      [&](Connection& c) -> std::expected<std::vector<SyncDocRow>, StorageError> {
        VELPRA_TRY_ASSIGN(auto rows,
                          (c.query_list<std::string, std::string, std::string>(table.list)));
        std::vector<SyncDocRow> out;
        out.reserve(rows.size());
        // Not const, so the strings can be moved into the result instead of copied.
        for (auto& [doc, etag, record] : rows) {
          out.push_back({std::move(doc), std::move(etag), std::move(record)});
        }
        return out;
      });
}

// An empty state removes the document's row; otherwise the row is inserted or overwritten. as_void
// drops the row count, so removing a name that isn't stored succeeds too.
std::expected<void, StorageError> save_doc(LibraryDatabase& db, const MirrorTable& table,
                                           std::string_view doc,
                                           const std::optional<SyncDocState>& state) {
  return db.with_connection([&](Connection& c) {
    if (!state) return as_void(c.execute(table.remove, doc));
    return as_void(c.execute(table.save, doc, state->etag, state->record));
  });
}

// Deletes the rows but keeps the table, so documents can be saved again right away. An already
// empty table is no error.
std::expected<void, StorageError> clear_docs(LibraryDatabase& db, const MirrorTable& table) {
  return db.with_connection([&](Connection& c) { return as_void(c.execute(table.clear)); });
}

}  // namespace

std::expected<std::vector<SyncDocRow>, StorageError> list_cubari_sync_docs(LibraryDatabase& db) {
  return list_docs(db, kCubari);
}

std::expected<void, StorageError> save_cubari_sync_doc(LibraryDatabase& db, std::string_view doc,
                                                       const std::optional<SyncDocState>& state) {
  return save_doc(db, kCubari, doc, state);
}

std::expected<void, StorageError> clear_cubari_sync_state(LibraryDatabase& db) {
  return clear_docs(db, kCubari);
}

std::expected<std::vector<SyncDocRow>, StorageError> list_sync_docs(LibraryDatabase& db) {
  return list_docs(db, kOwn);
}

std::expected<void, StorageError> save_sync_doc(LibraryDatabase& db, std::string_view doc,
                                                const std::optional<SyncDocState>& state) {
  return save_doc(db, kOwn, doc, state);
}

std::expected<void, StorageError> clear_sync_docs(LibraryDatabase& db) {
  return clear_docs(db, kOwn);
}

}  // namespace velpra::storage
