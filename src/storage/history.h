#pragma once
// Writing the reading history: one row per series with the chapter opened last, its label, a pin
// and the time of the visit. Listing it, one entry per linked title, is list_history
// (links/linked_history.h). Pinning and removing apply to every linked copy of the series.

#include <cstdint>
#include <expected>
#include <string_view>

#include "src/records/ids.h"
#include "src/records/manga.h"
#include "src/storage/database.h"
#include "src/storage/error.h"

namespace velpra::storage {

// A visit of this installation (the reader opening a chapter): the row takes the series
// record, chapter, label and time whatever its old time was, and keeps its pin; a new row starts
// unpinned. Touches the series' own row only. The Mihon import writes a newly added series'
// visit this way too.
std::expected<void, StorageError> record_history_visit(LibraryDatabase& db,
                                                       const records::Manga& manga,
                                                       const records::ChapterId& chapter,
                                                       std::string_view label, std::int64_t at);

// A row from another device or an import, merged: its chapter and label win only with a strictly
// later time, the time becomes the later of the two, a pin is set but never cleared, and the stored
// series record of an existing row stays.
std::expected<void, StorageError> save_history_entry(LibraryDatabase& db,
                                                     const records::Manga& manga,
                                                     const records::ChapterId& chapter,
                                                     std::string_view label, bool pinned,
                                                     std::int64_t at);
// The same under the caller's lock and inside its transaction.
std::expected<void, StorageError> save_history_entry(Connection& connection,
                                                     const records::Manga& manga,
                                                     const records::ChapterId& chapter,
                                                     std::string_view label, bool pinned,
                                                     std::int64_t at);

// Pins or unpins the history rows of every linked copy of the series, preferred copy first;
// copies without a row are passed over. One transaction: after a failure every copy is as it
// was.
std::expected<void, StorageError> set_history_pinned(LibraryDatabase& db,
                                                     const records::SeriesRef& series, bool pinned);

// Removes the history rows of every linked copy of the series (read marks, positions and sync
// mirrors stay). One transaction, as for pinning.
std::expected<void, StorageError> remove_series_history(LibraryDatabase& db,
                                                        const records::SeriesRef& series);

// Clears the history but for pinned rows and the rows of copies linked to a pinned row's
// series (the title shows as one pinned entry); gives how many rows went.
std::expected<std::int64_t, StorageError> prune_unpinned_history(LibraryDatabase& db);

// How many history entries (one per linked title, as the history list shows them) the clear
// above removes: the titles with history rows and no pinned row among their copies.
std::expected<std::int64_t, StorageError> count_prunable_history(LibraryDatabase& db);

}  // namespace velpra::storage
