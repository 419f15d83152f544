/*
 * Decides where a chapter's pages live and what they are called, and holds the download errors and
 * the shared current folder. readable_chapter_directory picks a path for a chapter; once it is in
 * the record, chapter_directory returns it. Reading runs the other way: list_downloaded_pages
 * scans that folder and parse_page_file_name turns names back into indexes. Naming and parsing
 * must change together, as must the extensions in page_file_extension and kExtensions.
 */
#include "src/downloads/downloads_manager.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <mutex>
#include <shared_mutex>

#include "src/crypto/sha256.h"
#include "base/images/image_format.h"
#include "src/records/time.h"
#include "src/storage/downloads.h"
#include "base/text/file_name_safe.h"
#include "base/text/utf8.h"

namespace velpra::downloads {

namespace fs = std::filesystem;

struct CurrentFolder {
  // Mutable, so that the lock can also be taken through a const CurrentFolder.
  mutable std::shared_mutex lock;
  fs::path path;
};

std::string display(const DownloadError& error) {
  switch (error.kind) {
    case DownloadErrorKind::Image:
      return images::display(error.image);
    case DownloadErrorKind::Database:
      return storage::display(error.database);
    case DownloadErrorKind::Io:
      return error.io.message();
    case DownloadErrorKind::RelativeFolder:
      return "the download folder must be an absolute path";
    case DownloadErrorKind::MissingPage:
      return "a page of the download is missing";
  }
  return {};
}

DownloadError image_error(images::ImageError error) {
  return {.kind = DownloadErrorKind::Image, .image = std::move(error)};
}
DownloadError database_error(storage::StorageError error) {
  return {.kind = DownloadErrorKind::Database, .database = std::move(error)};
}
DownloadError io_error(std::error_code error) {
  return {.kind = DownloadErrorKind::Io, .io = error};
}

DownloadsManager build_downloads_manager(fs::path default_folder,
                                         std::shared_ptr<images::ImagePipeline> images,
                                         std::shared_ptr<storage::LibraryDatabase> database) {
  auto current = std::make_shared<CurrentFolder>();
  // Copied here because `default_folder` is moved from in the return below.
  current->path = default_folder;
  return {.default_folder = std::move(default_folder),
          .current_folder = std::move(current),
          .images = std::move(images),
          .database = std::move(database)};
}

fs::path download_folder(const DownloadsManager& manager) {
  // Readers can hold the lock side by side. The returned path is copied before the lock is
  // released, so a later change does not touch it.
  std::shared_lock lock(manager.current_folder->lock);
  return manager.current_folder->path;
}

std::expected<void, DownloadError> set_download_folder(const DownloadsManager& manager,
                                                       const std::optional<fs::path>& folder) {
  if (folder && !folder->is_absolute()) {
    return std::unexpected(DownloadError{.kind = DownloadErrorKind::RelativeFolder});
  }
  // The manager is const, but the folder lies behind a shared pointer, so the change is seen by
  // its copies too.
  std::unique_lock lock(manager.current_folder->lock);
  manager.current_folder->path = folder ? *folder : manager.default_folder;
  return {};
}

std::string path_text(const fs::path& path) { return text::to_valid_utf8(path.native()); }

fs::path chapter_directory(const DownloadsManager& manager, const records::DownloadRecord& record) {
  if (record.directory) return fs::path(*record.directory);
  std::string key = record.source_id.text;
  // The zero byte keeps the ids apart: without it "ab" and "c" would give the same key as "a" and
  // "bc".
  key.push_back('\0');
  key += record.manga_id.text;
  key.push_back('\0');
  key += record.chapter_id.text;
  // Uses the default folder and not the current one, so the result stays the same after
  // set_download_folder.
  return manager.default_folder / crypto::sha256_hex(key);
}

std::expected<fs::path, DownloadError> readable_chapter_directory(
    const DownloadsManager& manager, const records::DownloadRecord& record,
    const fs::path& folder) {
  const fs::path series = folder / text::file_name_safe(record.manga_title);
  const std::string chapter = text::file_name_safe(record.chapter_title);
  const records::SeriesRef key{record.source_id, record.manga_id};
  // Tries "Chapter 1", then "Chapter 1 (2)", and so on until no other chapter's row has the path.
  // A database error ends the search, since it leaves open whether the folder is taken.
  for (std::uint64_t n = 1;; ++n) {
    const fs::path candidate =
        n == 1 ? series / chapter : series / fmt::format("{} ({})", chapter, n);
    auto used = storage::download_folder_in_use(*manager.database, path_text(candidate), key,
                                                record.chapter_id);
    if (!used) return std::unexpected(database_error(std::move(used.error())));
    if (!*used) return candidate;
  }
}

records::DownloadRecord new_download_job(const records::Manga& manga,
                                         const records::Chapter& chapter,
                                         std::uint32_t page_count) {
  return {.source_id = manga.attribution.source,
          .manga_id = manga.id,
          .chapter_id = chapter.id,
          .manga_title = manga.title,
          .chapter_title = records::queued_chapter_title(chapter.number, chapter.title),
          .status = records::DownloadStatus::Queued,
          .downloaded_pages = 0,
          .page_count = page_count,
          .error = std::nullopt,
          .updated_at_unix = records::unix_now_seconds(),
          .directory = std::nullopt};
}

std::optional<std::vector<fs::path>> list_downloaded_pages(const DownloadsManager& manager,
                                                           const records::DownloadRecord& record) {
  if (record.status != records::DownloadStatus::Complete) return std::nullopt;
  auto present = existing_page_files(chapter_directory(manager, record));
  std::vector<fs::path> pages;
  pages.reserve(record.page_count);
  // Goes by the record's count: with 3 pages expected and indexes 0, 2 and 3 present, index 1 is
  // missing and the result is none. A count of 0 gives an empty list, not none.
  for (std::uint64_t i = 0; i < record.page_count; ++i) {
    auto it = present.find(i);
    if (it == present.end()) return std::nullopt;
    pages.push_back(std::move(it->second));
  }
  return pages;
}

void collect_page_files(std::map<std::uint64_t, fs::path>& files, fs::directory_iterator it) {
  std::error_code ec;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const auto& path = it->path();
    const auto index = parse_page_file_name(path_text(path.filename()));
    if (!index) continue;
    // A folder or a link named like a page is no page: reading it would fail or leave the folder.
    std::error_code type_error;
    // symlink_status looks at the link itself, where status would follow it to its target.
    if (!fs::is_regular_file(it->symlink_status(type_error)) || type_error) continue;
    files[*index] = path;
  }
}

std::map<std::uint64_t, fs::path> existing_page_files(const fs::path& folder) {
  std::map<std::uint64_t, fs::path> files;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (!ec) collect_page_files(files, std::move(it));
  return files;
}

std::optional<std::uint64_t> parse_page_file_name(std::string_view name) {
  // The last dot counts, so 0002.4711.part has the extension "part" and is refused.
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  const auto stem = name.substr(0, dot);
  const auto extension = name.substr(dot + 1);
  static constexpr std::string_view kExtensions[] = {"image", "webp", "avif", "jpg",
                                                     "png",   "gif",  "jxl",  "bmp"};
  if (std::ranges::find(kExtensions, extension) == std::end(kExtensions)) return std::nullopt;
  if (!std::ranges::all_of(stem, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::uint64_t n = 0;
  const auto [end, ec] = std::from_chars(stem.data(), stem.data() + stem.size(), n);
  // Refuses numbers too large for 64 bits, and 0, which would wrap around to the largest index
  // below. 0012.image gives 12 and so index 11.
  if (ec != std::errc() || end != stem.data() + stem.size() || n == 0) return std::nullopt;
  // Every writer names pages from 1, "image" ones included.
  return n - 1;
}

std::string page_file_extension(const fs::path& file) {
  std::array<std::uint8_t, 32> head{};
  std::size_t size = 0;
  if (std::ifstream in(file, std::ios::binary); in) {
    in.read(reinterpret_cast<char*>(head.data()), head.size());
    // A file shorter than 32 bytes fails the read, but gcount still tells how many bytes arrived,
    // so the zero padding is not examined.
    size = static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0));
  }
  const std::span<const std::uint8_t> bytes(head.data(), size);
  static constexpr std::uint8_t kJxlContainer[] = {0x00, 0x00, 0x00, 0x0C, 0x4A, 0x58,
                                                   0x4C, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
  if ((size >= 2 && bytes[0] == 0xFF && bytes[1] == 0x0A) ||
      (size >= 12 && std::ranges::equal(bytes.first(12), kJxlContainer))) {
    return "jxl";
  }
  // Farbfeld stands in for "no format found": it has no case here, so it ends in the default like
  // other formats not listed.
  switch (images::sniff_format(bytes).value_or(images::ImageFormat::Farbfeld)) {
    case images::ImageFormat::Png:
      return "png";
    case images::ImageFormat::Jpeg:
      return "jpg";
    case images::ImageFormat::Gif:
      return "gif";
    case images::ImageFormat::WebP:
      return "webp";
    case images::ImageFormat::Bmp:
      return "bmp";
    case images::ImageFormat::Avif:
      return "avif";
    default:
      return "image";
  }
}

std::string page_file_name(std::uint64_t index, std::string_view extension) {
  // Index 0 gives 0001 and index 9999 gives 10000. Longer numbers are not cut, so page order must
  // come from the parsed number, not from sorting names.
  return fmt::format("{:04}.{}", index + 1, extension);
}

}  // namespace velpra::downloads
