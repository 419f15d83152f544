/*
 * Checks the CSV text byte for byte, then the chart data it is built from. The CSV cases cover
 * line ends, quoted headers and labels, plain decimals and empty fields. The data cases cover ids,
 * revisions, replaced columns and how `start` shifts the rows.
 */
#include "ui-library/components/chart/scale/csv.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "ui-library/components/chart/data.h"

namespace vorl::components {
namespace {

TEST(ChartCsv, ExactBytes) {
  ChartData d = ChartData::with_numbers({1, 2, 3});
  // NaN must leave an empty field, and 1e21 must be written out in full, without an exponent.
  d.set_column("a", {4, std::numeric_limits<double>::quiet_NaN(), 1e21});
  d.set_column("b", {1.5e-7, -1234.5});  // shorter than the x column
  const std::string text = chart_csv_text(d, "X", {{"a", "A"}, {"b", "B,C"}},
                                          [](std::size_t r) { return std::to_string(r); });
  EXPECT_EQ(text,
            "X,A,\"B,C\"\r\n"
            "0,4,0.00000015\r\n"
            "1,,-1234.5\r\n"
            "2,1000000000000000000000,\r\n");
  // A series without a column keeps its header and empty fields.
  EXPECT_EQ(chart_csv_text(d, "X", {{"zz", "Z"}}, [](std::size_t) { return "Mar 5, 2024"; }),
            "X,Z\r\n\"Mar 5, 2024\",\r\n\"Mar 5, 2024\",\r\n\"Mar 5, 2024\",\r\n");
}

TEST(ChartCsv, FieldEscaping) {
  struct Case {
    const char* in;
    const char* escaped;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"Sales,net", "\"Sales,net\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"\rx", "\"\rx\""},
      // Nothing else is touched: a leading sign or "=" stays as it is.
      {"-5", "-5"},
      {"=SUM(A1)", "=SUM(A1)"},
      {"+1", "+1"},
      {"\tx", "\tx"},
      {"caf\u00e9 \u201cnoir\u201d", "caf\u00e9 \u201cnoir\u201d"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(csv_escape_field(c.in), c.escaped) << c.in;
  EXPECT_EQ(csv_number_field(-5), "-5");
  // Negative zero keeps its sign.
  EXPECT_EQ(csv_number_field(-0.0), "-0");
  EXPECT_EQ(csv_number_field(std::numeric_limits<double>::infinity()), "");
}

TEST(ChartData, CopiesAndRevisions) {
  ChartData a;
  ChartData b;
  EXPECT_NE(a.id(), b.id());
  a.set_column("x", {1, 2});
  a.set_column("y", {3});
  a.set_column("x", {5});
  // Three calls give revision 3 but two columns: setting "x" again replaces its values in place
  // and still counts.
  EXPECT_EQ(a.revision(), 3u);
  ASSERT_EQ(a.columns.size(), 2u);
  EXPECT_EQ(a.columns[0].key, "x");
  EXPECT_EQ(a.columns[0].values, std::vector<double>{5});
  const ChartData copy = a;
  // A copy gets its own id but keeps the revision, so the revision alone does not tell two data
  // sets apart.
  EXPECT_NE(copy.id(), a.id());
  EXPECT_EQ(copy.revision(), a.revision());
  // Rows: the x column decides; without one the longest value column.
  EXPECT_EQ(a.rows(), 1u);
  // A start past the single x entry gives zero rows, not a wrapped unsigned difference.
  a.start = 4;
  EXPECT_EQ(a.rows(), 0u);
  ChartData cats = ChartData::with_categories({"Mon", "Tue", "Wed"});
  cats.start = 1;
  EXPECT_EQ(cats.rows(), 2u);
  cats.set_column("v", {1, 2, 3});
  // Row 1 with start 1 reads entry 2, which is 3; row 2 would read entry 3, past the end.
  EXPECT_EQ(cats.value("v", 1), 3);
  EXPECT_EQ(cats.value("v", 2), std::nullopt);
  // Numbers turned into categories: the categories count, the revision rises.
  ChartData nums = ChartData::with_numbers({1, 2, 3, 4});
  nums.set_categories({"a", "b"});
  EXPECT_EQ(nums.x_kind, ChartXKind::Categories);
  EXPECT_EQ(nums.rows(), 2u);
  // The x value is now the category's position, 1, not the earlier number 2.
  EXPECT_EQ(nums.x_value(1), 1);
  EXPECT_EQ(nums.revision(), 1u);
}

}  // namespace
}  // namespace vorl::components
