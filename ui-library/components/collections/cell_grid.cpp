#include "ui-library/components/collections/cell_grid.h"

#include <algorithm>

namespace vorl::components {

std::vector<std::vector<bool>> covered_cell_grid(std::span<const std::vector<CellSpan>> span_lists,
                                                 std::size_t row_count, std::size_t column_count) {
  std::vector<std::vector<bool>> grid(row_count, std::vector<bool>(column_count, false));
  for (std::size_t r = 0; r < std::min(row_count, span_lists.size()); ++r) {
    for (const CellSpan& cell : span_lists[r]) {
      const std::size_t s = cell.start;
      if (s < column_count && grid[r][s]) continue;
      const std::size_t d = std::min(column_count, s + std::max<std::size_t>(cell.columns, 1));
      if (s >= d || r + 1 >= row_count) continue;
      const std::size_t bottom = std::min(row_count, r + std::max<std::size_t>(cell.rows, 1));
      for (std::size_t rr = r + 1; rr < bottom; ++rr) {
        for (std::size_t c = s; c < d; ++c) grid[rr][c] = true;
      }
    }
  }
  return grid;
}

std::vector<CellSpan> cell_spans(std::span<const std::size_t> column_spans,
                                 std::span<const std::size_t> row_spans) {
  std::vector<CellSpan> out;
  out.reserve(column_spans.size());
  std::size_t at = 0;
  for (std::size_t i = 0; i < column_spans.size(); ++i) {
    const std::size_t k = std::max<std::size_t>(column_spans[i], 1);
    out.push_back({at, k, i < row_spans.size() ? row_spans[i] : 1});
    at += k;
  }
  return out;
}

}  // namespace vorl::components
