#include "ui-library/components/collections/table_sort.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string_view>

#include "base/text/case_mapping.h"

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

SortKeyTable::SortKeyTable(std::size_t expected) {
  numbers_.reserve(expected);
  texts_.reserve(expected);
}

void SortKeyTable::add(const CellValue* value) {
  const std::size_t position = count_++;
  if (!value || value->is_empty()) {
    empties_.push_back(position);
    return;
  }
  if (value->kind == CellValue::Kind::Number) {
    if (std::isnan(value->number)) {
      nans_.push_back(position);
    } else {
      numbers_.push_back({value->number, position});
    }
    return;
  }
  const std::size_t offset = bytes_.size();
  velpra::text::append_lowercase(value->text, bytes_);
  const std::size_t length = bytes_.size() - offset;
  std::uint64_t prefix = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    const auto byte = i < length ? static_cast<unsigned char>(bytes_[offset + i]) : 0u;
    prefix = (prefix << 8) | byte;
  }
  texts_.push_back({prefix, position, offset, length});
}

std::vector<std::size_t> SortKeyTable::take_order(SortDirection direction) {
  const bool up = direction == SortDirection::Ascending;
  // Equal keys keep their input order in both directions.
  std::sort(numbers_.begin(), numbers_.end(), [up](const NumberKey& a, const NumberKey& b) {
    if (a.value != b.value) return up ? a.value < b.value : a.value > b.value;
    return a.position < b.position;
  });
  const std::string_view bytes = bytes_;
  std::sort(texts_.begin(), texts_.end(), [up, bytes](const TextKey& a, const TextKey& b) {
    if (a.prefix != b.prefix) return up ? a.prefix < b.prefix : a.prefix > b.prefix;
    const int c = bytes.substr(a.offset, a.length).compare(bytes.substr(b.offset, b.length));
    if (c != 0) return up ? c < 0 : c > 0;
    return a.position < b.position;
  });
  std::vector<std::size_t> order;
  order.reserve(count_);
  auto put_numbers = [&] {
    for (const NumberKey& k : numbers_) order.push_back(k.position);
  };
  auto put_texts = [&] {
    for (const TextKey& k : texts_) order.push_back(k.position);
  };
  if (up) {
    put_numbers();
    order.insert(order.end(), nans_.begin(), nans_.end());
    put_texts();
  } else {
    put_texts();
    order.insert(order.end(), nans_.begin(), nans_.end());
    put_numbers();
  }
  order.insert(order.end(), empties_.begin(), empties_.end());
  *this = SortKeyTable();
  return order;
}

std::vector<std::size_t> sorted_positions(std::span<const std::optional<CellValue>> values,
                                          SortDirection direction) {
  SortKeyTable keys(values.size());
  for (const auto& v : values) keys.add(v ? &*v : nullptr);
  return keys.take_order(direction);
}

}  // namespace vorl::components
