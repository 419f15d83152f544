/*
 * Checks the palette search from its smallest step up to whole result lists: the edit allowance,
 * the matching of one field, the two ways of finding an approximate end, then full searches with
 * ordering, limits, filters and snippets. Small helpers build items and groups, the groups go
 * through the search, and the result is flattened to a short string, so one comparison covers
 * which groups and rows are shown and in what order. Where that string says too little, a test
 * reads the rows' own labels, children and snippets. Tests share no state; each builds its own
 * groups and options.
 */
#include "ui-library/components/menu/palette_search.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace vorl::components {
namespace {

CommandPaletteItem palette_test_item(std::string label, std::string value = {},
                                     std::optional<std::string> description = std::nullopt) {
  CommandPaletteItem item;
  // Copies the label, so it has to run before the next line moves the label away. Swapped, an item
  // without an explicit value would get a moved-from string as its value.
  item.value = value.empty() ? label : std::move(value);
  item.label = std::move(label);
  item.description = std::move(description);
  return item;
}

// The items get no value of their own, so value equals label and the layout strings below show the
// labels.
CommandPaletteGroup palette_test_group(std::vector<std::string> labels, bool ignore = false) {
  CommandPaletteGroup group;
  for (std::string& label : labels) group.items.push_back(palette_test_item(std::move(label)));
  group.ignore_filter = ignore;
  return group;
}

// "0:a,b|2:c": each shown group's position and its rows' values.
std::string palette_test_layout(const std::vector<PaletteResultGroup>& groups) {
  // No groups at all gives an empty string, while a group without rows would still print its
  // number and colon. That keeps a dropped group distinguishable from an empty one.
  std::string out;
  for (const PaletteResultGroup& group : groups) {
    if (!out.empty()) out += "|";
    out += std::to_string(group.group) + ":";
    for (std::size_t i = 0; i < group.rows.size(); ++i) {
      out += (i ? "," : "") + group.rows[i].item.value;
    }
  }
  return out;
}

TEST(PaletteSearch, AllowedEditsGrowByOneEveryTenScalars) {
  struct Case {
    std::size_t length;
    std::size_t edits;
  };
  // The fraction of an edit is dropped: 19 scalars at 0.1 come to 1.9 and allow one edit, 20 come
  // to 2. The lengths sit on both sides of each step.
  for (const Case c :
       {Case{1, 0}, Case{9, 0}, Case{10, 1}, Case{19, 1}, Case{20, 2}, Case{29, 2}, Case{30, 3}}) {
    EXPECT_EQ(palette_max_errors(c.length, 0.1f), c.edits) << c.length;
  }
  // A negative or NaN threshold has to end as zero edits. Converting such a floating-point value
  // straight to an unsigned size is undefined in C++.
  EXPECT_EQ(palette_max_errors(10, -1.0f), 0u);
  EXPECT_EQ(palette_max_errors(10, std::numeric_limits<float>::quiet_NaN()), 0u);
}

TEST(PaletteSearch, FieldMatchesByThreshold) {
  struct Case {
    std::u32string term;
    std::string field;
    std::optional<std::size_t> start, end;
  };
  // The range is half-open: "bcd" ends on position 3 of "ABCDE", so the end is 4. The 11-scalar
  // term against a 10-scalar field loses one scalar as its single edit, and counting 11 back from
  // the end would fall below zero, so the start stays at 0.
  const Case cases[] = {
      {U"bcd", "ABCDE", 1, 4},                                   // exact, ignoring case
      {U"abcdefghi", "xxabcdefgzi", {}, {}},                     // 9 scalars: must be a substring
      {U"abcdefghij", "xxabcdefgzij", 2, 12},                    // 10 scalars: one substitution
      {U"abcdefghij", "xxabcdefzzij", {}, {}},                   // but not two
      {U"abcdefghijklmnopqrst", "abcdefghijklmnopqzzt", 0, 20},  // 20 scalars: two edits
      {U"abcdefghijk", "abcdefghij", 0, 10},  // longer than the field, range from 0
      {U"ab", "", {}, {}},                    // an empty field never matches
  };
  for (const Case& c : cases) {
    const auto match = match_palette_field(c.term, c.field, 0.1f);
    // Start and end are either both set or both empty in the table, so testing the start is
    // enough. The assertion also guards the dereferences below, which need the expected range to
    // exist.
    ASSERT_EQ(match.has_value(), c.start.has_value()) << c.field;
    if (match) {
      EXPECT_EQ(match->start, *c.start) << c.field;
      EXPECT_EQ(match->end, *c.end) << c.field;
    }
  }
}

TEST(PaletteSearch, ApproximateEndIsTheEarliestBest) {
  // "ab" ends without edits at positions 2 and 4; the earlier one wins.
  EXPECT_EQ(approximate_match_end(U"ab", U"xabab"), (ApproximateEnd{0, 2}));
  // At position 3 "ab" lacks the "c", and at 4 "abx" has one scalar substituted. Both cost one
  // edit, so the tie goes to 3.
  EXPECT_EQ(approximate_match_end(U"abc", U"xxabx"), (ApproximateEnd{1, 3}));
  EXPECT_EQ(approximate_match_end(U"ab", U""), std::nullopt);
}

TEST(PaletteSearch, BitVectorsAgreeWithColumns) {
  // A small alphabet, one letter outside ASCII, so that runs and near-matches are common.
  const char32_t alphabet[] = {U'a', U'b', U'c', U'\u00fc'};
  // The fixed seed and plain remainders, instead of a library distribution, give the same sequence
  // of cases on every run and platform.
  std::mt19937 random(37);
  const auto random_text = [&](std::size_t length) {
    std::u32string text;
    for (std::size_t i = 0; i < length; ++i) text.push_back(alphabet[random() % 4]);
    return text;
  };
  for (int round = 0; round < 100000; ++round) {
    // Term lengths run from 1 to 64, the whole range the bit vectors accept. Text lengths run from
    // 0 to 47, so empty texts and terms longer than their text come up too.
    const std::u32string term = random_text(1 + random() % 64);
    const std::u32string text = random_text(random() % 48);
    ASSERT_EQ(approximate_match_end_bits(term, text), approximate_match_end_columns(term, text))
        << round;
  }
  // With 65 scalars, none means the term does not fit into 64 bits, not that nothing matched.
  EXPECT_EQ(approximate_match_end_bits(std::u32string(65, U'a'), U"aaa"), std::nullopt);
}

TEST(PaletteSearch, OrdersGroupsAndRows) {
  PaletteSearchOptions options;
  // An exact match in a one-word label beats one in a four-word description.
  CommandPaletteGroup mixed;
  mixed.items.push_back(palette_test_item("Open", "described", "go to the search"));
  mixed.items.push_back(palette_test_item("Search", "labelled"));
  EXPECT_EQ(palette_test_layout(search_palette_items({&mixed, 1}, "search", options, false)),
            "0:labelled,described");

  // Equal scores keep declared order across groups; the group of the best hit comes first.
  const std::vector<CommandPaletteGroup> groups{
      palette_test_group({"ab x"}), palette_test_group({"ab"}), palette_test_group({"ab", "zz"})};
  // The two "ab" rows tie and keep their declared order, 1 before 2. "ab x" matches just as
  // exactly but in a longer field, so group 0 drops to the end although it is declared first.
  EXPECT_EQ(palette_test_layout(search_palette_items(groups, "ab", options, false)),
            "1:ab|2:ab|0:ab x");
  EXPECT_EQ(palette_test_layout(search_palette_items(groups, "ab", options, true)),
            "0:ab x|1:ab|2:ab");

  // An ignore-filter group declared first stays first; one declared later follows its
  // declared neighbour.
  const std::vector<CommandPaletteGroup> with_fixed{
      palette_test_group({"fixed"}, true), palette_test_group({"ab x"}),
      palette_test_group({"later"}, true), palette_test_group({"ab"})};
  // The searched groups come out as 3, then 1, by their best hits. Group 2 is declared right after
  // group 1, so it is placed behind it and not behind group 3.
  EXPECT_EQ(palette_test_layout(search_palette_items(with_fixed, "ab", options, false)),
            "0:fixed|3:ab|1:ab x|2:later");
}

TEST(PaletteSearch, EmptyTermAndLimit) {
  const std::vector<CommandPaletteGroup> groups{palette_test_group({"a", "b", "c"}),
                                                palette_test_group({"fixed"}, true),
                                                palette_test_group({"d"})};
  PaletteSearchOptions options;
  options.limit = 2;
  // For the empty term the limit counts per group: group 0 is cut to two rows, yet group 2 still
  // shows its "d".
  EXPECT_EQ(palette_test_layout(search_palette_items(groups, "", options, false)),
            "0:a,b|1:fixed|2:d");
  options.match_all_when_empty = false;
  EXPECT_EQ(palette_test_layout(search_palette_items(groups, "", options, false)), "1:fixed");

  // A term of spaces is not empty.
  options.match_all_when_empty = true;
  // The space is searched like any other term. No label here contains one, so only the group that
  // ignores the filter is left.
  EXPECT_EQ(palette_test_layout(search_palette_items(groups, " ", options, false)), "1:fixed");

  // The hit limit applies across groups before the rows are bucketed.
  options.limit = 1;
  const std::vector<CommandPaletteGroup> two{palette_test_group({"x a"}),
                                             palette_test_group({"a"})};
  // Both labels contain "a", but the single place goes to the better score, not to the hit found
  // first. A limit counted per group would have shown "x a" as well.
  EXPECT_EQ(palette_test_layout(search_palette_items(two, "a", options, false)), "1:a");

  options.limit = 0;
  // A limit of zero also empties the group that ignores the filter, and a group left without rows
  // is not listed.
  EXPECT_EQ(palette_test_layout(search_palette_items(groups, "a", options, false)), "");
  EXPECT_EQ(palette_test_layout(search_palette_items(groups, "a", options, true)), "");
}

TEST(PaletteSearch, SharedItemsAreListedLikeAGroupsOwn) {
  // The third group is empty on purpose: its shared list will exist but hold nothing, and it must
  // still take precedence over the group's own items.
  const std::vector<CommandPaletteGroup> own{
      palette_test_group({"fixed"}, true), palette_test_group({"ab x", "zz"}),
      palette_test_group({}), palette_test_group({"ab", "abc"})};
  std::vector<CommandPaletteGroup> shared = own;
  for (CommandPaletteGroup& g : shared) {
    g.shared_items = std::make_shared<const std::vector<CommandPaletteItem>>(std::move(g.items));
    // A decoy: if the search read the group's own items while a shared list is set, this label
    // would turn up for the empty term and for "never".
    g.items = {palette_test_item("never listed")};
  }
  PaletteSearchOptions options;
  for (const char* term : {"", "ab", "zz", "never"}) {
    for (const bool keep_order : {false, true}) {
      EXPECT_EQ(palette_test_layout(search_palette_items(shared, term, options, keep_order)),
                palette_test_layout(search_palette_items(own, term, options, keep_order)))
          << term << keep_order;
    }
  }
}

TEST(PaletteSearch, KeysChooseTheFields) {
  std::vector<CommandPaletteGroup> groups{palette_test_group({})};
  groups[0].items.push_back(palette_test_item("Preferences", "open-settings"));
  groups[0].items.push_back(palette_test_item("Settings", "other"));
  // Both names read the item's value. "open-set" occurs in no label, and at 8 scalars it allows no
  // edits, so the hit can only come from that field; the unknown key next to it is passed over.
  for (const std::string key : {"id", "value"}) {
    PaletteSearchOptions options;
    options.keys = {key, "no-such-field"};
    const auto result = search_palette_items(groups, "open-set", options, false);
    ASSERT_EQ(palette_test_layout(result), "0:open-settings") << key;
    EXPECT_EQ(result[0].rows[0].item.label, "Preferences");
  }
  // "to" reads the link's path or address; a history step has no text.
  CommandPaletteItem linked = palette_test_item("Linked");
  linked.to = router::Href("/library/settings");
  EXPECT_EQ(palette_item_field(linked, "to"), "/library/settings");
  linked.to = router::History{-1};
  EXPECT_EQ(palette_item_field(linked, "to"), std::nullopt);

  PaletteSearchOptions no_keys;
  no_keys.keys = {};
  // With no fields to search, a non-empty term finds nothing, although "Settings" contains it.
  EXPECT_EQ(palette_test_layout(search_palette_items(groups, "set", no_keys, false)), "");
}

TEST(PaletteSearch, PostFilterReordersAddsAndHides) {
  std::vector<CommandPaletteGroup> groups{palette_test_group({"ab1", "ab2"}),
                                          palette_test_group({"ab3"})};
  groups[0].post_filter = [](std::string_view term, std::vector<CommandPaletteItem> items) {
    // The filter receives the term as typed, not the lower-cased form used for matching.
    EXPECT_EQ(term, "AB");
    std::vector<CommandPaletteItem> out{palette_test_item("invented"), items[1]};
    return out;
  };
  // Hides its group completely: the expected layout has no entry for group 1, not an entry without
  // rows.
  groups[1].post_filter = [](std::string_view, std::vector<CommandPaletteItem>) {
    return std::vector<CommandPaletteItem>{};
  };
  PaletteSearchOptions options;
  options.highlight = true;
  const auto result = search_palette_items(groups, "AB", options, false);
  ASSERT_EQ(palette_test_layout(result), "0:invented,ab2");
  EXPECT_FALSE(result[0].rows[0].label.has_value());  // a plain row
  ASSERT_TRUE(result[0].rows[1].label.has_value());   // the found row keeps its snippet
  EXPECT_EQ(result[0].rows[1].label->ranges, (std::vector<SnippetRange>{{0, 2}}));
}

// Rows hold copies: what the owner does to its items after the search, or a change to a cloned
// row, leaves a row as it was found.
TEST(PaletteSearch, RowsKeepTheirOwnCopiesOfTheItems) {
  PaletteSearchOptions options;
  options.highlight = true;
  std::vector<PaletteResultGroup> result;
  {
    // The groups live only inside this block, so every check after it reads rows whose source is
    // gone. Rows that merely referred to the items would dangle there.
    std::vector<CommandPaletteGroup> groups{palette_test_group({"open"})};
    groups[0].items[0].children = {palette_test_item("open file")};
    result = search_palette_items(groups, "op", options, false);
    groups[0].items[0].label = "changed";
    groups[0].items[0].children.clear();
  }
  ASSERT_EQ(palette_test_layout(result), "0:open");
  const PaletteResultRow& row = result[0].rows[0];
  EXPECT_EQ(row.item.label, "open");
  ASSERT_EQ(row.item.children.size(), 1u);

  PaletteResultRow copy = clone_palette_result(row);
  ASSERT_TRUE(copy.label.has_value());
  EXPECT_EQ(copy.label->ranges, (std::vector<SnippetRange>{{0, 2}}));
  copy.item.children[0].label = "edited";
  copy.label->text = "edited";
  EXPECT_EQ(row.item.children[0].label, "open file");
  EXPECT_EQ(row.label->text, "open");
}

// Two levels of children come out as new lists with the same items: editing the copy at any
// depth leaves the original as it was.
TEST(PaletteSearch, CollectedItemsOwnEveryLevelOfChildren) {
  std::vector<CommandPaletteItem> items{palette_test_item("a"), palette_test_item("b")};
  items[0].children = {palette_test_item("a1")};
  items[0].children[0].children = {palette_test_item("a11"), palette_test_item("a12")};
  items[1].kbds = {"ctrl", "k"};
  std::vector<CommandPaletteItem> copy = collect_nested_items(items);
  ASSERT_EQ(copy.size(), 2u);
  ASSERT_EQ(copy[0].children.size(), 1u);
  ASSERT_EQ(copy[0].children[0].children.size(), 2u);
  EXPECT_EQ(copy[0].children[0].children[1].label, "a12");
  EXPECT_EQ(copy[1].kbds, items[1].kbds);
  // Different addresses prove separate storage. This works because both lists are non-empty; empty
  // vectors may both return null.
  EXPECT_NE(copy[0].children.data(), items[0].children.data());
  EXPECT_NE(copy[0].children[0].children.data(), items[0].children[0].children.data());
  copy[0].children[0].children[0].label = "edited";
  copy[0].children.push_back(palette_test_item("a2"));
  EXPECT_EQ(items[0].children[0].children[0].label, "a11");
  EXPECT_EQ(items[0].children.size(), 1u);
}

TEST(PaletteSearch, SnippetsMarkTheMatch) {
  struct Case {
    std::string label;
    std::string term;
    std::string text;
    std::vector<SnippetRange> ranges;
  };
  // In the shortened case the match starts at 14, so the text keeps the 13 scalars before it
  // behind "...": 3 + 13 puts the range at 16. In the last case "İ" lower-cases to two scalars,
  // which moves "ab" to 2 through 4 while the label has only 3 scalars, so the item is found but
  // nothing is marked.
  const Case cases[] = {
      {"abc", "a", "abc", {}},                                         // one scalar: no highlight
      {"abc", "ab", "abc", {{0, 2}}},                                  // two: highlighted
      {"0123456789abcXY", "xy", "0123456789abcXY", {{13, 15}}},        // at 13: whole prefix
      {"0123456789abcdXY!", "xy", "...123456789abcdXY!", {{16, 18}}},  // at 14: "..." and 13
      {"Grüße", "RÜ", "Grüße", {{1, 4}}},                              // "ü" covers 2 bytes
      {"İab", "ab", "İab", {}},  // lower-casing lengthened the text: range beyond it
  };
  for (const Case& c : cases) {
    std::vector<CommandPaletteGroup> groups{palette_test_group({c.label})};
    PaletteSearchOptions options;
    options.highlight = true;
    const auto result = search_palette_items(groups, c.term, options, false);
    ASSERT_EQ(result.size(), 1u) << c.label;
    const auto& snippet = result[0].rows[0].label;
    ASSERT_TRUE(snippet.has_value()) << c.label;
    EXPECT_EQ(snippet->text, c.text);
    EXPECT_EQ(snippet->ranges, c.ranges) << c.label;
    EXPECT_FALSE(result[0].rows[0].description.has_value());  // absent field
  }
  std::vector<CommandPaletteGroup> groups{palette_test_group({"abc"})};
  // Highlighting is off by default; the row is still found, just without a snippet.
  EXPECT_FALSE(search_palette_items(groups, "ab", {}, false)[0].rows[0].label.has_value());
}

}  // namespace
}  // namespace vorl::components
