#pragma once
// The listbox's row metrics and its height model: where every row lies without measuring it.
// Keeping the highlight in view, the virtual window and the end-of-list check all work from it,
// so the rows must be laid out at exactly these heights.

#include <cstddef>
#include <optional>
#include <vector>

#include "ui-library/components/forms/size.h"
#include "ui-library/components/listbox/items.h"

namespace vorl::components {

struct ListboxRowMetrics {
  float padding_y = 6;
  float gap = 6;
  float text_size = 14;
  float line_height = 20;
  float label_text_size = 12;
  float label_line_height = 16;
  float icon_size = 20;
  float avatar_size = 20;
  float chip_size = 8;
};
const ListboxRowMetrics& listbox_row_metrics(ComponentSize size);

// The description's text size and line height: the row's, except in xl outside an embedded
// listbox (14 on 20).
float listbox_description_text_size(ComponentSize size, bool embedded);
float listbox_description_line_height(ComponentSize size, bool embedded);
// The gap between a label and its suffix: round(0.28 × text size).
float listbox_suffix_gap(ComponentSize size);

// The height of one row by the model.
float listbox_row_height(const ListboxItem& item, ComponentSize size, bool embedded);

// The top and bottom of every navigable row, in list order, over the groups as drawn (each group
// padded 4 at top and bottom, every group but the first after a 1 px border).
struct ListboxRowSpan {
  float top = 0;
  float bottom = 0;
};
std::vector<ListboxRowSpan> listbox_navigable_spans(const std::vector<ListboxGroup>& groups,
                                                    ComponentSize size, bool embedded);
std::vector<ListboxRowSpan> listbox_navigable_spans(const std::vector<ListboxItemRefs>& groups,
                                                    ComponentSize size, bool embedded);

// The scroll position that brings [top, bottom) into a view of height `view` at `position`;
// none when it is already inside.
std::optional<float> listbox_keep_in_view(ListboxRowSpan row, float position, float view);

// The rows of a flat list to build for a view at a scroll offset (≤ 0): twelve beyond each side
// of the visible rows, with the heights of the rows left out above and below.
struct ListboxWindow {
  std::size_t start = 0;
  std::size_t end = 0;
  float top_spacer = 0;
  float bottom_spacer = 0;
  std::size_t first_navigable = 0;  // navigable rows before `start`
};
ListboxWindow listbox_virtual_window(const ListboxGroup& rows, ComponentSize size, bool embedded,
                                     float offset, float view);

// The height model of a flat list, worked out once: where each row starts (one more entry, the
// list's height) and how many navigable rows come before it. A list of 100,000 rows
// then gives its window without walking every row again.
struct ListboxFlatModel {
  std::vector<float> tops;
  std::vector<std::size_t> navigable_before;
};
ListboxFlatModel listbox_flat_model(const ListboxGroup& rows, ComponentSize size, bool embedded);
ListboxFlatModel listbox_flat_model(const ListboxItemRefs& rows, ComponentSize size,
                                    bool embedded);
ListboxWindow listbox_virtual_window(const ListboxFlatModel& model, float offset, float view);

}  // namespace vorl::components
