#pragma once
// The order of rows under a column sort. Values compare as: numbers by value (−0 equal to 0),
// then NaN, then texts by their lower-cased bytes; descending reverses exactly that. Empty values
// and missing entries go last in both directions and keep their input order. Each value is
// lower-cased once per sort, and every sort is stable.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ui-library/components/collections/table_values.h"
#include "ui-library/components/data_table/column_sort.h"

namespace vorl::components {

enum class SortOrder : signed char { Less = -1, Equal = 0, Greater = 1 };

// The order of two values that are not empty (ascending); a NaN equals every number.
SortOrder compare_sort_values(const CellValue& a, const CellValue& b);

// A value made ready for comparing: its class (number, NaN, text, empty), number and
// lower-cased text.
struct SortKey {
  unsigned char rank = 3;  // 0 number, 1 NaN, 2 text, 3 empty
  double number = 0;
  std::string text;
};
SortKey make_sort_key(const CellValue& value);

// Strictly before under `direction`, empty keys last.
bool sort_key_before(const SortKey& a, const SortKey& b, SortDirection direction);

// The keys of one sort, made once: each value's class and number, or its lower-cased text in one
// shared buffer, with its position. Sorting then compares plain numbers, or texts 8 bytes at a
// time as whole numbers.
class SortKeyTable {
 public:
  explicit SortKeyTable(std::size_t expected = 0);
  ~SortKeyTable();
  SortKeyTable(const SortKeyTable&) = delete;
  SortKeyTable& operator=(const SortKeyTable&) = delete;
  // The value of the next position; none or an empty value sorts last.
  void add(const CellValue* value) { add(value, count_); }
  // The value of `position`, which must be greater than every position added before: the order
  // then holds these positions, and equal values keep the order they were added in.
  void add(const CellValue* value, std::size_t position);
  // Whether some value is not empty.
  bool any() const { return count_ > empties_.size(); }
  // Positions 0..n−1 in order, stable; the table is spent.
  std::vector<std::size_t> take_order(SortDirection direction);

  struct NumberKey {
    std::uint64_t order;  // a whole number ordered as the value ascending (−0 as 0)
    std::size_t position;
  };
  struct TextKey {
    std::uint64_t prefix;  // 8 bytes of the text being compared, big-endian, zero-padded
    std::size_t position;
    std::size_t offset, length;
  };

 private:
  std::vector<NumberKey> numbers_;
  std::vector<TextKey> texts_;
  std::vector<std::size_t> nans_, empties_;
  std::string bytes_;
  std::size_t count_ = 0;

  // Hands the large buffers on to the next table made on this thread.
  void give_back_buffers();
};

// The stable order of positions 0..n−1 of `values`; the identity when every value is empty.
std::vector<std::size_t> sorted_positions(std::span<const std::optional<CellValue>> values,
                                          SortDirection direction);

// The row's value under `key`: the first entry of that key, none when there is none. Its place
// is left in `hint`, where the next rows of the table most likely hold theirs.
template <class Row>
const CellValue* row_value_near(const Row& row, const std::string& key, std::size_t& hint) {
  for (std::size_t i = 0; i < row.values.size(); ++i) {
    if (row.values[i].first == key) {
      hint = i;
      return &row.values[i].second;
    }
  }
  return nullptr;
}

// Whether row `a` goes strictly before row `b` under `sort`, by the first entry of each row under
// the sort's key; rows without one go last. The order `sort_row_list` gives a list.
template <class Row>
bool compare_rows_by_column(const ColumnSort& sort, const Row& a, const Row& b) {
  std::size_t hint = 0;
  const CellValue* va = row_value_near(a, sort.column, hint);
  const CellValue* vb = row_value_near(b, sort.column, hint);
  return sort_key_before(va ? make_sort_key(*va) : SortKey{}, vb ? make_sort_key(*vb) : SortKey{},
                         sort.direction);
}

// Asks for the whole of `item` to be brought near: a row is a few cache lines.
template <class T>
void prefetch_whole(const T* item) {
  const char* at = reinterpret_cast<const char*>(item);
  for (std::size_t b = 0; b < sizeof(T); b += 64) __builtin_prefetch(at + b);
}

// Puts the item at `order[j]` at j for every j, in place, each moved once; `order` is spent. A
// fresh list of 100,000 rows would be 20 MB to fault in and another walk to free, and walking
// each cycle reads one row from afar where the copy reads one and writes one.
template <class T>
void permute_in_place(std::vector<T>& items, std::vector<std::size_t>& order) {
  // The rows a cycle reaches next are asked for this many steps before they are moved.
  constexpr std::size_t kAhead = 12;
  const std::size_t n = items.size();
  for (std::size_t start = 0; start < n; ++start) {
    if (order[start] == start) continue;
    std::size_t ahead = start;
    for (std::size_t d = 0; d < kAhead; ++d) {
      ahead = order[ahead];
      if (ahead == start) break;
      prefetch_whole(&items[ahead]);
    }
    T held = std::move(items[start]);
    std::size_t j = start;
    for (;;) {
      const std::size_t from = order[j];
      order[j] = j;  // placed: the outer walk passes it by
      if (from == start) {
        items[j] = std::move(held);
        break;
      }
      if (ahead != start) {
        ahead = order[ahead];
        if (ahead != start) prefetch_whole(&items[ahead]);
      }
      items[j] = std::move(items[from]);
      j = from;
    }
  }
}

// Sorts `rows` in place by `sort`, and every child list below, each by itself.
template <class Row>
void sort_row_list(std::vector<Row>& rows, const ColumnSort& sort) {
  const std::size_t n = rows.size();
  if (n > 1) {
    // Each row's values, and a long text's bytes, sit in blocks of their own that are rarely in
    // the rows' order: a row is asked for far ahead, its values block (up to the entry the last
    // row held the key at) nearer, and the text itself nearer still, so the waits overlap.
    constexpr std::size_t kAhead = 24;
    using Entry = typename decltype(Row::values)::value_type;
    SortKeyTable keys(n);
    std::size_t hint = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (i + kAhead < n) __builtin_prefetch(&rows[i + kAhead].values);
      if (i + kAhead / 2 < n) {
        const auto& ahead = rows[i + kAhead / 2].values;
        const char* block = reinterpret_cast<const char*>(ahead.data());
        const std::size_t upto = std::min(hint + 1, ahead.size()) * sizeof(Entry);
        for (std::size_t b = 0; b < upto; b += 64) __builtin_prefetch(block + b);
      }
      if (i + kAhead / 4 < n) {
        const auto& ahead = rows[i + kAhead / 4].values;
        if (hint < ahead.size()) __builtin_prefetch(ahead[hint].second.packed().data());
      }
      keys.add(row_value_near(rows[i], sort.column, hint));
    }
    if (keys.any()) {
      std::vector<std::size_t> order = keys.take_order(sort.direction);
      permute_in_place(rows, order);
    }
  }
  for (Row& r : rows) {
    if (!r.children.empty()) sort_row_list(r.children, sort);
  }
}

}  // namespace vorl::components
