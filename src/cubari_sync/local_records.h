#pragma once
// The records the library yields now, one per history title, each under the document that
// already names its series (a mirror document before a remote one) or under a new name made
// from its source and slug; and the linked documents: documents of other copies of a title,
// whose reads belong to their own series.

#include <expected>
#include <string>
#include <unordered_map>

#include "src/sync/cubari_identity.h"
#include "src/payloads/cubari_series.h"
#include "src/storage/database.h"
#include "src/storage/error.h"
#include "src/storage/links/linked_series_rows.h"

namespace velpra::cubari_sync {

// A record as the server or the mirror holds it, with the ETag it was listed or stored with.
struct KnownRecord {
  std::string etag;
  payloads::CubariSeries record;
};
// By document name.
using RecordMap = std::unordered_map<std::string, KnownRecord>;

struct LocalEntry {
  records::Manga manga;          // the chosen copy's stored record
  storage::LinkedSeriesRow row;  // the history row it was made from
  payloads::CubariSeries record;
  bool numbered_chapters = false;
};

struct LocalPlan {
  std::unordered_map<std::string, LocalEntry> local;
  std::unordered_map<std::string, sync::CubariRecordSeries> linked;
};

// A record holding only the slug and source.
payloads::CubariSeries bare_record(std::string slug, std::string source);

std::expected<LocalPlan, storage::StorageError> build_local_cubari_records(
    storage::LibraryDatabase& db, const RecordMap& mirror, const RecordMap& remote,
    const sync::IdentityHosts& hosts = {});

}  // namespace velpra::cubari_sync
