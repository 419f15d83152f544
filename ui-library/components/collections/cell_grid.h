#pragma once
// Which places of a table's rows a cell of a row above covers by its row span.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vorl::components {

struct CellSpan {
  std::size_t start = 0;     // start column: the sum of the spans of the cells before it
  std::size_t columns = 1;   // column span (0 counts as 1)
  std::size_t rows = 1;      // row span, counting its own row (0 and 1: one row)
};

// Per row, one flag per column: true where a cell of a row above covers that place. A cell whose
// own start place is covered covers nothing.
std::vector<std::vector<bool>> covered_cell_grid(std::span<const std::vector<CellSpan>> span_lists,
                                                 std::size_t row_count, std::size_t column_count);

// The spans of a row's cells, each starting where the one before ended, spans of 0 counted as 1.
std::vector<CellSpan> cell_spans(std::span<const std::size_t> column_spans,
                                 std::span<const std::size_t> row_spans);

}  // namespace vorl::components
