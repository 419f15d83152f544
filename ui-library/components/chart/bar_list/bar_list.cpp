#include "ui-library/components/chart/bar_list/bar_list.h"

#include <algorithm>
#include <cmath>
#include <compare>
#include <memory>
#include <utility>

#include "framework/element/canvas.h"
#include "framework/element/div.h"
#include "framework/element/text.h"
#include "framework/geometry/geometry.h"
#include "ui-library/components/action/link.h"
#include "ui-library/components/icon.h"
#include "ui-library/router/links.h"

namespace vorl::components {

namespace {

bool bar_total_less(double a, double b) {
  return std::strong_order(a, b) == std::strong_ordering::less;
}

}  // namespace

void sort_bar_items_descending(std::vector<BarListItem>& items) {
  std::stable_sort(items.begin(), items.end(), [](const BarListItem& a, const BarListItem& b) {
    return bar_total_less(b.value, a.value);
  });
}

void sort_bar_items_ascending(std::vector<BarListItem>& items) {
  std::stable_sort(items.begin(), items.end(), [](const BarListItem& a, const BarListItem& b) {
    return bar_total_less(a.value, b.value);
  });
}

double bar_list_largest(const std::vector<BarListItem>& items) {
  double largest = 0;
  for (const BarListItem& item : items) {
    if (!std::isnan(item.value) && item.value > largest) largest = item.value;
  }
  return largest;
}

double bar_list_fraction(double value, double largest) {
  if (!(largest > 0) || !std::isfinite(value)) return 0;
  return std::clamp(value / largest, 0.0, 1.0);
}

namespace {

// What a list keeps between frames: where it was and the part of it the last frame showed, the
// rows it built, and the rows that held the focus and the pointer.
struct BarListRows {
  std::optional<std::pair<float, float>> seen;  // from the list's top, in pixels
  float top = 0;                                // the list's top in the window
  std::size_t count = 0;
  std::size_t built_from = 0, built_to = 0;  // rows [from, to) built in full
  std::optional<std::size_t> focused, hovered;

  // The first and last rows and those beside the focused one stay built, so Tab walks in and
  // through the list; the hovered one shows its look.
  bool built(std::size_t i) const {
    return (i >= built_from && i < built_to) || i == 0 || i + 1 == count || i == hovered ||
           (focused && i + 1 >= *focused && i <= *focused + 1);
  }
};

struct BarRowLook {
  fw::Hsla tint, label, value;
  float small_radius = 0;
  bool pointing = false;
  double largest = 0;
};

// The sorted items and how they look, shared by the built rows and the boxes standing for the
// others.
struct BarListShown {
  std::vector<BarListItem> items;
  ValueFormatter format_value;
  BarRowLook look;
};

fw::Div bar_list_row(const BarList& list, const BarListShown& shown, std::size_t i,
                     const theme::ResolvedTheme& t, BarListRows& rows, fw::Window& window) {
  const BarRowLook& look = shown.look;
  const BarListItem& item = shown.items[i];
  const std::string value_text = format_chart_value(shown.format_value, item.value);
  const double fraction = bar_list_fraction(item.value, look.largest);
  const bool clickable = item.link.has_value() || list.on_click != nullptr;
  const fw::ElementId row_id("row", static_cast<std::int64_t>(i));

  fw::Div line = fw::div()
                     .relative()
                     .flex()
                     .flex_row()
                     .items_center()
                     .gap(fw::rems(0.5f))
                     .h_full()
                     .px_(fw::rems(0.5f))
                     .text_size(fw::rems(0.875f))
                     .line_height({fw::LineHeight::Unit::Rem, 1.25f})
                     .text_color(look.label);
  if (item.icon) line.child(Icon(*item.icon).size(16).color(t.text_muted));
  line.child(fw::div().overflow_hidden().truncate().child(fw::text(item.label)));

  fw::Div bar_area = fw::div()
                         .relative()
                         .flex_1()
                         .min_w(fw::px(0))
                         .h(fw::rems(2))
                         .child(fw::div()
                                    .absolute()
                                    .top(fw::px(0))
                                    .left(fw::px(0))
                                    .h_full()
                                    .w(fw::percent(static_cast<float>(fraction * 100)))
                                    .min_w(fw::px(2))
                                    .rounded(look.small_radius)
                                    .bg(look.tint))
                         .child(std::move(line));

  fw::accessibility::Role role = fw::accessibility::Role::ListItem;
  if (item.link) {
    role = fw::accessibility::Role::Link;
  } else if (clickable) {
    role = fw::accessibility::Role::Button;
  }
  fw::Div row = fw::div()
                    .id(row_id)
                    .flex()
                    .flex_row()
                    .items_center()
                    .gap(fw::rems(1))
                    .rounded(look.small_radius)
                    .role(role)
                    .accessible_name(item.label + ": " + value_text)
                    .child(std::move(bar_area))
                    .child(fw::div()
                               .flex_none()
                               .text_size(fw::rems(0.875f))
                               .line_height({fw::LineHeight::Unit::Rem, 1.25f})
                               .text_color(look.value)
                               .child(fw::text(value_text)));
  if (!clickable) return row;
  const fw::FocusHandle focus =
      window.with_id(list.id, [&] { return kept_focus_handle(row_id, window); });
  focus.tab_stop(true);
  // Reading the focus also draws the list again when it moves, so the rows around it are built.
  if (focus.is_focused(window)) {
    rows.focused = i;
  } else if (rows.focused == i) {
    rows.focused.reset();
  }
  fw::StyleRefinement hover;
  hover.background = fw::Fill(t.surface_raised);
  fw::StyleRefinement ring;
  ring.box_shadow = std::vector<fw::BoxShadow>{fw::BoxShadow{{0, 0}, 0, 2, t.primary}};
  return fw::Div(std::move(row)
                     .track_focus(focus)
                     .hover(std::move(hover))
                     .focus_visible(std::move(ring))
                     .cursor(item.link || look.pointing ? fw::Cursor::PointingHand
                                                        : fw::Cursor::Arrow)
                     .on_click([item, click = list.on_click](const fw::ClickEvent&, fw::Window& w,
                                                             fw::App& a) {
                       if (item.link) {
                         router::activate_link_target(*item.link, nullptr, link_window_id(w, a),
                                                      a);
                       }
                       if (click && *click) (*click)(item, w, a);
                     }));
}

// Rows [from, to) drawn straight into `box` as a row would draw them (without an icon), those the
// clip reaches: the bar, the label cut with "…" and the value at the end.
void paint_bar_rows(const BarListShown& shown, std::size_t from, std::size_t to,
                    const fw::Bounds& box, fw::Window& w) {
  const float rem = w.rem_size();
  const float row_height = 2 * rem, pitch = row_height + 0.375f * rem;
  const fw::Bounds mask = fw::intersect(box, w.content_mask());
  if (mask.size.height <= 0 || mask.size.width <= 0) return;
  const auto count = static_cast<float>(to - from);
  const auto first = static_cast<std::size_t>(
      std::clamp(std::floor((mask.origin.y - box.origin.y) / pitch), 0.0f, count));
  const auto last = static_cast<std::size_t>(std::clamp(
      std::ceil((mask.origin.y + mask.size.height - box.origin.y) / pitch), 0.0f, count));
  fw::TextStyle style = w.text_style();
  style.font_size = fw::rems(0.875f);
  style.line_height = {fw::LineHeight::Unit::Rem, 1.25f};
  style.white_space = fw::WhiteSpace::NoWrap;
  style.truncation = "…";
  const float font_size = 0.875f * rem, line = 1.25f * rem;
  const fw::ResolvedTextStyle measured{&style, font_size, line, nullptr};
  const BarRowLook& look = shown.look;
  for (std::size_t r = first; r < last; ++r) {
    const BarListItem& item = shown.items[from + r];
    const float top = box.origin.y + static_cast<float>(r) * pitch;
    std::string value = format_chart_value(shown.format_value, item.value);
    const float value_width = w.text_measurer().measure(value, measured, {}).width;
    const float area = std::max(0.0f, box.size.width - rem - value_width);
    const auto fraction = static_cast<float>(bar_list_fraction(item.value, look.largest));
    w.paint_quad(fw::PaintQuad{{{box.origin.x, top}, {std::max(2.0f, fraction * area), row_height}},
                               fw::Corners<float>{look.small_radius, look.small_radius, look.small_radius, look.small_radius},
                               fw::Fill{look.tint},
                               {},
                               {},
                               {}});
    const float text_top = top + (row_height - line) / 2;
    fw::PaintText label;
    label.bounds = {{box.origin.x + 0.5f * rem, text_top}, {std::max(0.0f, area - rem), line}};
    label.text = item.label;
    label.style = style;
    label.style.color = look.label;
    label.font_size = font_size;
    label.line_height = line;
    w.paint_text(std::move(label));
    fw::PaintText value_text;
    value_text.bounds = {{box.origin.x + box.size.width - value_width, text_top}, {value_width, line}};
    value_text.text = std::move(value);
    value_text.style = style;
    value_text.style.color = look.value;
    value_text.font_size = font_size;
    value_text.line_height = line;
    w.paint_text(std::move(value_text));
  }
}

}  // namespace

fw::AnyElement BarList::render(fw::Window& window, fw::App& app) && {
  const theme::ResolvedTheme& t = theme::current_resolved_theme(app);
  if (items.size() >= 2) {
    if (sort == BarListSort::Descending) sort_bar_items_descending(items);
    if (sort == BarListSort::Ascending) sort_bar_items_ascending(items);
  }
  auto shown = std::make_shared<BarListShown>();
  shown->look.tint = resolve_chart_color(color, t);
  shown->look.tint.a *= 0.2f;
  shown->look.label = t.text_strong;
  shown->look.value = t.text_body;
  shown->look.small_radius = t.radius_px / 1.5f;
  shown->look.pointing = theme::pointer_cursor_enabled(app);
  shown->look.largest = bar_list_largest(items);
  shown->items = std::move(items);
  shown->format_value = format_value;
  const std::size_t n = shown->items.size();
  auto rows = window.with_element_state<std::shared_ptr<BarListRows>>(
      fw::child_id(id, "rows"), [](std::optional<std::shared_ptr<BarListRows>> kept, fw::Window&) {
        auto s = kept ? *kept : std::make_shared<BarListRows>();
        return std::pair(s, s);
      });

  // Every row is 2 rem tall, so where a row lies follows from its place. In a list taller than
  // two windows, rows well away from what the last frame showed are drawn straight, one box per
  // run; a screen reader gets every row in full.
  const float rem = window.rem_size();
  const float row_height = 2 * rem, gap = 0.375f * rem, pitch = row_height + gap;
  const float view_height = window.viewport_size().height;
  const float slack = view_height / 4;
  const auto [seen_from, seen_to] = rows->seen.value_or(std::pair(0.0f, view_height));
  const bool build_all =
      window.accessibility_active() || static_cast<float>(n) * pitch <= 2 * view_height;
  const auto row_at = [&](float y) {
    return static_cast<std::size_t>(
        std::clamp(std::floor(y / pitch), 0.0f, static_cast<float>(n)));
  };
  rows->count = n;
  rows->built_from = build_all ? 0 : row_at(seen_from - slack);
  rows->built_to = build_all ? n : std::max(rows->built_from, std::min(n, row_at(seen_to + slack) + 1));
  if (rows->hovered && *rows->hovered >= n) rows->hovered.reset();

  fw::Div list = fw::div()
                     .id(id)
                     .role(fw::accessibility::Role::List)
                     .flex()
                     .flex_col()
                     .gap(fw::rems(0.375f))
                     .w_full();
  std::size_t run_from = 0, run = 0;
  const auto close_run = [&] {
    if (run == 0) return;
    const float height = static_cast<float>(run) * pitch - gap;
    auto box = fw::canvas([](const fw::Bounds&, fw::Window&, fw::App&) { return 0; },
                          [shown, from = run_from, to = run_from + run](
                              const fw::Bounds& b, int, fw::Window& w, fw::App&) {
                            paint_bar_rows(*shown, from, to, b, w);
                          });
    box.flex_none().w_full().h(fw::px(height));
    list.child(fw::AnyElement(std::move(box)));
    run = 0;
  };
  bool clickable = on_click != nullptr;
  for (std::size_t i = 0; i < n; ++i) {
    clickable = clickable || shown->items[i].link.has_value();
    if (!rows->built(i)) {
      if (run == 0) run_from = i;
      ++run;
      continue;
    }
    close_run();
    list.child(bar_list_row(*this, *shown, i, t, *rows, window));
  }
  close_run();
  if (build_all) return list;
  // Where the list shows another part than it built for, or the pointer is over a row drawn
  // straight, it draws again at the next frame. Without a clip of its own the window bounds
  // what shows.
  const auto redraw = [](fw::Window& w) {
    w.defer_after_draw([view = w.current_view()](fw::Window& win, fw::App&) {
      win.redraw_view(view);
    });
  };
  list = fw::Div(std::move(list).on_bounds([rows, pitch, n, redraw](const fw::Bounds& bounds,
                                                                    fw::Window& w, fw::App&) {
    const fw::Bounds window_box{{0, 0}, w.viewport_size()};
    const fw::Bounds shown_part = fw::intersect(bounds, fw::intersect(w.content_mask(), window_box));
    const float top = shown_part.origin.y - bounds.origin.y;
    const float bottom = top + std::max(0.0f, shown_part.size.height);
    rows->top = bounds.origin.y;
    rows->seen = std::pair(top, bottom);
    if (shown_part.size.height <= 0 || shown_part.size.width <= 0) return;
    const auto first = static_cast<std::size_t>(std::max(0.0f, std::floor(top / pitch)));
    const auto last = static_cast<std::size_t>(std::max(0.0f, std::floor(bottom / pitch)));
    if (first < rows->built_from || std::min(last + 1, n) > rows->built_to) redraw(w);
  }));
  if (!clickable) return list;
  return fw::Div(std::move(list).on_mouse_move(
      [rows, pitch, redraw](const fw::MouseMoveEvent& e, fw::Window& w, fw::App&) {
        const float y = e.position.y - rows->top;
        if (y < 0) return;
        const auto row = static_cast<std::size_t>(y / pitch);
        if (row >= rows->count || rows->built(row)) return;
        rows->hovered = row;
        redraw(w);
      }));
}

}  // namespace vorl::components
