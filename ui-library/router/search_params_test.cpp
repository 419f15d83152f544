/*
 * Pins the text forms of search parameters: decoding and encoding of queries, grouping by name,
 * and the text of each kind of JSON value.
 */
#include "ui-library/router/search_params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vorl::router {
namespace {

TEST(SearchParams, ParseKeepsRepeatsAndDecodesFormStyle) {
  // The piece between the two "&" is empty and vanishes, while "b" and "=c" keep an empty value
  // and an empty name. %41 becomes A, but %zz is no escape and stays as written.
  EXPECT_EQ(parse_search_params("a=1&&a=2&b&=c&x+y=%41%zz"),
            (SearchParams{{"a", "1"}, {"a", "2"}, {"b", ""}, {"", "c"}, {"x y", "A%zz"}}));
  // "+" becomes a space and %2B a real plus, so the two stay distinct. The lone byte FF is not
  // UTF-8 and becomes U+FFFD.
  EXPECT_EQ(parse_search_params("q=a%2Bb+c&e=%C3%A9&bad=%FF"),
            (SearchParams{{"q", "a+b c"}, {"e", "\xC3\xA9"}, {"bad", "\xEF\xBF\xBD"}}));
  EXPECT_EQ(parse_search_params(""), SearchParams{});
}

TEST(SearchParams, EncodeWritesFormStyleWithUpperCaseHex) {
  EXPECT_EQ(encode_search_params({{"a b", "c&d"}, {"e", ""}}), "a+b=c%26d&e=");
  EXPECT_EQ(encode_search_params({{"q", "\xC3\xA9*-._~/"}}), "q=%C3%A9*-._%7E%2F");
  EXPECT_EQ(encode_search_params({}), "");
  // The value holds "+" and "=", which would be read as a space and a separator if they were
  // written plainly.
  const SearchParams pairs{{"x y", "1+2=3"}, {"x y", "\xE2\x80\xA0"}};
  EXPECT_EQ(parse_search_params(encode_search_params(pairs)), pairs);
}

TEST(SearchParams, GroupsByFirstOccurrenceAndPointsIntoThePairs) {
  const SearchParams pairs{{"a", "1"}, {"b", "2"}, {"a", "3"}, {"c", "4"}};
  const std::string_view b[] = {"b"};
  const std::string_view known[] = {"c", "a"};

  auto groups = group_search_params(pairs, b, {}, false);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].name, "a");
  EXPECT_EQ(groups[0].values, (std::vector<std::string_view>{"1", "3"}));
  // Equal addresses prove that the value is a view into the pairs, not a copy.
  EXPECT_EQ(groups[0].values[1].data(), pairs[2].second.data());
  EXPECT_EQ(groups[1].name, "c");

  groups = group_search_params(pairs, {}, known, true);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].name, "a");  // the order of the pairs, not of the known names
  EXPECT_EQ(groups[1].name, "c");

  EXPECT_TRUE(group_search_params(pairs, {}, {}, true).empty());
  EXPECT_EQ(group_search_params(pairs, {}, {}, false).size(), 3u);
}

TEST(SearchParams, ValueTextsOfJsonValues) {
  using velpra::json::Array;
  using velpra::json::Object;
  using velpra::json::Value;
  // The largest unsigned 64-bit value is in the list because neither a signed integer nor a double
  // can hold it exactly.
  struct Case {
    Value value;
    std::optional<std::string> text;
  } cases[] = {
      {Value(true), "true"},
      {Value(false), "false"},
      {Value(42), "42"},
      {Value(std::int64_t{-7}), "-7"},
      {Value(std::uint64_t{18446744073709551615u}), "18446744073709551615"},
      {Value(2.5), "2.5"},
      {Value(0.1), "0.1"},
      {Value("a b"), "a b"},
      {Value(""), ""},
      {Value(nullptr), std::nullopt},
      {Value(Array{Value(1)}), std::nullopt},
      {Value(Object{}), std::nullopt},
      {Value(std::numeric_limits<double>::quiet_NaN()), std::nullopt},
      {Value(std::numeric_limits<double>::infinity()), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(search_value_to_string(c.value), c.text);
  // A fraction reads back as the same number.
  const double third = 1.0 / 3;
  EXPECT_EQ(std::stod(*search_value_to_string(Value(third))), third);
}

}  // namespace
}  // namespace vorl::router
