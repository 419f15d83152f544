#include "ui-library/components/collections/table.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <numeric>
#include <span>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

#include "framework/animation/clock.h"
#include "framework/animation/layer_element.h"
#include "framework/element/div.h"
#include "framework/element/text.h"
#include "framework/log/log.h"
#include "framework/window/window.h"
#include "ui-library/components/action/button.h"
#include "ui-library/components/collections/cell_grid.h"
#include "ui-library/components/collections/virtual_window.h"
#include "ui-library/components/drag_preview.h"
#include "ui-library/components/forms/checkbox.h"
#include "ui-library/components/forms/shared.h"
#include "ui-library/components/motion/easing.h"
#include "ui-library/components/motion/mod.h"
#include "ui-library/components/providers.h"
#include "ui-library/components/scroll_spring.h"

namespace vorl::components {

namespace {

// Boxes alive that hold an element which must be freed on the UI thread. Such elements are made,
// boxed and taken out there, so the count read there is exact; while it is 0, rows let go of off
// the UI thread need not be read for them.
std::atomic<std::size_t> ui_bound_boxes{0};

}  // namespace

ElementBox::ElementBox(Made, fw::AnyElement e) : element_(std::move(e)) {
  if (!element_.drops_anywhere()) ui_bound_boxes.fetch_add(1, std::memory_order_relaxed);
}

ElementBox::~ElementBox() {
  if (!element_.drops_anywhere()) ui_bound_boxes.fetch_sub(1, std::memory_order_relaxed);
}

fw::AnyElement ElementBox::take() {
  if (!element_.drops_anywhere()) ui_bound_boxes.fetch_sub(1, std::memory_order_relaxed);
  return std::move(element_);
}

SharedElement share_element(fw::AnyElement e) {
  return std::allocate_shared<ElementBox>(fw::PooledAllocator<ElementBox>(), ElementBox::Made{},
                                          std::move(e));
}

void apply_column_defaults(TableColumn& c, const TableColumnDefaults& d) {
  if (!c.width) c.width = d.width;
  if (!c.min_width) c.min_width = d.min_width;
  if (!c.max_width) c.max_width = d.max_width;
  if (d.resizable && !c.resizable_set) c.resizable = *d.resizable;
  if (d.sortable && !c.sortable_set && !c.compact) c.sortable = *d.sortable;
  if (d.searchable && !c.searchable_set) c.searchable = *d.searchable;
  if (d.align && !c.align_set) c.align = *d.align;
  if (d.text_flag && !c.text_flag_set) c.text_flag = *d.text_flag;
  if (d.grow && !c.grow_set) c.grow = *d.grow;
  if (!c.header_align) c.header_align = d.header_align;
  if (!c.header_content && d.header && *d.header) {
    c.header_content = share_element((*d.header)(c.key, c.header));
  }
  if (!c.footer && d.footer && *d.footer) {
    c.footer = share_element((*d.footer)(c.key, c.header));
  }
}

namespace {

constexpr std::size_t kTableRowCacheLimit = 64;
constexpr std::size_t kTableLayoutCacheLimit = 256;

// A row source's filtered and sorted indices, kept per table between renders.
struct SourceRowsEntry {
  std::size_t row_count = 0;
  std::uint64_t revision = 0;
  velpra::text::SharedString search;
  std::vector<std::string> searched;
  TableColumnFilters filters;
  bool all = true;  // every index passed: `filtered` is empty
  std::vector<std::size_t> filtered;
  std::optional<ColumnSort> sort;
  bool sorted_valid = false;
  std::vector<std::size_t> sorted;
};

// What the order of rows given directly was derived from. Row contents are not part of it: the
// order stands while a column resize drag lasts, whatever the rows hold.
struct DirectRowsKey {
  std::string needle;
  std::vector<std::string> skipped;
  TableColumnFilters filters;
  std::optional<ColumnSort> sort;
  RowKeys expanded;
  std::size_t top_level = 0;  // rows given at the top level
  bool virtualized = false;
  bool trees = false;  // some top-level row has children (kept beside the key, not compared)
};

// `b` without its expanded set, which is compared with `expanded` rather than copied each render.
bool same_direct_rows_key(const DirectRowsKey& a, const DirectRowsKey& b, const RowKeys& expanded) {
  return a.needle == b.needle && a.skipped == b.skipped && same_filters(a.filters, b.filters) &&
         a.sort == b.sort && a.top_level == b.top_level && a.virtualized == b.virtualized &&
         a.expanded == expanded;
}

// A shown row by its place in the preorder walk of the rows as given, with what flattening
// filled in. Its descendants' keys are not kept: every render takes them from the rows as given.
struct PlacedRow {
  RowKey key;
  std::size_t place = 0;
  std::size_t depth = 0;
  bool has_children = false;
};

// The rows shown for a key, kept for a table with resizable columns: while a resize drag lasts,
// a render with the same settings neither filters, sorts nor flattens again.
struct DirectRowsEntry {
  DirectRowsKey key;
  std::uint64_t rows_hash = 0;
  std::shared_ptr<const std::vector<TableRow>> source;  // the caller's kept list, if it was one
  std::vector<const TableRow*> source_places;           // its rows in preorder
  std::vector<PlacedRow> top, body, bottom;
};

std::vector<PlacedRow> placed_rows(const std::vector<TableRow>& rows) {
  std::vector<PlacedRow> out;
  out.reserve(rows.size());
  for (const TableRow& r : rows) {
    out.push_back({r.key, r.place, r.depth, r.has_children});
  }
  return out;
}

// Numbers every row by its place in the preorder walk.
void number_rows(std::vector<TableRow>& rows, std::size_t& next) {
  for (TableRow& r : rows) {
    r.place = next++;
    number_rows(r.children, next);
  }
}

// The rows in preorder.
template <class List, class Pointer>
void preorder_rows(List& rows, std::vector<Pointer>& out) {
  for (auto& r : rows) {
    out.push_back(&r);
    preorder_rows(r.children, out);
  }
}

// Rows given directly as one pass over them reads them: their hash and what else the render reads
// of every row.
struct GivenRowsScan {
  std::uint64_t hash = 0;
  bool trees = false;               // some top-level row has children
  bool builders = false;            // some row holds a cells or expanded builder
  std::vector<TableRow*> preorder;  // with trees, of a list the render owns
};

// A list the render owns (not const) is also walked in preorder for it, as it moves its shown rows
// out through that walk.
template <class List>
GivenRowsScan scan_row_list(List& rows) {
  GivenRowsScan s;
  auto visit = [&s](const TableRow& r, bool top) {
    s.builders = s.builders || r.cells_builder || r.expanded_builder;
    if (top) s.trees = s.trees || !r.children.empty();
  };
  RowsHasher h;
  if constexpr (std::is_const_v<List>) {
    hash_row_list(h, rows, visit, nullptr);
  } else {
    hash_row_list(h, rows, visit, &s.preorder);
  }
  s.hash = h.finish();
  return s;
}

// Lets go, on this thread, of what the rows show that may hold handles of the UI thread: their
// builders and, with `elements`, the elements that are not plain data. Elements of plain data
// (texts, the cells of most lists) stay, to be freed with the rest of the rows.
void release_row_elements(std::vector<TableRow>& rows, bool elements) {
  if (!elements) {
    for (TableRow& r : rows) {
      r.cells_builder.reset();
      r.expanded_builder.reset();
      if (!r.children.empty()) release_row_elements(r.children, false);
    }
    return;
  }
  // Each row's cells, and each cell's element with its count, sit in blocks of their own: they
  // are asked for a few rows ahead so that the waits for memory overlap.
  constexpr std::size_t kAhead = 8;
  const std::size_t n = rows.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (i + kAhead < n) {
      const auto& cells = rows[i + kAhead].cells;
      const char* block = reinterpret_cast<const char*>(cells.data());
      for (std::size_t b = 0; b < cells.size() * sizeof(TableCell); b += 64) {
        __builtin_prefetch(block + b);
      }
    }
    if (i + kAhead / 2 < n) {
      for (const TableCell& c : rows[i + kAhead / 2].cells) {
        // The count sits just before a shared element made with its count.
        if (c.content) __builtin_prefetch(reinterpret_cast<const char*>(c.content.get()) - 8, 1);
      }
    }
    if (i + kAhead / 4 < n) {
      // An element freed here, whose destructor is reached through its first word.
      for (const TableCell& c : rows[i + kAhead / 4].cells) {
        if (c.content && !c.content->drops_anywhere()) __builtin_prefetch(c.content->element(), 1);
      }
    }
    TableRow& r = rows[i];
    for (TableCell& c : r.cells) {
      if (c.content && !c.content->drops_anywhere()) c.content.reset();
    }
    if (r.expanded_content && !r.expanded_content->drops_anywhere()) r.expanded_content.reset();
    r.cells_builder.reset();
    r.expanded_builder.reset();
    if (!r.children.empty()) release_row_elements(r.children, true);
  }
}

// Frees spent row lists and key sets on the background executor: a caller that hands 10,000 fresh
// rows each render would otherwise free some 300,000 blocks (keys, values, texts) on the UI thread
// a frame, and one that hands its expanded keys with them 10,000 more. Without `builders` no spent
// row holds a builder, so while no element bound to the UI thread is alive the rows are not read.
void drop_rows_off_ui_thread(std::vector<std::vector<TableRow>> spent, std::vector<RowKeys> sets,
                             bool builders, fw::App& app) {
  // No box is made while the rows are walked, so the count read before holds for them.
  const bool elements = ui_bound_boxes.load(std::memory_order_relaxed) > 0;
  std::size_t count = 0;
  for (std::vector<TableRow>& rows : spent) {
    if (elements || builders) release_row_elements(rows, elements);
    count += rows.size();
  }
  for (const RowKeys& keys : sets) count += keys.size();
  // A few rows are cheaper to free than to hand over.
  constexpr std::size_t kHandedFrom = 256;
  if (count < kHandedFrom) return;
  app.background().release(std::pair(std::move(spent), std::move(sets)));
}

// What a shown row draws in this render, built from `given` where it has builders (`shown` may be
// `given` itself).
void build_row_content(const TableRow& given, TableRow& shown, fw::Window& w, fw::App& a) {
  if (given.cells_builder && *given.cells_builder)
    shown.cells = (*given.cells_builder)(given, w, a);
  if (given.expanded_builder && *given.expanded_builder) {
    shown.expanded_content =
        share_element((*given.expanded_builder)(given, w, a));
  }
}

// A shown row copied out of a list the caller keeps: what the render draws, without its values
// and children.
TableRow shown_row_copy(const TableRow& r, fw::Window& w, fw::App& a) {
  TableRow out(r.key);
  out.disabled = r.disabled;
  if (!r.cells_builder) out.cells = r.cells;
  if (!r.expanded_builder) out.expanded_content = r.expanded_content;
  build_row_content(r, out, w, a);
  out.background = r.background;
  out.pin = r.pin;
  out.place = r.place;
  return out;
}

// The longest row span a row source, or a list whose rows build their cells, has shown: how far
// above its drawn window a span may start.
struct SourceSpanEntry {
  std::size_t row_count = 0;
  std::uint64_t revision = 0;
  std::size_t longest = 1;
};

struct TableCaches {
  std::unordered_map<fw::GlobalElementId, SourceRowsEntry> source_rows;
  std::unordered_map<fw::GlobalElementId, SourceSpanEntry> source_spans;
  std::unordered_map<fw::GlobalElementId, DirectRowsEntry> direct_rows;
  std::unordered_map<fw::GlobalElementId, TableLayout> layouts;
  std::unordered_set<fw::GlobalElementId> duplicate_keys_logged;
  std::unordered_set<fw::GlobalElementId> spent_cells_logged;
};

TableCaches& table_caches() {
  thread_local TableCaches caches;
  return caches;
}

template <class Map, class Key>
void make_room_for(Map& map, const Key& key, std::size_t limit) {
  if (map.size() >= limit && !map.contains(key)) map.clear();
}

fw::Hsla table_alpha(fw::Hsla c, float k) {
  c.a *= k;
  return c;
}

// A pointer to the shared value of a render, kept by the elements that outlive it.
template <class T>
std::shared_ptr<const T> share_value(T v) {
  return std::make_shared<const T>(std::move(v));
}

fw::layout::Justify justify_for(CellAlign a) {
  switch (a) {
    case CellAlign::Center:
      return fw::layout::Justify::Center;
    case CellAlign::End:
      return fw::layout::Justify::FlexEnd;
    case CellAlign::Start:
      break;
  }
  return fw::layout::Justify::FlexStart;
}

enum class CellKind : std::uint8_t { Header, Body, Footer };

// What header, body and footer hand to the cell builder.
struct CellDescription {
  CellKind kind = CellKind::Body;
  std::size_t column = 0;
  std::size_t column_span = 1;
  bool spans_rows = false;
  float span_height = 0;
  std::optional<std::string> title;
  std::optional<fw::AnyElement> content;
  std::optional<fw::AnyElement> resize_handle;
  bool compact = false;
  bool text_flag = false;
  bool top_border = false;
  bool end_border = false;
  bool has_content = true;
  bool has_stored_size = false;
  CellAlign align = CellAlign::Start;
  std::size_t id_number = 0;
};

// What every cell of one render reads of the columns.
struct CellLayout {
  std::vector<float> widths;
  std::vector<float> grow;
  std::vector<ColumnPin> pins;
  std::vector<std::optional<float>> pin_offsets;
  bool complete = false;
  bool rtl = false;
  float scroll_x = 0;      // how far the body is scrolled towards the end (≥ 0)
  float max_scroll_x = 0;  // the largest such distance
  const theme::ResolvedTheme* theme = nullptr;
  std::shared_ptr<std::vector<float>> content_widths;
};

// Raises the column's entry of the content-width record to the content's first child's width
// plus `pad`. The column as 32 bits, so that the callback fits in the function's own storage
// rather than a block of its own: a page of rows makes one for each of its hundreds of cells.
fw::ChildrenBoundsCallback record_cell_content_width(std::shared_ptr<std::vector<float>> widths,
                                                     std::uint32_t column, float pad) {
  return [widths = std::move(widths), column, pad](std::span<const fw::Bounds> children,
                                                   fw::Window&, fw::App&) {
    if (children.empty() || column >= widths->size()) return;
    const float w = children.front().size.width + pad;
    if (!std::isnan(w)) (*widths)[column] = std::max((*widths)[column], w);
  };
}

fw::Div table_cell_content(CellDescription& d, const CellLayout& layout) {
  const theme::ResolvedTheme& t = *layout.theme;
  const bool header_style = d.kind != CellKind::Body;
  fw::Div cell;
  cell.id(fw::ElementId("table-cell", static_cast<std::int64_t>(d.id_number)));
  // Filled where they live: a large record, made for each of a page's hundreds of cells.
  fw::accessibility::Properties& props = cell.accessibility_in_place();
  props.role = d.kind == CellKind::Header ? fw::accessibility::Role::ColumnHeader
                                          : fw::accessibility::Role::Cell;
  props.column_index = static_cast<int>(d.column + 1);
  if (d.title) props.name = *d.title;
  (void)std::move(cell)
      .flex()
      .flex_row()
      .items_center()
      .min_w(fw::px(0))
      .justify(justify_for(d.align))
      .padding_start(fw::rems(1))
      .text_size(fw::rems(0.875f))
      .line_height({fw::LineHeight::Unit::Rem, 1.25f});
  if (!d.compact) (void)std::move(cell).padding_end(fw::rems(1));
  if (header_style) {
    (void)std::move(cell).py(fw::px(14)).font_weight(600).text_color(t.text_strong);
  } else {
    (void)std::move(cell).py(fw::rems(1)).text_color(t.text_muted).whitespace_nowrap();
  }
  if (d.top_border || d.end_border) (void)std::move(cell).border_color(t.line);
  if (d.top_border) (void)std::move(cell).border_t(1);
  if (d.end_border) {
    if (layout.rtl) {
      (void)std::move(cell).border_l(1);
    } else {
      (void)std::move(cell).border_r(1);
    }
  }
  if (d.has_stored_size) (void)std::move(cell).overflow_hidden();
  if (d.text_flag) {
    // The release too: a click is made by the release, and a row's drag starts from the press.
    (void)std::move(cell)
        .on_mouse_down(fw::MouseButton::Left,
                       [](const fw::MouseDownEvent&, fw::Window& w, fw::App&) {
                         w.stop_propagation();
                       })
        .on_mouse_up(fw::MouseButton::Left,
                     [](const fw::MouseUpEvent&, fw::Window& w, fw::App&) { w.stop_propagation(); });
  }
  if (d.column_span == 1 && d.content && layout.content_widths) {
    (void)std::move(cell).on_children_bounds(record_cell_content_width(
        layout.content_widths, static_cast<std::uint32_t>(d.column), d.compact ? 16.0f : 32.0f));
  }
  if (d.content) cell.child(std::move(*d.content));
  if (d.resize_handle) {
    cell.child(std::move(*d.resize_handle));
    (void)std::move(cell).relative().group("table-th");
  }
  return cell;
}

// The div of a row of the table's rows, from 1 (the header row is 1), its properties filled where
// they live.
fw::Div table_row_div(std::size_t index) {
  fw::Div row;
  fw::accessibility::Properties& props = row.accessibility_in_place();
  props.role = fw::accessibility::Role::Row;
  props.row_index = static_cast<int>(index);
  return row;
}

// The cell element, and for a pinned cell the overlay that paints over the scrolled cells.
std::pair<fw::AnyElement, std::optional<fw::AnyElement>> render_table_cell(
    CellDescription d, const CellLayout& layout) {
  float width = 0, grow = 0;
  for (std::size_t c = d.column; c < d.column + d.column_span; ++c) {
    if (c < layout.widths.size()) width += layout.widths[c];
    if (c < layout.grow.size()) grow += layout.grow[c];
  }
  const bool pinned = d.column_span == 1 && layout.complete && d.column < layout.pins.size() &&
                      layout.pins[d.column] != ColumnPin::None &&
                      d.column < layout.pin_offsets.size() && layout.pin_offsets[d.column];
  const theme::ResolvedTheme& t = *layout.theme;
  // In place: a div is a large record, and a page of rows makes hundreds of cells.
  auto place_in_flow = [&](fw::Div& e) {
    (void)std::move(e).flex_shrink(0);
    if (layout.complete) {
      (void)std::move(e).flex_basis(fw::px(width)).flex_grow(pinned ? 0 : grow);
    }
  };
  const bool body = d.kind == CellKind::Body;
  const float top = body && !d.top_border ? 1.0f : 0.0f;
  if (pinned) {
    const ColumnPin pin = layout.pins[d.column];
    const float offset = *layout.pin_offsets[d.column];
    fw::Div cell = table_cell_content(d, layout);
    (void)std::move(cell)
        .absolute()
        .w(fw::px(width))
        .top(fw::px(top))
        .bottom(fw::px(0))
        .bg(table_alpha(t.surface, 0.75f));
    // Keep to the pinned side of the visible area while the body scrolls sideways.
    const bool to_left = (pin == ColumnPin::Left) != layout.rtl;
    const float d_scroll = layout.scroll_x;
    const float d_rest = std::max(0.0f, layout.max_scroll_x - layout.scroll_x);
    if (to_left) {
      (void)std::move(cell).left(fw::px(offset + (layout.rtl ? d_rest : d_scroll)));
    } else {
      (void)std::move(cell).right(fw::px(offset + (layout.rtl ? d_scroll : d_rest)));
    }
    fw::Div placeholder;
    place_in_flow(placeholder);
    (void)std::move(placeholder).w(fw::px(width));
    return {fw::AnyElement(std::move(placeholder)), fw::AnyElement(std::move(cell))};
  }
  if (d.spans_rows) {
    fw::Div cell = table_cell_content(d, layout);
    (void)std::move(cell)
        .absolute()
        .left(fw::px(0))
        .w_full()
        .top(fw::px(top))
        .h(fw::px(std::max(d.span_height - top, 0.0f)))
        .bg(t.surface);
    fw::Div wrapper = fw::div().relative();
    place_in_flow(wrapper);
    return {fw::AnyElement(std::move(wrapper).child(fw::AnyElement(std::move(cell)))), std::nullopt};
  }
  fw::Div cell = table_cell_content(d, layout);
  place_in_flow(cell);
  return {fw::AnyElement(std::move(cell)), std::nullopt};
}

// Hands `row` its children: the cells, then the pinned overlays over them.
void add_cell_elements(
    fw::Div& row, std::vector<std::pair<fw::AnyElement, std::optional<fw::AnyElement>>> pairs) {
  for (auto& p : pairs) row.child(std::move(p.first));
  for (auto& p : pairs) {
    if (p.second) row.child(std::move(*p.second));
  }
}

// What the layout element measures of its children.
struct LayoutMeasure {
  fw::Entity<TableLayout> state;
  std::shared_ptr<std::vector<float>> content_widths;
  std::vector<bool> explicit_widths;
  std::optional<std::size_t> header_child, footer_child;
  std::vector<std::pair<std::size_t, std::size_t>> rows;  // (child index, shown row index)
  std::size_t shown_rows = 0;
  std::size_t first_row = 0;  // the shown index of measured row 0
  bool virtualized = false;
  fw::GlobalElementId identity;
  fw::ChildrenBoundsCallback record_origin;  // while columns resize
};

fw::ChildrenBoundsCallback measure_table_layout(std::shared_ptr<LayoutMeasure> m) {
  return [m](std::span<const fw::Bounds> children, fw::Window& window, fw::App& cx_app) {
    if (m->record_origin) m->record_origin(children, window, cx_app);
    const fw::Size viewport = window.viewport_size();
    // The bounds are laid out before the transform in force (a scaled or moved ancestor); the
    // window shows them after it.
    const fw::Transform& shown = window.element_transform();
    bool visible = false;
    for (const fw::Bounds& b : children) {
      const fw::Point p = fw::apply(shown, b.origin);
      const fw::Point q = fw::apply(shown, {b.origin.x + b.size.width, b.origin.y + b.size.height});
      if (std::min(p.x, q.x) < viewport.width && std::max(p.x, q.x) > 0 &&
          std::min(p.y, q.y) < viewport.height && std::max(p.y, q.y) > 0) {
        visible = true;
        break;
      }
    }
    TableLayout next;
    next.explicit_widths = m->explicit_widths;
    if (m->header_child && *m->header_child < children.size()) {
      next.header_height = children[*m->header_child].size.height;
    }
    if (m->footer_child && *m->footer_child < children.size()) {
      next.footer_height = children[*m->footer_child].size.height;
    }
    std::size_t lo = m->shown_rows, hi = 0;
    for (const auto& [child, row] : m->rows) {
      if (row >= m->shown_rows) continue;
      lo = std::min(lo, row);
      hi = std::max(hi, row + 1);
    }
    if (lo < hi) next.row_heights.assign(hi - lo, 0.0f);
    for (const auto& [child, row] : m->rows) {
      if (row >= m->shown_rows) continue;
      next.row_heights[row - lo] += child < children.size() ? children[child].size.height : 0.0f;
    }
    const std::size_t first = lo < hi ? lo : 0;
    // The cells raise their widths while they are prepainted, after this element: merge once
    // the frame is drawn.
    window.defer_after_draw([m, next = std::move(next), first, visible](fw::Window& w,
                                                                        fw::App& app) mutable {
      next.column_widths = *m->content_widths;
      bool changed = false;
      (void)m->state.update(app, [&](TableLayout& stored, fw::Context<TableLayout>& cx) {
        changed = merge_table_layout(stored, std::move(next), m->virtualized, m->first_row + first,
                                     m->shown_rows);
        if (!changed) return;
        TableCaches& caches = table_caches();
        make_room_for(caches.layouts, m->identity, kTableLayoutCacheLimit);
        caches.layouts[m->identity] = stored;
        if (visible) cx.notify();
      });
      // A table out of view draws again on the next frame, if it is still there.
      if (changed && !visible) {
        w.on_next_frame([weak = m->state.downgrade()](fw::Window&, fw::App& a) {
          (void)weak.update(a, [](TableLayout&, fw::Context<TableLayout>& cx) { cx.notify(); });
        });
      }
    });
  };
}

// The state kept under `key` below the table's id, made by `init` the first time.
template <class T, class Init>
T& table_element_state(fw::Window& window, const fw::ElementId& key, Init&& init,
                       std::optional<T>& out) {
  out = window.with_element_state<T>(key, [&](std::optional<T> kept, fw::Window&) {
    T v = kept ? std::move(*kept) : init();
    return std::pair(v, v);
  });
  return *out;
}

// One controllable value of the table, resolved for this render.
template <class T>
std::pair<T, ControllableSetter<T>> resolve_table_value(const fw::ElementId& table_id,
                                                        std::string_view name,
                                                        const TableValue<T>& v, T built_in,
                                                        fw::Window& window, fw::App& app) {
  // A value the caller took over and hands back starts again from its start value.
  return resolve_controllable_value<T>(fw::child_id(table_id, std::string(name)), v.binding,
                                       v.value, v.start.value_or(std::move(built_in)),
                                       v.on_change, window, app, false);
}

template <class T>
using SharedSetter = std::shared_ptr<const ControllableSetter<T>>;

// A key set the table shows (selection, expanded rows) and its setter, without copying the set
// each render: an owned set is read where its entity keeps it, and a caller's set moves out of
// the props, copied once for the setter's comparison.
template <class T>
std::pair<std::shared_ptr<const T>, ControllableSetter<T>> resolve_table_set(
    const fw::ElementId& table_id, std::string_view name, TableValue<T>& v, fw::Window& window,
    fw::App& app) {
  if (v.binding) {
    auto [shown, setter] = resolve_table_value(table_id, name, v, T{}, window, app);
    return {share_value(std::move(shown)), std::move(setter)};
  }
  ControllableSetter<T> setter;
  setter.on_change = v.on_change;
  if (v.value) {
    setter.rendered = *v.value;
    return {share_value(std::move(*v.value)), std::move(setter)};
  }
  static const T none{};
  const T& start = v.start ? *v.start : none;
  setter.owned = window.with_keyed_state<T>(
      fw::child_id(fw::child_id(table_id, std::string(name)), "value"), app, start);
  // The owned setter compares with its entity, never with `rendered`.
  std::shared_ptr<const T> shown(std::make_shared<const fw::Entity<T>>(*setter.owned),
                                 &setter.owned->read(app));
  return {std::move(shown), std::move(setter)};
}

// Where the header cells and the table's content were laid out, for the column resize; made anew
// on every render while resizing is on.
struct TableHeaderBounds {
  std::vector<fw::Bounds> cells;  // one per column, in column order
  fw::Point origin;               // the content's top-left corner; (0, 0) until measured
};

// The header row's cells into `bounds`: the first `column_count` children, then each sticky copy
// of a pinned column (drawn after the cells) in place of the column it stands for.
fw::ChildrenBoundsCallback record_header_cell_bounds(std::shared_ptr<TableHeaderBounds> bounds,
                                                     std::size_t column_count,
                                                     std::vector<std::size_t> sticky_columns) {
  return [bounds = std::move(bounds), column_count, sticky = std::move(sticky_columns)](
             std::span<const fw::Bounds> children, fw::Window&, fw::App&) {
    const std::size_t k = std::min(column_count, children.size());
    bounds->cells.assign(children.begin(), children.begin() + static_cast<long>(k));
    for (std::size_t j = 0; j < sticky.size(); ++j) {
      const std::size_t child = k + j;
      if (sticky[j] < bounds->cells.size() && child < children.size()) {
        bounds->cells[sticky[j]] = children[child];
      }
    }
  };
}

// The content's origin: the top-left corner of the first child of the element that holds the
// content. Called from the layout element with its probe, which moves with the content as the
// body scrolls (the root's own child is laid out before its scroll offset).
fw::ChildrenBoundsCallback record_table_origin(std::shared_ptr<TableHeaderBounds> bounds) {
  return [bounds = std::move(bounds)](std::span<const fw::Bounds> children, fw::Window&, fw::App&) {
    if (!children.empty()) bounds->origin = children.front().origin;
  };
}

struct ResizeContext {
  std::optional<fw::Entity<std::optional<TableResizeDrag>>> drag_state;
  std::optional<TableResizeDrag> drag;
  std::shared_ptr<const ColumnSizes> sizes;
  SharedSetter<ColumnSizes> set_sizes;
  bool live = false;
  bool rtl = false;
  std::shared_ptr<TableHeaderBounds> header_bounds;
};

void set_column_width(const ResizeContext& rc, const velpra::text::SharedString& key,
                      std::optional<float> width, fw::Window& w, fw::App& a) {
  ColumnSizes next = *rc.sizes;
  if (width) {
    next[key] = *width;
  } else {
    next.erase(key);
  }
  set_controllable_value(*rc.set_sizes, std::move(next), w, a);
}

void store_resize_drag(const fw::Entity<std::optional<TableResizeDrag>>& state,
                       std::optional<TableResizeDrag> drag, bool notify, fw::App& app) {
  (void)state.update(app, [&](std::optional<TableResizeDrag>& d,
                              fw::Context<std::optional<TableResizeDrag>>& cx) {
    d = std::move(drag);
    if (notify) cx.notify();
  });
}

void end_column_resize(std::shared_ptr<const ResizeContext> rc, bool cancel, fw::Window& w,
                       fw::App& a) {
  std::optional<TableResizeDrag> drag = rc->drag_state->read(a);
  if (!drag) return;
  store_resize_drag(*rc->drag_state, std::nullopt, true, a);
  if (drag->current_width == drag->start_width) return;
  if (cancel && rc->live) set_column_width(*rc, drag->column, drag->prior_width, w, a);
  if (!cancel && !rc->live) set_column_width(*rc, drag->column, drag->current_width, w, a);
}

// A pointer move during a drag: the rounded, bounded width; with live resizing it is stored at
// once. A move without the left button ends the drag as a release does.
void drag_column_resize(const std::shared_ptr<const ResizeContext>& rc,
                        const fw::MouseMoveEvent& move, fw::Window& w, fw::App& a) {
  std::optional<TableResizeDrag> d = rc->drag_state->read(a);
  if (!d) return;
  if (!move.held.has(fw::MouseButton::Left)) {
    end_column_resize(rc, false, w, a);
    return;
  }
  const float next = dragged_column_width(d->start_width, d->start_x, move.position.x,
                                          d->reversed, d->min_width, d->max_width);
  if (next == d->current_width) return;
  d->current_width = next;
  const velpra::text::SharedString column = d->column;
  store_resize_drag(*rc->drag_state, std::move(d), !rc->live, a);
  if (rc->live) set_column_width(*rc, column, next, w, a);
}

struct ResizeColumn {
  velpra::text::SharedString key;
  velpra::text::SharedString header;
  std::size_t index = 0;
  float width = 0;
  ColumnBounds bounds;
  bool reversed = false;
};

// A left press on a handle: a double click drops the stored width; a single press starts a drag
// from the header cell's width.
void begin_column_resize(const std::shared_ptr<const ResizeContext>& rc, const ResizeColumn& col,
                         const fw::MouseDownEvent& e, fw::Window& w, fw::App& a) {
  w.stop_propagation();
  if (e.click_count >= 2) {
    store_resize_drag(*rc->drag_state, std::nullopt, true, a);
    set_column_width(*rc, col.key, std::nullopt, w, a);
    return;
  }
  TableResizeDrag d;
  d.column = col.key;
  d.column_index = col.index;
  d.start_x = e.position.x;
  d.start_width = col.width;
  d.guide_offset = 0;
  const TableHeaderBounds& hb = *rc->header_bounds;
  if (col.index < hb.cells.size()) {
    const fw::Bounds& b = hb.cells[col.index];
    if (b.size.width > 0) d.start_width = b.size.width;
    const float edge = b.origin.x + (col.reversed ? 0 : b.size.width);
    d.guide_offset = edge - hb.origin.x;
  }
  auto prior = rc->sizes->find(col.key);
  if (prior != rc->sizes->end()) d.prior_width = prior->second;
  d.current_width = d.start_width;
  d.min_width = col.bounds.min;
  d.max_width = col.bounds.max;
  d.reversed = col.reversed;
  store_resize_drag(*rc->drag_state, d, true, a);
}

// A key on a focused handle: arrows step the width, Home and End go to the bounds, Delete and
// Backspace drop the stored width, Escape cancels a drag. Keys it does not use pass on.
void column_resize_key_down(const std::shared_ptr<const ResizeContext>& rc,
                            const ResizeColumn& col, const fw::KeyDownEvent& e, fw::Window& w,
                            fw::App& a) {
  const std::string& key = e.keystroke.key;
  if (key == "escape") {
    if (!rc->drag_state->read(a)) return;
    end_column_resize(rc, true, w, a);
    w.stop_propagation();
    return;
  }
  float base = col.width;
  const TableHeaderBounds& hb = *rc->header_bounds;
  if (col.index < hb.cells.size() && hb.cells[col.index].size.width > 0) {
    base = hb.cells[col.index].size.width;
  }
  ResizeKeyResult r = resize_key(key, e.keystroke.modifiers.shift, col.reversed, base,
                                 col.bounds.min, col.bounds.max);
  if (!r.handled) return;
  set_column_width(*rc, col.key, r.width, w, a);
  w.stop_propagation();
}

fw::AnyElement resize_handle(std::shared_ptr<const ResizeContext> rc, ResizeColumn col,
                             fw::FocusHandle focus, const theme::ResolvedTheme& t) {
  const bool dragging = rc->drag && rc->drag->column_index == col.index;
  fw::Div handle;
  handle.id(fw::ElementId("table-resize", static_cast<std::int64_t>(col.index)));
  fw::accessibility::Properties props;
  props.role = fw::accessibility::Role::Splitter;
  props.name = col.header.empty() ? "Resize column " + std::to_string(col.index + 1)
                                  : "Resize " + col.header;
  props.value_now = col.width;
  props.min = col.bounds.min;
  if (std::isfinite(col.bounds.max)) props.max = col.bounds.max;
  props.focusable = true;
  props.orientation = fw::accessibility::Orientation::Vertical;
  fw::StyleRefinement hover;
  hover.background = fw::Fill(table_alpha(t.primary, 0.25f));
  fw::Div line = fw::div().absolute().top(fw::px(0)).bottom(fw::px(0)).w(fw::px(2));
  fw::Div inner = fw::div().size_full();
  fw::StyleRefinement inner_hover;
  inner_hover.background = fw::Fill(t.primary);
  (void)std::move(inner).group_hover("table-resize", std::move(inner_hover));
  if (dragging) {
    (void)std::move(line).bg(t.primary);
  } else {
    fw::StyleRefinement th_hover;
    th_hover.background = fw::Fill(t.line_strong);
    (void)std::move(line).group_hover("table-th", std::move(th_hover));
  }
  if (col.reversed) {
    (void)std::move(handle).left(fw::px(0));
    (void)std::move(line).left(fw::px(0));
  } else {
    (void)std::move(handle).right(fw::px(0));
    (void)std::move(line).right(fw::px(0));
  }
  (void)std::move(handle)
      .track_focus(focus.tab_stop(true))
      .accessibility(std::move(props))
      .group("table-resize")
      .absolute()
      .top(fw::px(0))
      .bottom(fw::px(0))
      .w(fw::px(8))
      .cursor(fw::Cursor::ResizeLeftRight)
      .hover(std::move(hover))
      .on_mouse_down(fw::MouseButton::Left,
                     [rc, col](const fw::MouseDownEvent& e, fw::Window& w, fw::App& a) {
                       begin_column_resize(rc, col, e, w, a);
                     })
      .on_key_down([rc, col](const fw::KeyDownEvent& e, fw::Window& w, fw::App& a) {
        column_resize_key_down(rc, col, e, w, a);
      });
  line.child(fw::AnyElement(std::move(inner)));
  handle.child(fw::AnyElement(std::move(line)));
  return fw::AnyElement(std::move(handle));
}

// The start instant all loading indicators share, so they move in step.
struct TableLoadingOrigin {
  std::optional<fw::Instant> at;
};

// The track under the header with its indicator. Moving animations slide the half-width
// indicator across the track on a shared 2-second cycle; Stretch pulses the middle half; without
// motion the indicator fills the track and stands still.
// The indicator's opacity from 1 toward `to` and back along `curve`, one loop a cycle.
std::move_only_function<fw::LayerAnimation(const fw::Bounds&, fw::Window&, fw::App&)> looping_fade(
    fw::Instant start, fw::EasingFunction curve, float to) {
  return [start, curve, to](const fw::Bounds&, fw::Window&, fw::App&) {
    fw::LayerAnimation layer;
    fw::MotionTrack& fade = layer.tracks[3];
    fade.easing = fw::TrackEasing::Function;
    fade.function = curve;
    fade.duration = kTableLoadingCycleSeconds;
    fade.iterations = std::numeric_limits<float>::infinity();
    fade.start = start;
    fade.from = {1, 0};
    fade.to = {to, 0};
    return layer;
  };
}

fw::AnyElement loading_bar(LoadingAnimation animation, theme::ColorRole color, bool rtl,
                           const theme::ResolvedTheme& t, fw::App& app) {
  const fw::Hsla fill = color == theme::ColorRole::Neutral
                            ? t.surface_inverse
                            : theme::role_color(t, color).value_or(t.primary);
  fw::Div track = fw::div()
                      .id("table-loading-track")
                      .absolute()
                      .left(fw::px(0))
                      .top(fw::percent(100))
                      .w_full()
                      .h(fw::px(1))
                      .overflow_hidden();
  fw::Div indicator = fw::div().id("table-loading-indicator").absolute().top(fw::px(0)).h(fw::px(1)).bg(fill);
  auto& origin = app.global_or_default<TableLoadingOrigin>();
  if (!origin.at) origin.at = fw::animation_now(app);
  const fw::Instant start = *origin.at;
  fw::LayerHooks hooks;
  if (!motion::motion_allowed(app)) {
    // Nothing moves: the whole track only fades a little and back.
    (void)std::move(indicator).left(fw::px(0)).w_full();
    hooks.animation = looping_fade(start, &still_loading_curve, 2);
  } else if (animation == LoadingAnimation::Stretch) {
    (void)std::move(indicator).left(fw::percent(25)).w(fw::percent(50));
    hooks.animation = looping_fade(start, &swing_easing, 0.4f);
  } else {
    (void)std::move(indicator).w(fw::percent(50));
    if (rtl) {
      (void)std::move(indicator).right(fw::px(0));
    } else {
      (void)std::move(indicator).left(fw::px(0));
    }
    hooks.animation = [start, animation, rtl](const fw::Bounds& bounds, fw::Window&, fw::App&) {
      const float w = bounds.size.width * (rtl ? -1.0f : 1.0f);
      const bool swing = animation == LoadingAnimation::Swing;
      fw::LayerAnimation layer;
      fw::MotionTrack& move = layer.tracks[0];
      move.easing = fw::TrackEasing::Function;
      // Swing's curve is the whole out-and-back; the others run from one end to the other.
      move.function = swing ? &swing_easing : &motion::linear;
      move.duration = kTableLoadingCycleSeconds;
      move.iterations = std::numeric_limits<float>::infinity();
      move.start = start;
      const float from = loading_indicator_offset(animation, 0);
      const float to = swing ? 0.75f : loading_indicator_offset(animation, 1);
      move.from = {from * w, 0};
      move.to = {to * w, 0};
      return layer;
    };
  }
  fw::Div wrap = fw::div().absolute().top(fw::px(0)).left(fw::px(0)).w_full().h_full();
  wrap.child(fw::AnyElement(std::move(indicator)));
  track.child(fw::AnyElement(
      fw::LayerElement("table-loading", fw::AnyElement(std::move(wrap)), std::move(hooks))));
  return fw::AnyElement(std::move(track));
}

}  // namespace

void reset_table_caches() {
  TableCaches& c = table_caches();
  c.source_rows.clear();
  c.source_spans.clear();
  c.direct_rows.clear();
  c.layouts.clear();
  c.duplicate_keys_logged.clear();
  c.spent_cells_logged.clear();
}

fw::AnyElement TableRowDragPreview::render(fw::Window& window,
                                           fw::Context<TableRowDragPreview>& cx) {
  return render_row_drag_preview(*this, window, cx.app());
}

fw::AnyElement render_row_drag_preview(const TableRowDragPreview& preview, fw::Window& window,
                                       fw::App& app) {
  return drag_preview_chip(preview.key.str()).render(window, app);
}

fw::AnyView build_row_drag_preview(const TableRowDrag& payload, fw::App& app) {
  return fw::AnyView(app.new_entity<TableRowDragPreview>(TableRowDragPreview{payload.key}));
}

namespace {

// How a row looks while `payload` is dragged over it: a row of its own table takes the raised
// surface at half its alpha; a row dragged from another table changes nothing.
std::optional<fw::StyleRefinement> row_drag_over_style(const TableRowDrag& payload,
                                                       const fw::ElementId& table,
                                                       const theme::ResolvedTheme& t) {
  if (payload.table != table) return std::nullopt;
  fw::StyleRefinement over;
  over.background = fw::Fill(table_alpha(t.surface_raised, 0.5f));
  return over;
}

// A drop of `payload` on the row `key`: another row of the same table reports the move.
void row_drop_listener(const TableRowDrag& payload, const fw::ElementId& table, const RowKey& key,
                       const RowMoveEvent& on_row_move, fw::Window& w, fw::App& a) {
  if (payload.table == table && payload.key != key) on_row_move(payload.key, key, w, a);
}

}  // namespace

fw::AnyElement Table::render(fw::Window& window, fw::App& app) && {
  const theme::ResolvedTheme& t = theme::current_resolved_theme(app);
  const bool rtl = window.layout_direction() == fw::layout::Direction::Rtl;
  const fw::GlobalElementId identity =
      window.with_id(id, [&] { return window.current_global_id(); });

  // Columns.
  if (column_defaults) {
    for (TableColumn& c : columns) apply_column_defaults(c, *column_defaults);
  }
  const std::size_t ncols = columns.size();
  std::vector<std::size_t> selection_columns;
  for (std::size_t i = 0; i < ncols; ++i) {
    if (columns[i].selection_column) selection_columns.push_back(i);
  }
  const bool selectable = !selection_columns.empty();

  // Values the caller may control.
  auto [selection_shared, selection_setter] =
      resolve_table_set(id, "selection", selection, window, app);
  auto [current_sort, sort_setter] = resolve_table_value<std::optional<ColumnSort>>(
      id, "sorting", sort, std::nullopt, window, app);
  auto [expanded_shared, expanded_setter] =
      resolve_table_set(id, "expanded", expanded, window, app);
  const auto set_selection = share_value(std::move(selection_setter));
  const auto set_sort = share_value(std::move(sort_setter));
  const auto set_expanded = share_value(std::move(expanded_setter));

  // Filters and search.
  TableColumnFilters filter_entries =
      column_filters_binding ? (*column_filters_binding->read)(app)
                             : column_filters.value_or(TableColumnFilters{});
  std::vector<ResolvedFilter> filters;
  filters.reserve(filter_entries.size());
  for (const auto& [key, value] : filter_entries) {
    ResolvedFilter f{key, value, nullptr};
    for (const TableColumn& c : columns) {
      if (c.key == key) {
        f.test = c.filter;
        break;
      }
    }
    filters.push_back(std::move(f));
  }
  const velpra::text::SharedString search_text =
      search_binding ? (*search_binding->read)(app) : search.value_or(velpra::text::SharedString());

  // Pagination.
  const bool paginated = pagination.value || pagination.start || pagination.binding;
  TablePagination page_state;
  std::optional<SharedSetter<TablePagination>> set_page;
  if (paginated) {
    auto [p, setter] =
        resolve_table_value(id, "pagination", pagination, TablePagination{}, window, app);
    page_state = p;
    set_page = share_value(std::move(setter));
  }

  // Column resizing.
  std::optional<fw::Entity<std::optional<TableResizeDrag>>> resize_state;
  std::optional<TableResizeDrag> drag;
  if (resizable_columns) {
    resize_state = window.with_keyed_state<std::optional<TableResizeDrag>>(
        fw::child_id(id, "column-resize"), app, std::optional<TableResizeDrag>());
    drag = resize_state->read(app);
  }

  const bool source = row_builder && *row_builder;
  const bool virtual_on = virtualization.has_value();

  // Rows given directly: the caller's list, or the one it keeps and hands again, whose hash is
  // the one worked out when it was first handed.
  const std::vector<TableRow>& given = shared_rows ? *shared_rows : rows;
  // What the render reads of every row given, besides their hash, comes in the pass that hashes
  // them: a fresh list of 10,000 rows is read from memory once rather than once for each.
  std::optional<GivenRowsScan> scan;
  auto scan_given = [&]() -> GivenRowsScan& {
    if (!scan) {
      scan = shared_rows ? scan_row_list(*shared_rows) : scan_row_list(rows);
    }
    return *scan;
  };
  auto hash_given = [&] {
    if (shared_rows) {
      const auto& cache = table_caches().direct_rows;
      if (auto found = cache.find(identity);
          found != cache.end() && found->second.source == shared_rows) {
        return found->second.rows_hash;
      }
    }
    return scan_given().hash;
  };

  // The page reset: the rows hash, then the key against the one kept.
  std::optional<PageResetKey> kept_key;
  std::uint64_t rows_hash = 0;
  if (paginated) {
    if (drag) {
      rows_hash = UINT64_MAX;  // replaced by the kept hash below
    } else {
      if (source) {
        RowsHasher h;
        h.add_u64(row_count);
        h.add_u64(row_revision);
        rows_hash = h.finish();
      } else {
        rows_hash = hash_given();
      }
    }
  }
  {
    PageResetKey now{search_text, current_sort, filter_entries, rows_hash};
    bool differs = false;
    std::optional<PageResetKey> state_out;
    (void)window.with_element_state<PageResetKey>(
        fw::child_id(id, "page-reset"), [&](std::optional<PageResetKey> kept, fw::Window&) {
          if (!kept) return std::pair(0, now);
          if (paginated && drag) now.rows_hash = kept->rows_hash;
          differs = !same_page_reset_key(*kept, now);
          return std::pair(0, differs ? now : std::move(*kept));
        });
    if (differs && paginated && page_state.page != 0) {
      page_state.page = 0;
      const TablePagination target{0, effective_page_size(page_state)};
      window.defer_after_draw([setter = *set_page, target](fw::Window& w, fw::App& a) {
        set_controllable_value(*setter, target, w, a);
      });
    }
  }

  // The search as rows are tested.
  RowSearch row_search;
  row_search.needle = table_lowercase(search_text);
  for (const TableColumn& c : columns) {
    if (!c.searchable) row_search.skipped_columns.push_back(c.key);
  }

  // Measured layout and scrolling.
  const fw::Entity<TableLayout> layout_state = window.with_keyed_state<TableLayout>(
      fw::child_id(id, "layout"), app, [&](fw::Context<TableLayout>&) {
        auto& cache = table_caches().layouts;
        auto found = cache.find(identity);
        return found == cache.end() ? TableLayout{} : found->second;
      });
  // Read in place: the state changes only after the frame is drawn, and under virtualisation its
  // row heights run as long as the rows scrolled past.
  const TableLayout& layout = layout_state.read(app);
  fw::ScrollHandle handle;
  const bool own_scroll = !scroll_handle;
  if (scroll_handle) {
    handle = scroll_handle->first;
  } else {
    std::optional<fw::ScrollHandle> kept;
    handle = table_element_state<fw::ScrollHandle>(
        window, fw::child_id(id, "scroll"), [] { return fw::ScrollHandle(); }, kept);
  }
  const bool scrolls_vertically = !own_scroll || height || max_height;
  float scroll_distance = -handle.offset().y;
  if (scroll_handle) scroll_distance -= scroll_handle->second;
  scroll_distance = std::max(0.0f, scroll_distance);
  const float viewport_height = handle.bounds().size.height;

  // Column widths.
  auto [sizes_value, sizes_setter] =
      resolve_table_value(id, "column-sizing", column_sizes, ColumnSizes{}, window, app);
  const auto sizes_shared = share_value(std::move(sizes_value));
  const auto set_sizes = share_value(std::move(sizes_setter));
  std::vector<ColumnSizing> sizing(ncols);
  std::vector<std::optional<float>> explicit_widths(ncols);
  std::vector<float> widths(ncols, 0.0f);
  std::vector<ColumnPin> pins(ncols);
  std::vector<bool> explicit_flags(ncols, false);
  const bool layout_complete = layout.column_widths.size() == ncols && ncols > 0;
  for (std::size_t i = 0; i < ncols; ++i) {
    const TableColumn& c = columns[i];
    sizing[i] = {c.width, c.min_width, c.max_width, c.compact, c.grow, c.pin};
    std::optional<float> stored;
    if (auto f = sizes_shared->find(c.key); f != sizes_shared->end()) stored = f->second;
    explicit_widths[i] = explicit_column_width(sizing[i], stored);
    explicit_flags[i] = explicit_widths[i].has_value();
    const float measured = i < layout.column_widths.size() ? layout.column_widths[i] : 0.0f;
    widths[i] = effective_column_width(sizing[i], explicit_widths[i], measured);
    pins[i] = c.pin;
  }
  const float content_width = std::accumulate(widths.begin(), widths.end(), 0.0f);

  // The rows shown.
  std::vector<TableRow> top_rows, body_rows, bottom_rows;
  // A virtualised row source's body rows go back to the storage they were taken from once the
  // render is done, emptied: 100,000 placeholder rows take 22 MB, and a block allocated anew each
  // render takes its pages from the system again.
  struct KeptRows {
    std::vector<TableRow>& rows;
    std::shared_ptr<std::vector<TableRow>> storage;
    ~KeptRows() {
      if (!storage) return;
      rows.clear();
      *storage = std::move(rows);
    }
  } kept_rows{body_rows, nullptr};
  // Rows given directly that are not shown, and spent start sets, let go of once the render is
  // done.
  std::vector<std::vector<TableRow>> spent;
  std::vector<RowKeys> spent_sets;
  std::size_t body_count = 0;        // body rows of the page
  std::size_t body_offset = 0;       // the shown index of the first drawn body row
  std::size_t window_start = 0, window_end = 0;
  float space_above = 0, space_below = 0;
  std::optional<RowKeyList> all_keys;
  // The row-click handler that selects a row with the rows below it is made only where no check
  // box column selects and a click has something to do; only then are the shown rows' descendants
  // collected for it.
  const bool click_selects =
      !selectable && (on_row_click || (!selection.value && (selection.start || selection.binding)));
  std::unordered_map<RowKey, SharedKeyList> descendants;
  std::uint64_t n_rows = 0;
  // Under virtualisation: the spans of the body rows above the drawn ones that can reach into them.
  std::vector<std::vector<CellSpan>> spans_above;
  auto row_spans = [&](const std::vector<TableCell>& row_cells) {
    std::vector<std::size_t> cs, rs;
    for (const TableCell& c : row_cells) {
      cs.push_back(c.column_span);
      rs.push_back(c.row_span);
    }
    std::vector<std::size_t> placed_cs, placed_rs;
    for (const auto& place : checkbox_places(cs, selection_columns, ncols)) {
      placed_cs.push_back(place ? cs[*place] : 1);
      placed_rs.push_back(place ? rs[*place] : 1);
    }
    return cell_spans(placed_cs, placed_rs);
  };
  // A row's spans in this render, from the cells it builds where it has a builder.
  auto spans_of_row = [&](const TableRow& r) {
    if (r.cells_builder && *r.cells_builder) return row_spans((*r.cells_builder)(r, window, app));
    return row_spans(r.cells);
  };
  auto longest_span = [](const TableRow& r, std::size_t longest) {
    for (const TableCell& c : r.cells) longest = std::max(longest, c.row_span);
    return longest;
  };

  auto cut_window = [&](std::size_t count) {
    if (!virtual_on) {
      window_start = 0;
      window_end = count;
      return;
    }
    const float offset = std::max(0.0f, scroll_distance - layout.header_height);
    VirtualRowWindow w = virtual_row_window(count, layout.row_heights,
                                            virtualization->estimated_row_height, offset,
                                            viewport_height, virtualization->overscan);
    window_start = w.start;
    window_end = w.end;
    space_above = w.space_above;
    space_below = w.space_below;
  };

  if (source) {
    const RowValueFn* value = row_value && *row_value ? row_value.get() : nullptr;
    std::vector<std::string> searched;
    for (const TableColumn& c : columns) {
      if (c.searchable && !c.selection_column) searched.push_back(c.key);
    }
    const bool filtering = value && (!row_search.empty() || !filters.empty());
    const bool sorting = value && current_sort.has_value();
    // Into the kept entry, which stays while this render runs: 100,000 rows are not copied.
    static const std::vector<std::size_t> kNoOrder;
    const std::vector<std::size_t>* order = &kNoOrder;
    bool identity_order = !filtering && !sorting;
    if (!identity_order) {
      auto& cache = table_caches().source_rows;
      make_room_for(cache, identity, kTableRowCacheLimit);
      SourceRowsEntry& e = cache[identity];
      const bool same_filter = e.row_count == row_count && e.revision == row_revision &&
                               e.search == search_text && e.searched == searched &&
                               same_filters(e.filters, filter_entries) && e.all == !filtering;
      if (!same_filter) {
        e = SourceRowsEntry{};
        e.row_count = row_count;
        e.revision = row_revision;
        e.search = search_text;
        e.searched = searched;
        e.filters = filter_entries;
        e.all = !filtering;
        if (filtering) {
          e.filtered = filter_source_rows(row_count, *value, row_search, searched, filters);
        }
      }
      if (sorting) {
        if (!e.sorted_valid || e.sort != current_sort) {
          std::vector<std::size_t> base = e.all ? std::vector<std::size_t>(row_count) : e.filtered;
          if (e.all) std::iota(base.begin(), base.end(), std::size_t{0});
          sort_source_rows(base, *value, *current_sort);
          e.sorted = std::move(base);
          e.sort = current_sort;
          e.sorted_valid = true;
        }
        order = &e.sorted;
      } else {
        identity_order = e.all;
        if (!e.all) order = &e.filtered;
      }
    }
    n_rows = identity_order ? row_count : order->size();
    PageRange range{0, n_rows};
    if (paginated) {
      PageClamp clamp = clamp_page(n_rows, page_state);
      if (clamp.target) {
        bool ask = false;
        const std::pair<TablePagination, TablePagination> pair{page_state, *clamp.target};
        (void)window.with_element_state<std::optional<std::pair<TablePagination, TablePagination>>>(
            fw::child_id(id, "page-clamp"),
            [&](std::optional<std::optional<std::pair<TablePagination, TablePagination>>> k,
                fw::Window&) {
              ask = !k || !*k || **k != pair;
              return std::pair(0, std::optional(pair));
            });
        if (ask) {
          window.defer_after_draw([setter = *set_page, target = *clamp.target](fw::Window& w,
                                                                                fw::App& a) {
            set_controllable_value(*setter, target, w, a);
          });
        }
      }
      page_state = clamp.shown;
      range = page_range(n_rows, page_state);
    }
    body_count = static_cast<std::size_t>(range.end - range.start);
    cut_window(body_count);
    auto index_at = [&](std::size_t position) {
      const std::size_t p = static_cast<std::size_t>(range.start) + position;
      return identity_order ? p : (*order)[p];
    };
    // Positions outside the drawn window hold placeholder rows, so that every position of the
    // page keeps its place in the list.
    if (virtual_on) {
      kept_rows.storage = window.with_element_state<std::shared_ptr<std::vector<TableRow>>>(
          fw::child_id(id, "row-storage"),
          [](std::optional<std::shared_ptr<std::vector<TableRow>>> kept, fw::Window&) {
            auto storage = kept && *kept ? std::move(*kept)
                                         : std::make_shared<std::vector<TableRow>>();
            return std::pair(storage, storage);
          });
      body_rows = std::move(*kept_rows.storage);
      body_rows.clear();
      body_rows.reserve(body_count);
      body_rows.resize(window_start);
    }
    for (std::size_t pos = window_start; pos < window_end; ++pos) {
      TableRow r = (*row_builder)(index_at(pos), window, app);
      build_row_content(r, r, window, app);
      r.children.clear();
      if (!virtual_on && r.pin) {
        (*r.pin == RowPin::Top ? top_rows : bottom_rows).push_back(std::move(r));
      } else {
        body_rows.push_back(std::move(r));
      }
    }
    if (virtual_on) {
      // The rows above the window are not built; how far up to look is the longest span the
      // source has shown so far.
      auto& spans_cache = table_caches().source_spans;
      make_room_for(spans_cache, identity, kTableRowCacheLimit);
      SourceSpanEntry& seen = spans_cache[identity];
      if (seen.row_count != row_count || seen.revision != row_revision) {
        seen = SourceSpanEntry{row_count, row_revision, 1};
      }
      body_rows.resize(body_count);
      for (std::size_t pos = window_start; pos < window_end; ++pos) {
        seen.longest = longest_span(body_rows[pos], seen.longest);
      }
      if (window_start > 0 && seen.longest > 1) {
        spans_above = rows_reaching(
                          [&](std::size_t pos) {
                            return spans_of_row((*row_builder)(index_at(pos), window, app));
                          },
                          window_start, seen.longest)
                          .spans;
      }
    }
    if (selectable) {
      if (virtual_on) {
        if (row_key && *row_key) {
          all_keys.emplace();
          for (std::size_t pos = 0; pos < body_count; ++pos) all_keys->push_back((*row_key)(index_at(pos)));
        }
      }
    }
    if (!virtual_on) {
      // Pinned source rows leave the body but keep their place in the page's count.
      body_count = body_rows.size();
      window_end = body_count;
    }
  } else {
    auto& order_cache = table_caches().direct_rows;
    auto kept_order = order_cache.find(identity);
    // The list the caller keeps, handed again: what was read of it the first time still holds.
    const bool kept_list = shared_rows && kept_order != order_cache.end() &&
                           kept_order->second.source == shared_rows;
    // The derived order is kept only for a table with resizable columns, and used only while a
    // column resize drag lasts; every other render derives it again.
    const bool hashing = !drag && (paginated || resizable_columns || virtual_on);
    std::optional<DirectRowsKey> order_key;
    std::uint64_t order_hash = 0;
    bool trees = false;
    if (kept_list) {
      trees = kept_order->second.key.trees;
    } else if (hashing) {
      trees = scan_given().trees;
    } else {
      for (const TableRow& r : given) trees = trees || !r.children.empty();
    }
    if (resizable_columns) {
      order_key = DirectRowsKey{row_search.needle, row_search.skipped_columns, filter_entries,
                                current_sort, {}, given.size(), virtual_on, trees};
    }
    if (hashing) {
      if (!paginated) rows_hash = hash_given();
      order_hash = rows_hash;
    }
    if (!order_key) kept_order = order_cache.end();
    // Rows by their place in the walk of the rows as given; the shown ones are moved out of it
    // once the page and the drawn window are known.
    std::vector<TableRow*> by_place;
    // Of the caller's kept list: the shown rows are copied out of it rather than moved.
    const std::vector<const TableRow*>* kept_places = nullptr;
    // With trees and a kept order: the descendants' keys of the rows handed out, by place.
    std::vector<SharedKeyList> kept_below;
    const DirectRowsEntry* order = nullptr;
    DirectRowsEntry derived;
    DirectRowsEntry remapped;
    // The rows a search or filter leaves out, freed with the rest of the spent rows.
    std::vector<TableRow> filtered_out;
    // During a drag the rows are not hashed: the kept order stands while the settings do.
    if (order_key && drag && kept_order != order_cache.end() &&
        same_direct_rows_key(kept_order->second.key, *order_key, *expanded_shared)) {
      DirectRowsEntry& reused = kept_order->second;
      if (shared_rows && !kept_list) {
        // An equal list handed anew: it is the one read from now on.
        reused.source = shared_rows;
        reused.source_places.clear();
        preorder_rows(*shared_rows, reused.source_places);
      }
      if (shared_rows) {
        kept_places = &reused.source_places;
      } else if (scan && !scan->preorder.empty()) {
        by_place = std::move(scan->preorder);
      } else {
        preorder_rows(rows, by_place);
      }
      // The rows as given now, by key over the whole tree: each kept entry takes the row of its
      // key (the last of a repeated key first), and one whose key is gone is skipped.
      std::unordered_map<std::string_view, std::vector<std::size_t>> by_key;
      const std::size_t walked = kept_places ? kept_places->size() : by_place.size();
      by_key.reserve(walked);
      // The descendants of the rows handed out are taken from the rows as given, further on.
      if (trees) kept_below.resize(walked);
      for (std::size_t place = 0; place < walked; ++place) {
        by_key[(kept_places ? (*kept_places)[place] : by_place[place])->key].push_back(place);
      }
      remapped.rows_hash = reused.rows_hash;
      const std::pair<const std::vector<PlacedRow>*, std::vector<PlacedRow>*> lists[] = {
          {&reused.top, &remapped.top}, {&reused.body, &remapped.body},
          {&reused.bottom, &remapped.bottom}};
      for (const auto& [from, to] : lists) {
        to->reserve(from->size());
        for (const PlacedRow& kept_row : *from) {
          const auto found = by_key.find(kept_row.key);
          if (found == by_key.end() || found->second.empty()) continue;
          PlacedRow now = kept_row;
          now.place = found->second.back();
          found->second.pop_back();
          to->push_back(std::move(now));
        }
      }
      order = &remapped;
    } else {
      if (shared_rows) {
        rows = *shared_rows;
        preorder_rows(*shared_rows, derived.source_places);
      }
      std::size_t next_place = 0;
      number_rows(rows, next_place);
      if (trees) (void)collect_descendant_keys(rows);
      for (TableRow& r : rows) {
        if (!virtual_on && r.pin) {
          (*r.pin == RowPin::Top ? top_rows : bottom_rows).push_back(std::move(r));
        } else {
          body_rows.push_back(std::move(r));
        }
      }
      rows.clear();
      if (!row_search.empty() || !filters.empty()) {
        filtered_out = filter_rows(body_rows, row_search, filters);
      }
      if (current_sort) sort_row_list(body_rows, *current_sort);
      if (trees) {
        auto flatten = [&](std::vector<TableRow>& list) {
          std::vector<TableRow> out;
          flatten_rows(list, *expanded_shared, 0, out);
          list = std::move(out);
        };
        flatten(top_rows);
        flatten(body_rows);
        flatten(bottom_rows);
      }
      by_place.assign(next_place, nullptr);
      for (auto* list : {&top_rows, &body_rows, &bottom_rows}) {
        for (TableRow& r : *list) by_place[r.place] = &r;
      }
      if (order_key) order_key->expanded = *expanded_shared;
      derived = DirectRowsEntry{order_key ? std::move(*order_key) : DirectRowsKey{}, order_hash,
                                shared_rows, std::move(derived.source_places),
                                placed_rows(top_rows), placed_rows(body_rows),
                                placed_rows(bottom_rows)};
      order = &derived;
      if (order_key) {
        make_room_for(order_cache, identity, kTableRowCacheLimit);
        auto& kept = order_cache[identity];
        kept = std::move(derived);
        order = &kept;
      }
    }
    const std::vector<PlacedRow>& placed_body = order->body;
    n_rows = placed_body.size();
    std::size_t page_start = 0;
    std::size_t page_end = placed_body.size();
    if (paginated) {
      PageClamp clamp = clamp_page(n_rows, page_state);
      if (clamp.target) {
        bool ask = false;
        const std::pair<TablePagination, TablePagination> pair{page_state, *clamp.target};
        (void)window.with_element_state<std::optional<std::pair<TablePagination, TablePagination>>>(
            fw::child_id(id, "page-clamp"),
            [&](std::optional<std::optional<std::pair<TablePagination, TablePagination>>> k,
                fw::Window&) {
              ask = !k || !*k || **k != pair;
              return std::pair(0, std::optional(pair));
            });
        if (ask) {
          window.defer_after_draw([setter = *set_page, target = *clamp.target](fw::Window& w,
                                                                                fw::App& a) {
            set_controllable_value(*setter, target, w, a);
          });
        }
      }
      page_state = clamp.shown;
      const PageRange range = page_range(n_rows, page_state);
      page_start = static_cast<std::size_t>(range.start);
      page_end = static_cast<std::size_t>(range.end);
    }
    body_count = page_end - page_start;
    cut_window(body_count);
    auto row_at = [&](std::size_t place) -> const TableRow* {
      if (kept_places) return place < kept_places->size() ? (*kept_places)[place] : nullptr;
      return place < by_place.size() ? by_place[place] : nullptr;
    };
    auto page_row = [&](std::size_t i) { return row_at(placed_body[page_start + i].place); };
    const std::size_t first = virtual_on ? window_start : 0;
    const std::size_t last = virtual_on ? window_end : body_count;
    // A kept order hands its rows the keys below them in the rows as given now, so that a child
    // added or disabled during a drag counts as in any other render; found before the shown rows
    // leave the walk.
    auto below_of = [&](std::size_t place, const TableRow& r) -> const SharedKeyList& {
      return place < kept_below.size() ? kept_below[place] : r.descendant_keys;
    };
    if (!kept_below.empty()) {
      auto cover = [&](const PlacedRow& p) {
        const TableRow* r = row_at(p.place);
        if (!r || kept_below[p.place]) return;
        kept_below[p.place] =
            std::make_shared<const RowKeyList>(descendant_keys_of(*r));
      };
      for (const PlacedRow& p : order->top) cover(p);
      for (std::size_t i = first; i < last; ++i) cover(placed_body[page_start + i]);
      for (const PlacedRow& p : order->bottom) cover(p);
      if (selectable && virtual_on) {
        for (std::size_t i = page_start; i < page_end; ++i) cover(placed_body[i]);
      }
    }
    // Rows that build their cells are not built above the drawn window: how far up their spans
    // may reach is the longest such rows have shown.
    SourceSpanEntry* built_spans = nullptr;
    if (virtual_on) {
      auto& spans_cache = table_caches().source_spans;
      make_room_for(spans_cache, identity, kTableRowCacheLimit);
      built_spans = &spans_cache[identity];
      if (built_spans->row_count != n_rows || built_spans->revision != order->rows_hash) {
        *built_spans = SourceSpanEntry{n_rows, order->rows_hash, 1};
      }
    }
    if (virtual_on && window_start > 0) {
      std::size_t longest = built_spans->longest;
      for (std::size_t i = 0; i < window_start; ++i) {
        const TableRow* r = page_row(i);
        if (r && !r->cells_builder) longest = longest_span(*r, longest);
      }
      if (longest > 1) {
        spans_above = rows_reaching(
                          [&](std::size_t i) {
                            const TableRow* r = page_row(i);
                            return r ? spans_of_row(*r) : row_spans({});
                          },
                          window_start, longest)
                          .spans;
      }
    }
    // The shown rows leave the walk; children are parked rather than dropped, as a child shown
    // after its parent still lives in the parent's list.
    std::vector<std::vector<TableRow>> parked;
    auto take = [&](const PlacedRow& p, std::vector<TableRow>& out) {
      TableRow r;
      if (kept_places) {
        const TableRow* kept = row_at(p.place);
        if (!kept) return;
        r = shown_row_copy(*kept, window, app);
        r.descendant_keys = below_of(p.place, *kept);
      } else {
        if (p.place >= by_place.size() || !by_place[p.place]) return;
        if (p.place < kept_below.size()) by_place[p.place]->descendant_keys = kept_below[p.place];
        r = std::move(*by_place[p.place]);
        by_place[p.place] = nullptr;
        build_row_content(r, r, window, app);
      }
      if (!r.children.empty()) parked.push_back(std::move(r.children));
      r.children.clear();
      r.depth = p.depth;
      r.has_children = p.has_children;
      out.push_back(std::move(r));
    };
    // Select-all covers the whole page, also the rows a virtualised body does not draw; read
    // before the shown rows leave the walk.
    if (selectable && virtual_on) {
      all_keys.emplace();
      for (std::size_t i = page_start; i < page_end; ++i) {
        const PlacedRow& p = placed_body[i];
        const TableRow* r = row_at(p.place);
        if (!r || r->disabled) continue;
        all_keys->push_back(r->key);
        const SharedKeyList& below = below_of(p.place, *r);
        if (below) all_keys->insert(all_keys->end(), below->begin(), below->end());
      }
    }
    std::vector<TableRow> top_out, body_out, bottom_out;
    for (const PlacedRow& p : order->top) take(p, top_out);
    body_out.reserve(last - first);
    for (std::size_t i = first; i < last; ++i) take(placed_body[page_start + i], body_out);
    for (const PlacedRow& p : order->bottom) take(p, bottom_out);
    if (built_spans) {
      for (const TableRow& r : body_out)
        built_spans->longest = longest_span(r, built_spans->longest);
    }
    spent.reserve(6 + parked.size());
    for (auto* list : {&top_rows, &body_rows, &bottom_rows, &rows, &filtered_out}) {
      if (!list->empty()) spent.push_back(std::move(*list));
    }
    for (std::vector<TableRow>& list : parked) spent.push_back(std::move(list));
    parked.clear();
    rows.clear();
    top_rows = std::move(top_out);
    body_rows = std::move(body_out);
    bottom_rows = std::move(bottom_out);
    // The start values of the key sets serve only the render that makes their states.
    for (TableValue<RowKeys>* v : {&selection, &expanded}) {
      if (v->start && !v->start->empty()) {
        spent_sets.push_back(std::move(*v->start));
        v->start->clear();
      }
    }
    if (trees && click_selects) {
      for (auto* list : {&top_rows, &body_rows, &bottom_rows}) {
        for (const TableRow& r : *list) {
          if (r.descendant_keys && !r.descendant_keys->empty()) descendants[r.key] = r.descendant_keys;
        }
      }
    }
    if (selectable && !virtual_on) {
      all_keys.emplace();
      for (auto* list : {&top_rows, &body_rows, &bottom_rows}) {
        RowKeyList k = select_all_keys<TableRow>(*list);
        all_keys->insert(all_keys->end(), k.begin(), k.end());
      }
    }
  }
  if (selectable && !all_keys && !(source && virtual_on)) {
    all_keys.emplace();
    for (auto* list : {&top_rows, &body_rows, &bottom_rows}) {
      RowKeyList k = select_all_keys<TableRow>(*list);
      all_keys->insert(all_keys->end(), k.begin(), k.end());
    }
  }
  body_offset = top_rows.size();
  const std::size_t shown_count = top_rows.size() + body_count + bottom_rows.size();
  // The body rows drawn: a virtualised row source holds placeholders outside its window.
  const std::span<TableRow> drawn_body =
      source && virtual_on
          ? std::span<TableRow>(body_rows).subspan(window_start, window_end - window_start)
          : std::span<TableRow>(body_rows);

  // Duplicate keys: unsupported; said once per table. Without one, every drawn row's key is its
  // own and the rows drawn need not collect theirs again.
  bool duplicate_keys = false;
  {
    std::unordered_set<std::string_view> seen;
    seen.reserve(top_rows.size() + drawn_body.size() + bottom_rows.size());
    for (const std::span<TableRow> list : {std::span<TableRow>(top_rows), drawn_body,
                                           std::span<TableRow>(bottom_rows)}) {
      for (const TableRow& r : list) {
        if (!seen.insert(r.key).second) {
          duplicate_keys = true;
          if (table_caches().duplicate_keys_logged.insert(identity).second) {
            fw::log::debug("vorl::table", "rows with the same key \"{}\" in one table", r.key);
          }
          break;
        }
      }
    }
  }

  // The row-click handler.
  std::shared_ptr<const RowEvent> row_click = on_row_click;
  if (click_selects) {
    row_click = share_value<RowEvent>(
        [set_selection, selection_shared, descendants = share_value(std::move(descendants)),
         then = on_row_click](const RowKey& key, fw::Window& w, fw::App& a) {
          auto found = descendants->find(key);
          const RowKeyList* below =
              found == descendants->end() ? nullptr : found->second.get();
          const RowKeys current = set_selection->owned ? set_selection->owned->read(a)
                                                       : *selection_shared;
          set_controllable_value(*set_selection,
                                 toggle_row_with_descendants(current, key, below,
                                                             !current.contains(key)),
                                 w, a);
          if (then) (*then)(key, w, a);
        });
  }

  // Cell layout shared by header, body and footer.
  CellLayout cells;
  cells.widths = widths;
  cells.grow = column_grow_weights(sizing, explicit_widths, widths);
  cells.pins = pins;
  cells.pin_offsets = pinned_column_offsets(widths, pins);
  cells.complete = layout_complete;
  cells.rtl = rtl;
  cells.theme = &t;
  // The largest sideways distance from what this render lays out, not the scroller's last frame.
  cells.max_scroll_x = std::max(0.0f, content_width - handle.bounds().size.width);
  cells.scroll_x = rtl ? handle.offset().x : -handle.offset().x;
  cells.content_widths = std::make_shared<std::vector<float>>(ncols, 0.0f);
  for (std::size_t i = 0; i < ncols; ++i) {
    (*cells.content_widths)[i] = explicit_widths[i].value_or(0.0f);
  }

  // Resize context.
  std::shared_ptr<ResizeContext> resize;
  if (resizable_columns) {
    resize = std::make_shared<ResizeContext>();
    resize->drag_state = resize_state;
    resize->drag = drag;
    resize->sizes = sizes_shared;
    resize->set_sizes = set_sizes;
    resize->live = live_resize;
    resize->rtl = rtl;
    resize->header_bounds = std::make_shared<TableHeaderBounds>();
  }
  const std::shared_ptr<const ResizeContext> resize_ro = resize;

  // ---- Header ----
  const bool has_footer =
      std::any_of(columns.begin(), columns.end(), [](const TableColumn& c) { return c.footer != nullptr; });
  const bool sticky_header = scrolls_vertically &&
                             (sticky == TableSticky::Header || sticky == TableSticky::Both);
  const bool sticky_footer = scrolls_vertically && has_footer &&
                             (sticky == TableSticky::Footer || sticky == TableSticky::Both);
  // Without a blur behind it the translucent header would show the rows through it.
  fw::Hsla sticky_bg = table_alpha(t.surface, 0.75f);
  if (!window.can_blur_behind()) sticky_bg.a = std::max(sticky_bg.a, 0.94f);

  std::vector<std::pair<fw::AnyElement, std::optional<fw::AnyElement>>> header_cells;
  header_cells.reserve(ncols);
  for (std::size_t i = 0; i < ncols; ++i) {
    TableColumn& c = columns[i];
    CellDescription d;
    d.kind = CellKind::Header;
    d.column = i;
    d.id_number = i;
    if (!c.header.empty()) d.title = c.header;
    d.compact = c.compact;
    d.has_stored_size = sizes_shared->contains(c.key);
    d.align = c.header_align.value_or(c.align);
    if (c.header_content) {
      d.content = c.header_content->take();
      c.header_content.reset();
    } else if (c.selection_column) {
      if (all_keys) {
        const SelectionMark mark = select_all_state(&*all_keys, *selection_shared);
        d.content = fw::AnyElement(
            new_checkbox(fw::ElementId("table-select-all", static_cast<std::int64_t>(i)))
                .with_accessible_label("Select all")
                .with_indeterminate_icon("i-lucide-minus")
                .with_checked(static_cast<CheckState>(mark))
                .with_on_change([set_selection, selection_shared,
                                 keys = share_value(*all_keys)](bool checked, fw::Window& w,
                                                                fw::App& a) {
                  const RowKeys current = set_selection->owned ? set_selection->owned->read(a)
                                                               : *selection_shared;
                  set_controllable_value(*set_selection, toggle_all_rows(current, *keys, checked),
                                         w, a);
                }));
      } else {
        d.content = fw::AnyElement(fw::div());
      }
    } else if (c.sortable) {
      const bool this_column = current_sort && current_sort->column == c.key;
      std::string icon = "i-lucide-arrow-up-down";
      if (this_column) {
        icon = current_sort->direction == SortDirection::Ascending
                   ? "i-lucide-arrow-up-narrow-wide"
                   : "i-lucide-arrow-down-wide-narrow";
      }
      const SortDirection next = this_column && current_sort->direction == SortDirection::Ascending
                                     ? SortDirection::Descending
                                     : SortDirection::Ascending;
      Button b = new_button(fw::ElementId("table-sort", static_cast<std::int64_t>(i)), c.header)
                     .with_color(theme::ColorRole::Neutral)
                     .with_variant(theme::ColorVariant::Ghost)
                     .with_trailing_icon(icon);
      fw::StyleRefinement margins;
      margins.margin.left = fw::px(-10);
      margins.margin.right = fw::px(-10);
      b.style = std::move(margins);
      b.on_click = share_value<ButtonClick>(
          [set_sort, column = c.key, next](const fw::ClickEvent&, fw::Window& w, fw::App& a) {
            set_controllable_value(*set_sort, std::optional<ColumnSort>(ColumnSort{column, next}),
                                   w, a);
          });
      d.content = fw::AnyElement(std::move(b));
    } else {
      d.content = fw::AnyElement(fw::text(c.header));
    }
    if (resize && c.resizable) {
      ResizeColumn rcol;
      rcol.key = c.key;
      rcol.header = c.header;
      rcol.index = i;
      rcol.width = widths[i];
      rcol.bounds = column_bounds(sizing[i]);
      rcol.reversed = (c.pin == ColumnPin::Right) != rtl;
      std::optional<fw::FocusHandle> kept;
      fw::FocusHandle focus = table_element_state<fw::FocusHandle>(
          window, fw::child_id(id, "table-resize-focus-" + std::to_string(i)),
          [] { return fw::FocusHandle(); }, kept);
      d.resize_handle = resize_handle(resize_ro, std::move(rcol), focus, t);
    }
    header_cells.push_back(render_table_cell(std::move(d), cells));
  }
  fw::Div header_row = table_row_div(1)
                          .id("table-header-row")
                          .relative()
                          .w_full()
                          .flex()
                          .flex_row();
  if (resize) {
    // A pinned column's cell is drawn as a copy after the cells in the flow: its handle is where
    // the copy stands, not where its place in the flow has scrolled to.
    std::vector<std::size_t> sticky_columns;
    for (std::size_t i = 0; i < header_cells.size(); ++i) {
      if (header_cells[i].second) sticky_columns.push_back(i);
    }
    (void)std::move(header_row)
        .on_children_bounds(
            record_header_cell_bounds(resize->header_bounds, ncols, std::move(sticky_columns)));
  }
  add_cell_elements(header_row, std::move(header_cells));
  fw::Div thead = fw::div().id("table-thead").relative().w_full();
  thead.child(fw::AnyElement(std::move(header_row)));
  thead.child(fw::AnyElement(fw::div()
                                 .absolute()
                                 .left(fw::px(0))
                                 .top(fw::percent(100))
                                 .w_full()
                                 .h(fw::px(1))
                                 .bg(t.line_strong)));
  if (loading) thead.child(loading_bar(loading_animation, color, rtl, t, app));
  if (sticky_header) (void)std::move(thead).bg(sticky_bg);

  // ---- Body ----
  std::vector<fw::AnyElement> body;
  std::vector<std::pair<std::size_t, std::size_t>> measured_rows;  // (body child, shown index)
  const std::size_t drawn_first = body_offset + window_start;
  // Span grid over the drawn rows.
  std::vector<TableRow*> drawn;
  for (const std::span<TableRow> list : {std::span<TableRow>(top_rows), drawn_body,
                                         std::span<TableRow>(bottom_rows)}) {
    for (TableRow& r : list) drawn.push_back(&r);
  }
  body.reserve(drawn.size() + 2);
  measured_rows.reserve(drawn.size());
  // Checkbox cells go in first: every later step sees them as the row's own.
  if (selectable) {
    for (TableRow* r : drawn) {
      std::vector<std::size_t> cs;
      for (const TableCell& c : r->cells) cs.push_back(c.column_span);
      std::vector<TableCell> rebuilt;
      for (const auto& place : checkbox_places(cs, selection_columns, ncols)) {
        if (place) {
          rebuilt.push_back(std::move(r->cells[*place]));
          continue;
        }
        const SelectionMark mark = row_selection_mark(
            r->key, r->descendant_keys ? r->descendant_keys.get() : nullptr, *selection_shared);
        RowKey key = r->key;
        SharedKeyList below = r->descendant_keys;
        rebuilt.push_back(TableCell(fw::AnyElement(
            new_checkbox("table-select-row")
                .with_accessible_label("Select row")
                .with_indeterminate_icon("i-lucide-minus")
                .with_disabled(r->disabled)
                .with_checked(static_cast<CheckState>(mark))
                .with_on_change([set_selection, selection_shared, key, below](
                                    bool checked, fw::Window& w, fw::App& a) {
                  const RowKeys current = set_selection->owned ? set_selection->owned->read(a)
                                                               : *selection_shared;
                  set_controllable_value(
                      *set_selection,
                      toggle_row_with_descendants(current, key, below.get(), checked), w, a);
                }))));
      }
      r->cells = std::move(rebuilt);
    }
  }
  // The rows above the drawn window whose spans reach into it go first; their flags are dropped.
  std::vector<std::vector<CellSpan>> spans = std::move(spans_above);
  const std::size_t above = spans.size();
  spans.reserve(above + drawn.size());
  std::vector<std::size_t> cs, rs;
  for (TableRow* r : drawn) {
    cs.clear();
    rs.clear();
    for (const TableCell& c : r->cells) {
      cs.push_back(c.column_span);
      rs.push_back(c.row_span);
    }
    spans.push_back(cell_spans(cs, rs));
  }
  std::vector<std::vector<bool>> covered = covered_cell_grid(spans, spans.size(), ncols);
  covered.erase(covered.begin(), covered.begin() + static_cast<std::ptrdiff_t>(above));

  const bool interactive_any = on_row_click || on_row_hover || on_row_context_menu;
  std::size_t child_index = 2;  // probe, header
  if (virtual_on && window_start > 0) {
    body.push_back(fw::AnyElement(fw::div().w_full().h(fw::px(space_above)).flex_shrink(0)));
    ++child_index;
  }
  RowKeys drawn_keys;
  for (std::size_t di = 0; di < drawn.size(); ++di) {
    TableRow& r = *drawn[di];
    const std::size_t shown_index = di < top_rows.size() ? di : (di < top_rows.size() + drawn_body.size() ? drawn_first + (di - top_rows.size()) : body_offset + body_count + (di - top_rows.size() - drawn_body.size()));
    fw::Div row = table_row_div(shown_index + 2);
    // A repeated key would give two elements one id; the later ones take their place's id.
    const bool unique_key = !r.key.empty() && (!duplicate_keys || drawn_keys.insert(r.key).second);
    row.id(unique_key ? fw::ElementId(r.key.str())
                      : fw::ElementId("table-row", static_cast<std::int64_t>(shown_index)));
    (void)std::move(row)
        .relative()
        .w_full()
        .flex()
        .flex_row()
        .flex_shrink(0);
    const bool is_selected = selection_shared->contains(r.key);
    if (r.background) (void)std::move(row).bg(*r.background);
    if (is_selected) (void)std::move(row).bg(table_alpha(t.surface_raised, 0.5f));
    if (!r.disabled) {
      if (interactive_any) {
        fw::StyleRefinement hover;
        hover.background = fw::Fill(table_alpha(t.surface_raised, 0.5f));
        (void)std::move(row).hover(std::move(hover));
      }
      if (row_click && unique_key) {
        std::optional<fw::FocusHandle> kept;
        fw::FocusHandle focus = table_element_state<fw::FocusHandle>(
            window, fw::child_id(fw::child_id(id, "row-focus"), r.key),
            [] { return fw::FocusHandle(); }, kept);
        fw::StyleRefinement ring;
        ring.box_shadow = std::vector<fw::BoxShadow>{fw::BoxShadow{
            .offset = {0, 0}, .blur = 0, .spread = 3, .color = table_alpha(t.primary, 0.25f),
            .inset = true}};
        (void)std::move(row)
            .cursor(theme::pointer_cursor_enabled(app) ? fw::Cursor::PointingHand
                                                       : fw::Cursor::Arrow)
            .track_focus(focus.tab_stop(true))
            .focus_visible(std::move(ring))
            .on_click([row_click, key = r.key](const fw::ClickEvent&, fw::Window& w, fw::App& a) {
              (*row_click)(key, w, a);
            });
      }
      if (on_row_hover) {
        (void)std::move(row).on_hover(
            [f = on_row_hover, key = r.key](bool over, fw::Window& w, fw::App& a) {
              (*f)(over ? std::optional<RowKey>(key) : std::nullopt, w, a);
            });
      }
      if (on_row_context_menu) {
        (void)std::move(row).on_mouse_down(
            fw::MouseButton::Right,
            [f = on_row_context_menu, key = r.key](const fw::MouseDownEvent& e, fw::Window& w,
                                                   fw::App& a) { (*f)(key, e.position, w, a); });
      }
      if (on_row_move) {
        const fw::ElementId table_id = id;
        auto preview = std::make_shared<std::optional<fw::AnyView>>();
        (void)std::move(row).on_drag<TableRowDrag>(
            TableRowDrag{table_id, r.key},
            [preview](const TableRowDrag& p, fw::Window&, fw::App& a) {
              // Made once when the drag starts; the framework drops it with the drag.
              if (!*preview) *preview = build_row_drag_preview(p, a);
              return fw::AnyElement(fw::AnyView(**preview));
            });
        if (const TableRowDrag* active = window.drag_payload<TableRowDrag>()) {
          if (auto over = row_drag_over_style(*active, table_id, t)) {
            (void)std::move(row).drag_over<TableRowDrag>(std::move(*over));
          }
        }
        (void)std::move(row).on_drop<TableRowDrag>(
            [f = on_row_move, table_id, key = r.key](const TableRowDrag& p, fw::Window& w,
                                                     fw::App& a) {
              row_drop_listener(p, table_id, key, *f, w, a);
            });
      }
    }
    // Cells.
    std::vector<std::pair<fw::AnyElement, std::optional<fw::AnyElement>>> pairs;
    pairs.reserve(r.cells.size());
    std::size_t start_col = 0;
    for (std::size_t ci = 0; ci < r.cells.size(); ++ci) {
      TableCell& cell = r.cells[ci];
      const std::size_t c = start_col;
      const std::size_t raw_span = cell.column_span;
      start_col += std::max<std::size_t>(raw_span, 1);
      if (c >= ncols) break;
      const std::size_t k = std::max<std::size_t>(1, std::min(std::max<std::size_t>(raw_span, 1), ncols - c));
      const bool is_covered = covered[di][c];
      CellDescription d;
      d.kind = CellKind::Body;
      d.column = c;
      d.column_span = k;
      d.id_number = ci;
      d.compact = columns[c].compact;
      d.text_flag = columns[c].text_flag;
      d.align = cell.align.value_or(columns[c].align);
      d.has_stored_size = sizes_shared->contains(columns[c].key) && raw_span <= 1;
      d.has_content = !is_covered;
      if (!is_covered) {
        const bool earlier = di > 0 || (virtual_on && window_start > 0);
        d.top_border = earlier;
        d.end_border = cell.divider;
        if (cell.row_span >= 2) {
          d.spans_rows = true;
          for (std::size_t rr = shown_index; rr < shown_index + cell.row_span; ++rr) {
            d.span_height += rr < layout.row_heights.size() ? layout.row_heights[rr] : 0.0f;
          }
        }
        if (cell.content && !*cell.content &&
            table_caches().spent_cells_logged.insert(identity).second) {
          fw::log::debug("vorl::table",
                         "row \"{}\" has a cell without its element: an element is drawn once, so "
                         "rows drawn again build their cells (with_cells_builder)",
                         r.key);
        }
        fw::AnyElement content =
            cell.content && *cell.content ? cell.content->take() : fw::AnyElement(fw::div());
        if (columns[c].expander_column) {
          const bool open = expanded_shared->contains(r.key);
          Button b = new_button("table-row-expander", "")
                         .with_color(theme::ColorRole::Neutral)
                         .with_variant(theme::ColorVariant::Ghost)
                         .with_size(ButtonSize::Xs)
                         .with_icon(open ? "i-lucide-minus" : "i-lucide-plus");
          b.accessible_label = open ? "Collapse row" : "Expand row";
          fw::Div expander_box = fw::div().flex_none();
          if (r.has_children) {
            b.on_click = share_value<ButtonClick>(
                [set_expanded, expanded_shared, key = r.key](const fw::ClickEvent&, fw::Window& w,
                                                             fw::App& a) {
                  const RowKeys current = set_expanded->owned ? set_expanded->owned->read(a)
                                                              : *expanded_shared;
                  set_controllable_value(*set_expanded, toggle_expanded(current, key), w, a);
                });
            expander_box.child(fw::AnyElement(std::move(b)));
          } else {
            (void)std::move(expander_box).opacity(0);
            expander_box.child(fw::AnyElement(std::move(b).with_disabled(true)));
          }
          fw::Div group = fw::div().flex().flex_row().items_center();
          group.child(fw::AnyElement(std::move(expander_box)));
          fw::Div indented = fw::div();
          if (r.depth > 0) (void)std::move(indented).margin_start(fw::px(16.0f * static_cast<float>(r.depth)));
          indented.child(std::move(content));
          group.child(fw::AnyElement(std::move(indented)));
          content = fw::AnyElement(std::move(group));
        }
        d.content = std::move(content);
      }
      pairs.push_back(render_table_cell(std::move(d), cells));
    }
    add_cell_elements(row, std::move(pairs));
    body.push_back(fw::AnyElement(std::move(row)));
    measured_rows.emplace_back(child_index++, shown_index);
    if (r.expanded_content) {
      fw::Div expanded_row = fw::div()
                                 .id(unique_key ? fw::ElementId(r.key + "-expanded")
                                                : fw::ElementId("table-row-expanded",
                                                                static_cast<std::int64_t>(shown_index)))
                                 .role(fw::accessibility::Role::Row)
                                 .w_full()
                                 .border_t(1)
                                 .border_color(t.line);
      expanded_row.child(fw::AnyElement(fw::div()
                                            .id("table-expanded-cell")
                                            .role(fw::accessibility::Role::Cell)
                                            .p(fw::rems(1))
                                            .text_size(fw::rems(0.875f))
                                            .line_height({fw::LineHeight::Unit::Rem, 1.25f})
                                            .text_color(t.text_muted)
                                            .whitespace_nowrap()
                                            .child(r.expanded_content->take())));
      body.push_back(fw::AnyElement(std::move(expanded_row)));
      if (virtual_on) {
        measured_rows.emplace_back(child_index, shown_index);
      }
      ++child_index;
    }
  }
  if (virtual_on && window_end < body_count) {
    body.push_back(fw::AnyElement(fw::div().w_full().h(fw::px(space_below)).flex_shrink(0)));
    ++child_index;
  }
  if (shown_count == 0) {
    fw::AnyElement what =
        empty ? empty->take()
              : fw::AnyElement(fw::text(
                    empty_text ? empty_text->str()
                               : translate_in_current_locale("table.noData", {}, app).str()));
    body.push_back(fw::AnyElement(fw::div()
                                      .id("table-empty")
                                      .role(fw::accessibility::Role::Row)
                                      .w_full()
                                      .py(fw::rems(1.5f))
                                      .flex()
                                      .flex_row()
                                      .justify_center()
                                      .text_size(fw::rems(0.875f))
                                      .line_height({fw::LineHeight::Unit::Rem, 1.25f})
                                      .text_color(t.text_muted)
                                      .child(std::move(what))));
    ++child_index;
  }

  // ---- Footer ----
  std::optional<fw::Div> tfoot;
  if (has_footer) {
    std::vector<std::pair<fw::AnyElement, std::optional<fw::AnyElement>>> footer_cells;
    footer_cells.reserve(ncols);
    for (std::size_t i = 0; i < ncols; ++i) {
      TableColumn& c = columns[i];
      CellDescription d;
      d.kind = CellKind::Footer;
      d.column = i;
      d.id_number = i + ncols;
      d.compact = c.compact;
      d.text_flag = c.text_flag;
      d.has_stored_size = sizes_shared->contains(c.key);
      d.align = c.align;
      if (c.footer) {
        d.content = c.footer->take();
        c.footer.reset();
      } else {
        d.content = fw::AnyElement(fw::div());
      }
      footer_cells.push_back(render_table_cell(std::move(d), cells));
    }
    fw::Div footer_row = table_row_div(shown_count + 2)
                             .id("table-footer-row")
                             .relative()
                             .w_full()
                             .flex()
                             .flex_row();
    add_cell_elements(footer_row, std::move(footer_cells));
    tfoot = fw::div().id("table-tfoot").relative().w_full();
    tfoot->child(fw::AnyElement(std::move(footer_row)));
    tfoot->child(fw::AnyElement(fw::div()
                                    .absolute()
                                    .left(fw::px(0))
                                    .top(fw::px(0))
                                    .w_full()
                                    .h(fw::px(1))
                                    .bg(t.line_strong)));
    if (sticky_footer) (void)std::move(*tfoot).bg(sticky_bg);
  }

  // ---- The layout element ----
  auto measure = std::make_shared<LayoutMeasure>(LayoutMeasure{
      layout_state, cells.content_widths, explicit_flags, std::nullopt, std::nullopt, {},
      shown_count, 0, virtual_on, identity, {}});
  if (resize) measure->record_origin = record_table_origin(resize->header_bounds);
  fw::Div layout_el = fw::div().relative().flex().flex_col().w_full();
  if (layout_complete) (void)std::move(layout_el).min_w(fw::px(content_width));
  layout_el.child(fw::AnyElement(fw::div().w_full().h(fw::px(0))));
  std::optional<fw::Div> sticky_thead;
  if (sticky_header) {
    layout_el.child(fw::AnyElement(fw::div().w_full().h(fw::px(layout.header_height)).flex_shrink(0)));
    sticky_thead = std::move(thead);
  } else {
    layout_el.child(fw::AnyElement(std::move(thead)));
    measure->header_child = 1;
  }
  for (fw::AnyElement& e : body) layout_el.child(std::move(e));
  std::size_t next_child = child_index;
  if (tfoot) {
    if (sticky_footer) {
      layout_el.child(fw::AnyElement(fw::div().w_full().h(fw::px(layout.footer_height)).flex_shrink(0)));
      ++next_child;
      const float top = std::max(0.0f, viewport_height + scroll_distance - layout.footer_height);
      (void)std::move(*tfoot).absolute().left(fw::px(0)).right(fw::px(0)).top(fw::px(top));
    }
    layout_el.child(fw::AnyElement(std::move(*tfoot)));
    measure->footer_child = next_child++;
  }
  if (sticky_thead) {
    (void)std::move(*sticky_thead).absolute().left(fw::px(0)).right(fw::px(0)).top(fw::px(scroll_distance));
    layout_el.child(fw::AnyElement(std::move(*sticky_thead)));
    measure->header_child = next_child++;
  }
  if (drag && !live_resize) {
    const float moved = (drag->current_width - drag->start_width) * (drag->reversed ? -1.0f : 1.0f);
    layout_el.child(fw::AnyElement(fw::div()
                                       .id("table-resize-guide")
                                       .absolute()
                                       .top(fw::px(0))
                                       .bottom(fw::px(0))
                                       .left(fw::px(drag->guide_offset + moved - 1))
                                       .w(fw::px(2))
                                       .bg(t.primary)));
  }
  measure->rows = std::move(measured_rows);
  (void)std::move(layout_el).on_children_bounds(measure_table_layout(measure));

  // ---- The root ----
  fw::Div root;
  root.id(id);
  fw::accessibility::Properties props;
  props.role = fw::accessibility::Role::Table;
  if (label) props.name = *label;
  // The header row, every shown row (drawn or not) and the footer row.
  props.row_count = static_cast<int>(shown_count + 1 + (has_footer ? 1 : 0));
  props.column_count = static_cast<int>(ncols);
  (void)std::move(root).accessibility(std::move(props)).relative().w_full();
  if (resize) {
    if (drag) {
      (void)std::move(root).on_any_mouse_event(
          [rc = resize_ro](const fw::PlatformInput& input, fw::DispatchPhase phase, fw::Window& w,
                           fw::App& a) {
            if (phase != fw::DispatchPhase::Bubble) return;
            if (const auto* move = std::get_if<fw::MouseMoveEvent>(&input)) {
              drag_column_resize(rc, *move, w, a);
            } else if (std::holds_alternative<fw::MouseUpEvent>(input)) {
              // Whichever button goes up, the drag ends there.
              end_column_resize(rc, false, w, a);
            }
          });
      window.set_window_cursor(fw::Cursor::ResizeLeftRight);
    }
  }
  if (own_scroll) {
    // The box's width decides sideways scrolling; a box that does not scroll yet keeps it in the
    // handle too.
    (void)std::move(root).on_bounds([h = handle](const fw::Bounds& b, fw::Window&, fw::App&) {
      h.state().bounds = b;
    });
    if (height) (void)std::move(root).h(fw::px(*height));
    if (max_height) (void)std::move(root).max_h(fw::px(*max_height));
    const float box_width = handle.bounds().size.width;
    const bool horizontal = box_width > 0 && layout_complete && content_width > box_width + 0.5f;
    if (scrolls_vertically) root.style().overflow_y = fw::layout::Overflow::Scroll;
    if (horizontal) root.style().overflow_x = fw::layout::Overflow::Scroll;
    if (scrolls_vertically || horizontal) {
      const std::uint8_t axis = scrolls_vertically && horizontal ? 2 : (horizontal ? 1 : 0);
      root = attach_spring_scroll(std::move(root).track_scroll(handle), handle, axis, window);
    } else {
      (void)std::move(root).track_scroll(handle);
    }
  }
  if (on_scroll_end && scrolls_vertically) {
    (void)std::move(root).on_scroll_wheel(
        [h = handle, end = *on_scroll_end](const fw::ScrollWheelEvent&, fw::Window& w,
                                           fw::App& a) {
          const float left = h.max_offset().height + h.offset().y;
          if (left <= end.first) (*end.second)(w, a);
        });
  }
  root.child(fw::AnyElement(std::move(layout_el)));
  // Last, as the elements this render drew have left their boxes: while no other box holds one
  // bound to the UI thread, the spent rows are not read for them.
  drop_rows_off_ui_thread(std::move(spent), std::move(spent_sets), !scan || scan->builders, app);
  return fw::AnyElement(std::move(root));
}

}  // namespace vorl::components
