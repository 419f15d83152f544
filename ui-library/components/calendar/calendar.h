#pragma once
// Day arithmetic for the proleptic Gregorian and the fixed Hebrew calendar, and the short date
// text of file lists. Pure functions of plain values; safe on any thread.

#include <cstdint>
#include <string>

namespace vorl::components {

enum class CalendarSystem : std::uint8_t { Gregorian = 0, Hebrew = 1 };

// A date of either calendar. Any field value is allowed: the conversions read a month or day
// outside its range as the nearest valid one.
// Gregorian: astronomical years (year 0 precedes year 1), months 1 January to 12 December.
// Hebrew: years of the creation era, months counted from Tishri (1) to Elul (12, or 13 in a leap
// year, where 6 is Adar I and 7 Adar II).
struct CalendarDate {
  std::int32_t year = 1970;
  std::uint8_t month = 1;
  std::uint8_t day = 1;
  CalendarSystem calendar = CalendarSystem::Gregorian;

  friend bool operator==(const CalendarDate&, const CalendarDate&) = default;
};

// Days since 1 January 1970 (negative before it) of the date, read in its own calendar.
std::int64_t calendar_date_to_days(CalendarDate date);

// The Gregorian date of a day number. A day before 1 January of the smallest or after 31 December
// of the largest 32-bit year gives that first or last day.
CalendarDate date_from_days(std::int64_t days);

// "Oct 3, 2024": English month abbreviation, day and year, whatever the locale. A Hebrew date is
// written as the Gregorian date of the same day; a Gregorian date's day and year as stored.
std::string format_date_short(CalendarDate date);

// Days of a Gregorian month (28 to 31); `month` is 1 to 12.
std::uint8_t gregorian_month_length(std::int32_t year, std::uint8_t month);

// Days of a Hebrew month (29 or 30) for any month number; numbers past the year's last month
// give 30.
std::uint8_t hebrew_month_length(std::int32_t year, std::uint8_t month);

// Whether the Hebrew year has 13 months (years 3, 6, 8, 11, 14, 17 and 19 of the 19-year cycle).
bool hebrew_is_leap_year(std::int32_t year);

// Days from the epoch to the mean new year of `year`, after the noon and weekday postponements
// but before the year-length corrections.
std::int64_t hebrew_elapsed_days(std::int32_t year);

// `hebrew_elapsed_days` with the two year-length corrections: the day 1 Tishri of `year` falls
// on, counted like `hebrew_elapsed_days`.
std::int64_t hebrew_new_year(std::int32_t year);

// Days of the Hebrew year: 353 to 355 in a common year, 383 to 385 in a leap year.
std::int64_t hebrew_year_length(std::int32_t year);

}  // namespace vorl::components
