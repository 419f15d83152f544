#include "ui-library/components/listbox/geometry.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vorl::components {

namespace {

constexpr std::array<ListboxRowMetrics, 5> kListboxRowMetrics = {{
    {4, 4, 12, 16, 10, 12, 16, 16, 7},
    {6, 6, 12, 16, 10, 12, 16, 16, 7},
    {6, 6, 14, 20, 12, 16, 20, 20, 8},
    {8, 8, 14, 20, 12, 16, 20, 20, 8},
    {8, 8, 16, 24, 14, 20, 24, 24, 9},
}};

constexpr float kListboxSeparatorHeight = 9;
constexpr float kListboxGroupPadding = 4;
constexpr std::size_t kListboxOverscan = 12;

}  // namespace

const ListboxRowMetrics& listbox_row_metrics(ComponentSize size) {
  return kListboxRowMetrics[std::min<std::size_t>(static_cast<std::size_t>(size), 4)];
}

float listbox_description_text_size(ComponentSize size, bool embedded) {
  if (size == ComponentSize::Xl) return embedded ? 16 : 14;
  return listbox_row_metrics(size).text_size;
}

float listbox_description_line_height(ComponentSize size, bool embedded) {
  if (listbox_description_text_size(size, embedded) == 14) return 20;
  return listbox_row_metrics(size).line_height;
}

float listbox_suffix_gap(ComponentSize size) {
  return std::round(0.28f * listbox_row_metrics(size).text_size);
}

float listbox_row_height(const ListboxItem& item, ComponentSize size, bool embedded) {
  const ListboxRowMetrics& m = listbox_row_metrics(size);
  switch (item.kind) {
    case ListboxItemKind::Item:
      return 2 * m.padding_y + m.line_height +
             (item.description ? listbox_description_line_height(size, embedded) : 0);
    case ListboxItemKind::Label:
      return 2 * m.padding_y + m.label_line_height;
    case ListboxItemKind::Separator:
      break;
  }
  return kListboxSeparatorHeight;
}

std::vector<ListboxRowSpan> listbox_navigable_spans(const std::vector<ListboxGroup>& groups,
                                                    ComponentSize size, bool embedded) {
  std::vector<ListboxRowSpan> spans;
  float y = 0;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    if (g > 0) y += 1;
    y += kListboxGroupPadding;
    for (const ListboxItem& item : groups[g]) {
      const float top = y;
      y += listbox_row_height(item, size, embedded);
      if (item.navigable()) spans.push_back({top, y});
    }
    y += kListboxGroupPadding;
  }
  return spans;
}

std::optional<float> listbox_keep_in_view(ListboxRowSpan row, float position, float view) {
  if (row.top < position) return row.top;
  if (row.bottom > position + view) return row.bottom - view;
  return std::nullopt;
}

ListboxWindow listbox_virtual_window(const ListboxGroup& rows, ComponentSize size, bool embedded,
                                     float offset, float view) {
  const float p = std::max(0.0f, -offset - kListboxGroupPadding);
  const std::size_t n = rows.size();
  std::vector<float> heights(n);
  for (std::size_t i = 0; i < n; ++i) heights[i] = listbox_row_height(rows[i], size, embedded);

  std::size_t first = n;
  std::size_t visible_end = n;
  float top = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (top >= p + view) {
      visible_end = i;
      break;
    }
    if (first == n && top + heights[i] > p) first = i;
    top += heights[i];
  }
  if (first == n) first = visible_end;

  ListboxWindow w;
  w.start = first > kListboxOverscan ? first - kListboxOverscan : 0;
  w.end = std::max(std::min(visible_end + kListboxOverscan, n), w.start);
  for (std::size_t i = 0; i < n; ++i) {
    if (i < w.start) {
      w.top_spacer += heights[i];
      if (rows[i].navigable()) ++w.first_navigable;
    } else if (i >= w.end) {
      w.bottom_spacer += heights[i];
    }
  }
  return w;
}

}  // namespace vorl::components
