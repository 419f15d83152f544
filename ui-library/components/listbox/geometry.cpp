/*
 * Computes list box geometry without drawing anything. Row heights come from a metrics table
 * chosen by component size, and the other results are built by adding them up. For grouped lists
 * that gives the spans of navigable rows, which listbox_keep_in_view can turn into a scroll
 * position. For long flat lists it gives running totals, which listbox_virtual_window searches to
 * decide which rows to build and how much space stands in for the rest.
 */
#include "ui-library/components/listbox/geometry.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vorl::components {

namespace {

// Indexed by the numeric value of ComponentSize, so the rows must follow the order of that enum
// and the columns the field order of ListboxRowMetrics.
constexpr std::array<ListboxRowMetrics, 5> kListboxRowMetrics = {{
    {4, 4, 12, 16, 10, 12, 16, 16, 7},
    {6, 6, 12, 16, 10, 12, 16, 16, 7},
    {6, 6, 14, 20, 12, 16, 20, 20, 8},
    {8, 8, 14, 20, 12, 16, 20, 20, 8},
    {8, 8, 16, 24, 14, 20, 24, 24, 9},
}};

constexpr float kListboxSeparatorHeight = 9;
constexpr float kListboxGroupPadding = 4;
// Rows built beyond the visible ones on each side.
constexpr std::size_t kListboxOverscan = 12;

}  // namespace

const ListboxRowMetrics& listbox_row_metrics(ComponentSize size) {
  // A size value beyond the table uses its last row instead of reading past the end.
  return kListboxRowMetrics[std::min<std::size_t>(static_cast<std::size_t>(size), 4)];
}

float listbox_description_text_size(ComponentSize size, bool embedded) {
  if (size == ComponentSize::Xl) return embedded ? 16 : 14;
  return listbox_row_metrics(size).text_size;
}

float listbox_description_line_height(ComponentSize size, bool embedded) {
  // Depends on the text size chosen above: 14 px text takes a 20 px line even where the row's own
  // line height differs, as for Xl when not embedded.
  if (listbox_description_text_size(size, embedded) == 14) return 20;
  return listbox_row_metrics(size).line_height;
}

float listbox_suffix_gap(ComponentSize size) {
  return std::round(0.28f * listbox_row_metrics(size).text_size);
}

// With a padding_y of 6 and a line height of 20, an item is 32 px high, or 52 with a 20 px
// description line. Separators ignore the component size.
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

namespace {

// These two overloads let the templates below accept items held by value or by address. An address
// must not be null, as it is dereferenced at once.
const ListboxItem& listbox_entry(const ListboxItem& entry) { return entry; }
const ListboxItem& listbox_entry(const ListboxItem* entry) { return *entry; }

// Over groups of entries or of entries by address.
template <class Groups>
std::vector<ListboxRowSpan> listbox_spans_of(const Groups& groups, ComponentSize size,
                                             bool embedded) {
  std::vector<ListboxRowSpan> spans;
  float y = 0;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    if (g > 0) y += 1;
    y += kListboxGroupPadding;
    for (const auto& row : groups[g]) {
      const ListboxItem& item = listbox_entry(row);
      const float top = y;
      y += listbox_row_height(item, size, embedded);
      if (item.navigable()) spans.push_back({top, y});
    }
    y += kListboxGroupPadding;
  }
  return spans;
}

template <class Rows>
ListboxFlatModel listbox_flat_model_of(const Rows& rows, ComponentSize size, bool embedded) {
  const std::size_t n = rows.size();
  ListboxFlatModel m;
  // One entry more than there are rows, starting at 0, so tops[n] is the total height. An empty
  // list still has one entry, which listbox_virtual_window relies on. Group padding is not
  // included.
  m.tops.resize(n + 1);
  m.navigable_before.resize(n + 1);
  for (std::size_t i = 0; i < n; ++i) {
    const ListboxItem& row = listbox_entry(rows[i]);
    m.tops[i + 1] = m.tops[i] + listbox_row_height(row, size, embedded);
    m.navigable_before[i + 1] = m.navigable_before[i] + (row.navigable() ? 1 : 0);
  }
  return m;
}

}  // namespace

std::vector<ListboxRowSpan> listbox_navigable_spans(const std::vector<ListboxGroup>& groups,
                                                    ComponentSize size, bool embedded) {
  return listbox_spans_of(groups, size, embedded);
}

std::vector<ListboxRowSpan> listbox_navigable_spans(const std::vector<ListboxItemRefs>& groups,
                                                    ComponentSize size, bool embedded) {
  return listbox_spans_of(groups, size, embedded);
}

// Returns the smallest move that shows the row, or nothing if it is already in view. With position
// 0 and view 100, a row {90, 120} gives 20.
std::optional<float> listbox_keep_in_view(ListboxRowSpan row, float position, float view) {
  if (row.top < position) return row.top;
  if (row.bottom > position + view) return row.bottom - view;
  return std::nullopt;
}

ListboxFlatModel listbox_flat_model(const ListboxGroup& rows, ComponentSize size, bool embedded) {
  return listbox_flat_model_of(rows, size, embedded);
}

ListboxFlatModel listbox_flat_model(const ListboxItemRefs& rows, ComponentSize size,
                                    bool embedded) {
  return listbox_flat_model_of(rows, size, embedded);
}

ListboxWindow listbox_virtual_window(const ListboxGroup& rows, ComponentSize size, bool embedded,
                                     float offset, float view) {
  // Rebuilds the whole model on each call; a caller that keeps a model can use the other overload
  // and pay just for the searches.
  return listbox_virtual_window(listbox_flat_model(rows, size, embedded), offset, view);
}

ListboxWindow listbox_virtual_window(const ListboxFlatModel& model, float offset, float view) {
  // The offset is zero or negative when scrolled down, and the rows begin after the group's
  // padding: −644 gives p = 640.
  const float p = std::max(0.0f, -offset - kListboxGroupPadding);
  const std::vector<float>& tops = model.tops;
  const std::size_t n = tops.size() - 1;
  // The first row that starts at or below the view's end, and the first that ends below its top.
  const std::size_t visible_end = static_cast<std::size_t>(
      std::lower_bound(tops.begin(), tops.end() - 1, p + view) - tops.begin());
  std::size_t first =
      static_cast<std::size_t>(std::upper_bound(tops.begin() + 1, tops.end(), p) - tops.begin()) -
      1;
  if (first >= visible_end) first = visible_end;

  ListboxWindow w;
  // The comparison prevents an unsigned underflow. For 100 rows of 32 px, p = 640 and a view of
  // 100, rows 20 to 23 are visible, so start is 8 and end is 36.
  w.start = first > kListboxOverscan ? first - kListboxOverscan : 0;
  w.end = std::max(std::min(visible_end + kListboxOverscan, n), w.start);
  // The spacers replace the rows left out, so the content keeps its full height: here 256 px above
  // and 2048 px below.
  w.top_spacer = tops[w.start];
  w.bottom_spacer = tops[n] - tops[w.end];
  // Lets the built rows keep the navigable numbering of the full list.
  w.first_navigable = model.navigable_before[w.start];
  return w;
}

}  // namespace vorl::components
