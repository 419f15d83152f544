/*
 * Picks a private folder by trying the runtime folder first and a newly made temporary one second.
 * A folder in the runtime place is checked after the attempt to make it, whether it is new or was
 * there before. The form that takes checks keeps nothing between calls; the short form holds its
 * result under a mutex and checks it again before each reuse.
 */
#include "framework/platform/private_folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>

namespace fw::platform {
namespace {

std::optional<std::filesystem::path> env_folder(const char* name) {
  const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): read only
  // An unset, empty or relative value counts as missing.
  if (value == nullptr || *value != '/') return std::nullopt;
  return std::filesystem::path(value);
}

std::optional<std::filesystem::path> made_temporary_folder(const std::filesystem::path& base,
                                                           std::string_view name) {
  std::string pattern = (base / (std::string(name) + "-XXXXXX")).string();
  // mkdtemp replaces the six X characters in place, so the pattern holds the real path afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) return std::nullopt;  // made with mode 0700
  return std::filesystem::path(pattern);
}

}  // namespace

bool private_folder_usable(const std::filesystem::path& folder, uid_t user,
                           const std::function<std::optional<uid_t>(const std::filesystem::path&)>&
                               owner) {
  struct stat info {};
  // lstat looks at the link itself, so a link to a good folder fails the directory test below.
  if (::lstat(folder.c_str(), &info) != 0) return false;
  if (!S_ISDIR(info.st_mode)) return false;  // a link or anything else
  // The mask covers the group and other bits: 0755 leaves 055 and is refused, 0700 leaves 0.
  if ((info.st_mode & 077) != 0) return false;
  const std::optional<uid_t> owned_by = owner ? owner(folder) : std::optional(info.st_uid);
  // An owner check that gives no answer refuses the folder.
  return owned_by && *owned_by == user;
}

std::optional<std::filesystem::path> private_file_folder(std::string_view name,
                                                         const PrivateFolderChecks& checks) {
  const auto runtime = checks.runtime_dir ? checks.runtime_dir : env_folder("XDG_RUNTIME_DIR");
  if (runtime) {
    const std::filesystem::path folder = *runtime / std::string(name);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      // Falls through to the temporary folder.
    } else if (private_folder_usable(folder, checks.user(), checks.owner)) {
      return folder;
    }
  }
  const auto temp = checks.temp_dir ? *checks.temp_dir
                                    : env_folder("TMPDIR").value_or(std::filesystem::path("/tmp"));
  return made_temporary_folder(temp, name);
}

std::optional<std::filesystem::path> private_file_folder(std::string_view name) {
  // The fallback folder is made once per run.
  static std::mutex mutex;
  static std::optional<std::filesystem::path> made;
  std::lock_guard lock(mutex);
  // The folder may have been removed or changed since the last call; then a new choice is made.
  if (made && private_folder_usable(*made, ::geteuid())) return made;
  made = private_file_folder(name, PrivateFolderChecks{});
  return made;
}

}  // namespace fw::platform
