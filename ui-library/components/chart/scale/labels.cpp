/*
 * Turns chart values and UTC seconds into label text. Both number forms print through fixed_text
 * and then edit the digits, so grouping, suffixes and zero trimming work on an already rounded
 * text. Both time forms go through civil_from_seconds, which splits floored seconds into a day and
 * a second of the day and lets civil_from_days find the date. axis_time_span picks the unit and
 * step that those time forms take as arguments.
 */
#include "ui-library/components/chart/scale/labels.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include "ui-library/components/chart/data.h"
#include "ui-library/components/chart/scale/nice.h"

namespace vorl::components {

namespace {

// Indexed by month - 1, so a month outside 1 to 12 would read past the table.
constexpr std::array<std::string_view, 12> kMonthNames = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Fixed notation with `decimals` digits after the point: exact, ties to even.
std::string fixed_text(double v, int decimals) {
  // The largest double has 309 whole digits; with a sign, a point and the at most 3 decimals asked
  // for below, it fits in 400.
  std::array<char, 400> buf{};
  const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed,
                               decimals);
  return std::string(buf.data(), r.ptr);
}

// Takes v below 100 and pads it: 7 gives "07".
std::string two_digits(unsigned v) {
  return std::string{static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
}

std::string month_day(const CivilTime& c) {
  return std::string(kMonthNames[c.month - 1]) + " " + std::to_string(c.day);
}

std::string clock_text(const CivilTime& c, bool with_seconds) {
  std::string s = two_digits(c.hour) + ":" + two_digits(c.minute);
  if (with_seconds) s += ":" + two_digits(c.second);
  return s;
}

}  // namespace

std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // January and February count as the end of the previous year, which puts the leap day last in
  // the counting year.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted to get a floor: -1 gives era -1
  // and year 399 of it.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<std::int64_t>(y - era * 400);
  // Day of a year that starts on March 1: March 5 gives 4 and January 1 gives 306.
  const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years have 146097 days. For 1970-01-01 the era is 4 and doe 135080, which sum to 719468,
  // so the result is 0.
  return era * 146097 + doe - 719468;
}

CivilTime civil_from_days(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  // Takes the leap days out before dividing by 365. On the last day of an era, 146096, this gives
  // 145999 / 365 = 399; without the last term it would be 400.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = yoe + era * 400;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Inverts the month formula of days_from_civil, with 0 for March and 11 for February: day 4
  // gives month 0 and day of month 5.
  const std::int64_t mp = (5 * doy + 2) / 153;
  const auto d = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  const auto m = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  CivilTime c;
  c.year = y + (m <= 2);
  c.month = m;
  c.day = d;
  return c;
}

CivilTime civil_from_seconds(double seconds) {
  const std::int64_t s = saturate_to_i64(std::floor(seconds));
  // From the remainder, not s − days × 86400: near −2^63 that product leaves the 64-bit range.
  std::int64_t days = s / 86400;
  // The remainder takes the sign of s: second -1 gives day 0 and rest -1, corrected to day -1 and
  // second 86399.
  std::int64_t rest = s % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  const auto second_of_day = static_cast<unsigned>(rest);
  CivilTime c = civil_from_days(days);
  c.hour = second_of_day / 3600;
  c.minute = second_of_day / 60 % 60;
  c.second = second_of_day % 60;
  return c;
}

std::string format_grouped_number(double value) {
  if (!std::isfinite(value)) return "\u2013";
  const int decimals = std::abs(value - std::trunc(value)) < 1e-9 ? 0 : 2;
  // Rounding comes before grouping so that a carry is grouped too: 999.999 becomes "1000.00" and
  // then "1,000".
  const std::string digits = fixed_text(std::abs(value), decimals);
  const std::size_t point = digits.find('.');
  const std::string_view whole = std::string_view(digits).substr(0, point);
  std::string_view fraction;
  if (point != std::string::npos) fraction = std::string_view(digits).substr(point + 1);
  std::string out;
  out.reserve(digits.size() + digits.size() / 3 + 2);
  if (value < 0) out += '-';
  for (std::size_t i = 0; i < whole.size(); ++i) {
    // A comma goes in where the digits left are a multiple of 3: in 1234567 before the 2 and the
    // 5.
    if (i > 0 && (whole.size() - i) % 3 == 0) out += ',';
    out += whole[i];
  }
  while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
  if (!fraction.empty()) {
    out += '.';
    out += fraction;
  }
  return out;
}

std::string format_chart_value(const ValueFormatter& format, double value) {
  // Tests the pointer and then the function it holds, since calling an empty std::function throws.
  if (format && *format) return (*format)(value);
  return format_grouped_number(value);
}

std::string format_compact_number(double value, double step) {
  if (value == 0) return "0";
  double magnitude = std::abs(value);
  // The suffix follows the larger of the value and twice the step, so a small tick on a coarse
  // axis is scaled too: 5000 with step 6000 reaches 12000 and reads "5k".
  const double twice_step = 2 * std::abs(step);
  if (std::isnan(magnitude)) {
    magnitude = twice_step;
  } else if (!std::isnan(twice_step)) {
    magnitude = std::max(magnitude, twice_step);
  }
  std::string_view suffix;
  double divisor = 1;
  if (magnitude >= 1e9) {
    suffix = "B", divisor = 1e9;
  } else if (magnitude >= 1e6) {
    suffix = "M", divisor = 1e6;
  } else if (magnitude >= 1e4) {
    suffix = "k", divisor = 1e3;
  }
  const double v = value / divisor;
  const double s = step / divisor;
  int decimals = 0;
  if (std::isfinite(s) && s > 0 && s < 1) {
    // Enough decimals to tell neighbouring ticks apart, at most 3. A step of 2e5 under "M" is 0.2,
    // which gives one decimal.
    decimals = static_cast<int>(std::min(3.0, -std::floor(std::log10(s))));
  }
  std::string text = fixed_text(v, decimals);
  // Only a text with a point is trimmed; otherwise "100" would lose its zeros.
  if (text.find('.') != std::string::npos) {
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
  }
  // A small negative value can round to "-0"; the check must come before the suffix is added.
  if (text == "-0") text = "0";
  text += suffix;
  return text;
}

std::string format_time_tick_label_detailed(double seconds, TimeLabelUnit unit, std::int64_t step) {
  const CivilTime c = civil_from_seconds(seconds);
  const bool midnight = c.hour == 0 && c.minute == 0 && c.second == 0;
  const bool new_year = c.month == 1 && c.day == 1;
  switch (unit) {
    case TimeLabelUnit::Seconds:
      // At midnight the date says more than "00:00", so the label moves up to the day, and on
      // January 1 to the year.
      if (!midnight) return clock_text(c, step < 60);
      return new_year ? std::to_string(c.year) : month_day(c);
    case TimeLabelUnit::Days:
      return new_year ? std::to_string(c.year) : month_day(c);
    case TimeLabelUnit::Months:
      return c.month == 1 ? std::to_string(c.year) : std::string(kMonthNames[c.month - 1]);
    case TimeLabelUnit::Years:
      break;
  }
  return std::to_string(c.year);
}

std::string format_time_tick_label(double seconds, TimeLabelUnit unit, std::uint64_t step) {
  const CivilTime c = civil_from_seconds(seconds);
  const std::string year = std::to_string(c.year);
  switch (unit) {
    case TimeLabelUnit::Seconds:
      return month_day(c) + ", " + year + ", " + clock_text(c, step < 60);
    case TimeLabelUnit::Days:
      return month_day(c) + ", " + year;
    case TimeLabelUnit::Months:
      return std::string(kMonthNames[c.month - 1]) + " " + year;
    case TimeLabelUnit::Years:
      break;
  }
  return year;
}

TimeSpan axis_time_span(const ChartData& data) {
  const std::size_t n = data.rows();
  double spacing = std::numeric_limits<double>::infinity();
  if (n >= 2) {
    if (data.x_kind == ChartXKind::Numbers) {
      // Rows begin at data.start, and stopping one short keeps i + 1 within the rows looked at.
      const std::size_t end = data.start + std::min<std::size_t>(n, 16) - 1;
      for (std::size_t i = data.start; i < end; ++i) {
        const double d = data.x_numbers[i + 1] - data.x_numbers[i];
        if (d > 0 && d < spacing) spacing = d;
      }
    } else {
      spacing = 1;
    }
  }
  // Still infinite with fewer than two rows or no positive difference; a day is then assumed.
  if (!std::isfinite(spacing)) spacing = 86400;
  // The limits are 365 days and 28 days, the shortest year and month, so calendar-spaced data
  // reaches its unit even at its shortest gap.
  if (spacing >= 31536000) return {TimeLabelUnit::Years, 1};
  if (spacing >= 2419200) return {TimeLabelUnit::Months, 1};
  if (spacing >= 86400) return {TimeLabelUnit::Days, 1};
  return {TimeLabelUnit::Seconds, spacing >= 60 ? 60u : 1u};
}

}  // namespace vorl::components
