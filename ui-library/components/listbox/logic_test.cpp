/*
 * Checks listbox rules that can be tested from plain values: match ranking and filtering, key
 * handling, selection changes, row geometry and avatar text. The ranking tests build groups of
 * items, often from bare strings through listbox_labels, and flatten the filter's result with
 * listbox_shown, so an expectation reads as the rows in order. Each test builds its own data and
 * depends on no other test having run. The create-value test also takes a window and an app from
 * the overlay harness, because the routing callbacks receive both.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "ui-library/components/listbox/avatar.h"
#include "ui-library/components/listbox/geometry.h"
#include "ui-library/components/listbox/items.h"
#include "ui-library/components/listbox/keys.h"
#include "ui-library/components/overlay/overlay_testing.h"

namespace vorl::components {
namespace {

// Each string becomes both value and label, so a test may compare either one.
ListboxGroup listbox_labels(std::initializer_list<const char*> labels) {
  ListboxGroup g;
  for (const char* l : labels) g.emplace_back(l, l);
  return g;
}

// Separators come out as "--" and headings as their label, so an expected list shows the structure
// as well as the items. A label spelled "--" could not be told from a separator.
std::vector<std::string> listbox_shown(const std::vector<ListboxGroup>& groups) {
  std::vector<std::string> out;
  for (const ListboxItem& e : iterate_group_items(groups)) {
    out.push_back(e.kind == ListboxItemKind::Separator ? "--" : e.label);
  }
  return out;
}

// Rank 0 is equality, 1 a prefix, 2 a match further in, and no value means no match. For the term
// "ab", "Abc" gives 1 and "cab" gives 2, while "a-b" gives none because the letters must be
// adjacent.
TEST(ListboxRanking, RanksByEqualPrefixSubstringWithFullLowerCasing) {
  struct Case {
    const char* term;
    const char* text;
    std::optional<int> rank;
  } cases[] = {
      {"AB", "ab", 0},  {"ab", "Abc", 1}, {"ab", "cab", 2}, {"ab", "a-b", std::nullopt},
      // Full mapping: a capital sigma ending a word lowers to the final sigma, so the middle
      // sigma of the term does not find it.
      {"ΟΣ", "ΟΔΟΣ", 2}, {"ΟΣΑ", "ΟΔΟΣΑ", 2}, {"ς", "ΟΔΟΣ", 2}, {"σ", "ΟΔΟΣ", std::nullopt},
      {"İ", "i̇x", 1},
      // Two-byte capitals lowered one by one; Ⱥ lowers to a three-byte letter, İ to two.
      {"é", "ÉCOLE", 1}, {"ærø", "ÆRØ", 0}, {"дом", "ДОМ", 0}, {"ǆ", "Ǆemal", 1},
      {"ⱥ", "ȺB", 1}, {"i̇s", "İSTANBUL", 1}, {"is", "İSTANBUL", std::nullopt},
  };
  for (const Case& c : cases) {
    // The function takes the text first and the term second, the reverse of the table's columns.
    EXPECT_EQ(listbox_match_rank(c.text, c.term), c.rank) << c.term << " in " << c.text;
  }
  // The filter lowers labels by hand (ASCII and two-byte letters) or through its table of earlier
  // results: the same answers the first time and from the table.
  for (int pass = 0; pass < 2; ++pass) {
    for (const Case& c : cases) {
      // With one item in one group, the result is empty exactly when that item does not match,
      // because a group without a match is dropped. This shows whether a rank exists, not which
      // one.
      const auto kept = filter_and_rank_groups({listbox_labels({c.text})}, c.term);
      EXPECT_EQ(!kept.empty(), c.rank.has_value()) << c.term << " in " << c.text << " pass " << pass;
    }
  }
}

TEST(ListboxRanking, FilterKeepsRunsGroupsAndOrder) {
  // Keywords: an equal keyword ranks 0; the best of label and keywords wins.
  ListboxGroup keyed;
  keyed.emplace_back("k", "nothing");
  keyed.back().keywords = {"ab"};
  keyed.emplace_back("m", "cab");
  keyed.back().keywords = {"abx"};
  keyed.emplace_back("n", "xab");
  // The three items rank 0, 1 and 2: an equal keyword although the label does not match, a keyword
  // prefix that beats the label's 2, and a plain substring.
  EXPECT_EQ(listbox_shown(filter_and_rank_groups({keyed}, "ab")),
            (std::vector<std::string>{"nothing", "cab", "xab"}));

  // The input ranks 2, 1, 0, so sorting by rank turns it round completely.
  EXPECT_EQ(listbox_shown(filter_and_rank_groups({listbox_labels({"cab", "abc", "ab"})}, "ab")),
            (std::vector<std::string>{"ab", "abc", "cab"}));
  // Both labels rank 2, and equal ranks keep the caller's order; an alphabetical tie-break would
  // put "cab" first.
  EXPECT_EQ(listbox_shown(filter_and_rank_groups({listbox_labels({"xab", "cab"})}, "ab")),
            (std::vector<std::string>{"xab", "cab"}));

  // Items never cross a separator; a group without a match goes with its heading.
  ListboxGroup runs{ListboxItem::heading("H"), ListboxItem("x1", "x1"), ListboxItem::separator(),
                    ListboxItem("y1", "y1")};
  ListboxGroup lost{ListboxItem::heading("Gone"), ListboxItem("z", "z")};
  // The separator stays even though the run before it lost its only item, and the heading stays
  // because its group still has a match.
  EXPECT_EQ(listbox_shown(filter_and_rank_groups({runs, lost}, "y")),
            (std::vector<std::string>{"H", "--", "y1"}));
  // By address, the same entries of the caller's own groups, nothing copied.
  const std::vector<ListboxGroup> kept_by_caller{lost, runs, listbox_labels({"cab", "ab"})};
  const auto refs = filter_and_rank_group_refs(kept_by_caller, "y");
  // A fatal check, since indexing an empty result below would be undefined.
  ASSERT_EQ(refs.size(), 1u);
  EXPECT_EQ(refs[0], (ListboxItemRefs{&kept_by_caller[1][0], &kept_by_caller[1][2],
                                      &kept_by_caller[1][3]}));
  // The other two groups hold no "ab", so the label group becomes result 0. Its pointers are
  // swapped because "ab" ranks 0 and "cab" ranks 2.
  EXPECT_EQ(filter_and_rank_group_refs(kept_by_caller, "ab")[0],
            (ListboxItemRefs{&kept_by_caller[2][1], &kept_by_caller[2][0]}));
  EXPECT_EQ(filter_and_rank_group_refs(kept_by_caller, "").size(), 3u);

  // An empty term changes nothing, even groups of only headings; a space is not trimmed.
  ListboxGroup only_heading{ListboxItem::heading("Alone")};
  EXPECT_EQ(filter_and_rank_groups({only_heading, lost}, "").size(), 2u);
  EXPECT_EQ(listbox_shown(filter_and_rank_groups({listbox_labels({"a b", "ab"})}, " ")),
            (std::vector<std::string>{"a b"}));
}

TEST(ListboxRanking, DisabledItemsStayButAreNotNavigable) {
  ListboxGroup g = listbox_labels({"ab", "abc", "xab"});
  // Disables the middle match, so a filter that dropped disabled items or moved them to the end
  // would change the shown list.
  g[1].disabled = true;
  const auto filtered = filter_and_rank_groups({g}, "ab");
  EXPECT_EQ(listbox_shown(filtered), (std::vector<std::string>{"ab", "abc", "xab"}));
  std::vector<std::string> nav;
  // Collects what the arrow keys could reach: the disabled "abc" is skipped and its neighbours
  // keep their order.
  for (const ListboxItem& i : navigable_items(filtered)) nav.push_back(i.value);
  EXPECT_EQ(nav, (std::vector<std::string>{"ab", "xab"}));
}

// Comparing the strings would also pass for deep copies, so the test asks whether both sides share
// the same storage. Optional fields are filled in first because the checks dereference them.
TEST(ListboxRanking, CopiedEntriesShareTheirTexts) {
  ListboxItem item("v", "Label");
  item.keywords = {"k"};
  item.description = "d";
  item.suffix = "s";
  item.leading = ItemLeading{ItemLeading::Avatar{AvatarSpec{std::nullopt, "i", "N", {}, {}}}};
  const std::vector<ListboxGroup> groups{{item}};
  // The copies are compared with the item inside the groups, which is what both functions are
  // given, and not with the local item.
  const ListboxItem& held = groups[0][0];
  for (const std::vector<ListboxItem>& copies :
       {navigable_items(groups), iterate_group_items(groups)}) {
    const ListboxItem& c = copies.at(0);
    EXPECT_TRUE(c.value.shares(held.value));
    EXPECT_TRUE(c.label.shares(held.label));
    EXPECT_TRUE(c.keywords.at(0).shares(held.keywords.at(0)));
    EXPECT_TRUE(c.description->shares(*held.description));
    EXPECT_TRUE(c.suffix->shares(*held.suffix));
    const auto& avatar = std::get<ItemLeading::Avatar>(c.leading->visual).avatar;
    const auto& held_avatar = std::get<ItemLeading::Avatar>(held.leading->visual).avatar;
    EXPECT_TRUE(avatar.name.shares(held_avatar.name));
    EXPECT_TRUE(avatar.icon->shares(*held_avatar.icon));
  }
}

TEST(ListboxRanking, CreateValueRoutesOnlyToCreate) {
  // 24 bytes are the 23 characters of "select-menu-create-item" plus a leading NUL, which keeps
  // the value apart from an ordinary one with the same visible text.
  ASSERT_EQ(listbox_create_value().size(), 24u);
  EXPECT_EQ(listbox_create_value()[0], '\0');
  overlay_testing::Harness h;
  std::vector<std::string> log;
  SelectChangeRoute route;
  route.search_text = "new";
  route.close = [&](fw::Window&, fw::App&) { log.push_back("close"); };
  // Logs only the number of values, which is enough to tell the two-value ordinary change from a
  // create.
  route.on_change = [&](const auto& v, fw::Window&, fw::App&) {
    log.push_back("change " + std::to_string(v.size()));
  };
  route_select_change(route, {"a", listbox_create_value()}, h.window(), h.app());
  EXPECT_TRUE(log.empty()) << "no create callback: nothing at all";
  route.on_create = [&](const std::string& s, fw::Window&, fw::App&) { log.push_back("create " + s); };
  route_select_change(route, {"a", listbox_create_value()}, h.window(), h.app());
  // The create value spelled as a C string would be empty: only the full 24 bytes count.
  route_select_change(route, {"a", std::string("select-menu-create-item")}, h.window(), h.app());
  // The create value leads to on_create alone, with neither change nor close. The same text
  // without its leading NUL is an ordinary value, so it gives "change 2" and then "close", in that
  // order.
  EXPECT_EQ(log, (std::vector<std::string>{"create new", "change 2", "close"}));
}

TEST(ListboxKeys, KeyMapTable) {
  using O = std::optional<std::size_t>;
  // An empty `current` means no row is highlighted, and an empty `expected` means the key gives no
  // highlight. The table also covers an index past the end: 7 of 4 acts like no highlight, so
  // "down" gives 0 and "up" gives 3. Key names are case-sensitive, as "Down" shows.
  struct Case {
    const char* key;
    O current;
    std::size_t count;
    bool loop;
    O expected;
  } cases[] = {
      {"down", {}, 4, false, 0}, {"up", {}, 4, false, 3},    {"home", {}, 4, false, 0},
      {"pageup", {}, 4, false, 0}, {"end", {}, 4, false, 3}, {"pagedown", {}, 4, false, 3},
      {"down", 3, 4, true, 0},   {"down", 3, 4, false, 3},   {"up", 0, 4, true, 3},
      {"up", 0, 4, false, 0},    {"down", 7, 4, false, 0},   {"up", 7, 4, false, 3},
      {"down", {}, 0, false, {}}, {"end", 2, 0, true, {}},   {"a", 1, 4, false, {}},
      {"enter", 1, 4, false, {}}, {"Down", 1, 4, false, {}},
  };
  for (const Case& c : cases) {
    // The 99 only marks a missing highlight in the failure message.
    EXPECT_EQ(highlight_for_key(c.key, c.current, c.count, c.loop), c.expected)
        << c.key << " from " << c.current.value_or(99) << " of " << c.count;
  }
}

// The last argument allows several values. With it, a present value is removed and a new one
// appended; of duplicates only the first goes, so a, b, a becomes b, a. Without it the result is
// the clicked value alone, and choosing it again does not clear it.
TEST(ListboxKeys, ToggleValue) {
  using V = std::vector<std::string>;
  EXPECT_EQ(toggle_value({"a", "b"}, "a", true), (V{"b"}));
  EXPECT_EQ(toggle_value({"a", "b"}, "c", true), (V{"a", "b", "c"}));
  EXPECT_EQ(toggle_value({"a", "b", "a"}, "a", true), (V{"b", "a"}));
  EXPECT_EQ(toggle_value({"a"}, "a", false), (V{"a"}));
  EXPECT_EQ(toggle_value({"a"}, "b", false), (V{"b"}));
}

TEST(ListboxGeometry, HeightModelAndSpans) {
  ListboxItem plain("a", "a");
  ListboxItem described("b", "b");
  described.description = "d";
  EXPECT_EQ(listbox_row_height(plain, ComponentSize::Md, false), 32);
  // A description adds 20 to the plain 32.
  EXPECT_EQ(listbox_row_height(described, ComponentSize::Md, false), 52);
  EXPECT_EQ(listbox_row_height(ListboxItem::heading("h"), ComponentSize::Md, false), 28);
  EXPECT_EQ(listbox_row_height(ListboxItem::separator(), ComponentSize::Md, false), 9);
  // xl descriptions: 14 on 20 outside an embedded listbox, the row's 16 on 24 inside.
  EXPECT_EQ(listbox_row_height(described, ComponentSize::Xl, false), 60);
  // The 4 extra px come from the description's line growing from 20 to 24.
  EXPECT_EQ(listbox_row_height(described, ComponentSize::Xl, true), 64);
  EXPECT_EQ(listbox_description_text_size(ComponentSize::Xl, false), 14);
  EXPECT_EQ(listbox_description_text_size(ComponentSize::Xl, true), 16);
  const float gaps[] = {3, 3, 4, 4, 4};
  for (int s = 0; s < 5; ++s) {
    EXPECT_EQ(listbox_suffix_gap(static_cast<ComponentSize>(s)), gaps[s]) << s;
  }

  const auto spans = listbox_navigable_spans({listbox_labels({"a", "b"}), listbox_labels({"c", "d"})},
                                             ComponentSize::Md, false);
  ASSERT_EQ(spans.size(), 4u);
  // The first row starts after 4 px of padding and each row is 32 high. The second group starts at
  // 77 because a 9 px separator follows the first group's end at 68.
  const float expected[4][2] = {{4, 36}, {36, 68}, {77, 109}, {109, 141}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(spans[i].top, expected[i][0]);
    EXPECT_EQ(spans[i].bottom, expected[i][1]);
  }
  // Scrolls by the least amount that shows the whole row: a bottom at 141 in a 100 px view needs
  // 41, a top at 4 above the view needs 4, and a row already inside yields no value.
  EXPECT_EQ(listbox_keep_in_view(spans[3], 0, 100), 41);
  EXPECT_EQ(listbox_keep_in_view(spans[0], 41, 100), 4);
  EXPECT_EQ(listbox_keep_in_view(spans[1], 0, 100), std::nullopt);
}

TEST(ListboxGeometry, VirtualWindow) {
  ListboxGroup rows;
  for (int i = 0; i < 1000; ++i) rows.emplace_back(std::to_string(i), "r");
  ListboxWindow w = listbox_virtual_window(rows, ComponentSize::Md, false, 0, 240);
  EXPECT_EQ(w.start, 0u);
  // 240 px show part of eight 32 px rows, and twelve more are kept beyond them: 8 + 12 = 20. The
  // remaining 980 rows make the 31360 px bottom spacer.
  EXPECT_EQ(w.end, 20u);
  EXPECT_EQ(w.top_spacer, 0);
  EXPECT_EQ(w.bottom_spacer, 31360);

  // Scrolled to row 500 (offset includes the 4 px top padding), with a disabled row above.
  rows[10].disabled = true;
  w = listbox_virtual_window(rows, ComponentSize::Md, false, -(4 + 500 * 32), 240);
  // Twelve rows are kept on both sides here: 500 - 12 = 488 and 508 + 12 = 520. Offsets are
  // negative when scrolled down.
  EXPECT_EQ(w.start, 488u);
  EXPECT_EQ(w.end, 520u);
  EXPECT_EQ(w.top_spacer, 488 * 32);
  // Counts the navigable rows before the window: 488 less the disabled row 10.
  EXPECT_EQ(w.first_navigable, 487u);
  // Spacers and drawn rows must add up to all 1000 rows, or the scroll range would shift while
  // scrolling.
  EXPECT_EQ(w.top_spacer + (w.end - w.start) * 32 + w.bottom_spacer, 32000);

  EXPECT_EQ(listbox_virtual_window({}, ComponentSize::Md, false, 0, 240).end, 0u);
}

TEST(ListboxAvatar, InitialsAndSizes) {
  struct Case {
    const char* name;
    const char* initials;
  } cases[] = {{"blue river", "BR"}, {"blue", "B"},         {"bo", "BO"},  {"a b c", "AB"},
               {"   ", ""},          {"émile zola", "ÉZ"},  {"ß", "SS"},   {"x\ty", "XY"},
               {"\u00A0a\u3000b", "AB"}, {"", ""},          {"éé", "ÉÉ"}};
  // Two words give their first letters, and a third is ignored. A single word gives one letter, or
  // both if it has just two, as "bo" does. Uppercasing may lengthen the text ("ß" becomes "SS"),
  // and no-break and ideographic spaces separate words too.
  for (const Case& c : cases) EXPECT_EQ(avatar_initials(c.name), c.initials) << c.name;

  struct Size {
    float d, control, row;
  } sizes[] = {{16, 8, 8}, {16.4f, 8, 8}, {16.5f, 10, 10}, {20, 10, 10},
               {24, 12, 12}, {28, 14, 12}, {32, 16, 12}};
  // 16.4 still takes the step of 16 while 16.5 moves to the next one. The row size stops at 12
  // where the control size goes on growing.
  for (const Size& s : sizes) {
    EXPECT_EQ(control_avatar_text_size(s.d), s.control) << s.d;
    EXPECT_EQ(list_row_avatar_text_size(s.d), s.row) << s.d;
  }
  // NaN compares false with everything, so it needs its own check; it gets the smallest size.
  EXPECT_EQ(control_avatar_text_size(std::numeric_limits<float>::quiet_NaN()), 8);
  EXPECT_EQ(avatar_fallback_icon_size(16), 10);
  EXPECT_EQ(avatar_fallback_icon_size(20), 12);
  EXPECT_EQ(avatar_fallback_icon_size(24), 14);
  EXPECT_EQ(avatar_fallback_icon_size(1), 1);
}

}  // namespace
}  // namespace vorl::components
