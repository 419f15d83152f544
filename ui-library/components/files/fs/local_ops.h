#pragma once
// The blocking calls of the local file system, one function per operation. Jobs of
// LocalFileSystem call them on background threads; each opens and closes what it uses.
// Folder trees are walked iteratively relative to open folders, never following a link.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui-library/components/files/fs/file_system.h"

namespace vorl::components::local_fs {

FsResult<std::vector<DirEntry>> read_dir(const std::filesystem::path& dir);
// The same in `sort_entries` order; a large folder is put in order while it is being examined,
// and when `early` is given that order's entries are offered to it before they are examined.
FsResult<std::vector<DirEntry>> read_dir_sorted(const std::filesystem::path& dir,
                                                const EarlyEntries& early = {});
FsResult<DirEntry> metadata(const std::filesystem::path& path);
FsResult<std::string> read_limited(const std::filesystem::path& path, std::uint64_t max_bytes);
FsResult<void> write(const std::filesystem::path& path, const std::string& bytes);
// Writes a copy of the regular file `source` over `destination` the way `write` replaces a file:
// a failure leaves the destination as it was. False, with nothing written, when both name the
// same file (the same device and inode, through links and hard links too).
FsResult<bool> copy_over(const std::filesystem::path& source,
                         const std::filesystem::path& destination);
FsResult<void> create_file(const std::filesystem::path& path);
FsResult<void> create_dir(const std::filesystem::path& path);
FsResult<void> rename(const std::filesystem::path& from, const std::filesystem::path& to);
FsResult<void> copy(const std::filesystem::path& from, const std::filesystem::path& to);
FsResult<std::filesystem::path> canonical(const std::filesystem::path& path);
FsResult<void> remove_permanently(const std::filesystem::path& path);

// Test seam: called at named points of the blocking calls ("write" before the temporary file is
// renamed, "copy-file" after a file's bytes are copied, "walk" before a removal enters a folder);
// a non-zero return is taken as that errno. Empty in the program.
using FaultHook = std::function<int(std::string_view point, const std::filesystem::path& path)>;
void set_fault_hook(FaultHook hook);

// A random name of `letters` lower-case letters, for staging and temporary files.
std::string random_letters(std::size_t letters);

}  // namespace vorl::components::local_fs
