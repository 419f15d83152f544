/*
 * Turns an age in seconds, a byte count and two library totals into display strings, with no state
 * shared between the functions.
 */
#include "app/pages/settings/texts.h"

#include <array>
#include <string_view>

#include <fmt/format.h>

#include "src/records/time.h"

namespace velpra::ui::pages::settings {

std::string format_settings_age(std::int64_t stored, std::int64_t now) {
  const std::int64_t d = records::seconds_since(now, stored);
  if (d < 60) return "just now";
  // Integer division drops the remainder, so 3599 s reads "59 min ago".
  if (d < 3600) return fmt::format("{} min ago", d / 60);
  return fmt::format("{} h ago", d / 3600);
}

std::string format_byte_size(std::uint64_t bytes) {
  if (bytes < 1024) return fmt::format("{} B", bytes);
  constexpr std::array<std::string_view, 4> kUnits = {"KB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes) / 1024.0;
  std::size_t unit = 0;
  // The size check stops at the last unit; 1536 bytes never enter the loop and read "1.5 KB".
  while (value >= 1024.0 && unit + 1 < kUnits.size()) {
    value /= 1024.0;
    ++unit;
  }
  return fmt::format("{:.1f} {}", value, kUnits[unit]);
}

std::string library_counts_text(std::int64_t series, std::int64_t chapters_read) {
  return fmt::format("{} series in the library, {} chapters read.", series, chapters_read);
}

}  // namespace velpra::ui::pages::settings
