/*
 * Decides whether a cell's value passes a search or a column filter, and whether two filter lists
 * are equal. A column's own test takes precedence in passes_filter; without one,
 * filter_value_matches compares two numbers by value and otherwise looks for the filter's text
 * inside the value's lower-cased text. The functions keep no changing state between calls.
 */
#include "ui-library/components/collections/table_values.h"

#include <algorithm>
#include <cmath>

#include "base/text/case_mapping.h"
#include "base/text/float_text.h"

namespace vorl::components {

bool same_filter_value(const FilterValue& a, const FilterValue& b) {
  if (a.kind != b.kind) return false;
  if (a.kind == FilterValue::Kind::Number) return a.number == b.number;
  return a.text == b.text;
}

bool same_filters(const TableColumnFilters& a, const TableColumnFilters& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Compared place by place, so the same filters in another order count as different.
    if (a[i].first != b[i].first || !same_filter_value(a[i].second, b[i].second)) return false;
  }
  return true;
}

std::string table_lowercase(std::string_view text) { return velpra::text::lowercase(text); }

std::string cell_value_text(const CellValue& value) {
  switch (value.kind()) {
    case CellValue::Kind::Text:
      return std::string(value.text());
    case CellValue::Kind::Number:
      return velpra::text::plain_decimal(value.number());
    case CellValue::Kind::Empty:
      break;
  }
  return {};
}

bool value_contains_text(const CellValue& value, std::string_view needle, std::string& scratch) {
  if (value.is_empty()) return false;
  if (needle.empty()) return true;
  scratch.clear();
  if (value.kind() == CellValue::Kind::Text) {
    velpra::text::append_lowercase(value.text(), scratch);
  } else {
    // Lower-casing matters for a number too: NaN reads as "NaN" and must be found by the needle
    // "nan".
    velpra::text::append_lowercase(velpra::text::plain_decimal(value.number()), scratch);
  }
  return scratch.find(needle) != std::string::npos;
}

bool filter_value_matches(const std::optional<CellValue>& value, const FilterValue& filter) {
  if (!value || value->is_empty()) return false;
  if (filter.kind == FilterValue::Kind::Number) {
    // Exact here, so a number filter of 13 rejects the number 130, yet it accepts the text "Room
    // 130" below, as does a text filter "13" the number 130.
    if (value->kind() == CellValue::Kind::Number) return value->number() == filter.number;
    return table_lowercase(value->text()).find(velpra::text::plain_decimal(filter.number)) !=
           std::string::npos;
  }
  if (filter.text.empty()) return true;
  return table_lowercase(cell_value_text(*value)).find(table_lowercase(filter.text)) !=
         std::string::npos;
}

bool passes_filter(const std::optional<CellValue>& value, const ResolvedFilter& filter) {
  // An empty value is given as none; any other is passed as it is, not copied.
  static const std::optional<CellValue> kNone;
  // Both branches are const lvalues of one type, so the reference binds without a temporary copy.
  const std::optional<CellValue>& given = value && value->is_empty() ? kNone : value;
  // The second check skips a std::function holding no target, whose call would throw.
  if (filter.test && *filter.test) return (*filter.test)(given, filter.value);
  return filter_value_matches(given, filter.value);
}

}  // namespace vorl::components
