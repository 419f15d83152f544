#pragma once
// The history rows as the sync passes walk them: one per linked title, pinned first, then most
// recently updated first, each with its series' stored record.

#include <cstdint>
#include <expected>
#include <limits>
#include <string>
#include <vector>

#include "src/records/ids.h"
#include "src/records/manga.h"
#include "src/storage/database.h"
#include "src/storage/error.h"

namespace velpra::storage {

struct LinkedSeriesRow {
  records::SeriesRef series;  // the row's own key
  records::Manga manga;       // as stored with the row
  records::ChapterId chapter_id;
  std::string chapter_label;
  bool pinned = false;
  std::int64_t updated_at = 0;  // seconds
  friend bool operator==(const LinkedSeriesRow&, const LinkedSeriesRow&) = default;
};

// At most `limit` rows; of the rows of linked copies only the first in this order. A row whose
// series JSON does not read fails the whole list with Json. One reading under the lock.
std::expected<std::vector<LinkedSeriesRow>, StorageError> query_linked_series(
    LibraryDatabase& db, std::int64_t limit = std::numeric_limits<std::int64_t>::max());

}  // namespace velpra::storage
