#pragma once
// What the list-server sync may push for one series: how far the user has read it over all its
// linked copies, and its library status.

#include <cstdint>
#include <expected>
#include <optional>
#include <unordered_map>
#include <vector>

#include "src/records/ids.h"
#include "src/records/library_status.h"
#include "src/records/manga.h"
#include "src/storage/error.h"
#include "src/storage/sql.h"

namespace velpra::storage {

struct TamselCandidate {
  std::vector<records::SeriesRef> copies;  // every linked copy, the series alone when unlinked
  records::Manga manga;                    // as the caller passed it
  std::int64_t at = 0;                     // as the caller passed it
  // The whole part of the highest chapter number read over all copies; 0 when none is 0 or
  // more.
  std::uint32_t progress = 0;
  // The status of the first copy, in member order, that the caller's status table knows.
  std::optional<records::LibraryStatus> status;
  friend bool operator==(const TamselCandidate&, const TamselCandidate&) = default;
};

// The library's statuses by series, built by the caller from the library.
using StatusTable = std::unordered_map<records::SeriesRef, records::LibraryStatus>;

// Builds the candidate of one series. Runs under the caller's lock, so that the sync builds all
// its candidates under one.
std::expected<TamselCandidate, StorageError> build_tamsel_candidate(Connection& connection,
                                                                    const StatusTable& statuses,
                                                                    const records::Manga& manga,
                                                                    std::int64_t at);

}  // namespace velpra::storage
