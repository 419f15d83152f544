#pragma once
// What a table measured after layout, and how a new measurement joins the stored one.

#include <cstddef>
#include <vector>

namespace vorl::components {

struct TableLayout {
  std::vector<float> column_widths;  // the widest content + padding of each column
  std::vector<bool> explicit_widths;
  std::vector<float> row_heights;  // by shown row
  float header_height = 0, footer_height = 0;
};

// Joins `next` into `stored`: under virtualisation automatic columns never narrow; a row height
// of 0 (not measured) keeps the stored one; `next.row_heights` are the rows from `first_row` on,
// and the stored list ends with one height per shown row (those not measured now keep theirs).
// Moves below half a pixel count as none. True when anything was stored.
bool merge_table_layout(TableLayout& stored, TableLayout next, bool virtualized,
                        std::size_t first_row, std::size_t shown_rows);

}  // namespace vorl::components
