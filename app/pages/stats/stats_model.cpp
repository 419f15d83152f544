/*
 * Derives the statistics page's figures and texts from a reading overview. Days are whole numbers
 * counted from 1970-01-01, and the calendar aligns them to Mondays, so its columns, month names
 * and cells all follow from integer steps of 1 and 7. The order inside the calendar matters: the
 * width sets the first day, that sets the columns, and these set the cell size, gap and title.
 * Durations go through the series page's formatter, so both pages word them alike.
 */
#include "app/pages/stats/stats_model.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "app/pages/series/series_texts.h"
#include "base/text/case_mapping.h"
#include "base/text/plural.h"

namespace velpra::ui::pages::stats {
namespace {

// Room the calendar needs beside its columns (row labels, padding), and one column's pitch.
constexpr float kCalendarChrome = 74;
// The smallest cell, 12 px, plus its 3 px gap.
constexpr float kCalendarColumn = 15;
constexpr std::size_t kCalendarMinWeeks = 4;

// Goes back to the Monday of the day's week: 20805 is a Friday (4) and gives 20801.
std::int64_t stats_monday(std::int64_t day) { return day - stats_weekday(day); }

// Returns a pointer into one static table, so two days of the same month name give the same
// pointer; reading_calendar relies on that.
const char* stats_month_name(std::int64_t day) {
  static constexpr std::array<const char*, 12> names = {
      "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{day}}};
  return names[static_cast<unsigned>(date.month()) - 1];
}

}  // namespace

std::size_t stats_part_count(const records::ReadingOverview& overview,
                             std::optional<float> width) {
  if (overview.seconds == 0 && overview.chapters == 0) return 1;
  return width && *width >= kStatsWideWidth ? 3 : 4;
}

std::string stats_days(std::uint32_t days) {
  return text::count_text(days, "day", "days");
}

std::vector<StatsTile> stats_tiles(const records::ReadingOverview& o) {
  std::vector<StatsTile> tiles;
  tiles.push_back({"i-lucide-timer", "Time reading", series::format_reading_duration(o.seconds),
                   fmt::format("{} pages", o.pages)});
  tiles.push_back({"i-lucide-circle-check", "Chapters read", std::to_string(o.chapters),
                   o.series == 1 ? std::string("In 1 series")
                                 : "In " + std::to_string(o.series) + " series"});
  tiles.push_back({"i-lucide-flame", "Streak", stats_days(o.streak),
                   o.streak > 0 ? "In a row, up to today" : "Read today to start one"});
  tiles.push_back({"i-lucide-trophy", "Longest streak", stats_days(o.best_streak),
                   "Your best run"});
  return tiles;
}

int stats_weekday(std::int64_t day) {
  // Adding 3 puts day 0 on Thursday. The second modulo repairs negative remainders: day -5 gives
  // -2, then 5, a Saturday.
  return static_cast<int>(((day + 3) % 7 + 7) % 7);
}

ReadingCalendar reading_calendar(const records::ReadingOverview& o, std::optional<float> width) {
  ReadingCalendar cal;
  // An empty window makes today equal to the first day, which avoids subtracting 1 from a size of
  // 0.
  const std::int64_t today =
      o.first_day + static_cast<std::int64_t>(o.daily.empty() ? 0 : o.daily.size() - 1);
  cal.start = o.first_day;
  if (width) {
    // At 300 px, 226 / 15 = 15.07 fits 15 weeks. Negative room becomes 0 before the cast, because
    // converting a negative float to an unsigned type is undefined.
    const float room = (*width - kCalendarChrome) / kCalendarColumn;
    const auto fit = room > 0 ? static_cast<std::size_t>(room) : std::size_t{0};
    const std::size_t weeks = std::max(fit, kCalendarMinWeeks);
    // Today's week counts as one of the weeks, hence `weeks - 1`. The start does not go back past
    // the window's first day.
    cal.start = std::max(o.first_day,
                         stats_monday(today) - 7 * static_cast<std::int64_t>(weeks - 1));
  }
  cal.first_monday = stats_monday(cal.start);
  cal.columns = static_cast<std::size_t>((stats_monday(today) - cal.first_monday) / 7 + 1);

  cal.column_labels.assign(cal.columns, "");
  const char* previous = nullptr;
  for (std::size_t c = 0; c < cal.columns; ++c) {
    const char* month = stats_month_name(cal.first_monday + 7 * static_cast<std::int64_t>(c));
    // Comparing pointers is enough here; a column is labelled only where its Monday falls in
    // another month than the previous column's.
    if (month != previous) cal.column_labels[c] = month;
    previous = month;
  }
  // A month name over the first column would run into the next one.
  if ((cal.columns > 1 && !cal.column_labels[1].empty()) ||
      (cal.columns > 2 && !cal.column_labels[2].empty())) {
    cal.column_labels[0].clear();
  }
  cal.row_labels = {"Mon", "", "Wed", "", "Fri", "", "Sun"};

  cal.minutes.assign(7 * cal.columns, std::numeric_limits<double>::quiet_NaN());
  for (std::size_t r = 0; r < 7; ++r) {
    for (std::size_t c = 0; c < cal.columns; ++c) {
      const std::int64_t day =
          cal.first_monday + static_cast<std::int64_t>(r) + 7 * static_cast<std::int64_t>(c);
      if (day < cal.start || day > today) continue;
      const std::int64_t index = day - o.first_day;
      // The bounds matter for an empty window: today is then still a day to draw but has no entry,
      // and reads 0.
      const std::uint64_t seconds =
          index >= 0 && static_cast<std::size_t>(index) < o.daily.size()
              ? o.daily[static_cast<std::size_t>(index)]
              : 0;
      // Integer division drops part minutes, so 119 s count as 1.
      cal.minutes[r * cal.columns + c] = static_cast<double>(seconds / 60);
    }
  }

  if (width) {
    // Shares the room among the columns and takes off the 3 px gap: 1000 px and 27 columns give
    // about 31 px, clamped to 22.
    const float per_column =
        (*width - kCalendarChrome) / static_cast<float>(std::max<std::size_t>(cal.columns, 1)) - 3;
    cal.cell_size = std::clamp(per_column, 12.0f, 22.0f);
  }
  cal.gap = cal.cell_size > 18 ? 4 : 3;

  // A start after the first day means the width cut weeks off, so the title counts the columns
  // instead.
  cal.title = o.first_day < cal.start ? "the last " + std::to_string(cal.columns) + " weeks"
                                      : std::string("the last six months");
  cal.heading = text::uppercase_first(cal.title);
  cal.label = "Minutes read each day of " + cal.title;
  return cal;
}

std::string weekly_count_text(double value) {
  if (value == std::floor(value)) return fmt::format("{:.0f}", value);
  // Six significant digits hide rounding noise: 0.6000000000000001 reads "0.6".
  return fmt::format("{:g}", value);
}

std::vector<std::string> weekly_chart_categories() {
  std::vector<std::string> labels;
  // Ten labels here and two below match the twelve counts of the weekly chart.
  for (int ago = 11; ago >= 2; --ago) labels.push_back(std::to_string(ago) + " weeks ago");
  labels.push_back("Last week");
  labels.push_back("This week");
  return labels;
}

std::vector<ReadingRow> device_rows(const records::ReadingOverview& o) {
  std::vector<ReadingRow> rows;
  if (o.devices.size() < 2) return rows;
  for (const auto& device : o.devices) {
    rows.push_back({device.this_device ? device.name + " (this device)" : device.name,
                    device.seconds});
  }
  return rows;
}

std::string format_reading_time_value(double seconds) {
  // Written as a negation so that NaN, which fails every comparison, ends here too.
  if (!(seconds > 0)) return series::format_reading_duration(0);
  // 2^64 is the first double that no longer fits; everything below it converts exactly.
  if (seconds >= 18446744073709551616.0) return series::format_reading_duration(UINT64_MAX);
  return series::format_reading_duration(static_cast<std::uint64_t>(seconds));
}

}  // namespace velpra::ui::pages::stats
