/*
 * Turns raw column values into records: key strings into a series key, stored JSON into a manga
 * record, result rows into download and device-reading records. The two row readers convert all
 * their columns through read_row first and return on its error, and only then fill a record, so a
 * caller gets a whole record or an error.
 */
#include "src/storage/row_readers.h"

#include <string>

#include "src/storage/try.h"

namespace velpra::storage {

records::SeriesRef series_key(std::string source_id, std::string manga_id) {
  return {records::SourceId{std::move(source_id)}, records::MangaId{std::move(manga_id)}};
}

std::expected<records::Manga, StorageError> read_manga_json(std::string_view json) {
  auto manga = records::manga_from_json(json);
  if (!manga) return std::unexpected(json_error(manga.error()));
  return std::move(*manga);
}

std::expected<records::DownloadRecord, StorageError> read_download_row(const Row& row) {
  // The inner parentheses keep the commas of the type list from being taken as macro argument
  // separators. Columns convert by position, so the types must follow the SELECT; only error and
  // directory may be NULL, and a page count of -1 does not fit std::uint32_t and is an error.
  VELPRA_TRY_ASSIGN(auto columns,
                    (read_row<std::string, std::string, std::string, std::string, std::string,
                              std::string, std::uint32_t, std::uint32_t, std::optional<std::string>,
                              std::int64_t, std::optional<std::string>>(row)));
  auto& [source, manga, chapter, manga_title, chapter_title, status, downloaded, pages, error,
         updated, directory] = columns;
  records::DownloadRecord record;
  record.source_id = records::SourceId{std::move(source)};
  record.manga_id = records::MangaId{std::move(manga)};
  record.chapter_id = records::ChapterId{std::move(chapter)};
  record.manga_title = std::move(manga_title);
  record.chapter_title = std::move(chapter_title);
  record.status = records::parse_download_status(status);
  record.downloaded_pages = downloaded;
  record.page_count = pages;
  record.error = std::move(error);
  record.updated_at_unix = updated;
  record.directory = std::move(directory);
  return record;
}

std::expected<records::DeviceReading, StorageError> read_device_reading_row(
    const Row& row, std::string_view this_device_name) {
  VELPRA_TRY_ASSIGN(auto columns,
                    (read_row<std::string, std::optional<std::string>, Clamped>(row)));
  auto& [device, name, seconds] = columns;
  records::DeviceReading reading;
  reading.seconds = seconds;
  // For the empty device the name column is ignored, even when it holds a name.
  if (device.empty()) {
    reading.name = std::string(this_device_name);
    reading.this_device = true;
  } else {
    reading.name = name ? std::move(*name) : std::string(kAnotherDevice);
  }
  return reading;
}

}  // namespace velpra::storage
