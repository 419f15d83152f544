#pragma once
// The records of the file-system interface: one entry of a folder, what a file system supports,
// and its errors.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vorl::components {

enum class EntryKind : std::uint8_t { File = 0, Dir = 1, Symlink = 2 };

// One entry of a folder, or the answer about one path. A link that can be followed is reported as
// what it points to, under its own path and name; `Symlink` marks only a link that cannot be.
struct DirEntry {
  std::filesystem::path path;  // the original bytes, never resolved through links
  std::string name;            // display text of the last component (invalid UTF-8 as U+FFFD)
  EntryKind kind = EntryKind::File;
  std::uint64_t size = 0;                   // 0 for a folder
  std::optional<std::int64_t> modified_ns;  // last-write time, nanoseconds since the epoch
  bool hidden = false;
  // False in a listing offered before its entries were examined: only the folder's own record
  // is known (path, name, kind, hidden), the size is 0 and there is no time.
  bool detailed = true;

  friend bool operator==(const DirEntry&, const DirEntry&) = default;
};

struct FileSystemCapabilities {
  bool trash = false;
  bool watch_changes = false;
  bool restore = false;
  bool case_sensitive = false;

  friend bool operator==(const FileSystemCapabilities&, const FileSystemCapabilities&) = default;
};

enum class FsErrorKind : std::uint8_t {
  NotFound,
  AlreadyExists,
  InvalidInput,  // a name or a request refused before the disk was touched
  Other,
  Os,  // the system's own error; `os_code` holds errno
};

struct FsError {
  FsErrorKind kind = FsErrorKind::Other;
  std::string message;  // the display text
  int os_code = 0;

  friend bool operator==(const FsError&, const FsError&) = default;
};

// The user-facing text of the error.
inline const std::string& display(const FsError& error) { return error.message; }

// The system's error for `code`: its message and " (os error N)".
FsError os_error(int code);
FsError already_exists(const std::filesystem::path& path);  // "{path} already exists"
FsError does_not_exist(const std::filesystem::path& path);  // "{path} does not exist"
FsError invalid_input(std::string message);
FsError other_error(std::string message);

}  // namespace vorl::components
