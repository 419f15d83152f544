// The table's model without a window: values, search and filters, sorting, trees and selection,
// pages, column widths, the virtual window and the span grid.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "base/hash/siphash.h"
#include "ui-library/components/collections/cell_grid.h"
#include "ui-library/components/collections/column_sizing.h"
#include "ui-library/components/collections/row_model.h"
#include "ui-library/components/collections/table_layout.h"
#include "ui-library/components/collections/table_loading.h"
#include "ui-library/components/collections/table_pagination.h"
#include "ui-library/components/collections/table_sort.h"
#include "ui-library/components/collections/virtual_window.h"

// g++ 12 takes the cells these tests move into their cases for uninitialised where it
// inlines std::variant or std::optional (a false alarm of its -O2 flow analysis).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace vorl::components {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct ModelRow {
  RowKey key;
  bool disabled = false;
  RowValues values;
  std::vector<ModelRow> children;
  std::size_t depth = 0;
  bool has_children = false;
  SharedKeyList descendant_keys;
};

ModelRow mrow(std::string key, RowValues values = {},
              std::vector<ModelRow> children = {}) {
  ModelRow r;
  r.key = std::move(key);
  r.values = std::move(values);
  r.children = std::move(children);
  return r;
}

CellValue txt(std::string s) { return CellValue::of_text(std::move(s)); }
CellValue num(double n) { return CellValue::of_number(n); }

std::vector<std::string> keys_of(const std::vector<ModelRow>& rows) {
  std::vector<std::string> out;
  for (const ModelRow& r : rows) out.push_back(r.key);
  return out;
}

// Texts in place and in a block of their own read back whole through copies, moves and
// assignments between the two forms, and keep their holder's bits; a text of one length has one
// form.
TEST(TableValues, PackedTextsKeepTheirBytesInEitherForm) {
  const std::string texts[] = {"",
                               "a",
                               std::string("\0b", 2),
                               "seven-b",
                               "eight-by",
                               "fifteen-bytes-k",
                               "sixteen-bytes-ke",
                               "twenty-three-bytes-text",
                               "twenty-four-bytes-text..",
                               std::string(100, 'x') + "ÉTOILE"};
  for (const std::string& t : texts) {
    SCOPED_TRACE(t);
    const ColumnKey key(t);
    const PackedText<24> value(t, 0x40);
    EXPECT_EQ(key.view(), t);
    EXPECT_EQ(value.view(), t);
    EXPECT_EQ(key.in_block(), t.size() > 15);
    EXPECT_EQ(value.in_block(), t.size() > 23);
    EXPECT_EQ(value.holder_bits(), 0x40);
    for (const std::string& other : texts) {
      PackedText<24> copied(other, 0x20);
      copied = value;
      EXPECT_EQ(copied.view(), t);
      EXPECT_EQ(copied.holder_bits(), 0x40);
      PackedText<24> moved(other);
      moved = std::move(copied);
      EXPECT_EQ(moved.view(), t);
      EXPECT_EQ(moved.holder_bits(), 0x40);
      EXPECT_TRUE(copied.empty());  // NOLINT(bugprone-use-after-move): a move leaves it empty
      PackedText<24> taken(std::move(moved));
      EXPECT_EQ(taken.view(), t);
      taken = *&taken;
      EXPECT_EQ(taken.view(), t);
    }
    ColumnKey same(t + "x");
    same = ColumnKey(t);
    EXPECT_TRUE(same == key);
    if (!key.in_block()) {
      for (std::size_t i = 0; i < ColumnKey::kWords; ++i) EXPECT_EQ(same.word(i), key.word(i)) << i;
    }
  }
}

// A value reads as its kind: a number's text and a text's number are nothing, and a number keeps
// its bits (NaN, -0).
TEST(TableValues, CellValuesReadAsTheirKind) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    CellValue value;
    CellValue::Kind kind;
    std::string_view text;
    double number;
  };
  const Case cases[] = {
      {CellValue::empty(), CellValue::Kind::Empty, "", 0},
      {CellValue(), CellValue::Kind::Empty, "", 0},
      {txt(""), CellValue::Kind::Text, "", 0},
      {txt("twenty-three-bytes-text"), CellValue::Kind::Text, "twenty-three-bytes-text", 0},
      {txt("Berserk monster 1234567 Nausicaä"), CellValue::Kind::Text,
       "Berserk monster 1234567 Nausicaä", 0},
      {num(2.5), CellValue::Kind::Number, "", 2.5},
      {num(-0.0), CellValue::Kind::Number, "", -0.0},
      {num(nan), CellValue::Kind::Number, "", nan},
  };
  for (const Case& c : cases) {
    for (const CellValue& v : {c.value, CellValue(c.value)}) {
      EXPECT_EQ(v.kind(), c.kind);
      EXPECT_EQ(v.is_empty(), c.kind == CellValue::Kind::Empty);
      EXPECT_EQ(v.text(), c.text);
      EXPECT_EQ(std::bit_cast<std::uint64_t>(v.number()), std::bit_cast<std::uint64_t>(c.number));
    }
  }
}

TEST(TableSearch, ValuesMatchByTheirLowerCasedText) {
  struct Case {
    CellValue value;
    std::string needle;  // already lower-cased
    bool found;
  };
  const std::vector<Case> cases = {
      {txt("xABy"), "ab", true},
      {num(13), "3", true},
      {num(1.5), "1.5", true},
      {num(kNaN), "nan", true},  // the text "NaN", lower-cased
      {CellValue::empty(), "", false},
      {txt("ΟΔΟΣ"), "οδος", true},  // the final sigma
      {txt("abc"), "", true},
  };
  // One scratch for the whole pass: what an earlier value left in it never matches.
  std::string scratch = "leftover ab";
  for (const Case& c : cases) {
    EXPECT_EQ(value_contains_text(c.value, c.needle, scratch), c.found) << c.needle;
  }
  EXPECT_FALSE(value_contains_text(txt("x"), "ab", scratch));
  EXPECT_EQ(table_lowercase("ΟΔΟΣ"), "οδος");
  EXPECT_EQ(table_lowercase("MiXeD 42"), "mixed 42");
}

TEST(TableFilter, BuiltInTestFollowsTheValueKinds) {
  struct Case {
    std::optional<CellValue> value;
    FilterValue filter;
    bool passes;
  };
  const std::vector<Case> cases = {
      {num(2.0), FilterValue::of_number(2), true},
      {txt("12"), FilterValue::of_number(2), true},
      {num(12), FilterValue::of_number(2), false},
      {num(kNaN), FilterValue::of_number(kNaN), false},
      {std::nullopt, FilterValue::of_text(""), false},
      {CellValue::empty(), FilterValue::of_text(""), false},
      {txt("Apple"), FilterValue::of_text("PP"), true},
      {num(3.25), FilterValue::of_text(".2"), true},
      {txt("x"), FilterValue::of_text(""), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(passes_filter(c.value, ResolvedFilter{"c", c.filter, nullptr}), c.passes);
  }
}

TEST(TableFilter, AColumnTestGetsNoValueForMissingOrEmpty) {
  std::vector<std::optional<CellValue>> seen;
  auto test = std::make_shared<const ColumnFilterTest>(
      [&](const std::optional<CellValue>& v, const FilterValue&) {
        seen.push_back(v);
        return true;
      });
  ResolvedFilter f{"c", FilterValue::of_text("x"), test};
  EXPECT_TRUE(row_passes(RowValues{}, RowSearch{},
                         std::span(&f, 1)));
  EXPECT_TRUE(row_passes(RowValues{{"c", CellValue::empty()}},
                         RowSearch{}, std::span(&f, 1)));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_FALSE(seen[0].has_value());
  EXPECT_FALSE(seen[1].has_value());
}

TEST(TableSearch, RowsAndTreesFollowTheSearchRules) {
  RowSearch s{"ab", {}};
  // A row without values fails any search.
  EXPECT_FALSE(row_passes(mrow("a").values, s, {}));
  // Skipped columns are not searched; keys that name no column are.
  RowSearch skip{"ab", {"name"}};
  EXPECT_FALSE(row_passes(mrow("a", {{"name", txt("ab")}}).values, skip, {}));
  EXPECT_TRUE(row_passes(mrow("a", {{"other", txt("ab")}}).values, skip, {}));
  // A matching parent keeps all its children; a failing one loses a matching child.
  std::vector<ModelRow> rows = {
      mrow("p1", {{"n", txt("ab")}}, {mrow("c1", {{"n", txt("zz")}})}),
      mrow("p2", {{"n", txt("zz")}}, {mrow("c2", {{"n", txt("ab")}})}),
  };
  const std::vector<ModelRow> failed = filter_rows(rows, s, {});
  ASSERT_EQ(keys_of(rows), std::vector<std::string>{"p1"});
  EXPECT_EQ(rows[0].children.size(), 1u);
  ASSERT_EQ(keys_of(failed), std::vector<std::string>{"p2"});
  EXPECT_EQ(failed[0].children.size(), 1u);
  // The rows that pass keep their order.
  rows = {mrow("a", {{"n", txt("ab")}}), mrow("b", {{"n", txt("zz")}}),
          mrow("c", {{"n", txt("xab")}}), mrow("d", {{"n", txt("z")}}), mrow("e", {{"n", txt("ab")}})};
  EXPECT_EQ(keys_of(filter_rows(rows, s, {})), (std::vector<std::string>{"b", "d"}));
  EXPECT_EQ(keys_of(rows), (std::vector<std::string>{"a", "c", "e"}));
}

TEST(TableSearch, ARowSourceIsSearchedOnlyThroughSearchableColumns) {
  const std::vector<std::string> names = {"alpha", "beta", "gamma"};
  RowValueFn value = [&](std::size_t i, const std::string& col) {
    return col == "name" ? txt(names[i]) : num(static_cast<double>(i) * 10);
  };
  std::vector<std::string> searched = {"name", "n"};
  EXPECT_EQ(filter_source_rows(3, value, RowSearch{"a", {}}, searched, {}),
            (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_EQ(filter_source_rows(3, value, RowSearch{"20", {}}, searched, {}),
            (std::vector<std::size_t>{2}));
  // No searchable column: nothing passes a search.
  EXPECT_TRUE(filter_source_rows(3, value, RowSearch{"a", {}}, {}, {}).empty());
  ResolvedFilter f{"n", FilterValue::of_number(10), nullptr};
  EXPECT_EQ(filter_source_rows(3, value, RowSearch{}, searched, std::span(&f, 1)),
            (std::vector<std::size_t>{1}));
  // Step by step: the one passing index, then the end, which stays the end.
  const RowSearch twenty{"20", {}};
  RowSourceWalk walk{3, &value, &twenty, searched, {}};
  EXPECT_EQ(table_rows_step(walk), std::optional<std::size_t>(2));
  EXPECT_EQ(table_rows_step(walk), std::nullopt);
  EXPECT_EQ(table_rows_step(walk), std::nullopt);
}

std::vector<std::string> sorted_texts(const std::vector<CellValue>& values, SortDirection dir) {
  std::vector<std::optional<CellValue>> in(values.begin(), values.end());
  for (auto& v : in) {
    if (v->is_empty()) v.reset();
  }
  std::vector<std::string> out;
  for (std::size_t i : sorted_positions(in, dir)) {
    out.push_back(values[i].is_empty() ? "<empty>" : cell_value_text(values[i]));
  }
  return out;
}

TEST(TableSort, ValueOrderAscendingAndDescending) {
  using V = std::vector<std::string>;
  struct Case {
    std::vector<CellValue> values;
    V ascending, descending;
  };
  const std::vector<Case> cases = {
      {{num(10), txt("abc"), num(9), num(2.5)}, V{"2.5", "9", "10", "abc"},
       V{"abc", "10", "9", "2.5"}},
      {{txt("b"), txt("A"), txt("a"), txt("B")}, V{"A", "a", "b", "B"}, V{"b", "B", "A", "a"}},
      {{txt("item9"), txt("item10")}, V{"item10", "item9"}, V{"item9", "item10"}},
      {{txt("abcd"), txt("abc")}, V{"abc", "abcd"}, V{"abcd", "abc"}},
      {{txt("zoë"), txt("zoe")}, V{"zoe", "zoë"}, V{"zoë", "zoe"}},
      {{num(1), num(kNaN), txt("a"), CellValue::empty(), num(0)},
       V{"0", "1", "NaN", "a", "<empty>"}, V{"a", "NaN", "1", "0", "<empty>"}},
      {{num(-0.0), num(0), num(-0.0)}, V{"-0", "0", "-0"}, V{"-0", "0", "-0"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sorted_texts(c.values, SortDirection::Ascending), c.ascending);
    EXPECT_EQ(sorted_texts(c.values, SortDirection::Descending), c.descending);
  }
}

TEST(TableSort, CompareSortValuesOfTwoValues) {
  struct Case {
    CellValue a, b;
    SortOrder order;
  };
  const Case cases[] = {
      {num(1), num(kNaN), SortOrder::Equal},
      {num(kNaN), num(-5), SortOrder::Equal},
      {num(-0.0), num(0), SortOrder::Equal},
      {num(2.5), num(10), SortOrder::Less},
      {num(10), txt("abc"), SortOrder::Less},
      {num(kNaN), txt("a"), SortOrder::Less},
      {txt("abc"), num(-1), SortOrder::Greater},
      {txt("A"), txt("a"), SortOrder::Equal},
      {txt("item10"), txt("item9"), SortOrder::Less},
      {txt("abcd"), txt("abc"), SortOrder::Greater},
      {txt("zoe"), txt("zo\u00eb"), SortOrder::Less},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compare_sort_values(c.a, c.b), c.order)
        << cell_value_text(c.a) << " " << cell_value_text(c.b);
  }
}

TEST(TableSort, EmptyRowsKeepTheirOrderAndChildrenStillSort) {
  std::vector<ModelRow> rows = {
      mrow("p2", {}, {mrow("c2", {{"n", num(2)}}), mrow("c1", {{"n", num(1)}})}),
      mrow("p1", {}),
  };
  sort_row_list(rows, ColumnSort{"n", SortDirection::Ascending});
  EXPECT_EQ(keys_of(rows), (std::vector<std::string>{"p2", "p1"}));
  EXPECT_EQ(keys_of(rows[0].children), (std::vector<std::string>{"c1", "c2"}));
  // A key nobody uses leaves everything.
  sort_row_list(rows, ColumnSort{"nobody", SortDirection::Descending});
  EXPECT_EQ(keys_of(rows[0].children), (std::vector<std::string>{"c1", "c2"}));
}

TEST(TableSort, RowsCompareByTheirFirstEntryUnderTheKey) {
  // "a" holds the key twice: its first entry (5) is its value, not the later 1.
  const ModelRow a = mrow("a", {{"n", num(5)}, {"n", num(1)}});
  const ModelRow b = mrow("b", {{"x", num(0)}, {"n", num(3)}});
  const ModelRow c = mrow("c", {{"n", txt("t")}});
  const ModelRow none = mrow("none", {{"x", num(-1)}});
  const ColumnSort up{"n", SortDirection::Ascending}, down{"n", SortDirection::Descending};
  struct Case {
    const ModelRow *first, *second;
    bool up_before, down_before;
  };
  const Case cases[] = {
      {&b, &a, true, false},  {&a, &b, false, true},       {&a, &c, true, false},
      {&a, &a, false, false},  // equal rows keep their order in both directions
      {&a, &none, true, true}, {&none, &a, false, false},  // no value: after, not reversed
  };
  for (const Case& k : cases) {
    const auto at = &k - cases;
    EXPECT_EQ(compare_rows_by_column(up, *k.first, *k.second), k.up_before) << at;
    EXPECT_EQ(compare_rows_by_column(down, *k.first, *k.second), k.down_before) << at;
  }
  std::vector<ModelRow> rows = {c, none, a, b};
  sort_row_list(rows, up);
  EXPECT_EQ(keys_of(rows), (std::vector<std::string>{"b", "a", "c", "none"}));
}

TEST(TableSort, ASourceIsAskedOncePerIndex) {
  std::size_t calls = 0;
  RowValueFn value = [&](std::size_t i, const std::string&) {
    ++calls;
    return num(static_cast<double>((i * 7) % 11));
  };
  std::vector<std::size_t> indices(100);
  std::iota(indices.begin(), indices.end(), std::size_t{0});
  sort_source_rows(indices, value, ColumnSort{"n", SortDirection::Ascending});
  EXPECT_EQ(calls, 100u);
  for (std::size_t i = 1; i < indices.size(); ++i) {
    EXPECT_LE((indices[i - 1] * 7) % 11, (indices[i] * 7) % 11);
  }
}

// A source's indices, rising (as a filter leaves them) or not (as a caller may hand them), sort
// into exactly the stable order of their values, ties in the order the indices were given.
TEST(TableSort, SourceIndicesSortStablyInTheOrderGiven) {
  std::mt19937 rng(5);
  // Few distinct values, so that ties are many; some NaN, empty and texts among them.
  std::vector<CellValue> column;
  for (std::size_t i = 0; i < 3000; ++i) {
    const unsigned pick = rng() % 20;
    column.push_back(pick == 0   ? CellValue::empty()
                     : pick == 1 ? num(kNaN)
                     : pick == 2 ? txt("t" + std::to_string(rng() % 5))
                                 : num(static_cast<double>(rng() % 30) - 10));
  }
  RowValueFn value = [&](std::size_t i, const std::string&) { return column[i]; };
  std::vector<std::size_t> rising, shuffled(column.size());
  for (std::size_t i = 0; i < column.size(); ++i) {
    if (rng() % 3 != 0) rising.push_back(i);
  }
  std::iota(shuffled.begin(), shuffled.end(), std::size_t{0});
  std::shuffle(shuffled.begin(), shuffled.end(), rng);
  std::vector<std::size_t> few = {7, 3, 9};
  for (const std::vector<std::size_t>* given : {&rising, &shuffled, &few}) {
    for (SortDirection dir : {SortDirection::Ascending, SortDirection::Descending}) {
      std::vector<std::optional<CellValue>> values;
      for (std::size_t i : *given) {
        values.push_back(column[i].is_empty() ? std::nullopt : std::optional(column[i]));
      }
      std::vector<std::size_t> expected;
      for (std::size_t p : sorted_positions(values, dir)) expected.push_back((*given)[p]);
      std::vector<std::size_t> indices = *given;
      sort_source_rows(indices, value, ColumnSort{"n", dir});
      ASSERT_EQ(indices, expected) << given->size() << " indices";
    }
  }
}

// Shuffled mixes of numbers, −0, NaN, texts and empties come out ordered and stable.
TEST(TableSort, ShuffledMixesSortOrderedAndStable) {
  std::mt19937 rng(7);
  const std::vector<CellValue> pool = {num(3),     num(-0.0), num(0),    num(kNaN), num(-2.5),
                                       txt("b"),  txt("B"),  txt("ä"), txt("a10"), txt("a9"),
                                       // Texts alike in their first 8 bytes.
                                       txt("chapter 10"), txt("Chapter 9"), txt("chapter"),
                                       txt("chapter\x01"), num(1e300), num(-1e-300),
                                       CellValue::empty()};
  for (int round = 0; round < 200; ++round) {
    std::vector<std::optional<CellValue>> values;
    const std::size_t n = 1 + rng() % 30;
    for (std::size_t i = 0; i < n; ++i) {
      CellValue v = pool[rng() % pool.size()];
      values.push_back(v.is_empty() ? std::nullopt : std::optional(v));
    }
    for (SortDirection dir : {SortDirection::Ascending, SortDirection::Descending}) {
      std::vector<std::size_t> order = sorted_positions(values, dir);
      for (std::size_t i = 1; i < order.size(); ++i) {
        const SortKey a = values[order[i - 1]] ? make_sort_key(*values[order[i - 1]]) : SortKey{};
        const SortKey b = values[order[i]] ? make_sort_key(*values[order[i]]) : SortKey{};
        ASSERT_FALSE(sort_key_before(b, a, dir));
        if (!sort_key_before(a, b, dir)) {
          ASSERT_LT(order[i - 1], order[i]);  // stable
        }
      }
    }
  }
}

// Long lists of numbers with many equal values, −0 and infinities, and of texts sharing long
// beginnings, some a beginning of others, some holding zero bytes: the order is exactly a stable
// sort by the keys.
TEST(TableSort, LongListsSortExactlyAsAStableSortByTheKeys) {
  std::mt19937 rng(49);
  const std::vector<std::string> stems = {"", "the ", "the long way home ", "the long way home, part ",
                                          std::string("ze\0ro\0", 7), "ÉTOILE ÉTOILE ÉTOILE "};
  for (int round = 0; round < 20; ++round) {
    std::vector<std::optional<CellValue>> values;
    const std::size_t n = 100 + rng() % 2000;
    for (std::size_t i = 0; i < n; ++i) {
      std::string t = stems[rng() % stems.size()];
      const std::size_t tail = rng() % 5;
      for (std::size_t k = 0; k < tail; ++k) t += stems[rng() % stems.size()];
      if (rng() % 3 != 0) t += std::to_string(rng() % 50);
      const double numbers[] = {-0.0, 0, 1e-300, -1e-300, 2.5, -2.5, 1e300, -INFINITY, INFINITY};
      const double number = rng() % 2 ? numbers[rng() % 9] : static_cast<double>(rng() % 40) - 20;
      values.push_back(rng() % 25 == 0   ? std::nullopt
                       : rng() % 2 == 0 ? std::optional(num(number))
                                        : std::optional(txt(t)));
    }
    std::vector<SortKey> keys;
    for (const auto& v : values) keys.push_back(v ? make_sort_key(*v) : SortKey{});
    for (SortDirection dir : {SortDirection::Ascending, SortDirection::Descending}) {
      std::vector<std::size_t> expected(n);
      std::iota(expected.begin(), expected.end(), std::size_t{0});
      std::stable_sort(expected.begin(), expected.end(), [&](std::size_t a, std::size_t b) {
        return sort_key_before(keys[a], keys[b], dir);
      });
      ASSERT_EQ(sorted_positions(values, dir), expected) << "round " << round;
    }
  }
}

// Rows sorted in place come out in exactly the order of their values sorted alone, each row
// whole (its key, other values and children travel with it), for long shuffled lists whose
// order is made of many cycles, some of one row.
TEST(TableSort, RowListsSortInPlaceAsTheirValuesDo) {
  std::mt19937 rng(11);
  for (const std::size_t n : {2u, 3u, 17u, 300u, 5000u}) {
    std::vector<ModelRow> rows;
    std::vector<std::optional<CellValue>> values;
    for (std::size_t i = 0; i < n; ++i) {
      const unsigned pick = rng() % 10;
      CellValue v = pick == 0   ? CellValue::empty()
                    : pick < 5 ? num(static_cast<double>(rng() % 50))
                               : txt("the title " + std::to_string(rng() % 200));
      values.push_back(v.is_empty() ? std::nullopt : std::optional(v));
      const std::string key = "r" + std::to_string(i);
      // The sorted column is not first, and a row may lack it.
      RowValues row_values = {
          {"other", num(static_cast<double>(i))}};
      if (rng() % 7 != 0) {
        row_values.emplace_back("v", std::move(v));
      } else {
        values.back().reset();
      }
      rows.push_back(mrow(key, std::move(row_values), {mrow(key + "/c")}));
    }
    for (SortDirection dir : {SortDirection::Ascending, SortDirection::Descending}) {
      std::vector<ModelRow> sorted = rows;
      sort_row_list(sorted, ColumnSort{"v", dir});
      const std::vector<std::size_t> expected = sorted_positions(values, dir);
      ASSERT_EQ(sorted.size(), n);
      for (std::size_t j = 0; j < n; ++j) {
        const ModelRow& want = rows[expected[j]];
        ASSERT_EQ(sorted[j].key, want.key) << "n " << n << " at " << j;
        ASSERT_EQ(sorted[j].values.size(), want.values.size());
        EXPECT_EQ(sorted[j].values[0].second.number(), want.values[0].second.number());
        ASSERT_EQ(keys_of(sorted[j].children), keys_of(want.children));
      }
    }
  }
}

TEST(TableTrees, FlattenFollowsTheExpandedSetAndKeepsInnerExpansion) {
  auto tree = [] {
    return std::vector<ModelRow>{
        mrow("a", {}, {mrow("a1", {}, {mrow("a1x")}), mrow("a2")}),
        mrow("b"),
    };
  };
  auto flat = [&](const RowKeys& open) {
    std::vector<ModelRow> rows = tree(), out;
    flatten_rows(rows, open, 0, out);
    std::vector<std::string> keys;
    for (const ModelRow& r : out) keys.push_back(r.key + ":" + std::to_string(r.depth));
    return keys;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(flat({}), (V{"a:0", "b:0"}));
  EXPECT_EQ(flat({"a", "a1"}), (V{"a:0", "a1:1", "a1x:2", "a2:1", "b:0"}));
  // a collapsed with a1 still open, then a again: the inner expansion is back.
  EXPECT_EQ(flat({"a1"}), (V{"a:0", "b:0"}));
  EXPECT_EQ(flat({"a1", "a"}), (V{"a:0", "a1:1", "a1x:2", "a2:1", "b:0"}));
}

TEST(TableSelection, DescendantKeysAndMarks) {
  std::vector<ModelRow> rows = {
      mrow("p", {}, {mrow("c1", {}, {mrow("g")}), mrow("c2")}),
  };
  rows[0].children[1].disabled = true;
  rows[0].disabled = true;  // not selectable, still passes its children up
  const RowKeyList all = collect_descendant_keys(rows);
  EXPECT_EQ(all, (RowKeyList{"c1", "g"}));
  EXPECT_EQ(*rows[0].descendant_keys, (RowKeyList{"c1", "g"}));

  const RowKeyList below = {"c1", "g"};
  struct Case {
    RowKeys selection;
    SelectionMark row;
  };
  const std::vector<Case> cases = {
      {{}, SelectionMark::Unchecked},
      {{"g"}, SelectionMark::Indeterminate},
      {{"c1", "g"}, SelectionMark::Unchecked},  // all below but not itself
      {{"p"}, SelectionMark::Checked},
  };
  for (const Case& c : cases) EXPECT_EQ(row_selection_mark("p", &below, c.selection), c.row);

  const RowKeyList covered = {"a", "b", "c", "d", "e"};
  EXPECT_EQ(select_all_state(&covered, {}), SelectionMark::Unchecked);
  EXPECT_EQ(select_all_state(&covered, {"x"}), SelectionMark::Unchecked);
  EXPECT_EQ(select_all_state(&covered, {"a", "b", "c"}), SelectionMark::Indeterminate);
  EXPECT_EQ(select_all_state(&covered, {"a", "b", "c", "d", "e"}), SelectionMark::Checked);
  EXPECT_EQ(select_all_state(nullptr, {"a"}), SelectionMark::Unchecked);
  EXPECT_EQ(toggle_all_rows({"a", "x"}, covered, false), (RowKeys{"x"}));
  EXPECT_EQ(toggle_all_rows({"x"}, covered, true).size(), 6u);
  EXPECT_EQ(toggle_row_with_descendants({}, "p", &below, true), (RowKeys{"p", "c1", "g"}));
  EXPECT_EQ(toggle_row_with_descendants({"p", "c1", "g", "x"}, "p", &below, false),
            (RowKeys{"x"}));
}

TEST(TableSelection, SelectAllCoversShownRowsThatAreNotDisabled) {
  std::vector<ModelRow> rows = {mrow("a"), mrow("b"), mrow("c", {}, {mrow("c1")})};
  rows[1].disabled = true;
  (void)collect_descendant_keys(rows);
  std::vector<ModelRow> shown;
  flatten_rows(rows, {}, 0, shown);  // c collapsed: c1 not shown, but it is c's descendant
  EXPECT_EQ(select_all_keys<ModelRow>(shown), (RowKeyList{"a", "c", "c1"}));
}

TEST(TablePages, CountsRangesAndClamps) {
  EXPECT_EQ(page_count(25, 10), 3u);
  EXPECT_EQ(page_count(0, 10), 1u);
  EXPECT_EQ(page_count(5, 0), 5u);
  EXPECT_EQ(page_range(25, {2, 10}), (PageRange{20, 25}));
  EXPECT_EQ(page_range(0, {0, 10}), (PageRange{0, 0}));
  EXPECT_EQ(page_range(5, {3, 0}), (PageRange{3, 4}));
  const std::uint64_t big = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(page_range(10, {big, big}), (PageRange{10, 10}));

  PageClamp c = clamp_page(15, {4, 10});
  EXPECT_EQ(c.shown, (TablePagination{1, 10}));
  ASSERT_TRUE(c.target);
  EXPECT_EQ(*c.target, (TablePagination{1, 10}));
  EXPECT_FALSE(clamp_page(15, {1, 10}).target);
  EXPECT_EQ(*clamp_page(0, {3, 0}).target, (TablePagination{0, 1}));
}

TEST(TablePages, ResetKeyComparesFieldByField) {
  PageResetKey a{"q", ColumnSort{"n", SortDirection::Ascending},
                 {{"n", FilterValue::of_number(1)}}, 5};
  PageResetKey b = a;
  EXPECT_TRUE(same_page_reset_key(a, b));
  b.sort->direction = SortDirection::Descending;
  EXPECT_FALSE(same_page_reset_key(a, b));
  b = a;
  b.filters[0].second = FilterValue::of_text("1");
  EXPECT_FALSE(same_page_reset_key(a, b));
  PageResetKey nan{"", std::nullopt, {{"n", FilterValue::of_number(kNaN)}}, 0};
  EXPECT_FALSE(same_page_reset_key(nan, nan));

  auto hash = [](const std::vector<ModelRow>& rows) {
    RowsHasher h;
    hash_row_list(h, rows);
    return h.finish();
  };
  std::vector<ModelRow> rows = {mrow("a", {{"n", num(1)}}), mrow("b")};
  const std::uint64_t before = hash(rows);
  EXPECT_EQ(hash(rows), before);
  rows[0].values[0].second = num(-0.0);
  EXPECT_NE(hash(rows), before);  // numbers by their bits
  rows[0].values[0].second = num(1);
  rows[1].children.push_back(mrow("b1"));
  EXPECT_NE(hash(rows), before);

  // Texts that differ only in where one field ends and the next begins, around whole words, and
  // in trailing zero bytes (the last word is zero-padded).
  using Rows = std::vector<ModelRow>;
  const std::vector<std::pair<Rows, Rows>> apart = {
      {{mrow("ab", {{"c", txt("")}})}, {mrow("a", {{"bc", txt("")}})}},
      {{mrow("abcdefgh", {{"i", txt("x")}})}, {mrow("abcdefghi", {{"", txt("x")}})}},
      {{mrow(std::string("a\0", 2))}, {mrow("a")}},
      {{mrow("k", {{"t", txt("12345678")}})}, {mrow("k", {{"t", txt("123456789")}})}},
      {{mrow("a"), mrow("b")}, {mrow("b"), mrow("a")}},
      // The same rows in the same preorder, under other parents.
      {{mrow("a", {}, {mrow("b")})}, {mrow("a"), mrow("b")}},
      {{mrow("a", {}, {mrow("b", {}, {mrow("c")})})}, {mrow("a", {}, {mrow("b"), mrow("c")})}},
      {{mrow("a"), mrow("b", {}, {mrow("c")})}, {mrow("a"), mrow("b"), mrow("c")}},
      {{mrow("a"), mrow("b", {}, {mrow("c")}), mrow("d")},
       {mrow("a"), mrow("b", {}, {mrow("c"), mrow("d")})}},
      {{mrow("a", {{"n", txt("1")}})}, {mrow("a", {{"n", num(1)}})}},
      // A number is kept as its 8 bytes: a text of the same bytes is another value.
      {{mrow("a", {{"n", txt(std::string("\0\0\0\0\0\0\xf0\x3f", 8))}})},
       {mrow("a", {{"n", num(1)}})}},
      {{mrow("a", {{"n", txt("")}})}, {mrow("a", {{"n", CellValue::empty()}})}},
  };
  for (const auto& [x, y] : apart) EXPECT_NE(hash(x), hash(y)) << x[0].key.str();

  // A change of any one byte of any key, column name or text, of any bit of a number, of a kind
  // or of a disabled flag, in rows with odd and even counts of values, texts of every length
  // around the word and chain boundaries, and children.
  std::vector<ModelRow> base = {
      mrow("k", {{"t", txt("")}, {"n", num(2.5)}, {"e", CellValue::empty()}}),
      mrow("row-1234", {{"a", txt("abc")}, {"bb", txt("abcdefg")}}),
      // Around where a column key (15 bytes) and a text (23) stop fitting in place.
      mrow("edge", {{"fifteen-bytes-k", txt("twenty-two-bytes-text.")},
                    {"sixteen-bytes-ke", txt("twenty-three-bytes-text")},
                    {"seven-b", txt("twenty-four-bytes-text..")}}),
      mrow("", {{"long column", txt("abcdefgh")}, {"x", txt("Berserk monster 123456")},
                {"y", num(-0.0)}, {"z", txt("ÉTOILE")}},
           {mrow("child", {{"c", txt("0123456789abcdef0")}})}),
  };
  const std::uint64_t base_hash = hash(base);
  std::size_t changes = 0;
  auto expect_changed = [&](const char* what) {
    EXPECT_NE(hash(base), base_hash) << what << " change " << changes;
    ++changes;
  };
  // Every key, column name and text, read as a string and written back whole.
  struct Slot {
    std::function<std::string()> get;
    std::function<void(const std::string&)> set;
  };
  std::vector<Slot> slots;
  std::vector<ModelRow*> all;
  for (ModelRow& r : base) {
    all.push_back(&r);
    for (ModelRow& c : r.children) all.push_back(&c);
  }
  for (ModelRow* r : all) {
    slots.push_back({[r] { return r->key; }, [r](const std::string& t) { r->key = t; }});
    for (auto& entry : r->values) {
      auto* e = &entry;
      slots.push_back(
          {[e] { return e->first.str(); }, [e](const std::string& t) { e->first = ColumnKey(t); }});
      if (e->second.kind() == CellValue::Kind::Text) {
        slots.push_back({[e] { return std::string(e->second.text()); },
                         [e](const std::string& t) { e->second = txt(t); }});
      }
    }
  }
  for (const Slot& slot : slots) {
    std::string text = slot.get();
    for (char& c : text) {
      for (const char flip : {'\x01', '\x80'}) {
        c = static_cast<char>(c ^ flip);
        slot.set(text);
        expect_changed("byte");
        c = static_cast<char>(c ^ flip);
      }
    }
    slot.set(text + '\0');  // a zero byte more
    expect_changed("length");
    slot.set(text);
  }
  for (ModelRow& r : base) {
    r.disabled = !r.disabled;
    expect_changed("disabled");
    r.disabled = !r.disabled;
    for (auto& [k, v] : r.values) {
      const CellValue kept = v;
      if (v.kind() == CellValue::Kind::Number) {
        for (int bit = 0; bit < 64; bit += 7) {
          const std::uint64_t bits = std::bit_cast<std::uint64_t>(kept.number()) ^ (1ULL << bit);
          v = num(std::bit_cast<double>(bits));
          expect_changed("number bit");
        }
      }
      v = v.kind() == CellValue::Kind::Empty ? txt("") : CellValue::empty();
      expect_changed("kind");
      v = kept;
    }
  }
  EXPECT_EQ(hash(base), base_hash);
}

// The rows hash is SipHash-1-3 under the zero key of the words fed, each as its 8 bytes least
// significant first: numbers by their bits, a text of up to 7 bytes as one word with its length in
// the top byte, a longer one as a word of its length with the top bit set and then its bytes
// zero-padded to whole words. Texts of every length around the word boundaries, and streams past
// 32 words, where the length byte wraps.
TEST(TablePages, TheRowsHashIsSipHashOfTheWordsFed) {
  using Item = std::variant<std::uint64_t, double, std::string>;
  auto put = [](std::vector<std::uint8_t>& out, std::uint64_t w) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
  };
  std::vector<std::vector<Item>> cases;
  for (std::size_t n = 0; n <= 41; ++n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text.push_back(static_cast<char>(0xe1 - 7 * i));
    cases.push_back({Item(text)});
    cases.push_back({Item(std::uint64_t{n}), Item(text), Item(1.5)});
  }
  cases.push_back({});
  cases.push_back({Item(-0.0), Item(kNaN), Item(std::uint64_t{0})});
  std::vector<Item> many;
  for (std::uint64_t i = 0; i < 40; ++i) {
    many.push_back(Item(i * 0x9e3779b97f4a7c15u));
    cases.push_back(many);
  }
  cases.push_back({Item(std::string(300, 'x')), Item(std::string("abc"))});

  for (const std::vector<Item>& items : cases) {
    RowsHasher h;
    std::vector<std::uint8_t> bytes;
    for (const Item& item : items) {
      if (const auto* w = std::get_if<std::uint64_t>(&item)) {
        h.add_u64(*w);
        put(bytes, *w);
      } else if (const auto* d = std::get_if<double>(&item)) {
        h.add_f64(*d);
        put(bytes, std::bit_cast<std::uint64_t>(*d));
      } else {
        const std::string& t = std::get<std::string>(item);
        h.add_text(t);
        if (t.size() < 8) {
          bytes.insert(bytes.end(), t.begin(), t.end());
          bytes.resize(bytes.size() + 7 - t.size(), 0);
          bytes.push_back(static_cast<std::uint8_t>(t.size()));
        } else {
          put(bytes, (std::uint64_t{t.size()} << 8) | (std::uint64_t{1} << 63));
          bytes.insert(bytes.end(), t.begin(), t.end());
          bytes.resize(bytes.size() + (8 - t.size() % 8) % 8, 0);
        }
      }
    }
    EXPECT_EQ(h.finish(), velpra::hash::siphash13(velpra::hash::SipKey{}, bytes))
        << items.size() << " items, " << bytes.size() << " bytes";
  }
}

// The pass that hashes the rows is the one that shows each row to the caller: every row once, in
// preorder, top-level ones marked, and where some row has children the preorder walk is given,
// whichever row the first children hang from. Its hash is the plain hash of the same rows.
TEST(TablePages, TheRowsHashVisitsEachRowOnceInPreorder) {
  struct Case {
    const char* name;
    std::vector<ModelRow> rows;
    std::vector<std::string> preorder;  // keys, top-level ones upper-cased
  };
  const Case cases[] = {
      {"flat", {mrow("a"), mrow("b"), mrow("c")}, {"A", "B", "C"}},
      {"none", {}, {}},
      {"children of the first row",
       {mrow("a", {}, {mrow("x"), mrow("y", {}, {mrow("z")})}), mrow("b")},
       {"A", "x", "y", "z", "B"}},
      {"children from a middle row on",
       {mrow("a"), mrow("b"), mrow("c", {}, {mrow("x")}), mrow("d"), mrow("e", {}, {mrow("y")})},
       {"A", "B", "C", "x", "D", "E", "y"}},
      {"children of the last row", {mrow("a"), mrow("b", {}, {mrow("x")})}, {"A", "B", "x"}},
  };
  auto upper = [](std::string k) {
    for (char& ch : k) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return k;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ModelRow> rows = c.rows;
    std::vector<std::string> seen;
    std::vector<ModelRow*> walk;
    RowsHasher visited;
    hash_row_list(
        visited, rows,
        [&](const ModelRow& r, bool top) { seen.push_back(top ? upper(r.key) : r.key.str()); }, &walk);
    EXPECT_EQ(seen, c.preorder);
    const bool trees = seen.size() != rows.size();
    ASSERT_EQ(walk.size(), trees ? seen.size() : 0);
    for (std::size_t i = 0; i < walk.size(); ++i) {
      EXPECT_EQ(upper(walk[i]->key), upper(seen[i])) << i;
    }
    RowsHasher plain;
    hash_row_list(plain, c.rows);
    EXPECT_EQ(visited.finish(), plain.finish());
  }
}

// The hash of rows given directly, fed one word at a time through two chains: the list's count and
// each row's key, flags, even values and children count into the main one, its odd values into the
// other, whose hash is the main chain's last word. Long and short lists in each chain (the length
// byte wraps past 32 words), flat rows before the first with children and a tree after it.
TEST(TablePages, TheRowsHashIsItsTwoChainsOfWords) {
  auto row = [](std::size_t i, std::size_t values) {
    ModelRow r = mrow("k" + std::to_string(i));
    r.disabled = i % 3 == 0;
    for (std::size_t v = 0; v < values; ++v) {
      const std::string column = "c" + std::to_string(v);
      if ((i + v) % 4 == 0) {
        r.values.emplace_back(column, num(static_cast<double>(i) / 3));
      } else if ((i + v) % 4 == 1) {
        r.values.emplace_back(column, CellValue::empty());
      } else {
        r.values.emplace_back(column, txt(std::string((i * 7 + v) % 40, 'a' + v % 26)));
      }
    }
    return r;
  };
  struct Case {
    const char* name;
    std::vector<ModelRow> rows;
  };
  std::vector<Case> cases;
  for (std::size_t values : {0, 1, 2, 5, 9}) {
    std::vector<ModelRow> flat;
    for (std::size_t i = 0; i < 30; ++i) flat.push_back(row(i, values));
    cases.push_back({"flat", flat});
    std::vector<ModelRow> trees = flat;
    for (std::size_t i = 10; i < 30; i += 4) {
      for (std::size_t c = 0; c < 3; ++c) {
        trees[i].children.push_back(row(100 + i * 10 + c, values));
        trees[i].children.back().children.push_back(row(1000 + i * 10 + c, values + 1));
      }
    }
    cases.push_back({"trees", trees});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RowsHasher main, odd;
    main.add_u64(c.rows.size());
    auto feed = [&](auto& self, const ModelRow& r) -> void {
      main.add_text(r.key);
      main.add_u64((r.values.size() << 1) | (r.disabled ? 1 : 0));
      for (std::size_t i = 0; i < r.values.size(); ++i) {
        (i % 2 == 0 ? main : odd).add_entry(r.values[i].first, r.values[i].second);
      }
      main.add_u64(r.children.size());
      for (const ModelRow& child : r.children) self(self, child);
    };
    for (const ModelRow& r : c.rows) feed(feed, r);
    main.add_u64(odd.finish());
    RowsHasher given;
    hash_row_list(given, c.rows);
    EXPECT_EQ(given.finish(), main.finish()) << c.rows.front().values.size() << " values a row";
  }
}

TEST(TableColumnWidths, BoundsExplicitAndEffective) {
  struct Case {
    ColumnSizing column;
    float min, max;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<Case> cases = {
      {{.compact = true}, 20, inf},
      {{}, 32, inf},
      {{.min_width = 50}, 50, inf},
      {{.min_width = 50, .max_width = 40}, 50, 50},
      {{.min_width = 10}, 32, inf},
      {{.min_width = 10, .compact = true}, 16, inf},
  };
  for (const Case& c : cases) {
    const ColumnBounds b = column_bounds(c.column);
    EXPECT_EQ(b.min, c.min);
    EXPECT_EQ(b.max, c.max);
  }
  ColumnSizing declared{.width = 10};
  EXPECT_EQ(explicit_column_width(declared, std::nullopt), 10.0f);  // no floor on a declaration
  EXPECT_EQ(explicit_column_width(declared, 12.0f), 32.0f);          // a stored width has it
  EXPECT_FALSE(explicit_column_width(ColumnSizing{}, std::nullopt));
  EXPECT_EQ(effective_column_width(ColumnSizing{.min_width = 80}, std::nullopt, 50), 80.0f);
  EXPECT_EQ(effective_column_width(ColumnSizing{}, std::nullopt, 50), 50.0f);
}

TEST(TableColumnWidths, DragsAndKeys) {
  EXPECT_EQ(dragged_column_width(100, 10, 22.4f, false, 32, 1000), 112.0f);
  EXPECT_EQ(dragged_column_width(100, 10, 22.5f, false, 32, 1000), 113.0f);
  EXPECT_EQ(dragged_column_width(100, 10, -200, false, 32, 1000), 32.0f);
  EXPECT_EQ(dragged_column_width(100, 10, 0, true, 32, 1000), 110.0f);  // left edge: widens
  // A measured start width with a fraction still gives a whole-pixel width.
  EXPECT_EQ(dragged_column_width(100.3f, 10, 22.4f, false, 32, 1000), 113.0f);
  EXPECT_EQ(dragged_column_width(100.3f, 10, 10, false, 32, 1000), 100.0f);
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    std::string key;
    bool shift, reversed;
    bool handled;
    std::optional<float> width;
  };
  const std::vector<Case> cases = {
      {"right", false, false, true, 32.0f},  // 10 + 10 raised to the minimum
      {"left", false, true, true, 32.0f},
      {"right", true, false, true, 32.0f},
      {"home", false, false, true, 32.0f},
      {"end", false, false, false, std::nullopt},
      {"delete", false, false, true, std::nullopt},
      {"backspace", false, false, true, std::nullopt},
      {"a", false, false, false, std::nullopt},
  };
  for (const Case& c : cases) {
    ResizeKeyResult r = resize_key(c.key, c.shift, c.reversed, 10, 32, inf);
    EXPECT_EQ(r.handled, c.handled) << c.key;
    EXPECT_EQ(r.width, c.width) << c.key;
  }
  EXPECT_EQ(resize_key("right", true, false, 100, 32, inf).width, 101.0f);
  EXPECT_EQ(resize_key("end", false, false, 100, 32, 300).width, 300.0f);
}

TEST(TableColumnWidths, GrowWeightsAndPinnedOffsets) {
  std::vector<ColumnSizing> cols = {{}, {.grow = true}, {.pin = ColumnPin::Left}};
  std::vector<std::optional<float>> expl = {std::nullopt, std::nullopt, std::nullopt};
  std::vector<float> widths = {50, 60, 70};
  EXPECT_EQ(column_grow_weights(cols, expl, widths), (std::vector<float>{0, 1, 0}));
  cols[1].grow = false;
  expl[1] = 60.0f;
  EXPECT_EQ(column_grow_weights(cols, expl, widths), (std::vector<float>{50, 0, 0}));

  std::vector<ColumnPin> pins = {ColumnPin::Left, ColumnPin::None, ColumnPin::Left,
                                 ColumnPin::Right, ColumnPin::Right};
  std::vector<float> w = {10, 20, 30, 40};  // the last width is missing: 0
  auto offsets = pinned_column_offsets(w, pins);
  EXPECT_EQ(offsets[0], 0.0f);
  EXPECT_FALSE(offsets[1]);
  EXPECT_EQ(offsets[2], 10.0f);
  EXPECT_EQ(offsets[3], 0.0f);
  EXPECT_EQ(offsets[4], 0.0f);
}

TEST(TableVirtualWindow, DrawsTheViewPlusOverscan) {
  // 20 rows of 10 px, rows 10–14 in view, overscan 2.
  VirtualRowWindow w = virtual_row_window(20, {}, 10, 100, 50, 2);
  EXPECT_EQ(w, (VirtualRowWindow{8, 17, 80, 30}));
  // Measured heights replace the estimate.
  std::vector<float> heights(20, 20);
  w = virtual_row_window(20, heights, 10, 100, 50, 0);
  EXPECT_EQ(w, (VirtualRowWindow{5, 8, 100, 240}));
  // Below the last row: nothing, one space of everything.
  EXPECT_EQ(virtual_row_window(5, {}, 10, 500, 50, 2), (VirtualRowWindow{5, 5, 50, 0}));
  EXPECT_EQ(virtual_row_window(5, {}, 0, 0, 50, 2), (VirtualRowWindow{}));
  EXPECT_EQ(virtual_row_window(5, {}, -1, 0, 50, 2), (VirtualRowWindow{}));
  EXPECT_EQ(virtual_row_window(0, {}, 10, 0, 50, 2), (VirtualRowWindow{}));
  // Part measured, the rest estimated: the jump agrees with a row-by-row walk.
  std::vector<float> some(3, 30);
  w = virtual_row_window(1000000, some, 53, 53.0f * 50000, 760, 8);
  const std::size_t first = static_cast<std::size_t>((53.0 * 50000 - 90) / 53) + 3;
  EXPECT_EQ(w.start, first - 8);
  EXPECT_FLOAT_EQ(w.space_above, 90 + 53.0f * static_cast<float>(w.start - 3));
}

// Long measured runs, passed a run at a time, give the rows and spaces a row-by-row walk gives.
TEST(TableVirtualWindow, LongMeasuredRunsAgreeWithARowByRowWalk) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> size(20, 90);
  std::vector<float> heights(5000);
  for (float& h : heights) h = random() % 9 == 0 ? 0.0f : size(random);  // some not measured
  const auto height = [&](std::size_t i) {
    return i < heights.size() && heights[i] > 0 ? static_cast<double>(heights[i]) : 53.0;
  };
  for (const std::size_t rows : {std::size_t{5000}, std::size_t{9000}}) {
    double total = 0;
    for (std::size_t i = 0; i < rows; ++i) total += height(i);
    for (const float offset : {0.0f, 1234.5f, 60000.0f, 171234.0f, 260000.0f, 400000.0f}) {
      std::size_t first = rows, last = rows - 1;
      double top = 0;
      for (std::size_t i = 0; i < rows; ++i) {
        const double bottom = top + height(i);
        if (first == rows && bottom > offset) first = i;
        if (first != rows && bottom >= offset + 700.0) {
          last = i;
          break;
        }
        top = bottom;
      }
      const VirtualRowWindow w = virtual_row_window(rows, heights, 53, offset, 700, 8);
      if (first == rows) {
        EXPECT_EQ(w.start, rows) << rows << " " << offset;
        continue;
      }
      const std::size_t start = first > 8 ? first - 8 : 0, end = std::min(rows, last + 9);
      double above = 0;
      for (std::size_t i = 0; i < start; ++i) above += height(i);
      EXPECT_EQ(w.start, start) << rows << " " << offset;
      EXPECT_EQ(w.end, end) << rows << " " << offset;
      EXPECT_NEAR(w.space_above, above, 0.05) << rows << " " << offset;
      EXPECT_NEAR(w.space_above + w.space_below, total - [&] {
        double drawn = 0;
        for (std::size_t i = start; i < end; ++i) drawn += height(i);
        return drawn;
      }(), 0.1) << rows << " " << offset;
    }
  }
}

// The windowed rule walks row by row where heights are known: compare with a plain walk.
TEST(TableVirtualWindow, AgreesWithAPlainWalk) {
  std::mt19937 rng(3);
  for (int round = 0; round < 300; ++round) {
    const std::size_t n = rng() % 40;
    std::vector<float> heights(rng() % 45);
    for (float& h : heights) h = static_cast<float>(rng() % 4) * 10;  // some 0: unmeasured
    const float est = 10, offset = static_cast<float>(rng() % 500), view = static_cast<float>(rng() % 120);
    const std::size_t over = rng() % 3;
    auto h = [&](std::size_t i) { return i < heights.size() && heights[i] > 0 ? heights[i] : est; };
    VirtualRowWindow want;
    if (n > 0) {
      std::optional<std::size_t> first, last;
      float top = 0;
      for (std::size_t i = 0; i < n; ++i) {
        const float bottom = top + h(i);
        if (!first && bottom > offset) first = i;
        if (first && !last && bottom >= offset + std::max(view, 1.0f)) last = i;
        top = bottom;
      }
      if (!first) {
        want = {n, n, top, 0};
      } else {
        if (!last) last = n - 1;
        want.start = *first > over ? *first - over : 0;
        want.end = std::min(n, *last + 1 + over);
        for (std::size_t i = 0; i < want.start; ++i) want.space_above += h(i);
        for (std::size_t i = want.end; i < n; ++i) want.space_below += h(i);
      }
    }
    ASSERT_EQ(virtual_row_window(n, heights, est, offset, view, over), want) << round;
  }
}

TEST(TableSpans, CoveredPlacesFollowRowAndColumnSpans) {
  // Row span 3 at row 1 of 4 covers rows 2 and 3.
  std::vector<std::vector<CellSpan>> spans(4);
  spans[1] = {{0, 1, 1}, {1, 1, 3}};
  auto grid = covered_cell_grid(spans, 4, 2);
  EXPECT_EQ(grid[2], (std::vector<bool>{false, true}));
  EXPECT_EQ(grid[3], (std::vector<bool>{false, true}));
  EXPECT_EQ(grid[1], (std::vector<bool>{false, false}));
  // Column span 5 at column 3 of 4 covers column 3 only.
  std::vector<std::vector<CellSpan>> wide = {{{3, 5, 2}}, {}};
  grid = covered_cell_grid(wide, 2, 4);
  EXPECT_EQ(grid[1], (std::vector<bool>{false, false, false, true}));
  // A cell that starts on a covered place covers nothing.
  std::vector<std::vector<CellSpan>> nested = {{{0, 1, 2}}, {{0, 1, 3}}, {}};
  grid = covered_cell_grid(nested, 3, 1);
  EXPECT_EQ(grid[2], (std::vector<bool>{false}));
  // Spans of 0 count as 1 for the start columns.
  std::vector<std::size_t> cs = {0, 2, 1}, rs = {1, 1, 1};
  auto list = cell_spans(cs, rs);
  EXPECT_EQ(list[1].start, 1u);
  EXPECT_EQ(list[2].start, 3u);
}

// A window of rows gets the flags the whole list gives it, reading only the rows above whose spans
// can reach into it (chains of spans included), each row once.
TEST(TableSpans, AWindowOfRowsMatchesTheWholeList) {
  std::mt19937 rng(11);
  for (int round = 0; round < 400; ++round) {
    const std::size_t rows = 1 + rng() % 40, columns = 1 + rng() % 5;
    std::vector<std::vector<CellSpan>> lists(rows);
    std::size_t longest = 1;
    for (auto& list : lists) {
      std::vector<std::size_t> cs, rs;
      for (std::size_t c = 0, n = rng() % (columns + 2); c < n; ++c) {
        cs.push_back(rng() % 3);  // 0 counts as 1
        rs.push_back(rng() % 4 == 0 ? rng() % 7 : 1);
        longest = std::max(longest, rs.back());
      }
      list = cell_spans(cs, rs);
    }
    const auto whole = covered_cell_grid(lists, rows, columns);
    const std::size_t first = rng() % rows;
    const std::size_t last = first + rng() % (rows - first + 1);
    std::vector<int> asked(rows, 0);
    RowsAbove above = rows_reaching(
        [&](std::size_t r) {
          ++asked[r];
          return lists[r];
        },
        first, longest);
    ASSERT_EQ(above.spans.size(), first - above.start) << round;
    for (std::size_t r = 0; r < rows; ++r) ASSERT_LE(asked[r], 1) << round << " row " << r;
    std::vector<std::vector<CellSpan>> window = above.spans;
    window.insert(window.end(), lists.begin() + first, lists.begin() + last);
    const auto part = covered_cell_grid(window, window.size(), columns);
    for (std::size_t r = first; r < last; ++r) {
      ASSERT_EQ(part[r - above.start], whole[r]) << "round " << round << " row " << r;
    }
  }
  // Without spans nothing above is read.
  int asked = 0;
  RowsAbove none = rows_reaching(
      [&](std::size_t) {
        ++asked;
        return std::vector<CellSpan>{};
      },
      1000000, 1);
  EXPECT_EQ(none.start, 1000000u);
  EXPECT_EQ(asked, 0);
}

TEST(TableSpans, CheckBoxesGoBeforeTheCellAtTheirColumn) {
  using P = std::vector<std::optional<std::size_t>>;
  const std::size_t none = static_cast<std::size_t>(-1);
  auto places = [](std::vector<std::size_t> spans, std::vector<std::size_t> selection,
                   std::size_t columns) {
    return checkbox_places(spans, selection, columns);
  };
  struct Case {
    std::vector<std::size_t> spans, selection;
    std::size_t columns;
    P want;
  } cases[] = {
      {{1, 1}, {0}, 3, {std::nullopt, 0, 1}},
      {{1, 1}, {1}, 3, {0, std::nullopt, 1}},
      {{0, 1}, {1}, 3, {0, std::nullopt, 1}},  // a span of 0 moves the position by 1
      {{2, 1}, {1}, 3, {0, 1}},                // spanned over: no check box
      {{1}, {2}, 3, {0}},                      // the cells run out before it
      {{1}, {1}, 2, {0}},                      // no own cell follows it
      {{}, {0}, 2, {}},
      {{1}, {0, 1}, 3, {std::nullopt, std::nullopt, 0}},  // two in a row before one cell
      {{1, 1, 1}, {0}, 1, {std::nullopt, 0, 1, 2}},  // cells past the last column follow
  };
  for (const auto& c : cases) {
    EXPECT_EQ(places(c.spans, c.selection, c.columns), c.want)
        << c.spans.size() << " cells, selection at " << (c.selection.empty() ? none : c.selection[0]);
  }
}

TEST(TableLoading, IndicatorOffsetsOverOneCycle) {
  struct Case {
    LoadingAnimation animation;
    float t, offset;
  };
  const std::vector<Case> cases = {
      {LoadingAnimation::Forward, 0, -0.5f},   {LoadingAnimation::Forward, 0.5f, 0.5f},
      {LoadingAnimation::Forward, 1, 1.5f},    {LoadingAnimation::Backward, 0, 1.0f},
      {LoadingAnimation::Backward, 1, -1.5f},  {LoadingAnimation::Swing, 0, -0.125f},
      {LoadingAnimation::Swing, 0.5f, 0.75f},  {LoadingAnimation::Swing, 1, -0.125f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(loading_indicator_offset(c.animation, c.t), c.offset, 1e-4f);
  }
  // Out and back: the way out mirrors the way back.
  EXPECT_NEAR(swing_easing(0.2f), 1 - swing_easing(0.7f), 1e-4f);
  EXPECT_GT(swing_easing(0.25f), 0.5f);  // the bezier leaves fast and settles
  // With motion off the bar only fades: furthest at both ends of the cycle, whole in the middle.
  for (const auto& [t, value] : {std::pair{0.0f, -0.5f}, {0.25f, -0.25f}, {0.5f, 0.0f}, {1.0f, -0.5f}}) {
    EXPECT_NEAR(still_loading_curve(t), value, 1e-6f) << t;
  }
}

TEST(TableLayoutMerge, HalfAPixelMovesAndVirtualWidthsOnlyGrow) {
  const TableLayout base{{100, 80}, {false, true}, {40, 40}, 48, 0};
  struct Case {
    const char* name;
    TableLayout next;
    bool virtualized;
    bool stored;
    std::vector<float> widths, heights;
  };
  const std::vector<Case> cases = {
      {"0.4 px everywhere", {{100.4f, 80.4f}, {false, true}, {40.4f, 39.6f}, 48.4f, 0.4f}, false,
       false, {100, 80}, {40, 40}},
      {"0.5 px on a width", {{100.5f, 80}, {false, true}, {40, 40}, 48, 0}, false, true,
       {100.5f, 80}, {40, 40}},
      {"0.5 px on the header", {{100, 80}, {false, true}, {40, 40}, 48.5f, 0}, false, true,
       {100, 80}, {40, 40}},
      {"narrower without virtualisation", {{60, 70}, {false, true}, {40, 40}, 48, 0}, false, true,
       {60, 70}, {40, 40}},
      {"narrower under virtualisation", {{60, 70}, {false, true}, {40, 40}, 48, 0}, true, true,
       {100, 70}, {40, 40}},  // the automatic column keeps its width
      {"an automatic column narrower under virtualisation", {{60, 80}, {false, true}, {40, 40}, 48,
       0}, true, false, {100, 80}, {40, 40}},
      // A column drawn at its explicit width still keeps what its cells measure.
      {"an explicit column's measure alone", {{100, 95}, {false, true}, {40, 40}, 48, 0}, false,
       true, {100, 95}, {40, 40}},
      {"an explicit column's measure with a new height",
       {{100, 95}, {false, true}, {40, 41}, 48, 0}, true, true, {100, 95}, {40, 41}},
      {"an unmeasured row keeps its height", {{100, 80}, {false, true}, {0, 50}, 48, 0}, false,
       true, {100, 80}, {40, 50}},
      {"a flag change", {{100, 80}, {false, false}, {40, 40}, 48, 0}, false, true, {100, 80},
       {40, 40}},
  };
  for (const Case& c : cases) {
    TableLayout stored = base;
    EXPECT_EQ(merge_table_layout(stored, c.next, c.virtualized, 0, 2), c.stored) << c.name;
    EXPECT_EQ(stored.column_widths, c.widths) << c.name;
    EXPECT_EQ(stored.row_heights, c.heights) << c.name;
  }
  // Under virtualisation the rows measured land at their places; the others stay.
  TableLayout stored = base;
  EXPECT_TRUE(merge_table_layout(stored, {{100, 80}, {false, true}, {30}, 48, 0}, true, 5, 6));
  EXPECT_EQ(stored.row_heights, (std::vector<float>{40, 40, 0, 0, 0, 30}));
  // The list follows the number of shown rows, virtualised or not: fewer rows (a search) drop
  // the heights past them, so rows shown again later start from the estimate.
  for (const bool virtualized : {false, true}) {
    TableLayout fewer = base;
    EXPECT_TRUE(merge_table_layout(fewer, {{100, 80}, {false, true}, {40}, 48, 0}, virtualized, 0, 1))
        << virtualized;
    EXPECT_EQ(fewer.row_heights, (std::vector<float>{40})) << virtualized;
    EXPECT_TRUE(merge_table_layout(fewer, {{100, 80}, {false, true}, {40}, 48, 0}, virtualized, 0, 3))
        << virtualized;
    EXPECT_EQ(fewer.row_heights, (std::vector<float>{40, 0, 0})) << virtualized;
  }
}

}  // namespace
}  // namespace vorl::components

#pragma GCC diagnostic pop
