/*
 * Checks the library page's decisions on hand-built records: the tab list and its counts, tab and
 * title matching, a row's progress and badge, and the split of the body into parts. Tabs are
 * addressed by position, so the tests build the list first and then index it: the fixed tabs take
 * 0 to 6 and shelves start at 7. Lookup sets and title keys must come from the same snapshots and
 * rows as the tabs under test, or counts and positions would describe different data. Row facts
 * and part counts run from case tables, and a failure prints the index of its case.
 */
#include "app/pages/library/library_model.h"

#include <gtest/gtest.h>

#include "src/testing/storage/test_database.h"

namespace velpra::ui::pages::library {
namespace {

using records::LibraryEntry;
using records::LibraryStatus;
using storage::testing::key;
using velpra::settings::LibraryView;

// Sets only the manga; everything else keeps the defaults of LibraryEntry. The tests lean on that:
// a row whose status is not touched counts under Reading.
LibraryEntry model_row(std::string_view source, std::string_view id, std::string_view title) {
  LibraryEntry row;
  row.manga = storage::testing::manga(source, id, title);
  return row;
}

std::vector<std::string> labels(const std::vector<LibraryTab>& tabs) {
  std::vector<std::string> out;
  for (const auto& tab : tabs) out.push_back(tab.label);
  return out;
}

TEST(LibraryTabs, ListFollowsTheDataAndAStoredPositionPastTheEndNamesTheLastTab) {
  EXPECT_EQ(labels(library_filter_items(nullptr, nullptr, nullptr)),
            (std::vector<std::string>{"All", "Favorites", "Reading", "Plan to Read", "Completed",
                                      "On Hold", "Dropped"}));
  records::Shelves shelves;
  // The ids (4, 2) and the names both run against sorted order, so the labels below hold only if
  // the tabs keep the order of the shelf list.
  shelves.shelves = {{4, "Later", 0}, {2, "Isekai", 0}};
  records::Rhythms rhythms;
  rhythms.stalled = {key("md", "a")};
  records::Duplicates duplicates;
  duplicates.groups = {{model_row("md", "a", "A"), model_row("wc", "a", "A")}};
  const auto full = library_filter_items(&shelves, &rhythms, &duplicates);
  EXPECT_EQ(labels(full), (std::vector<std::string>{"All", "Favorites", "Reading", "Plan to Read",
                                                    "Completed", "On Hold", "Dropped", "Later",
                                                    "Isekai", "Stalled", "Duplicates"}));
  // Seven fixed tabs come first, so index 7 is the first shelf, and it must carry the shelf's id 4
  // rather than its place in the list.
  EXPECT_EQ(full[7].shelf_id, 4);
  // Position 9 of 8 tabs (one duplicate group only) is Duplicates; with the group gone the same
  // stored position is the last remaining tab.
  const auto eight = library_filter_items(nullptr, nullptr, &duplicates);
  ASSERT_EQ(eight.size(), 8u);
  EXPECT_EQ(eight[clamp_tab(9, eight.size())].kind, LibraryTabKind::Duplicates);
  const auto seven = library_filter_items(nullptr, nullptr, nullptr);
  // The same 9 now clamps to index 6, since only the seven fixed tabs are left.
  EXPECT_EQ(seven[clamp_tab(9, seven.size())].label, "Dropped");
}

// The counts look series up by key; ids whose joined texts agree ("ab" + "c1", "a" + "bc1") are
// still different series, and a key listed twice counts twice.
TEST(LibraryTabs, CountsAgreeWithTheMatchRuleOnEveryTab) {
  LibraryRows rows;
  records::Shelves shelves;
  shelves.shelves = {{1, "Odd", 0}, {2, "Thirds", 0}};
  records::Rhythms rhythms;
  records::Duplicates duplicates;
  // Neighbours share their joined text: i = 0 gives "a" + "bc0" and i = 1 gives "ab" + "c0", both
  // "abc0". A lookup on the joined text alone would put even rows on the shelf of the odd ones.
  for (int i = 0; i < 300; ++i) {
    const bool odd = i % 2 == 1;
    const std::string id = (odd ? "c" : "bc") + std::to_string(i / 2);
    rows.push_back(model_row(odd ? "ab" : "a", id, "Title"));
    rows.back().favorite = i % 3 == 0;
    rows.back().status = static_cast<LibraryStatus>(i % 5);
    const auto k = key(odd ? "ab" : "a", id);
    if (odd) shelves.members[1].insert(k);
    if (i % 3 == 0) shelves.members[2].insert(k);
    if (i % 7 == 0) rhythms.stalled.push_back(k);
    if (i % 11 == 0) duplicates.grouped.push_back(k);
  }
  // Both rows are multiples of 11, so their keys are already in `grouped`. The group itself is
  // what brings the Duplicates tab into the list, so it has to be added before the tabs are built.
  duplicates.groups.push_back({rows[0], rows[11]});
  // A second row with the key "ab" + "c0", which is on shelf 1. Counting the shelf's members
  // instead of the rows would miss it.
  rows.push_back(rows[1]);
  // No row has this key, as the ids under source "a" start with "bc". It must not raise the count
  // of shelf 1.
  shelves.members[1].insert(key("a", "c0"));
  const auto tabs = library_filter_items(&shelves, &rhythms, &duplicates);
  const auto sets = library_tab_sets(&rhythms, &duplicates);
  const auto counts = library_tab_counts(rows, tabs, &shelves, sets);
  // The loop indexes `counts` by tab position, so a wrong size has to end the test here.
  ASSERT_EQ(counts.size(), tabs.size());
  for (std::size_t t = 0; t < tabs.size(); ++t) {
    std::size_t expected = 0;
    for (const auto& row : rows) expected += row_in_tab(row, tabs[t], &shelves, sets) ? 1 : 0;
    EXPECT_EQ(counts[t], expected) << tabs[t].label;
  }
  // A fixed number beside the comparison above, which would also pass if both sides were wrong in
  // the same way: 150 odd values of i below 300, plus the repeated row.
  EXPECT_EQ(counts[7], 151u) << "the odd rows and the second copy of one";
}

TEST(LibraryTabs, MatchingCountsAndTheFilterText) {
  LibraryRows rows = {model_row("md", "1", "Blue Period"), model_row("md", "2", "İstanbul Days"),
                      model_row("wc", "1", "Period Blue"), model_row("md", "3", "Straße")};
  rows[0].favorite = true;
  rows[1].status = LibraryStatus::Dropped;
  records::Shelves shelves;
  shelves.shelves = {{1, "A", 0}, {2, "B", 0}, {3, "Empty", 0}};
  // A member outside the library counts nowhere.
  shelves.members[1] = {key("md", "1"), key("wc", "1"), key("md", "9")};
  shelves.members[2] = {key("md", "1")};
  records::Rhythms rhythms;
  rhythms.stalled = {key("wc", "1")};
  const auto tabs = library_filter_items(&shelves, &rhythms, nullptr);
  const auto sets = library_tab_sets(&rhythms, nullptr);
  const auto keys = library_title_keys(rows);
  // Takes a tab position and a filter that is already lower-cased; the filter is matched against
  // `keys`, not against the titles as written.
  const auto shown = [&](std::size_t tab, std::string_view filter) {
    return library_filtered_positions(rows, tabs[tab], &shelves, sets, filter, keys);
  };
  // All, Favorites, 5 statuses, shelves A, B, Empty, Stalled.
  EXPECT_EQ(library_tab_counts(rows, tabs, &shelves, sets),
            (std::vector<std::size_t>{4, 1, 3, 0, 0, 0, 1, 2, 1, 0, 1}));
  // One series on two shelves is under both.
  EXPECT_EQ(shown(7, ""), (Positions{0, 2}));
  EXPECT_EQ(shown(8, ""), (Positions{0}));
  EXPECT_TRUE(shown(9, "").empty());
  // Only the row from "wc" is stalled. Row 0 has the same id "1" under "md" and must stay out.
  EXPECT_EQ(shown(10, ""), (Positions{2}));
  struct Case {
    std::string lowered;
    Positions expected;
  };
  const Case cases[] = {
      {"period", {0, 2}},         // typed "PERIOD": the page lower-cases it first
      {" blue", {2}},             // not trimmed: no match at the first word
      {"i\xCC\x87stanbul", {1}},  // "İ" lower-cases to i and a combining dot
      {"strasse", {}},            // no folding beyond lower-casing
      {"straße", {3}},
  };
  // Tab 0 lets every row through, so the title alone decides here.
  for (const auto& c : cases) EXPECT_EQ(shown(0, c.lowered), c.expected) << c.lowered;
  // Row 0 also contains "blue" but lies before the start. The result is a position in `rows`, 2,
  // not a distance from `from`.
  EXPECT_EQ(library_matches_tab(rows, 1, rows.size(), tabs[0], &shelves, sets, "blue", keys), 2u);
  EXPECT_FALSE(library_matches_tab(rows, 3, rows.size(), tabs[0], &shelves, sets, "blue", keys));
}

// The expected key is written as two literals because a hex escape takes every hex digit after it,
// and "a" is one.
TEST(LibraryRowFacts, ProgressBadgeContinuePageAndKeys) {
  struct Case {
    std::optional<records::LibraryProgress> progress;
    std::optional<records::ChapterCounts> chapters;
    LibraryStatus status;
    std::optional<float> fraction;
    std::optional<std::string> badge;
  };
  const auto at = [](std::uint32_t page, std::uint32_t count) {
    return records::LibraryProgress{records::ChapterId{"c"}, page, count};
  };
  // Saved pages count from 0, so index 4 of 20 is 5/20 = 0.25 of a chapter, and with 3 of 10 read
  // the progress is 3.25 / 10 = 0.325. Index 19 of 20 is a finished chapter and adds nothing: 4 /
  // 10 = 0.4. The badge ignores the fraction: 10 - 3 = 7. With a page count and a chapter total of
  // 0 there is nothing to divide by, so no progress is given.
  const Case cases[] = {
      {at(4, 20), records::ChapterCounts{3, 10}, LibraryStatus::Reading, 0.325f, "7 unread"},
      {at(19, 20), records::ChapterCounts{4, 10}, LibraryStatus::Reading, 0.4f, "6 unread"},
      {std::nullopt, records::ChapterCounts{10, 10}, LibraryStatus::Reading, 1.0f, std::nullopt},
      {std::nullopt, records::ChapterCounts{0, 12}, LibraryStatus::Reading, 0.0f, "12 unread"},
      {std::nullopt, records::ChapterCounts{0, 12}, LibraryStatus::Planned, 0.0f, std::nullopt},
      {std::nullopt, records::ChapterCounts{3, 10}, LibraryStatus::Dropped, 0.3f, std::nullopt},
      {at(4, 20), std::nullopt, LibraryStatus::Reading, 0.25f, std::nullopt},
      {at(3, 0), records::ChapterCounts{0, 0}, LibraryStatus::Reading, std::nullopt, std::nullopt},
      {std::nullopt, std::nullopt, LibraryStatus::Reading, std::nullopt, std::nullopt},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    LibraryEntry row = model_row("md", "a", "A");
    row.progress = c.progress;
    row.chapters = c.chapters;
    row.status = c.status;
    const auto fraction = library_progress(row);
    // Stops on a mismatch, because the next check dereferences the expected value whenever the row
    // has a progress.
    ASSERT_EQ(fraction.has_value(), c.fraction.has_value()) << i;
    if (fraction) { EXPECT_FLOAT_EQ(*fraction, *c.fraction) << i; }
    EXPECT_EQ(unread_badge(row), c.badge) << i;
  }
  // The saved index counts from 0, the reader's page from 1: index 0 opens page 1, never 0.
  EXPECT_EQ(continue_page(at(4, 20)), 5u);
  EXPECT_EQ(continue_page(at(0, 20)), 1u);
  // The same id on two sources are two keys.
  EXPECT_EQ(selection_key(key("md", "a")), std::string("md\x1F"
                                                       "a"));
  EXPECT_NE(selection_key(key("md", "a")), selection_key(key("wc", "a")));
  // Both pairs join to "mda"; only the separator between source and id keeps the keys apart.
  EXPECT_NE(selection_key(key("m", "da")), selection_key(key("md", "a")));
}

TEST(LibraryParts, CountsByViewWidthAndTab) {
  struct Case {
    bool duplicates;
    std::size_t groups, shown;
    LibraryView view;
    std::optional<float> width;
    bool responsive;
    std::size_t parts;
  };
  // Parts round up: 17 rows in blocks of 8 make 3, while 16 make exactly 2, and a list does not
  // need the width. In the grid, 10 cards in 4 columns make 3 lines and 40 in 3 columns make 14.
  // At 100 px, narrower than a card, one column remains, so 10 cards make 10 lines. The Duplicates
  // cases follow the groups and ignore the 10 shown rows.
  const Case cases[] = {
      {false, 0, 17, LibraryView::List, 700.0f, false, 3},
      {false, 0, 16, LibraryView::List, std::nullopt, false, 2},
      {false, 0, 10, LibraryView::Grid, 700.0f, false, 3},  // 4 columns
      {false, 0, 10, LibraryView::Grid, 500.0f, true, 3},   // 104 px base: 4 columns
      {false, 0, 10, LibraryView::Grid, 100.0f, false, 10},
      {false, 0, 40, LibraryView::Grid, 500.0f, false, 14},  // 3 columns of 150 px
      {false, 0, 10, LibraryView::Grid, std::nullopt, false, 1},
      {false, 0, 0, LibraryView::List, 700.0f, false, 1},
      {true, 3, 10, LibraryView::Grid, 700.0f, false, 3},
      {true, 0, 10, LibraryView::Grid, 700.0f, false, 1},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    EXPECT_EQ(library_part_count(c.duplicates, c.groups, c.shown, c.view, c.width, c.responsive),
              c.parts)
        << i;
  }
  EXPECT_EQ(library_section_spacing(LibraryView::List), 4.0f);
  // Lines of cards keep 24 px apart in a narrow window too, where the panel's own gap is 16.
  EXPECT_EQ(library_section_spacing(LibraryView::Grid), 24.0f);
}

}  // namespace
}  // namespace velpra::ui::pages::library
