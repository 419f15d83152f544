#include "ui-library/components/collections/table_sort.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace vorl::components {

SortKey make_sort_key(const CellValue& value) {
  SortKey k;
  switch (value.kind) {
    case CellValue::Kind::Number:
      k.rank = std::isnan(value.number) ? 1 : 0;
      k.number = value.number;
      break;
    case CellValue::Kind::Text:
      k.rank = 2;
      k.text = table_lowercase(value.text);
      break;
    case CellValue::Kind::Empty:
      k.rank = 3;
      break;
  }
  return k;
}

namespace {

// Ascending comparison of two keys that are not empty.
int compare_sort_keys(const SortKey& a, const SortKey& b) {
  if (a.rank != b.rank) return a.rank < b.rank ? -1 : 1;
  if (a.rank == 0) return a.number < b.number ? -1 : (b.number < a.number ? 1 : 0);
  if (a.rank == 2) {
    int c = a.text.compare(b.text);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  return 0;
}

}  // namespace

SortOrder compare_sort_values(const CellValue& a, const CellValue& b) {
  return static_cast<SortOrder>(compare_sort_keys(make_sort_key(a), make_sort_key(b)));
}

bool sort_key_before(const SortKey& a, const SortKey& b, SortDirection direction) {
  if ((a.rank == 3) != (b.rank == 3)) return b.rank == 3;
  if (a.rank == 3) return false;
  int c = compare_sort_keys(a, b);
  return direction == SortDirection::Ascending ? c < 0 : c > 0;
}

std::vector<std::size_t> sorted_positions(std::span<const std::optional<CellValue>> values,
                                          SortDirection direction) {
  std::vector<std::size_t> order(values.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::vector<SortKey> keys;
  keys.reserve(values.size());
  bool any = false;
  for (const auto& v : values) {
    keys.push_back(v ? make_sort_key(*v) : SortKey{});
    any = any || keys.back().rank != 3;
  }
  if (!any || values.size() < 2) return order;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return sort_key_before(keys[a], keys[b], direction);
  });
  return order;
}

}  // namespace vorl::components
