#include "ui-library/components/collections/table_layout.h"

#include <algorithm>
#include <cmath>

namespace vorl::components {

bool merge_table_layout(TableLayout& stored, TableLayout next, bool virtualized,
                        std::size_t first_row, std::size_t shown_rows) {
  if (virtualized && next.column_widths.size() == stored.column_widths.size()) {
    for (std::size_t i = 0; i < next.column_widths.size(); ++i) {
      const bool new_auto = i >= next.explicit_widths.size() || !next.explicit_widths[i];
      const bool old_auto = i >= stored.explicit_widths.size() || !stored.explicit_widths[i];
      if (!new_auto || !old_auto) continue;
      const float old_w = stored.column_widths[i];
      float& w = next.column_widths[i];
      if (std::isnan(w)) {
        w = old_w;
      } else if (!std::isnan(old_w)) {
        w = std::max(w, old_w);
      }
    }
  }
  auto near = [](float a, float b) { return std::fabs(a - b) < 0.5f; };
  bool same = next.column_widths.size() == stored.column_widths.size() &&
              next.explicit_widths == stored.explicit_widths &&
              near(next.header_height, stored.header_height) &&
              near(next.footer_height, stored.footer_height);
  for (std::size_t i = 0; same && i < next.column_widths.size(); ++i) {
    same = near(next.column_widths[i], stored.column_widths[i]);
  }
  // One height per shown row: the rows measured now at their places from `first_row`, the others
  // as stored (0 past the stored list). Only the measured rows are walked, so a frame under
  // virtualisation costs what it draws, not the rows scrolled past.
  const std::size_t n = next.row_heights.size();
  bool same_heights = shown_rows == stored.row_heights.size();
  for (std::size_t i = 0; same_heights && i < n && first_row + i < shown_rows; ++i) {
    const float h = next.row_heights[i];
    if (h != 0) same_heights = near(h, stored.row_heights[first_row + i]);
  }
  if (same && same_heights) return false;
  stored.row_heights.resize(shown_rows, 0.0f);
  for (std::size_t i = 0; i < n && first_row + i < shown_rows; ++i) {
    if (next.row_heights[i] != 0) stored.row_heights[first_row + i] = next.row_heights[i];
  }
  stored.column_widths = std::move(next.column_widths);
  stored.explicit_widths = std::move(next.explicit_widths);
  stored.header_height = next.header_height;
  stored.footer_height = next.footer_height;
  return true;
}

}  // namespace vorl::components
