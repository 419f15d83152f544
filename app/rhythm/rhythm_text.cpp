/*
 * Turns a release rhythm into one line of text, choosing between three forms: stalled, irregular,
 * or a regular cadence followed by the next expected date. The line is put together from the
 * duration, interval and date helpers below, which also work on their own. Dates are compared as
 * whole UTC days, while durations are plain seconds divided by fixed unit lengths.
 */
#include "app/rhythm/rhythm_text.h"

#include <array>
#include <chrono>
#include <cmath>
#include <fmt/core.h>
#include <string_view>

#include "src/records/time.h"

namespace velpra::ui::rhythm {
namespace {

std::chrono::year_month_day rhythm_civil_date(std::int64_t day) {
  return std::chrono::year_month_day{std::chrono::sys_days{std::chrono::days{day}}};
}

// Rounds halves away from zero, as std::round does, into a whole count.
std::int64_t rhythm_round(double value) { return static_cast<std::int64_t>(std::round(value)); }

std::string cadence_word(const records::Cadence& cadence) {
  using Kind = records::Cadence::Kind;
  // Irregular is listed only to make the switch complete: the one caller returns before asking for
  // its word.
  switch (cadence.kind) {
    case Kind::Weekly:
      return "weekly";
    case Kind::Biweekly:
      return "every two weeks";
    case Kind::Monthly:
      return "monthly";
    case Kind::Every:
    case Kind::Irregular:
      break;
  }
  return every_days_text(cadence.every_days);
}

}  // namespace

std::string describe_release_rhythm(const records::Rhythm& rhythm, std::int64_t now) {
  // Tested before the cadence, so a stalled series never shows an expected date, whatever its
  // cadence.
  if (rhythm.stalled) {
    return fmt::format("No new chapter in {}", duration_text(now - rhythm.last_release));
  }
  if (rhythm.cadence.kind == records::Cadence::Kind::Irregular) {
    const double days = static_cast<double>(rhythm.interval) / 86'400.0;
    // An interval of 3600 seconds rounds to 0 days and is raised to 1, giving "every day".
    return fmt::format("Irregular, about {}",
                       every_days_text(std::max<std::int64_t>(1, rhythm_round(days))));
  }
  // Counts calendar days, not spans of 24 hours: from 23:00 to 01:00 the next day is 1, so
  // "tomorrow".
  const std::int64_t d = records::day_number(rhythm.next_expected) - records::day_number(now);
  std::string next;
  if (d < 0) {
    next = "next was due " + release_date_text(rhythm.next_expected, now);
  } else if (d == 0) {
    next = "next expected today";
  } else if (d == 1) {
    next = "next expected tomorrow";
  } else {
    next = "next around " + release_date_text(rhythm.next_expected, now);
  }
  return fmt::format("Usually {} \u00b7 {}", cadence_word(rhythm.cadence), next);
}

std::string duration_text(std::int64_t seconds) {
  const std::int64_t n = std::max<std::int64_t>(seconds, 0);
  std::int64_t count = 0;
  std::string_view unit;
  // The limits are 14, 60 and 365 days, so weeks and months both start at a count of 2 and a count
  // of 1 can only be a day or a year. A month is 30 days, so 364 days reads "12 months".
  if (seconds < 1'209'600) {
    count = n / 86'400;
    unit = "day";
  } else if (seconds < 5'184'000) {
    count = n / 604'800;
    unit = "week";
  } else if (seconds < 31'536'000) {
    count = n / 2'592'000;
    unit = "month";
  } else {
    count = n / 31'536'000;
    unit = "year";
  }
  if (count == 1) return unit == "year" ? std::string("a year") : fmt::format("1 {}", unit);
  return fmt::format("{} {}s", count, unit);
}

std::string every_days_text(std::int64_t days) {
  // Unlike durations, these round to the nearest unit: 25 days is 3.57 weeks and reads "every 4
  // weeks". Zero and negative values read "every day".
  if (days < 2) return "every day";
  if (days <= 20) return fmt::format("every {} days", days);
  if (days <= 59) return fmt::format("every {} weeks", rhythm_round(static_cast<double>(days) / 7.0));
  return fmt::format("every {} months", rhythm_round(static_cast<double>(days) / 30.0));
}

std::string release_date_text(std::int64_t time, std::int64_t now) {
  static constexpr std::array<std::string_view, 7> kWeekdays{"Mon", "Tue", "Wed", "Thu",
                                                             "Fri", "Sat", "Sun"};
  static constexpr std::array<std::string_view, 12> kMonths{
      "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Days before 1970 are negative, and so is their remainder by 7; the added 7 keeps the weekday
  // index in range. Day -1 gives (-1 + 7 + 3) % 7 = 2, a Wednesday.
  const std::int64_t day = records::day_number(time);
  const std::chrono::year_month_day date = rhythm_civil_date(day);
  // 1970-01-01 was a Thursday (index 3 from Monday).
  const auto weekday = static_cast<std::size_t>(((day % 7) + 7 + 3) % 7);
  std::string text =
      fmt::format("{}, {} {}", kWeekdays[weekday], static_cast<unsigned>(date.day()),
                  kMonths[static_cast<unsigned>(date.month()) - 1]);
  if (date.year() != rhythm_civil_date(records::day_number(now)).year()) {
    text += fmt::format(" {}", static_cast<int>(date.year()));
  }
  return text;
}

}  // namespace velpra::ui::rhythm
