#pragma once
// The values a table reads to search, filter and sort its rows: a cell's value (text, number or
// nothing), a column filter's value, and the tests between them. Texts are compared lower-cased;
// a number reads as its shortest plain decimal text ("2.5", "13", "NaN"). UI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorl::components {

struct CellValue {
  enum class Kind : std::uint8_t { Empty, Text, Number };
  Kind kind = Kind::Empty;
  std::string text;
  double number = 0;

  static CellValue of_text(std::string t) { return {Kind::Text, std::move(t), 0}; }
  static CellValue of_number(double n) { return {Kind::Number, {}, n}; }
  static CellValue empty() { return {}; }
  bool is_empty() const { return kind == Kind::Empty; }
};

struct FilterValue {
  enum class Kind : std::uint8_t { Text, Number };
  Kind kind = Kind::Text;
  std::string text;
  double number = 0;

  static FilterValue of_text(std::string t) { return {Kind::Text, std::move(t), 0}; }
  static FilterValue of_number(double n) { return {Kind::Number, {}, n}; }
};

// Same kind and value; numbers as floats, so a NaN filter never equals itself.
bool same_filter_value(const FilterValue& a, const FilterValue& b);

// (column key, value) pairs; a row must pass all of them.
using TableColumnFilters = std::vector<std::pair<std::string, FilterValue>>;
bool same_filters(const TableColumnFilters& a, const TableColumnFilters& b);

// A column's own filter test: the row's value (none when missing or empty) and the filter.
using ColumnFilterTest = std::function<bool(const std::optional<CellValue>&, const FilterValue&)>;

// A filter entry joined with the test of the first column of its key, if that column has one.
struct ResolvedFilter {
  std::string column;
  FilterValue value;
  std::shared_ptr<const ColumnFilterTest> test;
};

// Lower case by the Unicode default mapping (final sigma included).
std::string table_lowercase(std::string_view text);

// A value's text: the text itself, a number's plain decimal, "" for nothing.
std::string cell_value_text(const CellValue& value);

// The value's lower-cased text contains `needle` (already lower-cased); nothing never does.
// `scratch` holds the lower-cased text, so a pass over many values allocates little.
bool value_contains_text(const CellValue& value, std::string_view needle, std::string& scratch);

// The built-in filter test.
bool filter_value_matches(const std::optional<CellValue>& value, const FilterValue& filter);

// Whether `value` (none when missing or empty) passes `filter`: its column's test, else the
// built-in one.
bool passes_filter(const std::optional<CellValue>& value, const ResolvedFilter& filter);

}  // namespace vorl::components
