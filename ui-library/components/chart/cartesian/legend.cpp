/*
 * Holds the legend's two rules, when it shows and how a toggle changes the hidden list, and builds
 * its elements. The builder lays out a scrolling box and adds one item per entry, hidden series
 * included, so that a hidden one can be brought back. Items change no state themselves: a click or
 * hover passes the series key to the caller's callbacks, and a later build shows the result
 * through each entry's hidden flag.
 */
#include "ui-library/components/chart/cartesian/legend.h"

#include <algorithm>

#include "framework/element/text.h"
#include "ui-library/components/forms/shared.h"
#include "ui-library/components/scrolling.h"

namespace vorl::components {

bool chart_legend_shown(std::optional<LegendPosition> position, std::size_t series_count) {
  // An unset position does not equal Hidden, so it goes on to the count below: one series gives no
  // legend, two give one, while a set Top shows it even for one.
  if (series_count == 0 || position == LegendPosition::Hidden) return false;
  return position.has_value() || series_count >= 2;
}

// Works on its own copy, so the caller's list stays as it was. Toggling "minutes" in an empty list
// gives {"minutes"}, and toggling it again gives an empty list.
std::vector<std::string> toggled_hidden_series(std::vector<std::string> hidden,
                                               const std::string& key) {
  const auto at = std::find(hidden.begin(), hidden.end(), key);
  if (at != hidden.end()) {
    hidden.erase(at);
  } else {
    hidden.push_back(key);
  }
  return hidden;
}

namespace {

// What every item borrows from the legend.
struct LegendItemContext {
  // These are references, so the context must not outlive the chart_legend call that fills it, nor
  // be captured by a handler.
  const fw::ElementId& chart_id;
  const theme::ResolvedTheme& t;
  const std::shared_ptr<const LegendToggle>& legend_toggle_handler;
  const std::shared_ptr<const LegendHighlight>& legend_highlight_handler;
  bool hand;
  fw::Window& window;
  fw::App& app;
};

// One series' item: a swatch and the label; a toggle button too when the legend toggles.
fw::Div chart_legend_item(const LegendItemContext& cx, const SeriesEntry& e, std::size_t index) {
  const theme::ResolvedTheme& t = cx.t;
  // The id comes from the position, not the key: inserting or reordering series hands an item's id
  // to another series.
  const fw::ElementId item_id = fw::child_id(cx.chart_id, "legend-" + std::to_string(index));
  fw::Div swatch = fw::div()
                       .w(fw::rems(0.5f))
                       .h(fw::rems(0.5f))
                       .flex_none()
                       .rounded(9999)
                       .bg(e.hidden ? t.line_strong : e.color);
  fw::Div item = fw::div()
                     .id(item_id)
                     .flex()
                     .flex_row()
                     .items_center()
                     .gap(fw::rems(0.375f))
                     .text_size(fw::rems(0.75f))
                     .line_height({fw::LineHeight::Unit::Rem, 1})
                     .text_color(e.hidden ? t.text_faint : t.text_muted);
  item.child(std::move(swatch));
  item.child(fw::text(e.label));
  // Without a toggle the hover highlight is left out too, even when a highlight handler is given.
  if (!cx.legend_toggle_handler) return item;
  fw::accessibility::Properties a11y;
  a11y.role = fw::accessibility::Role::Button;
  a11y.name = e.label;
  // Checked means shown, the reverse of the hidden flag.
  a11y.checked = e.hidden ? fw::accessibility::Toggle::False : fw::accessibility::Toggle::True;
  fw::StyleRefinement hover;
  hover.text.color = t.text_strong;
  fw::StyleRefinement ring;
  ring.box_shadow = std::vector<fw::BoxShadow>{fw::BoxShadow{{0, 0}, 0, 2, t.primary}};
  const fw::FocusHandle focus =
      use_keyed_focus_handle(fw::child_id(item_id, "focus"), cx.window, cx.app);
  focus.tab_stop(true);
  // The handlers run after this function has returned, so they capture copies of the key and the
  // shared callbacks instead of `cx` or `e`.
  return fw::Div(
      std::move(item)
          .accessibility(std::move(a11y))
          .track_focus(focus)
          .rounded(0.25f * cx.window.rem_size())
          .cursor(cx.hand ? fw::Cursor::PointingHand : fw::Cursor::Arrow)
          .hover(std::move(hover))
          .focus_visible(std::move(ring))
          .on_hover([on_highlight = cx.legend_highlight_handler, key = e.key](
                        bool in, fw::Window& w, fw::App& a) {
            // Both the pointer and the function in it may be empty, since highlighting is optional
            // even where toggling is on.
            if (on_highlight && *on_highlight) (*on_highlight)(key, in, w, a);
          })
          .on_click([on_toggle = cx.legend_toggle_handler, key = e.key](
                        const fw::ClickEvent&, fw::Window& w, fw::App& a) { (*on_toggle)(key, w, a); }));
}

}  // namespace

fw::Div chart_legend(const fw::ElementId& chart_id, const std::vector<SeriesEntry>& entries,
                     const theme::ResolvedTheme& t,
                     std::shared_ptr<const LegendToggle> legend_toggle_handler,
                     std::shared_ptr<const LegendHighlight> legend_highlight_handler,
                     fw::Window& window, fw::App& app) {
  fw::Div box = fw::div()
                    .id(fw::child_id(chart_id, "legend-scroll"))
                    .max_h(fw::px(80))
                    .flex()
                    .flex_row()
                    .flex_wrap()
                    .justify_center()
                    .gap_x(fw::rems(1))
                    .gap_y(fw::rems(0.25f));
  box = make_scrollable(std::move(box), 0, window, nullptr);
  box.reserve_children(entries.size());
  // Refers to this function's own parameters, which live until the last item is built.
  const LegendItemContext cx{chart_id, t, legend_toggle_handler, legend_highlight_handler,
                             theme::pointer_cursor_enabled(app), window, app};
  for (std::size_t i = 0; i < entries.size(); ++i) box.child(chart_legend_item(cx, entries[i], i));
  return box;
}

}  // namespace vorl::components
