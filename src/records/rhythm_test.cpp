#include "src/records/rhythm.h"

#include <gtest/gtest.h>

namespace velpra::records {
namespace {

constexpr std::int64_t kDay = kSecondsPerDay;
constexpr std::int64_t kStart = 1'700'000'000;

// Chapters "1", "2", … released after the given gaps in days, starting at kStart.
std::vector<ChapterTime> releases_after(std::initializer_list<std::int64_t> gaps) {
  std::vector<ChapterTime> out{{"1", kStart}};
  std::int64_t at = kStart;
  for (const auto gap : gaps) {
    at += gap * kDay;
    out.emplace_back(std::to_string(out.size() + 1), at);
  }
  return out;
}

TEST(EstimateRhythm, ClassifiesRegularAndIrregularGaps) {
  struct Case {
    std::initializer_list<std::int64_t> gaps;
    Cadence cadence;
    std::int64_t interval_days;
  };
  const Case cases[] = {
      {{7, 7}, Cadence::weekly(), 7},          {{7, 7, 30}, Cadence::weekly(), 7},
      {{14, 14}, Cadence::biweekly(), 14},     {{30, 30}, Cadence::monthly(), 30},
      {{3, 10, 30}, Cadence::irregular(), 10}, {{20, 20}, Cadence::every(20), 20},
      {{10, 10}, Cadence::every(10), 10},      {{1, 1}, Cadence::every(1), 1},
      {{3, 3, 3}, Cadence::every(3), 3},
      // Only the last ten releases count: their nine gaps are five of 30 days and four of 7,
      // while ten gaps (or all eleven) would give another median.
      {{7, 7, 30, 30, 30, 30, 30, 7, 7, 7, 7}, Cadence::monthly(), 30},
  };
  for (const auto& c : cases) {
    const auto chapters = releases_after(c.gaps);
    const std::int64_t last = chapters.back().second;
    const auto rhythm = estimate_rhythm("mangadex", chapters, {}, last + kDay);
    ASSERT_TRUE(rhythm) << debug_text(c.cadence);
    EXPECT_EQ(rhythm->cadence, c.cadence) << debug_text(rhythm->cadence);
    EXPECT_EQ(rhythm->interval, c.interval_days * kDay);
    EXPECT_EQ(rhythm->last_release, last);
    EXPECT_EQ(rhythm->next_expected, last + c.interval_days * kDay);
    EXPECT_FALSE(rhythm->stalled);
  }
  // A day count half way between two rounds up: every two and a half days is every 3 days.
  const std::vector<ChapterTime> halves{
      {"1", kStart}, {"2", kStart + 5 * kDay / 2}, {"3", kStart + 5 * kDay}};
  EXPECT_EQ(estimate_rhythm("mangadex", halves, {}, kStart + 5 * kDay)->cadence, Cadence::every(3));
}

TEST(EstimateRhythm, StallsAfterSixtyDaysForAWeeklySeries) {
  const auto chapters = releases_after({7, 7});
  const std::int64_t last = chapters.back().second;
  EXPECT_TRUE(estimate_rhythm("mangadex", chapters, {}, last + 61 * kDay)->stalled);
  EXPECT_FALSE(estimate_rhythm("mangadex", chapters, {}, last + 59 * kDay)->stalled);
  // A monthly series stalls only after three intervals.
  const auto monthly = releases_after({30, 30});
  const std::int64_t end = monthly.back().second;
  EXPECT_FALSE(estimate_rhythm("mangadex", monthly, {}, end + 80 * kDay)->stalled);
  EXPECT_TRUE(estimate_rhythm("mangadex", monthly, {}, end + 91 * kDay)->stalled);
}

TEST(EstimateRhythm, CountsEachChapterOnceAndEachDayOnce) {
  const std::int64_t now = kStart + 30 * kDay;
  // "5", "5.0", " 5 " and "05" are one chapter at its earliest time; "5a" is another.
  std::vector<ChapterTime> one_chapter{{"1", kStart},
                                       {"5", kStart + 14 * kDay},
                                       {"5.0", kStart + 7 * kDay},
                                       {" 5 ", kStart + 9 * kDay},
                                       {"05", kStart + 10 * kDay}};
  auto rhythm = estimate_rhythm("mangadex", one_chapter, {}, now);
  EXPECT_FALSE(rhythm) << "two releases give no rhythm";
  one_chapter.emplace_back("5a", kStart + 14 * kDay);
  rhythm = estimate_rhythm("mangadex", one_chapter, {}, now);
  ASSERT_TRUE(rhythm);
  EXPECT_EQ(rhythm->cadence, Cadence::weekly());
  EXPECT_EQ(rhythm->last_release, kStart + 14 * kDay);

  // Two chapters on one day are one release; "Extra" and "extra" are one chapter.
  const std::vector<ChapterTime> same_day{{"1", kStart},
                                          {"2", kStart + 7 * kDay},
                                          {"3", kStart + 7 * kDay + 3600},
                                          {"Extra", kStart + 14 * kDay},
                                          {"extra", kStart + 21 * kDay}};
  rhythm = estimate_rhythm("mangadex", same_day, {}, now);
  ASSERT_TRUE(rhythm);
  EXPECT_EQ(rhythm->interval, 7 * kDay);
  EXPECT_EQ(rhythm->last_release, kStart + 14 * kDay);
}

TEST(EstimateRhythm, UsesFoundTimesAndIgnoresBadDates) {
  const std::int64_t now = kStart + 14 * kDay;
  // Chapter 3 has no publication date; the update checker found it.
  const std::vector<ChapterTime> chapters{{"1", kStart}, {"2", kStart + 7 * kDay}};
  const std::vector<ChapterTime> updates{{"3", kStart + 14 * kDay}};
  auto rhythm = estimate_rhythm("mangadex", chapters, updates, now);
  ASSERT_TRUE(rhythm);
  EXPECT_EQ(rhythm->last_release, kStart + 14 * kDay);

  // Missing dates and dates more than a day ahead are ignored; up to a day ahead counts as now.
  const std::vector<ChapterTime> odd{
      {"1", 0}, {"2", kStart}, {"3", kStart + 7 * kDay}, {"4", now + 2 * kDay}};
  EXPECT_FALSE(estimate_rhythm("mangadex", odd, {}, now));
  const std::vector<ChapterTime> soon{{"2", kStart}, {"3", kStart + 7 * kDay}, {"4", now + 3600}};
  rhythm = estimate_rhythm("mangadex", soon, {}, now);
  ASSERT_TRUE(rhythm);
  EXPECT_EQ(rhythm->last_release, now);

  EXPECT_FALSE(estimate_rhythm("local", releases_after({7, 7}), {}, now));
}

TEST(MedianSeconds, TruncatesTheMeanOfAnEvenCount) {
  EXPECT_EQ(median_seconds({3}), 3);
  EXPECT_EQ(median_seconds({9, 1, 5}), 5);
  EXPECT_EQ(median_seconds({4, 3}), 3);
  EXPECT_EQ(median_seconds({1, 2, 10, 20}), 6);
}

}  // namespace
}  // namespace velpra::records
