/*
 * Places ticks for logarithmic, aligned and time axes. log_ticks walks powers of ten,
 * aligned_ticks searches for the first round step that covers a range in a fixed number of
 * intervals, and time_ticks picks a calendar interval and steps through it. Time ticks get their
 * labels as they are made, with the same unit and count that placed them. Ranges that can't be
 * divided take an early return.
 */
#include "ui-library/components/chart/scale/ticks.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "ui-library/components/chart/scale/nice.h"

namespace vorl::components {

namespace {

// The f64 nearest to the decimal "m e e".
double decimal_power(int mantissa, int exponent) {
  // Parsing the decimal text rounds once, where multiplying by a computed power could be off in
  // the last bit. An exponent beyond the double range leaves v at 0, which log_ticks drops as
  // below its range.
  const std::string text = std::to_string(mantissa) + "e" + std::to_string(exponent);
  double v = 0;
  std::from_chars(text.data(), text.data() + text.size(), v);
  return v;
}

int saturate_to_i32(double v) {
  if (std::isnan(v)) return 0;
  // Clamped before the cast, since casting a double outside the int range is undefined.
  return static_cast<int>(std::clamp(v, -2147483648.0, 2147483647.0));
}

// Bounds the loops of time_ticks when a caller asks for a very large count.
constexpr std::size_t kMaxTimeTicks = 1000;
constexpr double kDay = 86400;

}  // namespace

std::vector<double> log_ticks(double lo, double hi, std::size_t count) {
  if (!(lo > 0 && lo < hi)) return {lo, hi};
  const int e0 = saturate_to_i32(std::floor(std::log10(lo)));
  const int e1 = saturate_to_i32(std::ceil(std::log10(hi)));
  long long decades = static_cast<long long>(e1) - e0;
  // Both ends can round to the same power and give 0 decades; the stride would then be 0 and the
  // loop below would never advance.
  if (decades < 2) decades = 1;
  const auto c = static_cast<long long>(std::max<std::size_t>(count, 1));
  // Rounds up, so 10 decades with count 4 take every third power.
  const long long stride = (decades + c - 1) / c;
  std::vector<int> mantissas = {1};
  if (3 * decades <= static_cast<long long>(count)) mantissas = {1, 2, 5};
  std::vector<double> out;
  for (long long e = e0; e <= e1; e += stride) {
    for (int m : mantissas) {
      const double v = decimal_power(m, static_cast<int>(e));
      // The walk starts at the power at or below lo, so early candidates may lie outside: for lo =
      // 3, 1 and 2 are dropped. The small tolerance keeps a tick that misses an end by rounding.
      if (lo * 0.999999999 <= v && v <= hi * 1.000000001) out.push_back(v);
    }
  }
  return out;
}

std::optional<AlignedTicks> aligned_ticks(double min, double max, std::size_t intervals) {
  if (intervals == 0) return std::nullopt;
  const auto m = static_cast<double>(intervals);
  AlignedTicks a;
  if (!std::isfinite(min) || !std::isfinite(max)) {
    for (std::size_t i = 0; i <= intervals; ++i) a.ticks.push_back(static_cast<double>(i));
    a.domain = {0, m};
    return a;
  }
  if (min == max) {
    // Opens a single value evenly on both sides: 10 becomes 5 to 15, and 0 becomes -0.5 to 0.5.
    min -= std::max(std::abs(min), 1.0) * 0.5;
    max += std::max(std::abs(max), 1.0) * 0.5;
  }
  // The power of ten at or below the ideal step. Candidates grow from here, so the first that fits
  // is the smallest.
  const double b = std::pow(10.0, std::floor(std::log10((max - min) / m)));
  static constexpr double kFactors[] = {1, 2, 2.5, 5};
  // An infinite or vanishing step never fits: stop after 40 decades.
  for (int decade = 0; decade < 40; ++decade) {
    for (double f : kFactors) {
      const double s = b * std::pow(10.0, decade) * f;
      if (!std::isfinite(s) || !(s > 0)) return std::nullopt;
      const double start = std::floor(min / s) * s;
      // Rounding the start down uses up part of the width, so the top must be checked for each
      // step. For 3 to 103 in 5 intervals, step 20 starts at 0 and reaches just 100; step 25
      // reaches 125 and is taken.
      if (start + m * s >= max - 1e-9 * s) {
        for (std::size_t i = 0; i <= intervals; ++i) a.ticks.push_back(start + static_cast<double>(i) * s);
        a.step = s;
        a.domain = {start, start + m * s};
        return a;
      }
    }
  }
  return std::nullopt;
}

std::vector<TimeTick> time_ticks(double lo, double hi, std::size_t count) {
  std::vector<TimeTick> out;
  const double span = hi - lo;
  if (!std::isfinite(lo) || !std::isfinite(hi) || !(span > 0)) {
    out.push_back({lo, format_time_tick_label_detailed(lo, TimeLabelUnit::Days, 1)});
    return out;
  }
  struct Interval {
    TimeLabelUnit unit;
    std::int64_t count;
    double length;
  };
  // Average lengths, used to choose an interval; the ticks themselves are placed by the calendar.
  static constexpr double kMonth = 30.44 * kDay, kYear = 365.25 * kDay;
  // Must stay sorted by length, because the first entry that fits is taken as the finest. Six
  // hours with count 6 is too long for half hours and gets hourly ticks.
  static const Interval kIntervals[] = {
      {TimeLabelUnit::Seconds, 1, 1},       {TimeLabelUnit::Seconds, 5, 5},
      {TimeLabelUnit::Seconds, 15, 15},     {TimeLabelUnit::Seconds, 30, 30},
      {TimeLabelUnit::Seconds, 60, 60},     {TimeLabelUnit::Seconds, 300, 300},
      {TimeLabelUnit::Seconds, 900, 900},   {TimeLabelUnit::Seconds, 1800, 1800},
      {TimeLabelUnit::Seconds, 3600, 3600}, {TimeLabelUnit::Seconds, 10800, 10800},
      {TimeLabelUnit::Seconds, 21600, 21600}, {TimeLabelUnit::Seconds, 43200, 43200},
      {TimeLabelUnit::Days, 1, kDay},       {TimeLabelUnit::Days, 2, 2 * kDay},
      {TimeLabelUnit::Days, 7, 7 * kDay},   {TimeLabelUnit::Months, 1, kMonth},
      {TimeLabelUnit::Months, 3, 3 * kMonth}, {TimeLabelUnit::Months, 6, 6 * kMonth},
      {TimeLabelUnit::Years, 1, kYear},     {TimeLabelUnit::Years, 5, 5 * kYear},
      {TimeLabelUnit::Years, 10, 10 * kYear},
  };
  const double c = static_cast<double>(std::max<std::size_t>(count, 1));
  std::optional<Interval> chosen;
  for (const Interval& i : kIntervals) {
    if (span / i.length <= c) {
      chosen = i;
      break;
    }
  }
  if (!chosen) {
    // Years needed per tick, rounded to a nice number but never below the need: 400 years with
    // count 5 need 80 and get 100, while 600 need 120 and keep it, as 100 would make too many
    // ticks.
    const std::int64_t y = saturate_to_i64(std::ceil(span / 31557600 / c));
    const double nice = y == 0 ? 1 : nice_tick_step(static_cast<double>(y), 1);
    chosen = Interval{TimeLabelUnit::Years, std::max<std::int64_t>(y, saturate_to_i64(nice)), kYear};
  }
  const auto push = [&](double t) {
    out.push_back({t, format_time_tick_label_detailed(t, chosen->unit, chosen->count)});
  };
  const auto n = chosen->count;
  switch (chosen->unit) {
    case TimeLabelUnit::Seconds: {
      const double step = static_cast<double>(n);
      // Multiples are counted from 1970-01-01 00:00. The table's second steps all divide a day, so
      // ticks fall on the same clock times every day.
      for (double t = std::ceil(lo / step) * step; t <= hi && out.size() < kMaxTimeTicks; t += step) push(t);
      break;
    }
    case TimeLabelUnit::Days: {
      // Weeks count from day −3 (a Monday), so each tick falls on a Monday.
      const std::int64_t origin = n == 7 ? -3 : 0;
      std::int64_t day = saturate_to_i64(std::ceil(lo / kDay));
      // The added n keeps the remainder from 0 to n - 1 for days before 1970 too. For weeks, day 0
      // gives 3 and moves on 4 days to day 4, a Monday.
      const std::int64_t rem = ((day - origin) % n + n) % n;
      if (rem != 0) day += n - rem;
      for (; static_cast<double>(day) * kDay <= hi && out.size() < kMaxTimeTicks; day += n) {
        push(static_cast<double>(day) * kDay);
      }
      break;
    }
    case TimeLabelUnit::Months:
    case TimeLabelUnit::Years: {
      const std::int64_t months = chosen->unit == TimeLabelUnit::Years ? n * 12 : n;
      const CivilTime c0 = civil_from_seconds(lo);
      // Months counted from January of year 0. Rounding this up to a multiple starts quarters in
      // January, April, July or October, and 5-year ticks in years divisible by 5.
      std::int64_t index = c0.year * 12 + (c0.month - 1);
      const std::int64_t rem = ((index % months) + months) % months;
      if (rem != 0) index += months - rem;
      for (; out.size() < kMaxTimeTicks; index += months) {
        // Floors for negative counts: index -1 gives year -1 and month 12.
        const std::int64_t year = index >= 0 ? index / 12 : (index - 11) / 12;
        const auto month = static_cast<unsigned>(index - year * 12 + 1);
        const double t = static_cast<double>(days_from_civil(year, month, 1)) * kDay;
        if (t > hi) break;
        // The first index may be lo's own month, whose first day can lie before lo; it is passed
        // over without ending the loop.
        if (t >= lo) push(t);
      }
      break;
    }
  }
  return out;
}

}  // namespace vorl::components
