// Choice controls and the date texts of the file lists.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ui-library/components/calendar/calendar.h"
#include "ui-library/testing/alloc_count.cpp"

namespace {

using vorl::components::CalendarDate;
using vorl::components::CalendarSystem;

// A file browser column: one short date per row, from file days spread over fifty-five years.
void BM_FormatDateShort10000(benchmark::State& state) {
  std::vector<CalendarDate> dates;
  dates.reserve(10000);
  for (std::int64_t i = 0; i < 10000; ++i) dates.push_back(vorl::components::date_from_days(i * 2));
  for (auto _ : state) {
    for (const CalendarDate& date : dates) {
      std::string text = vorl::components::format_date_short(date);
      benchmark::DoNotOptimize(text.data());
    }
  }
}
BENCHMARK(BM_FormatDateShort10000)->Unit(benchmark::kMicrosecond);

void BM_GregorianRoundTrip(benchmark::State& state) {
  std::int64_t n = -800000;
  const auto before = vorl::testing::allocation_count();
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        vorl::components::calendar_date_to_days(vorl::components::date_from_days(n)));
    n = n < 800000 ? n + 1 : -800000;
  }
  state.counters["allocs"] =
      benchmark::Counter(static_cast<double>(vorl::testing::allocation_count() - before),
                         benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_GregorianRoundTrip);

void BM_HebrewToDays(benchmark::State& state) {
  std::int32_t year = 5600;
  std::uint8_t month = 1;
  const auto before = vorl::testing::allocation_count();
  for (auto _ : state) {
    benchmark::DoNotOptimize(vorl::components::calendar_date_to_days(
        CalendarDate{year, month, 15, CalendarSystem::Hebrew}));
    month = month == 13 ? 1 : month + 1;
    if (month == 1) year = year == 6000 ? 5600 : year + 1;
  }
  state.counters["allocs"] =
      benchmark::Counter(static_cast<double>(vorl::testing::allocation_count() - before),
                         benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_HebrewToDays);

}  // namespace

BENCHMARK_MAIN();
