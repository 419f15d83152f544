#include "ui-library/components/forms/tabs.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

#include "framework/element/text.h"
#include "ui-library/components/data_display/badge.h"
#include "ui-library/components/forms/enabled_index.h"
#include "ui-library/components/forms/shared.h"
#include "ui-library/components/icon.h"
#include "ui-library/components/layout/helpers.h"
#include "ui-library/components/motion/tween.h"
#include "ui-library/components/providers.h"

namespace vorl::components {
namespace {

using namespace std::chrono_literals;

// Rows are indexed by the numeric value of `ComponentSize` and must keep the enum's order.
constexpr float kTabsPadding[5][3] = {
    // horizontal padding, vertical padding and gap, label size
    {8, 4, 12}, {10, 6, 12}, {12, 6, 14}, {12, 8, 14}, {12, 8, 16},
};

// Exact comparison without tolerance: the smallest shift counts as a change and leads to a new
// render. Two empty lists are equal.
bool same_tab_bounds(const std::vector<fw::Bounds>& a, const std::vector<fw::Bounds>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Compared as floats: a NaN never equals.
    if (!(a[i].origin.x == b[i].origin.x) || !(a[i].origin.y == b[i].origin.y) ||
        !(a[i].size.width == b[i].size.width) || !(a[i].size.height == b[i].size.height)) {
      return false;
    }
  }
  return true;
}

// The strip's look once providers, the caller's choices and the size floor are merged.
struct TabsLook {
  fw::Hsla accent, selected_text, dimmed_text, hover_text, ring, list_background, track;
  float radius;
  TabsMetrics metrics;
};

// Reads the colour, variant and size straight from the tabs, so `render` has to merge the defaults
// into them before calling this.
TabsLook tabs_look(const Tabs& tabs, const theme::ResolvedTheme& t) {
  TabsLook look{};
  const bool neutral = tabs.color == theme::ColorRole::Neutral;
  // Neutral takes the inverse surface as its accent; another role that the theme gives no colour
  // falls back to primary.
  look.accent = neutral ? t.surface_inverse : theme::role_color(t, tabs.color).value_or(t.primary);
  // A filled tab's label lies on the accent itself and needs the inverse text colour. Elsewhere
  // the label has no accent behind it and carries the accent colour, or strong text for neutral.
  if (tabs.variant == TabsVariant::Filled) {
    look.selected_text = t.text_inverse;
  } else {
    look.selected_text = neutral ? t.text_strong : look.accent;
  }
  look.dimmed_text = t.text_muted;
  look.hover_text = t.text_body;
  look.ring = look.accent;
  // Only the ring's own copy is thinned to a quarter of its alpha; the accent stays as it is.
  look.ring.a *= 0.25f;
  look.list_background = t.surface_raised;
  look.track = t.line;
  look.radius = t.radius_px;
  look.metrics = tabs_metrics(tabs.size, tabs.stacked);
  return look;
}

// Fills a child slot without taking space: it is absolute, so it stays out of the flex flow, and
// it has no extent. At the top left of the list it also serves as the origin for measuring.
fw::Div tabs_zero_box() {
  return fw::div().absolute().top(fw::px(0)).left(fw::px(0)).w(fw::px(0)).h(fw::px(0));
}

// A 1 px line along the whole strip: at the bottom when horizontal, at the inline start when
// vertical, so that it changes sides with the layout direction.
fw::Div underline_track(bool vertical, fw::Hsla color) {
  fw::Div track = fw::div().absolute().bg(color);
  if (vertical) {
    return std::move(track).top(fw::px(0)).bottom(fw::px(0)).inset_inline_start(fw::px(0)).w(
        fw::px(1));
  }
  return std::move(track).left(fw::px(0)).right(fw::px(0)).bottom(fw::px(0)).h(fw::px(1));
}

// Expects four values in the order x, y, width, height, relative to the list, as `render` passes
// them to the tween.
fw::Div indicator_box(const Tabs& tabs, const std::vector<float>& v, const TabsLook& look) {
  const float x = v[0], y = v[1], w = v[2], h = v[3];
  fw::Div box = fw::div().absolute().bg(look.accent);
  if (tabs.variant == TabsVariant::Filled) {
    return std::move(box).left(fw::px(x)).top(fw::px(y)).w(fw::px(w)).h(fw::px(h)).rounded(
        look.radius);
  }
  // A vertical underline follows only y and height; across the strip it is pinned to the same edge
  // as the track. The horizontal one below follows only x and width.
  if (tabs.vertical) {
    return std::move(box)
        .top(fw::px(y))
        .h(fw::px(h))
        .inset_inline_start(fw::px(0))
        .w(fw::px(1))
        .rounded(9999);
  }
  return std::move(box).left(fw::px(x)).w(fw::px(w)).bottom(fw::px(0)).h(fw::px(1)).rounded(9999);
}

}  // namespace

// Stacking replaces the vertical padding with 4 whatever the size. The text's line height fills
// both of the last two fields, so an icon is as tall as a line of label text.
TabsMetrics tabs_metrics(ComponentSize size, bool stacked) {
  const auto* row = kTabsPadding[std::min<std::size_t>(static_cast<std::size_t>(size), 4)];
  const float text = row[2];
  const float line = line_height_for_text_size(text);
  return TabsMetrics{row[0], stacked ? 4.0f : row[1], text, line, line};
}

Tabs new_tabs(fw::ElementId id, std::vector<TabsItem> items) {
  Tabs tabs{.id = std::move(id)};
  tabs.items = std::move(items);
  return tabs;
}

// Takes the array by value so that its items can be moved, not copied, into the list.
Tabs new_tabs_from_array(fw::ElementId id, std::array<TabsItem, 2> items) {
  std::vector<TabsItem> list;
  list.reserve(2);
  for (TabsItem& item : items) list.push_back(std::move(item));
  return new_tabs(std::move(id), std::move(list));
}

TabsItem set_tab_badge(TabsItem item, std::string text) {
  item.badge = std::move(text);
  return item;
}

Tabs tabs_bind_value(Tabs tabs, use::Signal<std::size_t> signal) {
  tabs.bound_value = signal_value_callbacks(std::move(signal));
  return tabs;
}

// Returns true only if the stored bounds changed, which the caller uses to decide on another
// render. An empty span leaves the old measurement in place, while a list without tabs clears it.
bool update_tabs_measurement(TabsMeasurement& m, std::span<const fw::Bounds> children,
                             std::size_t tabs) {
  if (children.empty()) return false;
  std::vector<fw::Bounds> next;
  if (children.size() >= 4 && tabs > 0) {
    // The smaller count wins, so a mismatch never reads past the span: 3 tabs with 5 children give
    // min(3, 5 − 3) = 2 entries.
    const std::size_t count = std::min(tabs, children.size() - 3);
    // Child 0 is the marker at the list's corner. Subtracting it makes the bounds relative to the
    // list: with the marker at (100, 40), a tab at (160, 44) is stored as (60, 4), which is where
    // the absolute indicator is placed.
    const fw::Point origin = children[0].origin;
    next.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      fw::Bounds b = children[3 + i];
      b.origin = {b.origin.x - origin.x, b.origin.y - origin.y};
      next.push_back(b);
    }
  }
  if (same_tab_bounds(m.bounds, next)) return false;
  m.bounds = std::move(next);
  return true;
}

// Each handler shares ownership of the select function, so it still works after the tabs have been
// consumed by rendering.
fw::EventHandler<fw::ClickEvent> select_tab_on_click(std::shared_ptr<const TabSelect> select,
                                                     std::size_t index) {
  return [select = std::move(select), index](const fw::ClickEvent&, fw::Window& window,
                                             fw::App& app) { (*select)(index, window, app); };
}

fw::AnyElement Tabs::render(fw::Window& window, fw::App& app) && {
  // The providers are asked only if the caller left something open. The first value met for each
  // property is kept, and a property the caller set is not overwritten.
  if (!color_set || !variant_set || !size_set) {
    TabsDefaults given;
    visit_component_defaults<TabsDefaults>(app, [&](const TabsDefaults& d) {
      if (!given.variant) given.variant = d.variant;
      if (!given.size) given.size = d.size;
      if (!given.color) given.color = d.color;
    });
    if (!color_set && given.color) color = *given.color;
    if (!variant_set && given.variant) variant = *given.variant;
    if (!size_set && given.size) size = *given.size;
  }
  // Must come before the look is computed, since the metrics are taken from the final size.
  size = effective_size(size, app);
  const TabsLook look = tabs_look(*this, theme::current_resolved_theme(app));
  const TabsMetrics& m = look.metrics;
  const bool pointing = theme::pointer_cursor_enabled(app);
  const bool rtl = window.layout_direction() == fw::layout::Direction::Rtl;
  const std::optional<fw::EntityId> view = window.current_view();

  // Selection.
  const std::size_t n = items.size();
  auto [raw, setter] = resolve_controllable_value<std::size_t>(
      id, bound_value, value, default_value, on_change, window, app);
  // A value beyond the end selects the last tab: 5 with 3 tabs becomes 2. The clamp affects this
  // render only and is not written back. With no tabs the result is 0, which is no valid index, so
  // later uses check `n` or a bound first.
  const std::size_t selected = n == 0 ? 0 : std::min(raw, n - 1);
  // Shared because the setter can be moved out only once, while every clickable tab and the key
  // handler need it.
  auto select = std::make_shared<const TabSelect>(
      [setter = std::move(setter)](std::size_t index, fw::Window& w, fw::App& a) {
        set_controllable_value(setter, index, w, a);
      });

  // Focus: one tab stop, the selected tab or else the first enabled one.
  std::vector<bool> disabled(n);
  std::vector<fw::FocusHandle> handles;
  handles.reserve(n);
  // Disabled tabs get a handle too, which keeps handle, flag and item under the same index. The
  // key is the position, so the focus belongs to the place in the strip and not to a particular
  // item.
  for (std::size_t i = 0; i < n; ++i) {
    disabled[i] = items[i].disabled;
    handles.push_back(
        use_keyed_focus_handle(fw::child_id(id, "focus-" + std::to_string(i)), window, app));
  }
  std::optional<std::size_t> stop;
  // `n > 0` has to be tested first: without tabs `selected` is 0 and the flags are empty.
  if (n > 0 && !disabled[selected]) {
    stop = selected;
  } else {
    stop = next_enabled_index(disabled, 0, EnabledIndexMode::First, 1, false);
  }
  for (std::size_t i = 0; i < n; ++i) {
    // If no tab is enabled `stop` is empty and equals no index, so no tab becomes a stop.
    if (!disabled[i]) handles[i].tab_stop(stop == i);
  }

  // Indicator, from the bounds of the previous layout.
  fw::Entity<TabsMeasurement> measurement = window.with_keyed_state<TabsMeasurement>(
      fw::child_id(id, "measure"), app,
      [](fw::Context<TabsMeasurement>&) { return TabsMeasurement{}; });
  std::optional<std::vector<float>> indicator;
  {
    // A selection changed by the program (the tab it was on went away) brings its tab into view
    // where the strip scrolls, as the arrows do; the first render leaves the scroll as it is.
    const std::optional<std::size_t> last = measurement.read(app).selected;
    // An empty `last` differs from every index, so the first render passes this test too and
    // records its selection, but skips the reveal.
    if (n > 0 && last != selected) {
      if (last) window.reveal(handles[selected]);
      (void)measurement.update(
          app, [&](TabsMeasurement& m, fw::Context<TabsMeasurement>&) { m.selected = selected; });
    }
    const TabsMeasurement& measured = measurement.read(app);
    // Before the first measurement, or for a tab not measured yet, there are no bounds to aim at
    // and the indicator stays empty for this render.
    if (selected < measured.bounds.size()) {
      const fw::Bounds& b = measured.bounds[selected];
      // The order has to match the one `indicator_box` unpacks.
      const float target[4] = {b.origin.x, b.origin.y, b.size.width, b.size.height};
      indicator = motion::use_tween(fw::child_id(id, "indicator"), target, 200ms, window, app);
    }
  }

  // The list.
  fw::Div list;
  list.id(fw::child_id(id, "list"));
  (void)std::move(list).relative().flex().p(fw::rems(0.25f));
  if (vertical) {
    (void)std::move(list).flex_col();
    if (variant == TabsVariant::Filled) (void)std::move(list).items_center();
  } else {
    (void)std::move(list).w_full();
  }
  // The outer corners are a third rounder than those of the tabs inside: a tab radius of 6 gives
  // 8.
  if (variant == TabsVariant::Filled) {
    (void)std::move(list).bg(look.list_background).rounded(look.radius * 4 / 3);
  }
  // The first of three fixed children. Adding or dropping one before the tabs would shift every
  // measured tab unless the offset in `update_tabs_measurement` changes with it.
  list.child(fw::AnyElement(tabs_zero_box()));
  list.child(fw::AnyElement(
      variant == TabsVariant::Underline ? underline_track(vertical, look.track) : tabs_zero_box()));
  if (indicator) {
    // Comes before the tabs so that the filled box is painted beneath their labels.
    list.child(
        fw::AnyElement(indicator_box(*this, *indicator, look).id(fw::child_id(id, "indicator"))));
  } else {
    list.child(fw::AnyElement(tabs_zero_box()));
  }

  // Growing shares out the width of a horizontal strip; in a column it would stretch the tabs'
  // height instead.
  const bool grows = !vertical && (variant == TabsVariant::Filled || fill || stacked);
  for (std::size_t i = 0; i < n; ++i) {
    TabsItem& item = items[i];
    const bool is_selected = i == selected;
    const fw::Hsla text_color = is_selected ? look.selected_text : look.dimmed_text;
    fw::Div tab;
    tab.id(fw::child_id(id, std::to_string(i)));
    (void)std::move(tab)
        .relative()
        .flex()
        .items_center()
        .min_w(fw::px(0))
        .gap(fw::px(m.padding_y))
        .py(fw::px(m.padding_y))
        .px_(fw::px(m.padding_x))
        .rounded(look.radius)
        .text_size(fw::px(m.text_size))
        .line_height({fw::LineHeight::Unit::Px, m.line_height})
        .font_weight(500)
        .text_color(text_color);
    if (stacked) (void)std::move(tab).flex_col();
    // Vertical underline tabs keep their content at the start, next to the line; the other layouts
    // centre it.
    if (!(vertical && variant == TabsVariant::Underline)) (void)std::move(tab).justify_center();
    if (grows) (void)std::move(tab).flex_grow(1);
    if (vertical && variant == TabsVariant::Filled) (void)std::move(tab).w_full();
    // Until the indicator exists the selection shows on the first frame all the same.
    if (is_selected && variant == TabsVariant::Filled && !indicator) {
      (void)std::move(tab).bg(look.accent);
    }

    if (item.icon) {
      tab.child(fw::AnyElement(Icon(*item.icon).size(m.icon_size).color(text_color)));
    }
    // A flex item does not normally shrink below its content. The zero minimum width, here and on
    // the tab, allows it, so a long label is cut short instead of widening the strip.
    fw::Div label = fw::div().min_w(fw::px(0)).overflow_hidden().truncate();
    // Stacked labels are 10 px on a 12 px line at every size, overriding the text size inherited
    // from the tab.
    if (stacked) {
      (void)std::move(label).text_size(fw::px(10)).line_height({fw::LineHeight::Unit::Px, 12});
    }
    tab.child(fw::AnyElement(std::move(label).child(fw::text(item.label))));
    if (item.badge) {
      tab.child(fw::AnyElement(Badge{}
                                   .with_label(*item.badge)
                                   .with_color(theme::ColorRole::Neutral)
                                   .with_size(static_cast<std::uint8_t>(ComponentSize::Sm))
                                   .with_variant(theme::ColorVariant::Outline)));
    }

    fw::accessibility::Properties& props = tab.accessibility_in_place();
    props.role = fw::accessibility::Role::Tab;
    props.name = item.label;
    props.selected = is_selected;
    props.disabled = item.disabled;
    // Positions count from 1, so the first of three tabs is announced as 1 of 3. Disabled tabs are
    // counted as well.
    props.position_in_set = static_cast<int>(i + 1);
    props.set_size = static_cast<int>(n);

    // A disabled tab gets no focus tracking, hover or click handler, but stays in the strip and
    // keeps its index.
    if (item.disabled) {
      (void)std::move(tab).opacity(0.75f).cursor(fw::Cursor::NotAllowed);
    } else {
      fw::StyleRefinement ring;
      ring.box_shadow = std::vector<fw::BoxShadow>{
          fw::BoxShadow{.offset = {0, 0}, .blur = 0, .spread = 3, .color = look.ring}};
      (void)std::move(tab)
          .track_focus(handles[i])
          .cursor(pointing ? fw::Cursor::PointingHand : fw::Cursor::Arrow)
          .focus_visible(std::move(ring));
      // The selected tab can take the focus but has no click handler, so clicking it again reports
      // no change.
      if (!is_selected) {
        fw::StyleRefinement hovered;
        hovered.text.color = look.hover_text;
        (void)std::move(tab).hover(std::move(hovered)).on_click(select_tab_on_click(select, i));
      }
    }
    list.child(fw::AnyElement(std::move(tab)));
  }

  fw::accessibility::Properties& list_props = list.accessibility_in_place();
  list_props.role = fw::accessibility::Role::TabList;
  list_props.orientation = vertical ? fw::accessibility::Orientation::Vertical
                                    : fw::accessibility::Orientation::Horizontal;

  (void)std::move(list).on_children_bounds(
      [weak = measurement.downgrade(), n](std::span<const fw::Bounds> children, fw::Window&,
                                          fw::App& a) {
        (void)weak.update(a, [&](TabsMeasurement& stored, fw::Context<TabsMeasurement>& cx) {
          // Notifying only on a change ends the cycle of render, layout and measurement: once the
          // bounds repeat, no further render is asked for. The weak handle keeps this callback
          // from holding the state alive.
          if (update_tabs_measurement(stored, children, n)) cx.notify();
        });
      });

  // Arrows move from the selected tab (as rendered, not the focused one) and select as they go.
  (void)std::move(list).on_key_down(
      [handles, disabled, select, selected, vertical = vertical, rtl, view](
          const fw::KeyDownEvent& event, fw::Window& w, fw::App& a) {
        const std::string& key = event.keystroke.key;
        int step = 0;
        // Steps follow the item order, so right-to-left swaps them: left is then +1 and right −1.
        // A strip answers only to the arrows of its own axis.
        if (!vertical && key == "left") step = rtl ? 1 : -1;
        if (!vertical && key == "right") step = rtl ? -1 : 1;
        if (vertical && key == "up") step = -1;
        if (vertical && key == "down") step = 1;
        // Other keys return before propagation is stopped, so handlers further out still receive
        // them.
        if (step == 0 || handles.empty()) return;
        const std::optional<std::size_t> target =
            next_enabled_index(disabled, selected, EnabledIndexMode::Relative, step, true);
        // With no enabled tab to go to, the key is likewise passed on and the focus stays put.
        if (!target) return;
        w.stop_propagation();
        // The focus moves along with the selection, since the selected tab is the strip's tab stop
        // in the next render.
        handles[*target].focus(w);
        // The new selection's render brings the chosen tab into view where the strip scrolls.
        w.redraw_view(view);
        (*select)(*target, w, a);
      });

  fw::Div root;
  root.id(id);
  (void)std::move(root).flex().items_center().gap(fw::px(gap));
  if (vertical) {
    (void)std::move(root).flex_row();
  } else {
    (void)std::move(root).flex_col();
  }
  root.child(fw::AnyElement(std::move(list)));

  if (content) {
    for (std::size_t i = 0; i < n; ++i) {
      TabsItem& item = items[i];
      // A tab without content gets no panel, so selecting it shows the strip alone.
      if (!item.content) continue;
      // With `unmount_on_hide` only the selected panel is built. Otherwise all panels stay in the
      // tree and the unselected ones are hidden.
      if (unmount_on_hide && i != selected) continue;
      fw::Div panel;
      // A lone panel can use one fixed id, but panels that exist side by side need the index to
      // keep their ids distinct.
      panel.id(unmount_on_hide ? fw::child_id(id, "panel")
                               : fw::child_id(id, "panel-" + std::to_string(i)));
      (void)std::move(panel).w_full().rounded(look.radius);
      if (i != selected) (void)std::move(panel).hidden();
      // The content is moved out of the item, which is possible because rendering consumes the
      // tabs.
      root.child(fw::AnyElement(std::move(panel).child(std::move(*item.content))));
    }
  }
  return fw::AnyElement(std::move(root));
}

}  // namespace vorl::components
