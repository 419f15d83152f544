/*
 * Checks build_updates_sections, group_chapter_label and the memo on hand-made records, without a
 * window or a database. update() and rhythm() fill in the fields the tests vary, and most tests
 * compare the whole list of entries, so a wrong order, a stray heading or a missing marker fails
 * them. The numbers in UpdateRows and RhythmRows are positions in the lists built at the top of a
 * test: moving a record there changes the numbers to expect.
 */
#include "app/pages/updates/updates_sections.h"

#include <gtest/gtest.h>

namespace velpra::ui::pages::updates {
namespace {

using records::Cadence;
using records::ChapterUpdate;
using records::Rhythms;
using records::SeriesRhythm;

// Midnight UTC, so that small offsets cross a day boundary: kDay - 10 is yesterday and kDay + 50
// is today. kNow is 10:00 on that day.
constexpr std::int64_t kDay = 20'000 * kSecondsPerDay;
constexpr std::int64_t kNow = kDay + 36'000;

ChapterUpdate update(std::string_view source, std::string_view id, std::int64_t found,
                     std::string_view number = "1") {
  ChapterUpdate out;
  out.manga.attribution.source.text = source;
  out.manga.id.text = id;
  out.found_at = found;
  out.number = number;
  return out;
}

SeriesRhythm rhythm(std::int64_t next, std::int64_t last = 0, bool stalled = false,
                    Cadence cadence = Cadence::weekly()) {
  SeriesRhythm out;
  out.rhythm.cadence = cadence;
  out.rhythm.next_expected = next;
  out.rhythm.last_release = last;
  out.rhythm.stalled = stalled;
  return out;
}

TEST(UpdatesSections, DayGroupsHoldSeriesGroupsInArrivalOrder) {
  // Positions 0, 2 and 4 are one series, but 4 was found before midnight and so falls under
  // Yesterday. Position 3 has the same id "a" from another source and keeps a group of its own.
  const UpdatesList updates = {update("md", "a", kDay + 50), update("md", "b", kDay + 40),
                               update("md", "a", kDay + 30), update("gist", "a", kDay + 20),
                               update("md", "a", kDay - 10)};
  const UpdatesParts expected = {
      Heading{"Today", true},
      UpdateRows{{{0, 2}, {1}, {3}}},
      Heading{"Yesterday", false},
      UpdateRows{{{4}}},
  };
  EXPECT_EQ(build_updates_sections(updates, {}, false, kNow), expected);
}

TEST(UpdatesSections, SeriesGroupsComeInRunsOfTwelve) {
  UpdatesList updates;
  // Thirteen different ids on one day make thirteen groups: a heading, a run of 12 and a run with
  // the last one, which still holds its position in the whole list, 12.
  for (int i = 0; i < 13; ++i) updates.push_back(update("md", std::to_string(i), kDay));
  const auto entries = build_updates_sections(updates, {}, false, kNow);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(std::get<UpdateRows>(entries[1]).groups.size(), 12u);
  EXPECT_EQ(std::get<UpdateRows>(entries[2]).groups, (std::vector<SeriesGroup>{{12}}));
}

TEST(UpdatesSections, ExpectedSoonWithinSevenDaysOverdueFirst) {
  Rhythms rhythms;
  rhythms.series = {
      rhythm(kNow + 604'800),                           // exactly 7 days ahead: listed
      rhythm(kNow + 604'801),                           // a second later: not
      rhythm(kNow - 99),                                // overdue: first
      rhythm(kNow, 0, false, Cadence::irregular()),     // irregular: never
      rhythm(kNow + 5, 0, false, Cadence::every(10)),   // a regular interval of its own
      rhythm(kNow + 5),                                 // ties keep rhythm order
  };
  const UpdatesParts expected = {
      Nothing{},
      Heading{kExpectedSoon, false},
      RhythmRows{{2, 4, 5, 0}},
  };
  EXPECT_EQ(build_updates_sections({}, rhythms, false, kNow), expected);
}

TEST(UpdatesSections, StalledIsCutToFiveUntilExpanded) {
  // One below the cut, exactly at it and one above: of these, 6 alone hides a series. The release
  // times are the positions themselves, so latest first counts down and position 0 is the one left
  // out.
  for (std::size_t count : {4u, 5u, 6u}) {
    Rhythms rhythms;
    // Stalled whatever their cadence and times; never "Expected soon".
    for (std::size_t i = 0; i < count; ++i) {
      rhythms.series.push_back(rhythm(kNow, static_cast<std::int64_t>(i), true,
                                      i == 0 ? Cadence::irregular() : Cadence::weekly()));
    }
    std::vector<std::size_t> latest_first;
    for (std::size_t i = count; i-- > 0;) latest_first.push_back(i);
    UpdatesParts collapsed = {Nothing{}, Heading{kStalled, false}};
    if (count == 6) {
      collapsed.push_back(RhythmRows{{5, 4, 3, 2, 1}});
      collapsed.push_back(MoreStalled{1});
    } else {
      collapsed.push_back(RhythmRows{latest_first});
    }
    EXPECT_EQ(build_updates_sections({}, rhythms, false, kNow), collapsed) << count;
    const UpdatesParts expanded = {Nothing{}, Heading{kStalled, false}, RhythmRows{latest_first}};
    EXPECT_EQ(build_updates_sections({}, rhythms, true, kNow), expanded) << count;
  }
  EXPECT_EQ(build_updates_sections({}, {}, false, kNow), UpdatesParts{Nothing{}});
}

TEST(UpdatesSections, GroupChapterLabels) {
  // The label's ends are the texts as stored, while their order comes from the numeric reading.
  // "-0" sorts before "0" although it arrived later, and 1e308 stays below inf, which needs a
  // double: in a 32-bit float both would be infinity, and inf, arriving first, would lead.
  struct Case {
    std::vector<std::string_view> numbers;
    std::string label;
  } cases[] = {
      {{"10", "9", "9.5"}, "Ch. 9–10 · 3 new"},
      {{"Extra", "3"}, "Ch. 3–Extra · 2 new"},
      {{"12", "12"}, "Ch. 12–12 · 2 new"},
      {{"0", "-0"}, "Ch. -0–0 · 2 new"},
      {{"nan", "inf", "1e308"}, "Ch. 1e308–nan · 3 new"},   // the words read: nan after inf
      {{"Infinity", "Extra"}, "Ch. Extra–Infinity · 2 new"},  // any letter case
      {{"1e999", "abc"}, "Ch. abc–1e999 · 2 new"},          // out of range reads as infinity
      {{"Extra", "Special"}, "Ch. Extra–Special · 2 new"},  // both unread: arrival order
      {{"7"}, "Ch. 7"},
  };
  for (const auto& c : cases) {
    UpdatesList updates;
    SeriesGroup group;
    for (auto number : c.numbers) {
      group.push_back(updates.size());
      updates.push_back(update("md", "a", kDay, number));
    }
    EXPECT_EQ(group_chapter_label(updates, group), c.label);
  }
}

TEST(UpdatesSections, MemoFollowsListIdentityDayAndExpansion) {
  UpdatesSectionsMemo memo;
  auto updates = std::make_shared<const UpdatesList>(UpdatesList{update("md", "a", kDay - 1)});
  auto rhythms = std::make_shared<const Rhythms>();
  auto first = memo.get(updates, rhythms, false, kNow);
  // Equal shared pointers mean the very same kept object. The earlier results stay held in
  // variables, so a new one cannot land on a freed address and look kept.
  EXPECT_EQ(memo.get(updates, rhythms, false, kNow + 3'600), first);  // same UTC day
  EXPECT_EQ(std::get<Heading>((*first)[0]).label, "Yesterday");

  // The day rolls over: the labels move on.
  auto next_day = memo.get(updates, rhythms, false, kDay + kSecondsPerDay);
  EXPECT_NE(next_day, first);
  // The update was found a second before kDay, which is now two calendar days back.
  EXPECT_EQ(std::get<Heading>((*next_day)[0]).label, "This week");
  EXPECT_NE(memo.get(updates, rhythms, true, kDay + kSecondsPerDay), next_day);
  auto equal = std::make_shared<const UpdatesList>(*updates);
  auto again = memo.get(equal, rhythms, true, kDay + kSecondsPerDay);
  EXPECT_EQ(memo.get(equal, rhythms, true, kDay + kSecondsPerDay), again);
  // Both rhythms objects are empty and equal in content; being another object is enough.
  EXPECT_NE(memo.get(equal, std::make_shared<const Rhythms>(), true, kDay + kSecondsPerDay), again);

  // A query without data: computed at every call.
  auto a = memo.get(nullptr, rhythms, false, kNow);
  EXPECT_EQ(*a, UpdatesParts{Nothing{}});
  EXPECT_NE(memo.get(nullptr, rhythms, false, kNow), a);
  EXPECT_NE(memo.get(updates, nullptr, false, kNow), memo.get(updates, nullptr, false, kNow));
}

}  // namespace
}  // namespace velpra::ui::pages::updates
