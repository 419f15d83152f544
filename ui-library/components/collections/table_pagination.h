#pragma once
// Pages of a table's body rows: how many there are, which rows a page shows, and the key whose
// change sends a paginated table back to its first page.

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "ui-library/components/collections/table_values.h"
#include "ui-library/components/data_table/column_sort.h"

namespace vorl::components {

struct TablePagination {
  std::uint64_t page = 0;
  std::uint64_t page_size = 10;  // 0 counts as 1
  friend bool operator==(const TablePagination&, const TablePagination&) = default;
};

// The page size in use: 0 reads as 1.
std::uint64_t effective_page_size(const TablePagination& p);
// Pages for `rows` body rows: at least 1.
std::uint64_t page_count(std::uint64_t rows, std::uint64_t page_size);

// The body positions [start, end) that `page` shows, saturating instead of overflowing.
struct PageRange {
  std::uint64_t start = 0, end = 0;
  friend bool operator==(const PageRange&, const PageRange&) = default;
};
PageRange page_range(std::uint64_t rows, const TablePagination& p);

// The page a render shows and the correction it asks the owner for, if any.
struct PageClamp {
  TablePagination shown;
  std::optional<TablePagination> target;  // present when the page lies beyond the last one
};
PageClamp clamp_page(std::uint64_t rows, const TablePagination& p);

// What a change of sends a paginated table back to page 0.
struct PageResetKey {
  std::string search;
  std::optional<ColumnSort> sort;
  TableColumnFilters filters;
  std::uint64_t rows_hash = 0;
};
// Field by field; a NaN filter value never equals, so such keys always differ.
bool same_page_reset_key(const PageResetKey& a, const PageResetKey& b);

// Builds the rows hash from numbers and texts fed in order. It only tells whether the rows changed
// and never leaves the process, so it is a fast multiply-fold hash over whole words rather than a
// keyed one: a table handed 10,000 fresh rows every render hashes them all each time.
class RowsHasher {
 public:
  void add_u64(std::uint64_t v) { mix(v); }
  void add_f64(double v);  // by its bit pattern
  void add_text(std::string_view text) {
    // The length first, so the zero-padded last word cannot run into the next field.
    add_u64(text.size());
    const char* p = text.data();
    std::size_t left = text.size();
    for (; left >= 8; p += 8, left -= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      mix(w);
    }
    // The last 1 to 7 bytes as one word without a copy of variable length: most texts here are
    // short (keys, column names), and that copy is a call of its own. With the length mixed in
    // first, each of these words gives its bytes back.
    if (left >= 4) {
      std::uint32_t low, high;
      std::memcpy(&low, p, 4);
      std::memcpy(&high, p + left - 4, 4);  // overlaps `low` below 8 bytes
      mix(low | (std::uint64_t{high} << 32));
    } else if (left > 0) {
      const auto byte = [&](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(p[i])}; };
      mix(byte(0) | (byte(left / 2) << 8) | (byte(left - 1) << 16));
    }
  }
  void add_bool(bool v) { add_u64(v ? 1 : 0); }
  void add_value(const CellValue& v);
  std::uint64_t finish() const;

 private:
  void mix(std::uint64_t word) {
    const unsigned __int128 p =
        static_cast<unsigned __int128>(state_ ^ 0xa0761d6478bd642fULL) * (word ^ 0xe7037ed1a0b428dbULL);
    state_ = static_cast<std::uint64_t>(p) ^ static_cast<std::uint64_t>(p >> 64);
    ++words_;
  }
  std::uint64_t state_ = 0;
  std::uint64_t words_ = 0;
};

// Hashes rows given directly: the count, then each row's key, disabled flag, values and
// children, recursively.
template <class Row>
void hash_row_list(RowsHasher& h, const std::vector<Row>& rows) {
  h.add_u64(rows.size());
  for (const Row& r : rows) {
    h.add_text(r.key);
    h.add_bool(r.disabled);
    h.add_u64(r.values.size());
    for (const auto& [k, v] : r.values) {
      h.add_text(k);
      h.add_value(v);
    }
    hash_row_list(h, r.children);
  }
}

}  // namespace vorl::components
