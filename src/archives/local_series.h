#pragma once
// Series made from the user's own files: one archive, a folder of chapter folders or archives, a
// folder of loose pages, or every archive of a library folder whose ComicInfo names one series.
// They become the same records every other source gives, under the source "local". All of it is
// blocking file work.

#include <algorithm>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/url/url.h"
#include "src/archives/archive_pages.h"
#include "src/archives/comic_info.h"
#include "src/archives/folder_listing.h"
#include "src/archives/local_error.h"
#include "src/archives/page_names.h"
#include "src/records/manifest.h"
#include "src/storage/local_sources.h"

namespace velpra::archives {

using storage::LocalSource;

inline constexpr std::string_view kLocalSourceId = "local";
inline constexpr std::string_view kLocalSourceName = "Your files";
// The one group of every local chapter; its value is the chapter id.
inline constexpr std::string_view kLocalGroupName = "Files";

// One chapter source a scan found.
struct LocalEntry {
  // The chapter's id: the archive's file name, the chapter folder's name (local_chapter_id), or
  // "." for the folder itself.
  std::string title;
  std::filesystem::path path;
  bool is_archive = false;
  friend bool operator==(const LocalEntry&, const LocalEntry&) = default;
};

// An entry with the ComicInfo found with it (at the archive's root, or inside the folder).
struct MetaEntry {
  LocalEntry entry;
  std::optional<ComicMeta> meta;
};

// The chapter id of the archive or chapter folder at `path`: its file name as text::name_text,
// so that two names that differ only in bytes that are not UTF-8 are two chapters, while a
// UTF-8 name is its own id.
std::string local_chapter_id(const std::filesystem::path& path);

// The chapters of one archive or folder, in natural order: chapter folders holding page images
// and archives; else the folder's loose pages as the one entry "."; else NoPages. A picked file
// other than a .cbz or .zip is NoPages; a folder that cannot be listed is Io.
std::expected<std::vector<LocalEntry>, LocalError> scan_local_path(const std::filesystem::path& path);
// The same for a folder whose listing was read already.
std::expected<std::vector<LocalEntry>, LocalError> scan_local_listing(
    const std::filesystem::path& folder, std::span<const FolderEntry> listing);

// Puts chapters listed in folder order into reading order (chapter_name_compare of the file
// names `name_of` gives); chapters whose names compare equal keep their order. Scans, re-reads
// and library-folder walks all order a series' chapters so, and compare chapter lists in it.
template <class T, class NameOf>
void order_chapters(std::vector<T>& chapters, NameOf name_of) {
  std::ranges::stable_sort(chapters, [&](const T& a, const T& b) {
    return chapter_name_compare(name_of(a), name_of(b)) < 0;
  });
}

// An archive among a scan's entries that cannot be read or holds no page.
struct UnreadableArchive {
  LocalEntry entry;
  LocalError error;  // NoPages for one without pages
};

// The first archive of `entries` that does not open or lists no page under the limits. Opens
// every archive: meant for what the user picks, before it is added.
std::optional<UnreadableArchive> first_unreadable_archive(
    std::span<const LocalEntry> entries, const ArchiveOpener& open_archive = open_local_archive);

// What leaves a series without one chapter that can be read: the first archive's failure when
// every entry is an archive and none of them reads; none when some chapter can be read. Opens
// archives only until one reads.
std::optional<UnreadableArchive> unreadable_series(
    std::span<const LocalEntry> entries, const ArchiveOpener& open_archive = open_local_archive);

// Walks a library folder's listing for the archives of one series group.
struct GroupCursor {
  std::span<const FolderEntry> listing;
  std::string key;  // series_group_key of the series name
  std::size_t next = 0;
};

// The next archive of the listing whose ComicInfo series has the cursor's key; none at the end.
// Archives that cannot be read or have no ComicInfo are passed over.
std::optional<MetaEntry> next_group_entry(GroupCursor& cursor);

// The series name as groups compare it: white-space runs as one space, trimmed, lower case.
std::string series_group_key(std::string_view series);

// The same id for the same file or folder: 24 hexadecimal digits of a hash of its canonical
// path (of the folder and the group key for a group).
std::string path_series_id(const std::filesystem::path& path);
std::string local_series_id(const LocalSource& source);

// The file: URL of the path made absolute; every byte of it survives, escaped.
std::optional<url::Url> local_file_url(const std::filesystem::path& path);

// The series record and its chapters in entry order. Never fails: titles, numbers and the cover
// fall back as they can. The cover (the first chapter's first page) is copied into
// covers_root / series id.
records::ParsedManifest build_local_series(const LocalSource& source,
                                           std::span<const MetaEntry> entries,
                                           const std::filesystem::path& covers_root);

// A series of the library folder's group from the archive names and metadata a scan gathered,
// without opening the archives again. With lists of different lengths, or another form of
// source, the source is read in full; no names is NoPages.
std::expected<records::ParsedManifest, LocalError> build_local_group_series(
    const LocalSource& source, std::span<const std::string> names,
    std::span<const ComicMeta> metas, const std::filesystem::path& covers_root);

// Reads a local series from its files: the scan, the ComicInfo of each entry, then the build.
// A group with no archive of its series is NoPages.
std::expected<records::ParsedManifest, LocalError> read_local_source(
    const LocalSource& source, const std::filesystem::path& covers_root);

}  // namespace velpra::archives
