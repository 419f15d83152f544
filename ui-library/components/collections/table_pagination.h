#pragma once
// Pages of a table's body rows: how many there are, which rows a page shows, and the key whose
// change sends a paginated table back to its first page.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/hash/siphash.h"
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

// Builds the rows hash (SipHash-1-3 under the zero key) from numbers and texts fed in order.
class RowsHasher {
 public:
  void add_u64(std::uint64_t v);
  void add_f64(double v);  // by its bit pattern
  void add_text(std::string_view text);
  void add_bool(bool v) { add_u64(v ? 1 : 0); }
  void add_value(const CellValue& v);
  std::uint64_t finish() const { return hasher_.finish(); }

 private:
  velpra::hash::SipHasher13 hasher_{velpra::hash::SipKey{}};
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
