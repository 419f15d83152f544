#pragma once
// Library folders: a folder the user names is walked once for the series in it. Each sub-folder
// is one series, each archive lying in it a series of one chapter, and archives whose ComicInfo
// names one series are gathered into a group. Only listings and ComicInfo files are read; no
// page is opened and nothing is written. Blocking file work.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "src/archives/archive_pages.h"
#include "src/archives/comic_info.h"
#include "src/archives/folder_listing.h"
#include "src/archives/local_error.h"
#include "src/archives/local_series.h"

namespace velpra::archives {

// One series a scan found.
struct LocalCandidate {
  LocalSource source;
  std::vector<std::string> names;  // its chapter ids in chapter order; never empty
  std::vector<ComicMeta> metas;    // a group's metadata, one per name; empty for a path
  friend bool operator==(const LocalCandidate&, const LocalCandidate&) = default;
};

// The walk stops before an entry once candidates made plus groups begun reach this.
inline constexpr std::size_t kMaxLibraryCandidates = 5000;

// The series of one library folder, and how many the walk left unread at the limit: the
// sub-folders and archives it did not come to, counted by their names.
struct LibraryFolderScan {
  std::vector<LocalCandidate> candidates;
  std::size_t unread = 0;
};

// The series of the folder: sub-folders and archives without a series name in listing order,
// then the groups in order of their keys. Io when the folder cannot be read, NoPages when it is
// not a folder; nothing below it is an error.
std::expected<std::vector<LocalCandidate>, LocalError> scan_library_folder(
    const std::filesystem::path& folder);

// The same scan with what it left unread at the limit; archives are opened through
// `open_archive`. Every sub-folder is listed and every archive's ComicInfo read afresh.
std::expected<LibraryFolderScan, LocalError> scan_library_folder(
    const std::filesystem::path& folder, const ArchiveOpener& open_archive);

// The canonical form of the path when it names a folder (links followed), else none.
std::optional<std::filesystem::path> canonical_library_folder(const std::filesystem::path& path);

// Whether the source lies directly in the folder: a path's parent folder, or a group's folder,
// compared component by component (repeated and trailing "/" do not count; "\" is a character of
// a name like any other).
bool source_in_folder(const LocalSource& source, const std::filesystem::path& folder);

}  // namespace velpra::archives
