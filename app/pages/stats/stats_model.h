#pragma once
// What the statistics page shows, worked out from one reading overview: how many parts, the four
// tiles, the calendar's grid and the lists' rows. Pure functions; the view only lays them out.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "src/records/library_records.h"

namespace velpra::ui::pages::stats {

// From this content width on, the calendar and the lists share a row.
inline constexpr float kStatsWideWidth = 960;

// 1 (the empty state) while nothing has been read; else 3 on a measured width of at least
// 960 px, 4 below it or before the page is measured. Only time and chapters count.
std::size_t stats_part_count(const records::ReadingOverview& overview,
                             std::optional<float> width);

struct StatsTile {
  std::string icon;
  std::string label;
  std::string value;
  std::string detail;
};

// Time reading, chapters read, streak, longest streak, in that order.
std::vector<StatsTile> stats_tiles(const records::ReadingOverview& overview);

// "1 day", else "{n} days".
std::string stats_days(std::uint32_t days);

// Monday = 0 … Sunday = 6 of a UTC day number (day 0 was a Thursday).
int stats_weekday(std::int64_t day);

struct ReadingCalendar {
  std::int64_t first_monday = 0;  // the day at row 0 of column 0
  std::int64_t start = 0;         // the first day that carries a value
  std::size_t columns = 0;
  std::vector<std::string> row_labels;     // Monday to Sunday
  std::vector<std::string> column_labels;  // "" where a column is not labelled
  std::vector<double> minutes;             // row by row; NaN outside start … today
  float cell_size = 12;
  float gap = 3;
  std::string title;    // "the last 12 weeks", or "the last six months"
  std::string heading;  // the title with a capital first letter
  std::string label;    // what the heatmap announces
};

// The calendar of the overview's daily window for a content `width` (none: not measured, every
// week of the window). Today is the window's last day.
ReadingCalendar reading_calendar(const records::ReadingOverview& overview,
                                 std::optional<float> width);

// "11 weeks ago" … "2 weeks ago", "Last week", "This week".
std::vector<std::string> weekly_chart_categories();

// The weekly chart's value text: a count with no decimals. The chart writes its axis ticks with it
// too, and a tick between two counts keeps its fraction, so that 0.5 does not read "0" beside 0.
std::string weekly_count_text(double value);

struct ReadingRow {
  std::string label;
  std::uint64_t seconds = 0;
};

// One row per device, this installation's marked " (this device)"; none unless there are two.
std::vector<ReadingRow> device_rows(const records::ReadingOverview& overview);

// A count of minutes or seconds as a reading duration; negatives and NaN count as 0.
std::string format_reading_time_value(double seconds);

}  // namespace velpra::ui::pages::stats
