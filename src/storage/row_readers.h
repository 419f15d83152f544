#pragma once
// Result rows that become records in more than one statement: a series record kept as JSON, a
// download row and a row of reading time per device.

#include <expected>
#include <string>
#include <string_view>

#include "src/records/ids.h"
#include "src/records/library_records.h"
#include "src/records/manga.h"
#include "src/storage/error.h"
#include "src/storage/sql.h"

namespace velpra::storage {

// The text a device shows when it is not in the devices table.
inline constexpr std::string_view kAnotherDevice = "Another device";

// A series key from its source_id and manga_id columns.
records::SeriesRef series_key(std::string source_id, std::string manga_id);

// A series record from its stored JSON text; a text that does not read is Json.
std::expected<records::Manga, StorageError> read_manga_json(std::string_view json);

// A downloads row of the eleven columns source_id, manga_id, chapter_id, manga_title,
// chapter_title, status, downloaded_pages, page_count, error, updated_at, directory, in that
// order. The status word is compared exactly: any word that is not one of the others reads as
// queued ("Complete" included). The first column that does not convert is the error.
std::expected<records::DownloadRecord, StorageError> read_download_row(const Row& row);

// A row of (device, the device's name or NULL, total seconds). The empty device is this
// installation: it takes this_device_name and counts as this device's own; another device
// without a name on record is kAnotherDevice. A negative total reads as 0.
std::expected<records::DeviceReading, StorageError> read_device_reading_row(
    const Row& row, std::string_view this_device_name);

}  // namespace velpra::storage
