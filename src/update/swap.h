#pragma once
// Putting a verified build in place of the running executable: the new file is written beside
// it in full and flushed, given the executable's permission bits, and moved in by two renames
// that keep the old program as "{exe}.pamrel-old"; the folder is flushed last. Any step that
// fails leaves a program that starts at the executable's path.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "src/update/update_error.h"

namespace velpra::update {

inline constexpr std::string_view kNewSuffix = ".pamrel-new";
inline constexpr std::string_view kOldSuffix = ".pamrel-old";

// The file operations of the swap; a test puts a fake in their place. Failures are the system's
// error text.
class SwapFiles {
 public:
  virtual ~SwapFiles() = default;
  // The permission bits of the file (07777 of its mode).
  virtual std::expected<mode_t, std::string> permissions(const std::filesystem::path& path) = 0;
  // Creates the file, refusing one that exists and never following a link, writes every byte,
  // flushes it to disk and gives it `mode`.
  virtual std::expected<void, std::string> write_new(const std::filesystem::path& path,
                                                     std::string_view bytes, mode_t mode) = 0;
  // Removing a file that is not there succeeds.
  virtual std::expected<void, std::string> remove(const std::filesystem::path& path) = 0;
  // Replaces an existing target.
  virtual std::expected<void, std::string> rename(const std::filesystem::path& from,
                                                  const std::filesystem::path& to) = 0;
  virtual std::expected<void, std::string> sync_folder(const std::filesystem::path& folder) = 0;
};

// The operating system's files.
SwapFiles& system_swap_files();

// The path with the suffix appended to its file name.
std::filesystem::path swap_file_path(const std::filesystem::path& exe, std::string_view suffix);

// Writes `bytes` as the new executable and swaps it in; `NotPutInPlace` with the failing step's
// text otherwise. After a failure the executable's path holds the old program.
std::expected<void, UpdateError> put_update_in_place(std::string_view bytes,
                                                     const std::filesystem::path& exe,
                                                     SwapFiles& files = system_swap_files());

// Removes a ".pamrel-new" left by an interrupted installation; errors are ignored. The
// ".pamrel-old" file stays.
void remove_leftover_update(const std::filesystem::path& exe,
                            SwapFiles& files = system_swap_files());

}  // namespace velpra::update
