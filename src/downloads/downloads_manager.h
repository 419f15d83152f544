#pragma once
// Chapters saved for offline reading. A download folder holds one folder per series and in it one
// folder per chapter, with one file per page: 0001.jpg, 0002.png, … (the page's number from 1 in
// at least four digits and an extension that follows the file's content). While a page is put in
// place it is written under a temporary name, 0007.4711.part (the writing process's id). Whether a
// chapter is complete is kept only in its `downloads` row.
//
// The manager is one shared handle: copies share the current folder, the image pipeline and the
// database. The current folder is guarded by a read-write lock; readers take a copy.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "src/images/image_pipeline.h"
#include "src/records/library_records.h"
#include "src/records/manga.h"
#include "src/records/manifest.h"
#include "src/storage/database.h"
#include "src/storage/error.h"

namespace velpra::downloads {

enum class DownloadErrorKind {
  Image,           // the image pipeline's error text
  Database,        // the library database's error text
  Io,              // the system's error text
  RelativeFolder,  // "the download folder must be an absolute path"
  MissingPage,     // "a page of the download is missing"
};

struct DownloadError {
  DownloadErrorKind kind = DownloadErrorKind::Io;
  images::ImageError image;        // Image
  storage::StorageError database;  // Database
  std::error_code io;              // Io
};

std::string display(const DownloadError& error);

DownloadError image_error(images::ImageError error);
DownloadError database_error(storage::StorageError error);
DownloadError io_error(std::error_code error);

struct CurrentFolder;

struct DownloadsManager {
  std::filesystem::path default_folder;           // the data folder joined with "downloads"
  std::shared_ptr<CurrentFolder> current_folder;  // where new downloads go
  std::shared_ptr<images::ImagePipeline> images;
  std::shared_ptr<storage::LibraryDatabase> database;
  // Puts a file's or a folder's data on disk (fsync); empty: the system's. Tests watch or fail it.
  std::function<std::error_code(const std::filesystem::path&)> sync_to_disk;
};

// The manager with the default folder as its current folder.
DownloadsManager build_downloads_manager(std::filesystem::path default_folder,
                                         std::shared_ptr<images::ImagePipeline> images,
                                         std::shared_ptr<storage::LibraryDatabase> database);

// A copy of the current folder.
std::filesystem::path download_folder(const DownloadsManager& manager);

// Makes `folder` (none: the default folder) the current folder. A relative path fails with
// `RelativeFolder` and changes nothing; nothing else is checked.
std::expected<void, DownloadError> set_download_folder(
    const DownloadsManager& manager, const std::optional<std::filesystem::path>& folder);

// The record's folder, or for a record without one the folder named by the SHA-256 of source id,
// 0, series id, 0, chapter id (64 lower-case hex digits) inside the default folder.
std::filesystem::path chapter_directory(const DownloadsManager& manager,
                                        const records::DownloadRecord& record);

// <folder>/<safe series title>/<safe chapter title>, followed by " (2)", " (3)", … while another
// chapter's row records that folder. Neither creates nor looks at the folder. Blocking.
std::expected<std::filesystem::path, DownloadError> readable_chapter_directory(
    const DownloadsManager& manager, const records::DownloadRecord& record,
    const std::filesystem::path& folder);

// A queued record of the chapter with `page_count` pages, stamped now; its chapter title is
// "Chapter <number>" and " · <title>" when the chapter has a title.
records::DownloadRecord new_download_job(const records::Manga& manga,
                                         const records::Chapter& chapter, std::uint32_t page_count);

// The page files of a complete chapter in page order; none when the chapter is not complete or a
// page file is missing. Blocking.
std::optional<std::vector<std::filesystem::path>> list_downloaded_pages(
    const DownloadsManager& manager, const records::DownloadRecord& record);

// Adds the page files of a folder listing to `files` by 0-based page index: regular files only,
// a later entry of one index replacing an earlier one. Blocking.
void collect_page_files(std::map<std::uint64_t, std::filesystem::path>& files,
                        std::filesystem::directory_iterator listing);

// The page files in a chapter folder by 0-based page index; empty when it cannot be listed.
// Blocking.
std::map<std::uint64_t, std::filesystem::path> existing_page_files(
    const std::filesystem::path& folder);

// The 0-based page index of a page file name: digits, a dot and one of "image", "webp", "avif",
// "jpg", "png", "gif", "jxl", "bmp" (lower case); the number counts from 1 for every extension.
std::optional<std::uint64_t> parse_page_file_name(std::string_view name);

// The extension a page file of this content gets: "jxl", "png", "jpg", "gif", "webp", "bmp",
// "avif", else "image" (a file that cannot be read counts as empty). Blocking.
std::string page_file_extension(const std::filesystem::path& file);

// The name of the page at 0-based `index`: the number index + 1 in at least four digits, a dot
// and the extension.
std::string page_file_name(std::uint64_t index, std::string_view extension);

// The file name's text (invalid UTF-8 replaced).
std::string path_text(const std::filesystem::path& path);

}  // namespace velpra::downloads
