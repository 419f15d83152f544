#pragma once
// One row per chapter download (downloads): titles for display, status, pages done and
// expected, the last error, when it last changed and the folder of its files. The downloads
// manager writes the rows; pages and background tasks read them back. Statuses read back by
// read_download_row (row_readers.h): an unknown word, "Complete" included, reads as queued.

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "src/records/ids.h"
#include "src/records/library_records.h"
#include "src/storage/database.h"
#include "src/storage/error.h"

namespace velpra::storage {

// Writes the record over the chapter's row: every column takes the record's value, the error
// too (none clears it), except the folder, which a record without one leaves as stored.
std::expected<void, StorageError> save_download_record(LibraryDatabase& db,
                                                       const records::DownloadRecord& record);
// The same under the caller's lock, inside its transaction.
std::expected<void, StorageError> save_download_row(Connection& connection,
                                                    const records::DownloadRecord& record);

// The chapter's download, or none.
std::expected<std::optional<records::DownloadRecord>, StorageError> get_download_record(
    LibraryDatabase& db, const records::SeriesRef& series, const records::ChapterId& chapter);
// The same under the caller's lock.
std::expected<std::optional<records::DownloadRecord>, StorageError> find_download_row(
    Connection& connection, const records::SeriesRef& series, const records::ChapterId& chapter);

// The series' downloads in no set order; callers that show them sort them.
std::expected<std::vector<records::DownloadRecord>, StorageError> list_series_downloads(
    LibraryDatabase& db, const records::SeriesRef& series);

// Up to `limit` downloads (a negative limit for all), most recently changed first; equal times
// in no set order.
std::expected<std::vector<records::DownloadRecord>, StorageError> select_download_rows(
    LibraryDatabase& db, std::int64_t limit);

// The complete downloads of chapters marked read before `read_before` (Unix seconds): what the
// clean-up of read downloads deletes.
std::expected<std::vector<records::DownloadRecord>, StorageError> list_download_rows(
    LibraryDatabase& db, std::int64_t read_before);

// Whether a download other than the given chapter's records exactly this folder text, so that
// the folder must be kept.
std::expected<bool, StorageError> download_folder_in_use(LibraryDatabase& db,
                                                         std::string_view folder,
                                                         const records::SeriesRef& series,
                                                         const records::ChapterId& chapter);

// Removes the chapter's row; false when it had none.
std::expected<bool, StorageError> delete_download_record(LibraryDatabase& db,
                                                         const records::SeriesRef& series,
                                                         const records::ChapterId& chapter);

}  // namespace velpra::storage
