#pragma once
// What the library database knows that bears on duplicates: which series have a MyAnimeList
// id, which are linked into one title, and which pairs the user dismissed as not duplicates.
// The title keys they are compared by are the network layer's (src/net/title_match.h).

#include <cstdint>
#include <expected>
#include <span>
#include <utility>

#include "src/records/duplicate_records.h"
#include "src/records/ids.h"
#include "src/storage/database.h"
#include "src/storage/error.h"

namespace velpra::storage {

// Every series with a MyAnimeList id, every linked series' title and every dismissed pair (in
// canonical order), read together under one lock.
std::expected<records::duplicates::DuplicateFacts, StorageError> load_duplicate_facts(
    LibraryDatabase& db);

// Records every pair of the group as not duplicates, dismissed at the time given (Unix
// seconds); a pair already dismissed keeps its first time. One transaction: after a failure no
// pair of the call is stored. Fewer than two keys store nothing.
std::expected<void, StorageError> dismiss_duplicates(LibraryDatabase& db,
                                                        std::span<const records::SeriesRef> keys,
                                                        std::int64_t dismissed_at);

}  // namespace velpra::storage
