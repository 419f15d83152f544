/*
 * Orders backups for display and picks the old ones to delete; it only returns paths and removes
 * nothing itself. Automatic backups are ranked by their whole path, safety copies by the time
 * parsed from the file name, neither by modification time. Both pickers sort a copy of their input
 * oldest first and return what stands before the last few.
 */
#include "app/backup/backup_order.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "app/backup/backup_tasks.h"

namespace velpra::ui::backup {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A safety copy's time ("YYYY-MM-DD-HHMMSS") and its number within that second (1 for none).
struct SafetyCopyTime {
  std::string stamp;
  std::uint64_t number = 1;
  // Compares the stamp, then the number. Stamps have a fixed width with the largest unit first, so
  // their text order is their time order; the number is compared as an integer, so 10 comes after
  // 9.
  auto operator<=>(const SafetyCopyTime&) const = default;
};

std::optional<SafetyCopyTime> safety_copy_time(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  const std::string ending = "." + std::string(kBackupExtension);
  if (!name.starts_with(kSafetyCopyPrefix) || !name.ends_with(ending)) return std::nullopt;
  std::string_view rest(name);
  rest.remove_prefix(kSafetyCopyPrefix.size());
  rest.remove_suffix(ending.size());
  constexpr std::size_t kStamp = 17;  // YYYY-MM-DD-HHMMSS
  if (rest.size() < kStamp) return std::nullopt;
  for (std::size_t i = 0; i < kStamp; ++i) {
    const bool hyphen = i == 4 || i == 7 || i == 10;
    if (hyphen ? rest[i] != '-' : !is_digit(rest[i])) return std::nullopt;
  }
  SafetyCopyTime time{std::string(rest.substr(0, kStamp))};
  rest.remove_prefix(kStamp);
  if (rest.empty()) return time;
  // "-N", as safety_copy_path numbers a further copy within one second.
  if (!rest.starts_with('-')) return std::nullopt;
  rest.remove_prefix(1);
  if (rest.empty() || !std::ranges::all_of(rest, is_digit)) return std::nullopt;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), time.number);
  // A number too large for 64 bits is turned away here too, so that file is never picked.
  if (error != std::errc() || end != rest.data() + rest.size()) return std::nullopt;
  return time;
}

}  // namespace

std::weak_ordering compare_backups_newest_first(const ListedBackup& a, const ListedBackup& b) {
  // The operands are swapped, so the larger time counts as less and sorts first.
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
  // Returning here also keeps the unsigned subtraction below from wrapping. Of 6 sorted paths the
  // resize leaves the first 2, the oldest.
  if (sorted.size() <= kAutoBackupsKept) return {};
  sorted.resize(sorted.size() - kAutoBackupsKept);
  return sorted;
}

std::vector<std::filesystem::path> safety_copies_to_delete(
    std::span<const std::filesystem::path> files) {
  std::vector<std::pair<SafetyCopyTime, std::filesystem::path>> copies;
  for (const auto& file : files) {
    if (auto time = safety_copy_time(file)) copies.emplace_back(std::move(*time), file);
  }
  if (copies.size() <= kSafetyCopiesKept) return {};
  std::ranges::stable_sort(copies, {}, &std::pair<SafetyCopyTime, std::filesystem::path>::first);
  std::vector<std::filesystem::path> old;
  // With 6 copies `i` takes 0 and 1, and the last four stay.
  for (std::size_t i = 0; i + kSafetyCopiesKept < copies.size(); ++i)
    old.push_back(copies[i].second);
  return old;
}

}  // namespace velpra::ui::backup
