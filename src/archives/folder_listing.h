#pragma once
// Listing a folder of the user's files in natural order, and the page images in it.

#include <compare>
#include <expected>
#include <filesystem>
#include <vector>

#include "src/archives/local_error.h"

namespace velpra::archives {

// One entry of a folder: its name as text (ill-formed bytes read as U+FFFD) and full path.
struct FolderEntry {
  std::string name;
  std::filesystem::path path;
  bool is_folder = false;
};

// The listing order: natural order of the names, then their bytes (a name that begins another
// first), so that no two names of a folder compare equal.
std::weak_ordering compare_folder_entries(const FolderEntry& a, const FolderEntry& b);

// At most this many entries are listed; the rest, in natural order, are dropped without notice.
inline constexpr std::size_t kMaxFolderEntries = 10000;

// The folder's entries in natural order of their names (ties bytewise), without hidden names
// (starting with ".") and without symbolic links. Entries that cannot be examined are skipped;
// a folder that cannot be opened is Io.
std::expected<std::vector<FolderEntry>, LocalError> list_local_folder(
    const std::filesystem::path& folder);

// The page image files of the folder, in the listing's order; possibly none.
std::expected<std::vector<std::filesystem::path>, LocalError> list_folder_pages(
    const std::filesystem::path& folder);

}  // namespace velpra::archives
