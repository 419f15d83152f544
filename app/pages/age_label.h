#pragma once
// The relative date groups of the updates and history pages, counted in whole UTC days against
// the start of the current day (no time zone enters), and the entries both pages draw besides
// their rows.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velpra::ui::pages {

inline constexpr std::int64_t kSecondsPerDay = 86'400;

// The start of the UTC day that holds `now_unix` (whole seconds; a time before 1970 counts as 0).
std::int64_t utc_day_start(std::int64_t now_unix);

// "Today" (at or after `day_start`, the future included), "Yesterday" (the day before), "This
// week" (the 6 days before that day's start), "This month" (back to 30 days before `day_start`)
// or "Earlier". Callers read the clock once per list, so every row of it is labelled against
// one day.
std::string_view age_label(std::int64_t time_unix, std::int64_t day_start);

// A section's heading; `first` is set on the first heading of the page only.
struct Heading {
  std::string_view label;
  bool first = false;
  friend bool operator==(const Heading&, const Heading&) = default;
};

// Stands where a page has no rows at all; the page shows its empty state there.
struct Nothing {
  friend bool operator==(const Nothing&, const Nothing&) = default;
};

// Rows go into runs of at most this many, so a long group is drawn as several items.
inline constexpr std::size_t kRunLength = 12;

}  // namespace velpra::ui::pages
