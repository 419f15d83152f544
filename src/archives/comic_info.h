#pragma once
// ComicInfo.xml metadata of an archive or folder. Tolerant throughout: any problem with the file
// means no metadata, never an error.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velpra::archives {

class LocalArchive;

enum class ComicFormat { Manga, Comic };

// What a ComicInfo file says. A text is absent when its element is missing or cleans to nothing.
struct ComicMeta {
  std::vector<std::string> authors;  // Writer
  std::vector<std::string> artists;  // Penciller, then Artist
  std::vector<std::string> genres;   // Genre
  std::optional<std::string> series;
  std::optional<std::string> title;
  std::optional<std::string> number;
  std::optional<std::string> volume;
  std::optional<std::string> summary;   // each line cleaned as a text; 5000 characters at most
  std::optional<std::string> language;  // LanguageISO
  std::optional<ComicFormat> format;    // Manga: "YesAndRightToLeft" or "No"

  bool operator==(const ComicMeta&) const = default;
};

// Files of this size or more are not read.
inline constexpr std::size_t kComicInfoByteLimit = 1'048'577;
inline constexpr std::size_t kComicInfoNodeLimit = 10'000;

// The first "ComicInfo.xml" (any letter case) at the archive's root.
std::optional<ComicMeta> read_archive_comic_info(const std::filesystem::path& archive);
// The same in an archive already open.
std::optional<ComicMeta> read_archive_comic_info(LocalArchive& archive);

// The first "ComicInfo.xml" (any letter case) in the folder that is a plain file.
std::optional<ComicMeta> read_folder_comic_info(const std::filesystem::path& folder);

// The metadata of a ComicInfo document: UTF-8 (a byte-order mark is dropped), under 1 MiB, no
// document type declaration, at most 10000 nodes, a root element named ComicInfo.
std::optional<ComicMeta> parse_comic_info(std::string_view bytes);

// The text's words joined with single spaces, then its first 300 characters.
std::string clean_meta_text(std::string_view text);

}  // namespace velpra::archives
