/*
 * Checks how library rows are put in order, working on positions, which are indices into a row
 * list that itself stays unmoved. Small tables with hand-worked results pin down each sort choice,
 * and large random lists are then compared with a slow reference sort. Both kinds of test build
 * their rows through the same field struct and helper, and start from positions in ascending
 * order, so ties show up as delivery order. The last test covers the memo that keeps an ordered
 * result between calls.
 */
#include "app/pages/library/library_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <string>
#include <tuple>

#include "base/text/case_mapping.h"

namespace velpra::ui::pages::library {
namespace {

using records::ChapterCounts;
using records::LibraryEntry;
using records::LibraryStatus;
using velpra::settings::LibrarySort;

// Kept by hand: a new sort choice is covered by the loops below only once it is added here, and it
// also needs a case in reference_order, whose fallback key makes all rows tie.
constexpr LibrarySort kAllSorts[] = {LibrarySort::LastRead, LibrarySort::Added, LibrarySort::Title,
                                     LibrarySort::Unread, LibrarySort::Updated};

// The tables fill this by position, so the order of the fields matters: {"upd-tie-active", 1, 50,
// 10} means added 1, read 50, updated 10.
struct RowFields {
  std::string title;
  std::int64_t added = 0;
  std::optional<std::int64_t> read;
  std::optional<std::int64_t> update;
  std::optional<ChapterCounts> chapters;
  LibraryStatus status = LibraryStatus::Reading;
  bool pinned = false;
};

// The title doubles as the id, so rows with equal titles also have equal ids.
LibraryEntry make_row(const RowFields& fields) {
  LibraryEntry entry;
  entry.manga.id.text = fields.title;
  entry.manga.title = fields.title;
  entry.added_at_unix = fields.added;
  entry.last_read_at_unix = fields.read;
  entry.last_update_unix = fields.update;
  entry.chapters = fields.chapters;
  entry.status = fields.status;
  entry.pinned = fields.pinned;
  return entry;
}

LibraryRows make_rows(const std::vector<RowFields>& all_fields) {
  LibraryRows rows;
  for (const auto& fields : all_fields) rows.push_back(make_row(fields));
  return rows;
}

Positions all_positions(const LibraryRows& rows) {
  Positions out(rows.size());
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = i;
  return out;
}

// Element i of the result is the index of the row shown at place i, not the rank of row i.
std::vector<std::size_t> ordered(const LibraryRows& rows, LibrarySort sort) {
  auto positions = all_positions(rows);
  order_library_positions(rows, positions, sort);
  return positions;
}

// Unread is total minus read, 12 - 3 = 9, but stops at 0 when more is read than exists: {12, 10}
// must not wrap around in unsigned arithmetic. Planned and dropped series count as 0 whatever
// their chapters, while completed ones still count.
TEST(LibraryOrder, DerivedKeys) {
  struct Case {
    std::optional<ChapterCounts> chapters;
    LibraryStatus status;
    std::uint32_t unread;
  } cases[] = {
      {ChapterCounts{0, 12}, LibraryStatus::Reading, 12},
      {ChapterCounts{0, 12}, LibraryStatus::Planned, 0},
      {ChapterCounts{3, 12}, LibraryStatus::Dropped, 0},
      {ChapterCounts{3, 12}, LibraryStatus::Completed, 9},
      {ChapterCounts{12, 10}, LibraryStatus::Reading, 0},
      {ChapterCounts{10, 10}, LibraryStatus::Reading, 0},
      {std::nullopt, LibraryStatus::Reading, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(unread_count(make_row({.chapters = c.chapters, .status = c.status})), c.unread)
        << records::debug_text(c.status);
  }
  EXPECT_EQ(last_activity_unix(make_row({.added = 5})), 5);
  // A read time replaces the added time even when it is the earlier one; the result is not the
  // larger of the two.
  EXPECT_EQ(last_activity_unix(make_row({.added = 5, .read = -7})), -7);
}

TEST(LibraryOrder, ChoicesTable) {
  struct Case {
    const char* name;
    LibrarySort sort;
    std::vector<RowFields> rows;
    std::vector<std::size_t> expected;
  } cases[] = {
      {"never read but added today before read yesterday",
       LibrarySort::LastRead,
       {{"read", 0, 100}, {"added", 150}, {"tie", 100}},
       {1, 0, 2}},
      {"added last first whether read or not",
       LibrarySort::Added,
       {{"a", 10, 500}, {"b", 30}, {"c", 20, 900}},
       {1, 2, 0}},
      {"bytes after lower-casing", LibrarySort::Title,
       {{"cherry"}, {"Élan"}, {"Banana"}, {"Zeta"}, {"apple"}}, {4, 2, 0, 3, 1}},
      {"digits as characters", LibrarySort::Title, {{"Vol 9"}, {"Vol 10"}}, {1, 0}},
      {"case-only differences keep delivery order", LibrarySort::Title,
       {{"abc"}, {"ABC"}, {"Abc"}, {"ab"}}, {3, 0, 1, 2}},
      {"empty title first", LibrarySort::Title, {{"a"}, {""}}, {1, 0}},
      {"unread largest first, ties newest activity",
       LibrarySort::Unread,
       {{"none", 50},
        {"nine-old", 1, 10, {}, ChapterCounts{3, 12}},
        {"nine-new", 1, 20, {}, ChapterCounts{3, 12}},
        {"twelve", 1, std::nullopt, {}, ChapterCounts{0, 12}}},
       {3, 2, 1, 0}},
      {"updated: without a time last, among themselves newest activity",
       LibrarySort::Updated,
       {{"no-old", 5}, {"upd-old", 1, std::nullopt, 10}, {"no-new", 900},
        {"upd-new", 1, std::nullopt, 20}, {"upd-tie-active", 1, 50, 10}},
       {3, 4, 1, 2, 0}},
  };
  // In the "updated" case, for example, time 20 leads, then the two rows with time 10 follow by
  // activity (50 before 1), then the rows without a time by activity (900 before 5), which gives
  // {3, 4, 1, 2, 0}.
  for (const auto& c : cases) {
    EXPECT_EQ(ordered(make_rows(c.rows), c.sort), c.expected) << c.name;
  }
}

TEST(LibraryOrder, TitleKeysFollowUnicodeLowerCasing) {
  // Final sigma, and a dotted capital I that the root locale lower-cases to "i̇", not "ı".
  auto keys = library_title_keys(make_rows({{"ΣΑΣ"}, {"I"}, {"İ"}}));
  // The same capital sigma becomes two different letters depending on its place in the word, so a
  // key can't be built one character at a time.
  EXPECT_EQ(keys[0], "σας");
  EXPECT_EQ(keys[1], "i");
  // The key is a byte longer than the title here, and it sorts after plain "i" instead of tying
  // with it.
  EXPECT_EQ(keys[2], "i\u0307");
}

TEST(LibraryOrder, PinnedFirstUnderEveryChoiceAndShortListsUntouched) {
  auto rows = make_rows({{"d", 4}, {"b", 2, std::nullopt, std::nullopt, std::nullopt,
                                    LibraryStatus::Reading, true},
                         {"c", 3}, {"a", 1, std::nullopt, std::nullopt, std::nullopt,
                                    LibraryStatus::Reading, true}});
  for (auto sort : kAllSorts) {
    auto got = ordered(rows, sort);
    EXPECT_TRUE(rows[got[0]].pinned && rows[got[1]].pinned) << velpra::settings::debug_text(sort);
    EXPECT_FALSE(rows[got[2]].pinned || rows[got[3]].pinned) << velpra::settings::debug_text(sort);
    // The value 2 must survive: it names a row of the whole list, not a place in this list of one.
    Positions one{2};
    order_library_positions(rows, one, sort);
    EXPECT_EQ(one, Positions{2});
    Positions none;
    order_library_positions(rows, none, sort);
    EXPECT_TRUE(none.empty());
  }
  EXPECT_EQ(ordered(rows, LibrarySort::Title), (std::vector<std::size_t>{3, 1, 2, 0}));
  // A filtered subset is ordered among itself.
  Positions subset{0, 2};
  // Position 0 is "d" and 2 is "c", so the result is {2, 0}; the positions are not renumbered to
  // fit the subset.
  order_library_positions(rows, subset, LibrarySort::Title);
  EXPECT_EQ(subset, (Positions{2, 0}));
}

// The slow reference: one stable sort by a tuple key, descending fields negated bitwise (which
// reverses order without overflow).
Positions reference_order(const LibraryRows& rows, LibrarySort sort) {
  using Key = std::tuple<bool, std::int64_t, std::int64_t, std::int64_t, std::string>;
  // Tuples compare ascending from the left, and false sorts before true, so pinned rows lead.
  // Complementing turns 1000 into -1001 and 5 into -6, which puts the larger time first. Slots a
  // choice doesn't use hold constants and leave the tie to the stable sort.
  auto key = [&](const LibraryEntry& e) -> Key {
    const bool unpinned = !e.pinned;
    switch (sort) {
      case LibrarySort::LastRead:
        return {unpinned, ~last_activity_unix(e), 0, 0, {}};
      case LibrarySort::Added:
        return {unpinned, ~e.added_at_unix, 0, 0, {}};
      case LibrarySort::Title:
        return {unpinned, 0, 0, 0, text::lowercase(e.manga.title)};
      case LibrarySort::Unread:
        return {unpinned, ~static_cast<std::int64_t>(unread_count(e)), ~last_activity_unix(e), 0,
                {}};
      case LibrarySort::Updated:
        return {unpinned, e.last_update_unix ? 0 : 1, ~e.last_update_unix.value_or(0),
                ~last_activity_unix(e), {}};
    }
    return {};
  };
  auto positions = all_positions(rows);
  // Both keys are rebuilt for each comparison, title lower-casing included, which keeps this plain
  // but slow.
  std::ranges::stable_sort(positions, [&](std::size_t a, std::size_t b) {
    return key(rows[a]) < key(rows[b]);
  });
  return positions;
}

// Rows with few distinct titles and times, so that many keys tie.
LibraryRows random_rows(std::mt19937_64& random, int count) {
  const std::vector<std::string> titles = {"", "a", "A", "ab", "Ab", "b", "Élan", "élan", "Zeta",
                                           "ΣΑΣ", "σας", "Vol 9", "Vol 10", "z\xff", "İ", "i"};
  // The two extremes would expose a comparison that subtracts or negates times; the repeated 5
  // makes ties likelier.
  const std::int64_t times[] = {std::numeric_limits<std::int64_t>::min(), -1, 0, 1, 5, 5, 1000,
                                std::numeric_limits<std::int64_t>::max()};
  auto pick_time = [&] { return times[random() % std::size(times)]; };
  LibraryRows rows;
  for (int i = 0; i < count; ++i) {
    RowFields fields;
    fields.title = titles[random() % titles.size()];
    fields.added = pick_time();
    if (random() % 2) fields.read = pick_time();
    if (random() % 2) fields.update = pick_time();
    if (random() % 3) {
      // Read can exceed total, as in {3, 1}. Braced initialisers are evaluated left to right, so
      // the two draws keep their order and a seed gives the same rows again.
      fields.chapters = ChapterCounts{static_cast<std::uint32_t>(random() % 4),
                                    static_cast<std::uint32_t>(random() % 5)};
    }
    // Draws the values 0 to 4; a status with a higher value would not be covered.
    fields.status = static_cast<LibraryStatus>(random() % 5);
    fields.pinned = random() % 7 == 0;
    rows.push_back(make_row(fields));
  }
  return rows;
}

TEST(LibraryOrder, MatchesSlowReferenceOnRandomRows) {
  std::mt19937_64 random(42);
  const LibraryRows rows = random_rows(random, 10'000);
  // Key i belongs to row i, so the keys must come from this very list. They are passed for every
  // choice, including those that don't sort by title, and must not change the result.
  const auto keys = library_title_keys(rows);
  for (auto sort : kAllSorts) {
    const auto expected = reference_order(rows, sort);
    EXPECT_EQ(ordered(rows, sort), expected) << velpra::settings::debug_text(sort);
    auto with_keys = all_positions(rows);
    order_library_positions(rows, with_keys, sort, &keys);
    EXPECT_EQ(with_keys, expected) << velpra::settings::debug_text(sort);
  }
}

// Rows that come in order (as the query delivers them for the default choice) keep it, and rows
// one swap away from it, of equal keys or not, get the reference order.
TEST(LibraryOrder, RowsInOrderOrOneSwapAwayGetTheReferenceOrder) {
  std::mt19937_64 random(7);
  const LibraryRows rows = random_rows(random, 2'000);
  for (auto sort : kAllSorts) {
    LibraryRows in_order;
    // The rows themselves are copied in sorted order, so the expected positions below are simply
    // 0, 1, 2 and so on.
    for (std::size_t p : reference_order(rows, sort)) in_order.push_back(rows[p]);
    EXPECT_EQ(ordered(in_order, sort), all_positions(in_order))
        << velpra::settings::debug_text(sort);
    Positions every_third;
    for (std::size_t p = 0; p < in_order.size(); p += 3) every_third.push_back(p);
    Positions subset = every_third;
    order_library_positions(in_order, subset, sort);
    EXPECT_EQ(subset, every_third) << velpra::settings::debug_text(sort);
    for (int swap = 0; swap < 40; ++swap) {
      LibraryRows swapped = in_order;
      // The modulus is one less than the size so that at + 1 stays inside the list.
      const std::size_t at = random() % (swapped.size() - 1);
      std::swap(swapped[at], swapped[at + 1]);
      // The reference runs again on the swapped list: if the two rows have equal keys, they must
      // stay swapped rather than return to their former order.
      EXPECT_EQ(ordered(swapped, sort), reference_order(swapped, sort))
          << velpra::settings::debug_text(sort) << " swapped at " << at;
    }
  }
}

TEST(LibraryOrder, MemoKeepsResultWhileInputsAreTheSame) {
  LibraryOrderMemo<std::string> memo;
  int filters = 0;
  // Counts its runs, which shows whether the memo worked the order out again or reused it.
  auto every_row = [&](const LibraryRows& rows) {
    ++filters;
    return all_positions(rows);
  };
  auto rows = std::make_shared<const LibraryRows>(make_rows({{"b", 1}, {"a", 2}}));
  auto first = memo.sort_library_rows(rows, "", LibrarySort::Title, every_row);
  EXPECT_EQ(*first, (Positions{1, 0}));
  // Compares the pointers, not the lists: the same result object must come back.
  EXPECT_EQ(memo.sort_library_rows(rows, "", LibrarySort::Title, every_row), first);
  EXPECT_EQ(filters, 1);

  // Equal content under a new list identity, another sort or other filter inputs: anew.
  auto equal_rows = std::make_shared<const LibraryRows>(*rows);
  auto refetched = memo.sort_library_rows(equal_rows, "", LibrarySort::Title, every_row);
  EXPECT_NE(refetched, first);
  EXPECT_EQ(*refetched, *first);
  EXPECT_EQ(*memo.sort_library_rows(equal_rows, "", LibrarySort::Added, every_row),
            (Positions{1, 0}));
  EXPECT_EQ(*memo.sort_library_rows(equal_rows, "", LibrarySort::LastRead, every_row),
            (Positions{1, 0}));
  memo.sort_library_rows(equal_rows, "x", LibrarySort::LastRead, every_row);
  // One run for the first list, then one each for the new list, Added, LastRead and the filter
  // "x". The count is needed because these sorts all give {1, 0} here.
  EXPECT_EQ(filters, 5);

  // No data yet: a fresh empty list at every call.
  auto a = memo.sort_library_rows(nullptr, "", LibrarySort::Title, every_row);
  auto b = memo.sort_library_rows(nullptr, "", LibrarySort::Title, every_row);
  EXPECT_TRUE(a->empty());
  EXPECT_NE(a, b);
  // Without rows the filter must not be called, since it would dereference the null list.
  EXPECT_EQ(filters, 5);
}

}  // namespace
}  // namespace velpra::ui::pages::library
