#include "ui-library/components/calendar/calendar.h"

#include <array>
#include <charconv>
#include <limits>
#include <string_view>

namespace vorl::components {
namespace {

// Integer division rounding towards minus infinity, and its remainder in the divisor's range:
// years and days before the epochs must follow the same rules as the ones after them.
constexpr std::int64_t calendar_floor_div(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

constexpr std::int64_t calendar_floor_mod(std::int64_t a, std::int64_t b) {
  return a - b * calendar_floor_div(a, b);
}

constexpr std::int64_t kCalendarUnixEpochJdn = 2440588;

constexpr bool gregorian_leap(std::int64_t year) {
  return calendar_floor_mod(year, 4) == 0 &&
         (calendar_floor_mod(year, 100) != 0 || calendar_floor_mod(year, 400) == 0);
}

constexpr std::uint8_t gregorian_length(std::int64_t year, std::uint8_t month) {
  if (month == 12) return 31;
  if (month < 12 && ((2640U >> month) & 1U)) return 30;  // April, June, September, November
  if (month == 2) return gregorian_leap(year) ? 29 : 28;
  return 31;
}

// The day number of a Gregorian date whose month is 1 to 12 and day within the month; the year
// is 64-bit so that the ends of the 32-bit range can be computed.
constexpr std::int64_t gregorian_days(std::int64_t year, std::uint8_t month, std::uint8_t day) {
  const std::int64_t y = month <= 2 ? year - 1 : year;  // years counted from 1 March
  const std::int64_t mp = month >= 3 ? month - 3 : month + 9;
  const std::int64_t era = calendar_floor_div(y, 400);
  const std::int64_t yoe = y - 400 * era;
  const std::int64_t jdn =
      1721119 + 146097 * era + 365 * yoe + yoe / 4 - yoe / 100 + (153 * mp + 2) / 5 + day;
  return jdn - kCalendarUnixEpochJdn;
}

struct WideCivilDate {
  std::int64_t year;
  std::uint8_t month;
  std::uint8_t day;
};

constexpr WideCivilDate calendar_civil_from_days(std::int64_t days) {
  const std::int64_t z = days + 719468;  // days since 1 March of year 0
  const std::int64_t era = calendar_floor_div(z, 146097);
  const std::int64_t doe = z - 146097 * era;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const auto day = static_cast<std::uint8_t>(doy - (153 * mp + 2) / 5 + 1);
  const auto month = static_cast<std::uint8_t>(doy < 306 ? mp + 3 : mp - 9);
  return {400 * era + yoe + (month <= 2 ? 1 : 0), month, day};
}

constexpr std::int64_t kFirstGregorianDay =
    gregorian_days(std::numeric_limits<std::int32_t>::min(), 1, 1);
constexpr std::int64_t kLastGregorianDay =
    gregorian_days(std::numeric_limits<std::int32_t>::max(), 12, 31);

// The Hebrew year arithmetic in 64 bits: the new year and length of a year need the years
// beside it, which may lie outside the 32-bit range.
constexpr bool hebrew_leap(std::int64_t year) { return calendar_floor_mod(7 * year + 1, 19) < 7; }

constexpr std::int64_t hebrew_elapsed(std::int64_t year) {
  const std::int64_t months = calendar_floor_div(235 * year - 234, 19);
  const std::int64_t parts = 12084 + 13753 * months;
  const std::int64_t days = 29 * months + calendar_floor_div(parts, 25920);
  // No new year on Sunday, Wednesday or Friday.
  return calendar_floor_mod(3 * (days + 1), 7) < 3 ? days + 1 : days;
}

constexpr std::int64_t hebrew_new_year_wide(std::int64_t year) {
  const std::int64_t e0 = hebrew_elapsed(year - 1);
  const std::int64_t e1 = hebrew_elapsed(year);
  const std::int64_t e2 = hebrew_elapsed(year + 1);
  if (e2 - e1 == 356) return e1 + 2;
  if (e1 - e0 == 382) return e1 + 1;
  return e1;
}

constexpr std::int64_t hebrew_year_length_wide(std::int64_t year) {
  return hebrew_new_year_wide(year + 1) - hebrew_new_year_wide(year);
}

// The month length once the year's length and leap flag are known.
constexpr std::uint8_t hebrew_month_days(std::int64_t year_length, bool leap, std::uint8_t month) {
  if (month == 2 || month == 3) {
    const std::int64_t l = year_length >= 381 ? year_length - 30 : year_length;
    if (month == 2) return l == 355 ? 30 : 29;
    return l == 353 ? 29 : 30;
  }
  if (month == 4) return 29;
  if (month <= 5) return 30;
  // The 8-bit wrap is deliberate: Adar I (month 6 of a leap year) lands on 255 and gets 30 days.
  const auto k = static_cast<std::uint8_t>(month - (leap ? 7 : 6));
  return (k == 0 || k == 2 || k == 4 || k == 6) ? 29 : 30;
}

constexpr std::int64_t hebrew_days(CalendarDate date) {
  const std::int64_t year = date.year;
  const bool leap = hebrew_leap(year);
  const std::int64_t new_year = hebrew_new_year_wide(year);
  const std::int64_t length = hebrew_new_year_wide(year + 1) - new_year;
  const std::uint8_t last_month = leap ? 13 : 12;
  std::uint8_t month = date.month == 0 ? 1 : date.month;
  if (month > last_month) month = last_month;
  const std::uint8_t month_length = hebrew_month_days(length, leap, month);
  std::uint8_t day = date.day == 0 ? 1 : date.day;
  if (day > month_length) day = month_length;
  std::int64_t before = 0;
  for (std::uint8_t i = 1; i < month; ++i) before += hebrew_month_days(length, leap, i);
  return new_year + before + day - 2092591;
}

constexpr std::array<std::string_view, 12> kCalendarMonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

void calendar_append_number(std::string& out, std::int64_t value) {
  std::array<char, 24> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  out.append(buffer.data(), result.ptr);
}

}  // namespace

std::uint8_t gregorian_month_length(std::int32_t year, std::uint8_t month) {
  return gregorian_length(year, month);
}

std::int64_t calendar_date_to_days(CalendarDate date) {
  if (date.calendar == CalendarSystem::Hebrew) return hebrew_days(date);
  std::uint8_t month = date.month == 0 ? 1 : date.month;
  if (month > 12) month = 12;
  const std::uint8_t length = gregorian_length(date.year, month);
  std::uint8_t day = date.day == 0 ? 1 : date.day;
  if (day > length) day = length;
  return gregorian_days(date.year, month, day);
}

CalendarDate date_from_days(std::int64_t days) {
  const std::int64_t clamped = days < kFirstGregorianDay  ? kFirstGregorianDay
                               : days > kLastGregorianDay ? kLastGregorianDay
                                                          : days;
  const WideCivilDate civil = calendar_civil_from_days(clamped);
  return {static_cast<std::int32_t>(civil.year), civil.month, civil.day, CalendarSystem::Gregorian};
}

std::string format_date_short(CalendarDate date) {
  std::int64_t year = date.year;
  std::uint8_t month = date.month;
  std::uint8_t day = date.day;
  if (date.calendar == CalendarSystem::Hebrew) {
    // Through the wide date: the Gregorian year of a Hebrew year near the 32-bit limit may not
    // fit 32 bits.
    const WideCivilDate civil = calendar_civil_from_days(hebrew_days(date));
    year = civil.year;
    month = civil.month;
    day = civil.day;
  }
  const std::size_t index = month == 0 ? 0 : month > 12 ? 11 : month - 1;
  std::string out;  // typical texts fit the string's inline buffer
  out.append(kCalendarMonthNames[index].substr(0, 3));
  out.push_back(' ');
  calendar_append_number(out, day);
  out.append(", ");
  calendar_append_number(out, year);
  return out;
}

std::uint8_t hebrew_month_length(std::int32_t year, std::uint8_t month) {
  const bool leap = hebrew_leap(year);
  // Only Heshvan and Kislev depend on the year's length.
  const std::int64_t length = (month == 2 || month == 3) ? hebrew_year_length_wide(year) : 0;
  return hebrew_month_days(length, leap, month);
}

bool hebrew_is_leap_year(std::int32_t year) { return hebrew_leap(year); }

std::int64_t hebrew_elapsed_days(std::int32_t year) { return hebrew_elapsed(year); }

std::int64_t hebrew_new_year(std::int32_t year) { return hebrew_new_year_wide(year); }

std::int64_t hebrew_year_length(std::int32_t year) { return hebrew_year_length_wide(year); }

}  // namespace vorl::components
