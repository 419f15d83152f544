#pragma once
// A folder for this user's files that no other user can reach: $XDG_RUNTIME_DIR/<name> (made
// with mode 0700 when missing), refused when it is a link, is open to others or belongs to
// another user; else a folder made with mkdtemp (0700) in the temporary folder, once per run and
// kept afterwards. Any thread.

#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace fw::platform {

// The checks of a pre-made folder, replaceable in tests (the owner check needs another user).
struct PrivateFolderChecks {
  std::function<uid_t()> user = [] { return ::geteuid(); };
  std::optional<std::filesystem::path> runtime_dir;  // none: $XDG_RUNTIME_DIR
  std::optional<std::filesystem::path> temp_dir;     // none: $TMPDIR, else /tmp
  std::function<std::optional<uid_t>(const std::filesystem::path&)> owner;  // none: stat's
};

// Whether `folder` is usable as it stands: a real folder (not a link), mode 0700 or stricter for
// others, owned by `user`.
bool private_folder_usable(const std::filesystem::path& folder, uid_t user,
                           const std::function<std::optional<uid_t>(const std::filesystem::path&)>&
                               owner = {});

// The folder, or none when neither place can be had.
std::optional<std::filesystem::path> private_file_folder(std::string_view name = "velpra");
std::optional<std::filesystem::path> private_file_folder(std::string_view name,
                                                         const PrivateFolderChecks& checks);

}  // namespace fw::platform
