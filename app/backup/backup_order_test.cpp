/*
 * Checks the two orderings of backup files: the listing order, by time, and the choice of old
 * automatic backups to delete, made from the paths alone without touching the disk.
 */
#include "app/backup/backup_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace velpra::ui::backup {
namespace {

namespace fs = std::filesystem;

TEST(BackupOrder, ListedNewestFirstEqualTimesKeepListingOrder) {
  // The lowest value there is must still sort last, which a comparison made by subtracting could
  // get wrong through overflow.
  const std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  std::vector<ListedBackup> listed = {
      {"a-older.velpra-backup", 100},
      {"z-newest.velpra-backup", 300},
      {"tie-first.velpra-backup", 200},
      {"tie-second.velpra-backup", 200},
      {"before-1601.velpra-backup", kMin},
  };
  // The comparator gives an ordering and `< 0` means that a goes first; the stable sort is what
  // lets the two entries at time 200 keep their places.
  std::ranges::stable_sort(listed, [](const auto& a, const auto& b) {
    return compare_backups_newest_first(a, b) < 0;
  });
  std::vector<fs::path> order;
  for (const auto& b : listed) order.push_back(b.path);
  const std::vector<fs::path> expected = {"z-newest.velpra-backup", "tie-first.velpra-backup",
                                          "tie-second.velpra-backup", "a-older.velpra-backup",
                                          "before-1601.velpra-backup"};
  EXPECT_EQ(order, expected);
}

TEST(BackupOrder, AutomaticBackupsBeyondTheLatestFourAreDeleted) {
  const fs::path folder = "/data/backups";
  auto dated = [&](const char* date) {
    return folder / (std::string("velpra-auto-") + date + ".velpra-backup");
  };
  // Listed out of date order, as a folder may list them.
  std::vector<fs::path> five = {dated("2024-01-21"), dated("2024-02-04"), dated("2024-01-07"),
                                dated("2024-01-28"), dated("2024-01-14")};
  EXPECT_EQ(auto_backups_to_delete(five), std::vector<fs::path>{dated("2024-01-07")});
  // Index 2 is 2024-01-07, the one just picked; with it gone four remain, which is the limit.
  five.erase(five.begin() + 2);
  EXPECT_TRUE(auto_backups_to_delete(five).empty());
  EXPECT_TRUE(auto_backups_to_delete({}).empty());
  // `five` holds four paths by now, so three more make seven and the three oldest are expected,
  // oldest first.
  std::vector<fs::path> seven = five;
  for (const char* d : {"2023-12-31", "2023-12-24", "2024-02-11"}) seven.push_back(dated(d));
  EXPECT_EQ(auto_backups_to_delete(seven),
            (std::vector<fs::path>{dated("2023-12-24"), dated("2023-12-31"), dated("2024-01-14")}));
  // Component by component: a shorter folder name sorts before a longer one that extends it.
  EXPECT_TRUE(compare_auto_backup_paths("a/z", "a-b/a") < 0);
  EXPECT_TRUE(compare_auto_backup_paths("a/b", "a/b") == 0);
}

}  // namespace
}  // namespace velpra::ui::backup
