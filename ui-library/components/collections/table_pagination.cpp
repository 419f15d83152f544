/*
 * Turns row counts and page requests into row bounds that cannot overflow and pages that exist,
 * reading a zero page size as 1 before dividing.
 */
#include "ui-library/components/collections/table_pagination.h"

#include <algorithm>
#include <bit>
#include <limits>


namespace vorl::components {

std::uint64_t effective_page_size(const TablePagination& p) {
  return p.page_size == 0 ? 1 : p.page_size;
}

std::uint64_t page_count(std::uint64_t rows, std::uint64_t page_size) {
  if (page_size == 0) page_size = 1;
  // Rounds up without adding to rows first, which could wrap: 21 rows by 10 give 2 + 1 = 3.
  std::uint64_t pages = rows / page_size + (rows % page_size != 0 ? 1 : 0);
  return std::max<std::uint64_t>(pages, 1);
}

PageRange page_range(std::uint64_t rows, const TablePagination& p) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t size = effective_page_size(p);
  const std::uint64_t product = p.page > kMax / size ? kMax : p.page * size;
  const std::uint64_t start = std::min(rows, product);
  const std::uint64_t sum = start > kMax - size ? kMax : start + size;
  // A page past the end comes out empty: 25 rows with page 3 of size 10 give {25, 25}.
  return {start, std::min(rows, sum)};
}

PageClamp clamp_page(std::uint64_t rows, const TablePagination& p) {
  const std::uint64_t size = effective_page_size(p);
  const std::uint64_t pages = page_count(rows, size);
  if (p.page < pages) return {p, std::nullopt};
  // pages is at least 1, so this cannot wrap. A page size of 0 is replaced by 1 here, but kept
  // when the page is in range.
  TablePagination target{pages - 1, size};
  return {target, target};
}

bool same_page_reset_key(const PageResetKey& a, const PageResetKey& b) {
  return a.search == b.search && a.sort == b.sort && same_filters(a.filters, b.filters) &&
         a.rows_hash == b.rows_hash;
}

}  // namespace vorl::components
