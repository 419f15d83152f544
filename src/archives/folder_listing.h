#pragma once
// Listing a folder of the user's files in natural order, and the page images in it.

#include <compare>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <vector>

#include "src/archives/local_error.h"

namespace velpra::archives {

// What tells one version of a file or folder from the next: a rewrite, a rename over it or an
// entry added to or removed from a folder changes it.
struct FileStamp {
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// One entry of a folder: its name as text (ill-formed bytes read as U+FFFD) and full path.
struct FolderEntry {
  std::string name;
  std::filesystem::path path;
  bool is_folder = false;
  FileStamp stamp;
};

// The listing order: natural order of the names, then their bytes (a name that begins another
// first), so that no two names of a folder compare equal.
std::weak_ordering compare_folder_entries(const FolderEntry& a, const FolderEntry& b);

// The stamp of the entry itself (a link is not followed); none when it cannot be examined.
std::optional<FileStamp> file_stamp(const std::filesystem::path& path);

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
