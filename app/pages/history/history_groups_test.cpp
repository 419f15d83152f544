/*
 * Checks the grouping as a pure function of list and time, then the memo by comparing the pointers
 * it returns: the same pointer means that nothing was recomputed.
 */
#include "app/pages/history/history_groups.h"

#include <gtest/gtest.h>

namespace velpra::ui::pages::history {
namespace {

constexpr std::int64_t kDay = 20'000 * kSecondsPerDay;
// Ten hours into the day, so visits near midnight fall clearly on one side.
constexpr std::int64_t kNow = kDay + 36'000;

records::HistoryEntry visit(std::int64_t at, bool pinned = false) {
  records::HistoryEntry out;
  out.updated_at_unix = at;
  out.pinned = pinned;
  return out;
}

// The rows are deliberately out of date order, and the pinned ones stand third and last, so the
// test sees both the regrouping and the move to the front.
TEST(HistoryGroups, PinnedFirstThenDateGroupsByFirstArrival) {
  const HistoryList history = {
      visit(kDay + 5),                            // Today
      visit(kDay - 2 * kSecondsPerDay),           // This week
      visit(kDay - 365 * kSecondsPerDay, true),   // pinned, a year ago
      visit(kDay + 1),                            // Today again, after another group
      visit(kDay + 2, true),
  };
  const HistoryParts expected = {
      Heading{kPinnedGroup, true}, Rows{{2, 4}},
      Heading{"Today", false},     Rows{{0, 3}},
      Heading{"This week", false}, Rows{{1}},
  };
  EXPECT_EQ(group_history_by_age(history, kNow), expected);
  // Without pinned rows the newest visit's group comes first.
  const HistoryParts unpinned = {Heading{"Yesterday", true}, Rows{{0}}};
  EXPECT_EQ(group_history_by_age({visit(kDay - 1)}, kNow), unpinned);
  EXPECT_EQ(group_history_by_age({}, kNow), HistoryParts{Nothing{}});
}

TEST(HistoryGroups, RowsInRunsOfTwelve) {
  const HistoryList history(25, visit(kDay));
  const auto items = group_history_by_age(history, kNow);
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(std::get<Rows>(items[1]).positions.size(), 12u);
  EXPECT_EQ(std::get<Rows>(items[2]).positions.size(), 12u);
  // The last run holds position 24, which shows that positions count through the list and do not
  // restart in each run.
  EXPECT_EQ(std::get<Rows>(items[3]).positions, (std::vector<std::size_t>{24}));
}

TEST(HistoryGroups, MemoFollowsListIdentityAndDay) {
  HistoryGroupsMemo memo;
  auto list = std::make_shared<const HistoryList>(HistoryList{visit(kDay)});
  auto first = memo.get(list, kNow);
  // The last second of the same day still returns the kept parts; one second later the day has
  // changed.
  EXPECT_EQ(memo.get(list, kDay + kSecondsPerDay - 1), first);
  auto rolled = memo.get(list, kDay + kSecondsPerDay);
  EXPECT_NE(rolled, first);
  EXPECT_EQ(std::get<Heading>((*rolled)[0]).label, "Yesterday");
  // An equal copy is another object, so it is grouped again.
  EXPECT_NE(memo.get(std::make_shared<const HistoryList>(*list), kDay + kSecondsPerDay), rolled);
  // Without a list nothing is kept, so two calls give two results.
  EXPECT_NE(memo.get(nullptr, kNow), memo.get(nullptr, kNow));
}

}  // namespace
}  // namespace velpra::ui::pages::history
