/*
 * Stores a chart's columns and answers lookups by row, where row 0 is the entry at `start`. Writes
 * through the setters raise the revision, while construction and copying draw a new id, so a copy
 * that is changed later cannot be mistaken for its source.
 */
#include "ui-library/components/chart/data.h"

#include <algorithm>
#include <atomic>
#include <limits>

namespace vorl::components {

namespace {
// Ids begin at 1, and the atomic counter keeps them distinct when charts are built on several
// threads.
std::uint64_t next_chart_data_id() {
  static std::atomic<std::uint64_t> counter{0};
  return ++counter;
}
}  // namespace

ChartData::ChartData() : id_(next_chart_data_id()) {}

ChartData::ChartData(const ChartData& other)
    : x_kind(other.x_kind),
      categories(other.categories),
      x_numbers(other.x_numbers),
      columns(other.columns),
      start(other.start),
      id_(next_chart_data_id()),
      revision_(other.revision_) {}

ChartData& ChartData::operator=(const ChartData& other) {
  // Self-assignment changes no values, so it keeps the id and what is cached under it.
  if (this != &other) {
    x_kind = other.x_kind;
    categories = other.categories;
    x_numbers = other.x_numbers;
    columns = other.columns;
    start = other.start;
    id_ = next_chart_data_id();
    revision_ = other.revision_;
  }
  return *this;
}

ChartData ChartData::with_categories(std::vector<std::string> categories) {
  ChartData d;
  d.x_kind = ChartXKind::Categories;
  d.categories = std::move(categories);
  return d;
}

ChartData ChartData::with_numbers(std::vector<double> xs) {
  ChartData d;
  d.x_kind = ChartXKind::Numbers;
  d.x_numbers = std::move(xs);
  return d;
}

ChartData& ChartData::set_column(std::string key, std::vector<double> values) {
  ++revision_;
  for (ChartColumn& c : columns) {
    if (c.key == key) {
      c.values = std::move(values);
      return *this;
    }
  }
  columns.push_back({std::move(key), std::move(values)});
  return *this;
}

ChartData& ChartData::set_categories(std::vector<std::string> list) {
  ++revision_;
  x_kind = ChartXKind::Categories;
  categories = std::move(list);
  // Drops the old numbers, which entry_count and x_value would no longer read.
  x_numbers.clear();
  return *this;
}

std::size_t ChartData::entry_count() const {
  switch (x_kind) {
    case ChartXKind::Categories:
      return categories.size();
    case ChartXKind::Numbers:
      return x_numbers.size();
    case ChartXKind::None:
      break;
  }
  std::size_t n = 0;
  for (const ChartColumn& c : columns) n = std::max(n, c.values.size());
  return n;
}

std::size_t ChartData::rows() const {
  const std::size_t n = entry_count();
  // Comparing first keeps the unsigned subtraction from wrapping when `start` is past the end.
  return n > start ? n - start : 0;
}

const ChartColumn* ChartData::column(std::string_view key) const {
  for (const ChartColumn& c : columns)
    if (c.key == key) return &c;
  return nullptr;
}

std::optional<double> ChartData::value(std::string_view key, std::size_t row) const {
  const ChartColumn* c = column(key);
  // Tests start + row against the size without adding, so a huge `start` cannot overflow. With 5
  // values and start 3, row 1 passes (3 < 4) and reads entry 4; row 2 fails (3 >= 3).
  if (!c || row >= c->values.size() || start >= c->values.size() - row) return std::nullopt;
  return c->values[start + row];
}

double ChartData::x_value(std::size_t row) const {
  if (x_kind == ChartXKind::Numbers) {
    if (start < x_numbers.size() && row < x_numbers.size() - start) return x_numbers[start + row];
    return std::numeric_limits<double>::quiet_NaN();
  }
  return static_cast<double>(row);
}

}  // namespace vorl::components
