/*
 * Lays out the cells of table rows on a column grid when cells may span several columns or rows.
 * Raw spans become placed cells first; the coverage grid and the search for rows above both read
 * those lists. The check box placement works on raw column spans alone. A column span of 0 is
 * already stored as 1 in a placed cell, but its row span is stored as given, so the readers raise
 * it to 1 themselves.
 */
#include "ui-library/components/collections/cell_grid.h"

#include <algorithm>

namespace vorl::components {

std::vector<std::vector<bool>> covered_cell_grid(std::span<const std::vector<CellSpan>> span_lists,
                                                 std::size_t row_count, std::size_t column_count) {
  std::vector<std::vector<bool>> grid(row_count, std::vector<bool>(column_count, false));
  for (std::size_t r = 0; r < std::min(row_count, span_lists.size()); ++r) {
    for (const CellSpan& cell : span_lists[r]) {
      const std::size_t s = cell.start;
      // Rows are taken from the top down, so the flags of row r are final by the time its cells
      // are read.
      if (s < column_count && grid[r][s]) continue;
      // Clips the span to the grid. A cell starting at or past the last column ends up with s >= d
      // and is skipped.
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

// Column spans {2, 0, 1} give starts 0, 2 and 3. A cell without an entry in `row_spans` gets a row
// span of 1.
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

// `selection_columns` must be ascending, as it is read once from front to back. A selection column
// inside a wider cell gets no check box: spans {2, 1} with selection column 1 give {0, 1}.
std::vector<std::optional<std::size_t>> checkbox_places(std::span<const std::size_t> column_spans,
                                                        std::span<const std::size_t> selection_columns,
                                                        std::size_t column_count) {
  std::vector<std::optional<std::size_t>> out;
  out.reserve(column_spans.size() + selection_columns.size());
  std::size_t p = 0, next_sel = 0, own = 0;
  const std::size_t limit = std::max<std::size_t>(column_count, 1);
  // Only before an own cell: a selection column after the row's last cell gets no check box.
  while (p < limit && own < column_spans.size()) {
    while (next_sel < selection_columns.size() && selection_columns[next_sel] < p) ++next_sel;
    if (next_sel < selection_columns.size() && selection_columns[next_sel] == p) {
      out.push_back(std::nullopt);
      ++p;
      ++next_sel;
      continue;
    }
    p += std::max<std::size_t>(column_spans[own], 1);
    out.push_back(own++);
  }
  for (; own < column_spans.size(); ++own) out.push_back(own);
  return out;
}

// Moves `start` up until no row above reaches it. With first = 5 and a longest span of 3, rows 3
// and 4 are read; if row 3 spans 3 rows it covers row 5, so start becomes 3 and rows 1 and 2 are
// tried against it.
RowsAbove rows_reaching(const std::function<std::vector<CellSpan>(std::size_t)>& spans_of,
                       std::size_t first, std::size_t longest_row_span) {
  const std::size_t reach = std::max<std::size_t>(longest_row_span, 1) - 1;
  // Rows read so far, nearest first: row first − 1 − i at i.
  std::vector<std::vector<CellSpan>> read;
  // The reference points into `read` and is lost when a later call adds a row, so finish with one
  // row before asking for the next.
  auto spans_at = [&](std::size_t r) -> const std::vector<CellSpan>& {
    while (first - read.size() > r) read.push_back(spans_of(first - 1 - read.size()));
    return read[first - 1 - r];
  };
  std::size_t start = first;
  while (start > 0 && reach > 0) {
    const std::size_t lo = start > reach ? start - reach : 0;
    std::size_t earliest = start;
    // Going from the top, the first hit is the furthest row that reaches `start`, so the scan can
    // stop there.
    for (std::size_t r = lo; r < start && earliest == start; ++r) {
      for (const CellSpan& cell : spans_at(r)) {
        if (r + std::max<std::size_t>(cell.rows, 1) > start) {
          earliest = r;
          break;
        }
      }
    }
    // Rows further up reach `start` only by a span longer than the longest.
    if (earliest == start) break;
    start = earliest;
  }
  RowsAbove out;
  out.start = start;
  out.spans.reserve(first - start);
  // Every row from `start` on has been read by now, because `start` only moves to rows already
  // looked at.
  for (std::size_t r = start; r < first; ++r) out.spans.push_back(std::move(read[first - 1 - r]));
  return out;
}

}  // namespace vorl::components
