#pragma once
// Which places of a table's rows a cell of a row above covers by its row span.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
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

// Where a row's check boxes go among its own cells: walking the cells with a running column
// position (spans of 0 counted as 1), a check box comes before the next own cell wherever the
// position is the next selection column, until the position reaches `column_count` (at least 1);
// the cells left over follow. Each entry is an own cell's index, or none for a check box.
std::vector<std::optional<std::size_t>> checkbox_places(std::span<const std::size_t> column_spans,
                                                        std::span<const std::size_t> selection_columns,
                                                        std::size_t column_count);

// The rows above `first` that `covered_cell_grid` must also be given so that the rows from
// `first` on get the flags the whole list would give them: from `start`, which no row above
// reaches by a row span, and their spans. `spans_of(r)` gives row r's spans and is asked once per
// row read; no span is longer than `longest_row_span` rows, so each step reads only that many rows
// up, however long the list (a table drawing a window of its rows reads what can reach it).
struct RowsAbove {
  std::size_t start = 0;
  std::vector<std::vector<CellSpan>> spans;  // rows start .. first − 1
};
RowsAbove rows_reaching(const std::function<std::vector<CellSpan>(std::size_t)>& spans_of,
                       std::size_t first, std::size_t longest_row_span);

}  // namespace vorl::components
