#pragma once
// `Table`: the data table. Columns with headers and optional footers; rows given as a list (with
// child rows) or by a row source (a count and a builder); a search text and column filters;
// sorting by one column; selection, expanded rows and pages; pinned rows and columns; column
// widths with resize by pointer and keys and widths measured after layout; row virtualisation;
// row drag; a loading bar and an empty state.
//
// The props are built anew on every render. What the table remembers lives in keyed states under
// its id: the five values a caller may control ("selection", "sorting", "expanded", "pagination",
// "column-sizing", each under a child "value"), "column-resize", "page-reset", "page-clamp",
// "layout" and "scroll". UI thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/text/shared_string.h"
#include "framework/app/app.h"
#include "framework/element/element.h"
#include "framework/element/element_id.h"
#include "framework/geometry/geometry.h"
#include "framework/style/style.h"
#include "framework/window/scroll.h"
#include "framework/window/view.h"
#include "ui-library/components/collections/column_sizing.h"
#include "ui-library/components/collections/row_model.h"
#include "ui-library/components/collections/table_layout.h"
#include "ui-library/components/collections/table_loading.h"
#include "ui-library/components/collections/table_pagination.h"
#include "ui-library/components/collections/table_values.h"
#include "ui-library/components/controllable.h"
#include "ui-library/components/data_table/column_sort.h"
#include "ui-library/theme/design.h"

namespace vorl::components {

enum class CellAlign : std::uint8_t { Start = 0, Center = 1, End = 2 };
enum class RowPin : std::uint8_t { Top = 0, Bottom = 1 };
// Bits: 1 keeps the header in view while the body scrolls, 2 the footer.
enum class TableSticky : std::uint8_t { None = 0, Header = 1, Footer = 2, Both = 3 };

class ElementBox;

// An element made for one render and shared by the records that carry it.
using SharedElement = std::shared_ptr<ElementBox>;

// `e` in a shared box from the element pool, which takes back the boxes of a list of thousands of
// cells far faster than the general allocator.
SharedElement share_element(fw::AnyElement e);

// The box of a shared element. It is filled once, by `share_element`, and can only be emptied
// after, so whether it holds an element that must be freed on the UI thread is settled when it is
// made: a table letting go of thousands of rows asks that of the boxes alive, not of each cell.
class ElementBox {
  struct Made {};

 public:
  ElementBox(Made, fw::AnyElement e);
  ElementBox(const ElementBox&) = delete;
  ElementBox& operator=(const ElementBox&) = delete;
  ~ElementBox();

  explicit operator bool() const { return static_cast<bool>(element_); }
  // Holds for an empty box.
  bool drops_anywhere() const { return element_.drops_anywhere(); }
  // The element, leaving the box empty.
  fw::AnyElement take();
  const fw::Element* element() const { return element_.get(); }

 private:
  friend SharedElement share_element(fw::AnyElement e);
  fw::AnyElement element_;
};

// What a row shows at one place.
struct TableCell {
  std::size_t column_span = 1;  // 0 counts as 1; cut at the last column
  std::size_t row_span = 1;     // counting its own row; 0 and 1: one row
  SharedElement content;
  std::optional<CellAlign> align;  // else the column's
  bool divider = false;            // a 1 px line on the end edge

  TableCell() = default;
  explicit TableCell(fw::AnyElement c) : content(share_element(std::move(c))) {}
  TableCell&& with_column_span(std::size_t n) && { return (column_span = n, std::move(*this)); }
  TableCell&& with_row_span(std::size_t n) && { return (row_span = n, std::move(*this)); }
  TableCell&& with_align(CellAlign a) && { return (align = a, std::move(*this)); }
  TableCell&& with_divider(bool on) && { return (divider = on, std::move(*this)); }
};

struct TableRow;

// Builds what a shown row draws in one render, from the row as given (its key and values). An
// element is drawn once: rows drawn again (a list the caller keeps and hands again, a copy, a list
// two tables show) hold builders rather than elements, and only the rows shown are built.
using TableCellsBuilder =
    std::function<std::vector<TableCell>(const TableRow& row, fw::Window&, fw::App&)>;
using TableContentBuilder =
    std::function<fw::AnyElement(const TableRow& row, fw::Window&, fw::App&)>;

struct TableRow {
  // What the pass that hashes a list given directly reads of every row comes first: 104 bytes, two
  // or three cache lines of a row's four.
  RowKey key;
  RowValues values;  // read by search, filters and sort
  bool disabled = false;
  std::optional<RowPin> pin;
  std::vector<TableRow> children;
  std::shared_ptr<const TableCellsBuilder> cells_builder;       // replaces `cells` where set
  std::shared_ptr<const TableContentBuilder> expanded_builder;  // replaces `expanded_content`
  std::vector<TableCell> cells;
  SharedElement expanded_content;
  std::optional<fw::Hsla> background;
  // Filled by the table.
  std::size_t depth = 0;
  bool has_children = false;
  SharedKeyList descendant_keys;
  std::size_t place = 0;  // in the preorder walk of the rows as given

  TableRow() = default;
  explicit TableRow(RowKey k) : key(std::move(k)) {}
  TableRow&& with_disabled(bool on) && { return (disabled = on, std::move(*this)); }
  TableRow&& with_value(ColumnKey column, CellValue v) && {
    values.emplace_back(std::move(column), std::move(v));
    return std::move(*this);
  }
  TableRow&& with_child(TableRow r) && { return (children.push_back(std::move(r)), std::move(*this)); }
  TableRow&& with_children(std::vector<TableRow> r) && {
    return (children = std::move(r), std::move(*this));
  }
  TableRow&& with_cell(TableCell c) && { return (cells.push_back(std::move(c)), std::move(*this)); }
  TableRow&& with_cells_builder(std::shared_ptr<const TableCellsBuilder> f) && {
    return (cells_builder = std::move(f), std::move(*this));
  }
  TableRow&& with_cells_builder(TableCellsBuilder f) && {
    return (cells_builder = std::make_shared<const TableCellsBuilder>(std::move(f)),
            std::move(*this));
  }
  TableRow&& with_expanded_builder(std::shared_ptr<const TableContentBuilder> f) && {
    return (expanded_builder = std::move(f), std::move(*this));
  }
  TableRow&& with_expanded_builder(TableContentBuilder f) && {
    expanded_builder = std::make_shared<const TableContentBuilder>(std::move(f));
    return std::move(*this);
  }
  TableRow&& with_expanded_content(fw::AnyElement e) && {
    expanded_content = share_element(std::move(e));
    return std::move(*this);
  }
  TableRow&& with_background(fw::Hsla c) && { return (background = c, std::move(*this)); }
  TableRow&& with_pin(RowPin p) && { return (pin = p, std::move(*this)); }
};

using HeaderFactory = std::function<fw::AnyElement(const std::string& key, const std::string& header)>;

struct TableColumn {
  velpra::text::SharedString key;
  velpra::text::SharedString header;
  SharedElement header_content;
  std::optional<CellAlign> header_align;
  SharedElement footer;
  std::shared_ptr<const ColumnFilterTest> filter;
  std::optional<float> width, min_width, max_width;
  bool sortable = false, resizable = true, searchable = true, compact = false;
  bool selection_column = false, expander_column = false, grow = false, text_flag = false;
  CellAlign align = CellAlign::Start;
  ColumnPin pin = ColumnPin::None;
  // Set explicitly: column defaults do not replace these.
  bool sortable_set = false, resizable_set = false, searchable_set = false, grow_set = false,
       text_flag_set = false, align_set = false;

  TableColumn() = default;
  TableColumn(velpra::text::SharedString k, velpra::text::SharedString h)
      : key(std::move(k)), header(std::move(h)) {}
  TableColumn&& with_header_content(fw::AnyElement e) && {
    header_content = share_element(std::move(e));
    return std::move(*this);
  }
  TableColumn&& with_header_align(CellAlign a) && { return (header_align = a, std::move(*this)); }
  TableColumn&& with_footer(fw::AnyElement e) && {
    footer = share_element(std::move(e));
    return std::move(*this);
  }
  TableColumn&& with_filter(ColumnFilterTest f) && {
    filter = std::make_shared<const ColumnFilterTest>(std::move(f));
    return std::move(*this);
  }
  TableColumn&& with_width(float w) && { return (width = w, std::move(*this)); }
  TableColumn&& with_min_width(float w) && { return (min_width = w, std::move(*this)); }
  TableColumn&& with_max_width(float w) && { return (max_width = w, std::move(*this)); }
  TableColumn&& with_sortable(bool on) && {
    return (sortable = on, sortable_set = true, std::move(*this));
  }
  TableColumn&& with_resizable(bool on) && {
    return (resizable = on, resizable_set = true, std::move(*this));
  }
  TableColumn&& with_searchable(bool on) && {
    return (searchable = on, searchable_set = true, std::move(*this));
  }
  TableColumn&& with_compact(bool on) && { return (compact = on, std::move(*this)); }
  TableColumn&& with_selection_column(bool on) && {
    return (selection_column = on, std::move(*this));
  }
  TableColumn&& with_expander_column(bool on) && {
    return (expander_column = on, std::move(*this));
  }
  TableColumn&& with_grow(bool on) && { return (grow = on, grow_set = true, std::move(*this)); }
  TableColumn&& with_text_flag(bool on) && {
    return (text_flag = on, text_flag_set = true, std::move(*this));
  }
  TableColumn&& with_align(CellAlign a) && { return (align = a, align_set = true, std::move(*this)); }
  TableColumn&& with_pin(ColumnPin p) && { return (pin = p, std::move(*this)); }
};

// Values applied to every column that lacks them.
struct TableColumnDefaults {
  std::optional<float> width, min_width, max_width;
  std::shared_ptr<const HeaderFactory> header, footer;
  std::optional<bool> resizable, sortable, searchable, text_flag, grow;
  std::optional<CellAlign> align, header_align;
};

// Completes `column` from `defaults` (a compact column never becomes sortable).
void apply_column_defaults(TableColumn& column, const TableColumnDefaults& defaults);

struct TableVirtualization {
  float estimated_row_height = 0;
  std::size_t overscan = 0;
};

// The column resize in progress.
struct TableResizeDrag {
  std::optional<float> prior_width;
  velpra::text::SharedString column;
  std::size_t column_index = 0;
  float start_x = 0, start_width = 0, current_width = 0, min_width = 0, max_width = 0;
  float guide_offset = 0;
  bool reversed = false;
};

// The payload of a row drag.
struct TableRowDrag {
  fw::ElementId table;
  RowKey key;  // the preview holds this very text
};

// The view under the pointer while a row is dragged, made when the drag starts: the row's key.
struct TableRowDragPreview {
  velpra::text::SharedString key;
  fw::AnyElement render(fw::Window& window, fw::Context<TableRowDragPreview>& cx);
};

// The preview chip: the dragged row's key, never its cells.
fw::AnyElement render_row_drag_preview(const TableRowDragPreview& preview, fw::Window& window,
                                       fw::App& app);

// A new preview entity holding the payload's key, as the view the framework draws at the pointer.
fw::AnyView build_row_drag_preview(const TableRowDrag& payload, fw::App& app);

template <class T>
using TableChange = std::function<void(const T&, fw::Window&, fw::App&)>;
using RowBuilder = std::function<TableRow(std::size_t index, fw::Window&, fw::App&)>;
using RowKeyFn = std::function<RowKey(std::size_t index)>;
using RowEvent = std::function<void(const RowKey& key, fw::Window&, fw::App&)>;
using RowHoverEvent =
    std::function<void(const std::optional<RowKey>& key, fw::Window&, fw::App&)>;
using RowContextMenuEvent =
    std::function<void(const RowKey& key, fw::Point at, fw::Window&, fw::App&)>;
using RowMoveEvent =
    std::function<void(const RowKey& from, const RowKey& to, fw::Window&, fw::App&)>;
using ScrollEndEvent = std::function<void(fw::Window&, fw::App&)>;

// One value a caller may leave to the table, start, or control.
template <class T>
struct TableValue {
  std::optional<T> value;  // controlled
  std::optional<T> start;  // the table's own value starts from it
  std::optional<SignalBinding<T>> binding;
  std::shared_ptr<const TableChange<T>> on_change;
};

struct Table {
  fw::ElementId id;
  std::vector<TableColumn> columns;
  std::optional<TableColumnDefaults> column_defaults;
  std::vector<TableRow> rows;
  // Rows the caller keeps between renders: handed again unchanged, they are neither hashed nor
  // derived again. Their rows draw on every frame through cell builders.
  std::shared_ptr<const std::vector<TableRow>> shared_rows;
  std::size_t row_count = 0;
  std::shared_ptr<const RowBuilder> row_builder;
  std::shared_ptr<const RowKeyFn> row_key;
  std::shared_ptr<const RowValueFn> row_value;
  std::uint64_t row_revision = 0;
  std::optional<TableVirtualization> virtualization;
  // A controlled sort holding no sort keeps the table unsorted.
  TableValue<std::optional<ColumnSort>> sort;
  TableValue<RowKeys> selection;
  TableValue<RowKeys> expanded;
  TableValue<TablePagination> pagination;
  TableValue<ColumnSizes> column_sizes;
  std::optional<TableColumnFilters> column_filters;
  std::optional<SignalBinding<TableColumnFilters>> column_filters_binding;
  std::optional<velpra::text::SharedString> search;
  std::optional<SignalBinding<velpra::text::SharedString>> search_binding;
  bool resizable_columns = false;
  bool live_resize = false;
  bool loading = false;
  LoadingAnimation loading_animation = LoadingAnimation::Forward;
  theme::ColorRole color = theme::ColorRole::Primary;
  TableSticky sticky = TableSticky::None;
  std::optional<float> height, max_height;
  std::optional<velpra::text::SharedString> label;
  std::optional<velpra::text::SharedString> empty_text;
  SharedElement empty;
  std::shared_ptr<const RowEvent> on_row_click;
  std::shared_ptr<const RowHoverEvent> on_row_hover;
  std::shared_ptr<const RowContextMenuEvent> on_row_context_menu;
  std::shared_ptr<const RowMoveEvent> on_row_move;
  std::optional<std::pair<fw::ScrollHandle, float>> scroll_handle;  // handle, the table's offset
  std::optional<std::pair<float, std::shared_ptr<const ScrollEndEvent>>> on_scroll_end;

  explicit Table(fw::ElementId table_id) : id(std::move(table_id)) {}

  Table&& with_columns(std::vector<TableColumn> c) && { return (columns = std::move(c), std::move(*this)); }
  Table&& with_column(TableColumn c) && { return (columns.push_back(std::move(c)), std::move(*this)); }
  Table&& with_column_defaults(TableColumnDefaults d) && {
    return (column_defaults = std::move(d), std::move(*this));
  }
  Table&& with_rows(std::vector<TableRow> r) && { return (rows = std::move(r), std::move(*this)); }
  Table&& with_rows(std::shared_ptr<const std::vector<TableRow>> r) && {
    return (shared_rows = std::move(r), std::move(*this));
  }
  Table&& with_row_count(std::size_t n) && { return (row_count = n, std::move(*this)); }
  Table&& with_row_builder(RowBuilder f) && {
    return (row_builder = std::make_shared<const RowBuilder>(std::move(f)), std::move(*this));
  }
  Table&& with_row_builder(std::shared_ptr<const RowBuilder> f) && {
    return (row_builder = std::move(f), std::move(*this));
  }
  Table&& with_row_key(RowKeyFn f) && {
    return (row_key = std::make_shared<const RowKeyFn>(std::move(f)), std::move(*this));
  }
  Table&& with_row_value(RowValueFn f) && {
    return (row_value = std::make_shared<const RowValueFn>(std::move(f)), std::move(*this));
  }
  Table&& with_row_revision(std::uint64_t r) && { return (row_revision = r, std::move(*this)); }
  Table&& with_virtualization(float estimated_row_height, std::size_t overscan) && {
    return (virtualization = TableVirtualization{estimated_row_height, overscan}, std::move(*this));
  }

  Table&& with_sort(std::optional<ColumnSort> s) && { return (sort.value.emplace(std::move(s)), std::move(*this)); }
  Table&& with_default_sort(ColumnSort s) && { return (sort.start = std::move(s), std::move(*this)); }
  Table&& with_sort_binding(SignalBinding<std::optional<ColumnSort>> b) && {
    return (sort.binding = std::move(b), std::move(*this));
  }
  // Told only of a present sort.
  Table&& with_on_sort_change(TableChange<ColumnSort> f) && {
    sort.on_change = std::make_shared<const TableChange<std::optional<ColumnSort>>>(
        [f = std::move(f)](const std::optional<ColumnSort>& s, fw::Window& w, fw::App& a) {
          if (s) f(*s, w, a);
        });
    return std::move(*this);
  }
  Table&& with_selection(RowKeys s) && { return (selection.value = std::move(s), std::move(*this)); }
  Table&& with_default_selection(RowKeys s) && { return (selection.start = std::move(s), std::move(*this)); }
  Table&& with_selection_binding(SignalBinding<RowKeys> b) && {
    return (selection.binding = std::move(b), std::move(*this));
  }
  Table&& with_on_selection_change(TableChange<RowKeys> f) && {
    return (selection.on_change = std::make_shared<const TableChange<RowKeys>>(std::move(f)), std::move(*this));
  }
  Table&& with_expanded(RowKeys s) && { return (expanded.value = std::move(s), std::move(*this)); }
  Table&& with_default_expanded(RowKeys s) && { return (expanded.start = std::move(s), std::move(*this)); }
  Table&& with_expanded_binding(SignalBinding<RowKeys> b) && {
    return (expanded.binding = std::move(b), std::move(*this));
  }
  Table&& with_on_expanded_change(TableChange<RowKeys> f) && {
    return (expanded.on_change = std::make_shared<const TableChange<RowKeys>>(std::move(f)), std::move(*this));
  }
  Table&& with_pagination(TablePagination p) && { return (pagination.value = p, std::move(*this)); }
  Table&& with_default_pagination(TablePagination p) && { return (pagination.start = p, std::move(*this)); }
  Table&& with_pagination_binding(SignalBinding<TablePagination> b) && {
    return (pagination.binding = std::move(b), std::move(*this));
  }
  Table&& with_on_pagination_change(TableChange<TablePagination> f) && {
    pagination.on_change = std::make_shared<const TableChange<TablePagination>>(std::move(f));
    return std::move(*this);
  }
  Table&& with_column_sizes(ColumnSizes s) && { return (column_sizes.value = std::move(s), std::move(*this)); }
  Table&& with_default_column_sizes(ColumnSizes s) && {
    return (column_sizes.start = std::move(s), std::move(*this));
  }
  Table&& with_column_sizes_binding(SignalBinding<ColumnSizes> b) && {
    return (column_sizes.binding = std::move(b), std::move(*this));
  }
  Table&& with_on_column_sizes_change(TableChange<ColumnSizes> f) && {
    column_sizes.on_change = std::make_shared<const TableChange<ColumnSizes>>(std::move(f));
    return std::move(*this);
  }
  Table&& with_column_filters(TableColumnFilters f) && {
    return (column_filters = std::move(f), std::move(*this));
  }
  Table&& with_column_filters_binding(SignalBinding<TableColumnFilters> b) && {
    return (column_filters_binding = std::move(b), std::move(*this));
  }
  Table&& with_search(velpra::text::SharedString s) && {
    return (search = std::move(s), std::move(*this));
  }
  Table&& with_search_binding(SignalBinding<velpra::text::SharedString> b) && {
    return (search_binding = std::move(b), std::move(*this));
  }
  Table&& with_resizable_columns(bool on) && { return (resizable_columns = on, std::move(*this)); }
  Table&& with_live_resize(bool on) && { return (live_resize = on, std::move(*this)); }
  Table&& with_loading(bool on) && { return (loading = on, std::move(*this)); }
  Table&& with_loading_animation(LoadingAnimation a) && { return (loading_animation = a, std::move(*this)); }
  Table&& with_color(theme::ColorRole c) && { return (color = c, std::move(*this)); }
  Table&& with_sticky(TableSticky s) && { return (sticky = s, std::move(*this)); }
  Table&& with_height(float h) && { return (height = h, std::move(*this)); }
  Table&& with_max_height(float h) && { return (max_height = h, std::move(*this)); }
  Table&& with_label(velpra::text::SharedString l) && {
    return (label = std::move(l), std::move(*this));
  }
  Table&& with_empty_text(velpra::text::SharedString t) && {
    return (empty_text = std::move(t), std::move(*this));
  }
  Table&& with_empty(fw::AnyElement e) && {
    return (empty = share_element(std::move(e)), std::move(*this));
  }
  Table&& with_on_row_click(RowEvent f) && {
    return (on_row_click = std::make_shared<const RowEvent>(std::move(f)), std::move(*this));
  }
  Table&& with_on_row_hover(RowHoverEvent f) && {
    return (on_row_hover = std::make_shared<const RowHoverEvent>(std::move(f)), std::move(*this));
  }
  Table&& with_on_row_context_menu(RowContextMenuEvent f) && {
    on_row_context_menu = std::make_shared<const RowContextMenuEvent>(std::move(f));
    return std::move(*this);
  }
  Table&& with_on_row_move(RowMoveEvent f) && {
    return (on_row_move = std::make_shared<const RowMoveEvent>(std::move(f)), std::move(*this));
  }
  Table&& with_scroll_handle(fw::ScrollHandle h, float offset) && {
    return (scroll_handle = std::pair(std::move(h), offset), std::move(*this));
  }
  Table&& with_on_scroll_end(float threshold, ScrollEndEvent f) && {
    on_scroll_end = std::pair(threshold, std::make_shared<const ScrollEndEvent>(std::move(f)));
    return std::move(*this);
  }

  fw::AnyElement render(fw::Window& window, fw::App& app) &&;
};

// Empties the per-thread caches of derived rows and measured layouts (tests).
void reset_table_caches();

}  // namespace vorl::components
