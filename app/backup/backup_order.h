#pragma once
// The orders of the backups folder: the list the settings page shows (newest first), and the
// automatic weekly backups and the safety copies made before restores, of each of which all but
// the latest four are deleted.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <system_error>
#include <vector>

namespace velpra::ui::backup {

// A backup file as the folder listing gives it.
struct ListedBackup {
  std::filesystem::path path;
  // Last-write time in 100-ns intervals since 1601-01-01 UTC, compared as a signed value.
  std::int64_t modified = 0;
};

// The backup written last first; equal times are equivalent, so a stable sort keeps the
// listing's order for them.
std::weak_ordering compare_backups_newest_first(const ListedBackup& a, const ListedBackup& b);

// The platform's path order (component by component, each by its bytes). For the dated names of
// automatic backups in one folder this is the order of their dates, oldest first.
std::weak_ordering compare_auto_backup_paths(const std::filesystem::path& a,
                                             const std::filesystem::path& b);

// Automatic backups kept after each successful one: the latest by date.
inline constexpr std::size_t kAutoBackupsKept = 4;

// The automatic backups to delete, oldest first: every one but the last `kAutoBackupsKept` in
// path order; none when there are that many or fewer.
std::vector<std::filesystem::path> auto_backups_to_delete(
    std::span<const std::filesystem::path> automatic);

// Safety copies kept after each new one: the latest by the time in their names.
inline constexpr std::size_t kSafetyCopiesKept = 4;

// The safety copies among `files` to delete, oldest first: of the files named
// "velpra-before-restore-YYYY-MM-DD-HHMMSS.velpra-backup" or "…-HHMMSS-N.velpra-backup", every
// one but the last `kSafetyCopiesKept` by that time, and within one second by N (none first,
// then 2, 3 …). A file named otherwise is never picked.
std::vector<std::filesystem::path> safety_copies_to_delete(
    std::span<const std::filesystem::path> files);

// Deletes one old backup; false or an error when it could not (replaceable in tests).
using BackupRemover = std::function<bool(const std::filesystem::path&, std::error_code&)>;

}  // namespace velpra::ui::backup
