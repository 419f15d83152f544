#pragma once
// The texts of chart numbers and times: grouped values, compact tick values with k, M and B,
// and UTC time labels whose unit follows the spacing of the data. Pure; no locale.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vorl::components {

class ChartData;

// The unit of a time label: seconds (with minutes and hours), days, months, years.
enum class TimeLabelUnit : std::uint8_t { Seconds = 0, Days = 1, Months = 2, Years = 3 };

// A UTC calendar date and time of day; years are astronomical (year 0 precedes year 1).
struct CivilTime {
  std::int64_t year = 1970;
  unsigned month = 1;  // 1 to 12
  unsigned day = 1;    // 1 to 31
  unsigned hour = 0, minute = 0, second = 0;
};

// Days since 1970-01-01 of a proleptic Gregorian date, and back; exact over the whole range a
// 64-bit count of seconds reaches.
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day);
CivilTime civil_from_days(std::int64_t days);
// The whole seconds (floored, saturated; NaN is 0) of `seconds` as a date and time.
CivilTime civil_from_seconds(double seconds);

// "1,234.57": two decimals unless the value is within 1e-9 of a whole number, trailing zeros
// cut; "–" for a value that is not finite.
std::string format_grouped_number(double value);
// A caller's value formatter, shared by the rows and closures that show values.
using ValueFormatter = std::shared_ptr<const std::function<std::string(double)>>;
// The formatter's text when there is one, else the grouped form.
std::string format_chart_value(const ValueFormatter& format, double value);

// A tick text for ticks `step` apart: "25k", "1.2M", "0.05".
std::string format_compact_number(double value, double step);

// The short text of a tick ("14:00", "Mar 5", "2024") and the full text of an instant
// ("Mar 5, 2024, 14:00").
std::string format_time_tick_label_detailed(double seconds, TimeLabelUnit unit, std::int64_t step);
std::string format_time_tick_label(double seconds, TimeLabelUnit unit, std::uint64_t step);

struct TimeSpan {
  TimeLabelUnit unit = TimeLabelUnit::Days;
  std::uint64_t step = 1;  // 60 (minutes) or 1
  friend bool operator==(const TimeSpan&, const TimeSpan&) = default;
};
// The unit of the data's time labels, from the smallest positive spacing of its first 16 x
// values (1 for index and category data).
TimeSpan axis_time_span(const ChartData& data);

}  // namespace vorl::components
