#include "app/backup/backup_order.h"

#include <algorithm>

namespace velpra::ui::backup {

std::weak_ordering compare_backups_newest_first(const ListedBackup& a, const ListedBackup& b) {
  return b.modified <=> a.modified;
}

std::weak_ordering compare_auto_backup_paths(const std::filesystem::path& a,
                                             const std::filesystem::path& b) {
  const int c = a.compare(b);
  return c < 0 ? std::weak_ordering::less
               : (c > 0 ? std::weak_ordering::greater : std::weak_ordering::equivalent);
}

std::vector<std::filesystem::path> auto_backups_to_delete(
    std::span<const std::filesystem::path> automatic) {
  std::vector<std::filesystem::path> sorted(automatic.begin(), automatic.end());
  std::ranges::stable_sort(sorted, [](const auto& a, const auto& b) {
    return compare_auto_backup_paths(a, b) < 0;
  });
  if (sorted.size() <= kAutoBackupsKept) return {};
  sorted.resize(sorted.size() - kAutoBackupsKept);
  return sorted;
}

}  // namespace velpra::ui::backup
