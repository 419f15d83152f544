/*
 * Builds the reader's quick-settings popover as one column of labelled rows. The values shown come
 * from the settings passed in, except the zoom and the open state, which are read from the Reader.
 * Controls hold a weak handle to the reader and, on a click, write back through the reader's own
 * functions. The tab strips for layout, spread, pairing and direction share one path: a tab index
 * becomes a SettingsChange, which apply_display_change receives inside an update of the reader.
 */
#include "app/reader/view/display_popover.h"

#include <array>
#include <cmath>
#include <fmt/format.h>
#include <memory>
#include <utility>

#include "app/reader/actions.h"
#include "app/reader/keys.h"
#include "app/reader/settings/panel.h"
#include "app/reader/settings/toggles.h"
#include "app/reader/view/floating_bar.h"
#include "app/reader/view/head_bar.h"
#include "framework/element/text.h"
#include "ui-library/components/action/button.h"
#include "ui-library/components/forms/tabs.h"
#include "ui-library/components/layout/breakpoints.h"
#include "ui-library/components/overlay/popover.h"
#include "ui-library/components/select/select.h"
#include "ui-library/theme/design.h"

namespace velpra::ui::reader {

namespace {

namespace c = vorl::components;
using velpra::settings::ReaderBackground;
using velpra::settings::ReaderMode;
using velpra::settings::ReadingDirection;
using velpra::settings::SpreadMode;

using SettingsChange = std::function<void(ReaderSettings&)>;

// A tab strip's change: writes the field through the reader's display change.
c::Tabs::OnChange tab_change(fw::WeakEntity<Reader> weak,
                             std::function<SettingsChange(std::size_t)> change_for) {
  // The handler is run after this function has returned, so it owns change_for and holds the
  // reader weakly. The update's result is dropped, since a click has nobody to report a failed
  // update to.
  return [weak, change_for = std::move(change_for)](const std::size_t& index, fw::Window& window,
                                                    fw::App& app) {
    static_cast<void>(weak.update(app, [&](Reader& r, fw::Context<Reader>& cx) {
      // The index arrives by reference but passes into change_for by value, and the changes built
      // below capture it by value too, so a SettingsChange stays valid after the click has ended.
      apply_display_change(r, change_for(index), window, cx);
    }));
  };
}

using TabLabels = std::vector<std::pair<const char*, const char*>>;  // label, icon or null

// Tabs are known by their position in `labels`: `selected` is such a position, and the change
// handler receives one. Each caller must therefore keep its labels in the order its own mapping
// expects.
fw::AnyElement popover_tabs(const char* id, const TabLabels& labels, std::size_t selected,
                            c::Tabs::OnChange change, fw::Window& window, fw::App& app) {
  std::vector<c::TabsItem> items;
  for (const auto& [label, icon] : labels) {
    c::TabsItem item{.label = label};
    // A null icon means a tab with text alone, as in the spread and pairing strips.
    if (icon) item.icon = icon;
    items.push_back(std::move(item));
  }
  // The two-way choices (pages per view, direction) are built from a pair.
  c::Tabs tabs = items.size() == 2
                     ? c::new_tabs_from_array(fw::ElementId(id),
                                              {std::move(items[0]), std::move(items[1])})
                     : c::new_tabs(fw::ElementId(id), std::move(items));
  // The strip switches a setting and has no panels of its own, so its content is turned off. The
  // selected position is handed in afresh on each build.
  return std::move(tabs)
      .with_size(c::ComponentSize::Sm)
      .with_value(selected)
      .with_content(false)
      .with_fill(true)
      .with_on_change(std::move(change))
      .render(window, app);
}

}  // namespace

// Rounds to the nearest whole percent instead of cutting off: 0.666 becomes 66.6 and prints as
// "67%", where truncation would print "66%".
std::string zoom_text(float zoom) {
  return fmt::format("{}%", static_cast<long long>(std::lround(zoom * 100.0f)));
}

// The Layout tabs below spell out the same three icon names, so a change here has to be made there
// as well.
const char* layout_icon(ReaderMode mode) {
  switch (mode) {
    case ReaderMode::Vertical:
      return "i-lucide-rows-3";
    case ReaderMode::Webtoon:
      return "i-lucide-scroll-text";
    case ReaderMode::Paged:
      break;
  }
  // Paged leaves the switch by its break and ends here, and so would a value outside the enum.
  // With no default label, a compiler that warns about unhandled enumerators can point out a new
  // mode.
  return "i-lucide-book-open";
}

void choose_pages_per_view(ReaderSettings& settings, bool two_pages) {
  const bool single = settings.spread == SpreadMode::Single;
  // `single` is the opposite of "two pages now", so unequal flags mean that the request already
  // holds. With DoubleOffset and two_pages true, true != false returns and the chosen offset
  // survives. With Single and two_pages true, the flags are equal and the spread becomes Auto.
  if (two_pages != single) return;
  settings.spread = two_pages ? SpreadMode::Auto : SpreadMode::Single;
}

// The zero minimum width lets the row shrink below its control's natural width instead of pushing
// the column wider. The control is moved in, so the caller's element is spent.
fw::AnyElement setting_row(fw::Hsla label_colour, std::string label, fw::AnyElement control) {
  return fw::AnyElement(fw::div()
                            .flex()
                            .flex_col()
                            .w_full()
                            .min_w(fw::px(0))
                            .gap(fw::rems(0.375f))
                            .child(fw::AnyElement(fw::div()
                                                      .text_size(fw::rems(0.75f))
                                                      .line_height({fw::LineHeight::Unit::Rem, 1})
                                                      .font_weight(500)
                                                      .text_color(label_colour)
                                                      .child(fw::AnyElement(fw::text(label)))))
                            .child(std::move(control)));
}

// Click handlers made here run after the call has returned, so they capture the weak handle and
// never the `reader` or `settings` references. Rows appear in the order they are appended to
// `content`.
fw::AnyElement render_reader_display_menu(Reader& reader, const ReaderSettings& settings,
                                          fw::Window& window, fw::Context<Reader>& cx) {
  const fw::WeakEntity<Reader> weak = cx.weak_entity();
  const auto& theme = vorl::theme::current_resolved_theme(cx.app());
  const fw::Hsla muted = theme.text_muted;
  const bool paged = settings.mode == ReaderMode::Paged;

  auto content = fw::div()
                     .id("reader-display-content")
                     .flex()
                     .flex_col()
                     .w_full()
                     .min_w(fw::px(0))
                     .gap(fw::rems(1))
                     .p(fw::rems(0.75f));

  // The mode is cast to a tab position and a position is cast back to a mode, so these labels must
  // stand in the numeric order of ReaderMode.
  content.child(setting_row(
      muted, "Layout",
      popover_tabs("display-mode",
                   {{"Paged", "i-lucide-book-open"}, {"Vertical", "i-lucide-rows-3"},
                    {"Webtoon", "i-lucide-scroll-text"}},
                   static_cast<std::size_t>(settings.mode),
                   tab_change(weak,
                              [](std::size_t i) -> SettingsChange {
                                return [i](ReaderSettings& s) {
                                  // The bound keeps the cast within the three tabs: an index of 3
                                  // or more leaves the mode as it was.
                                  if (i <= 2) s.mode = static_cast<ReaderMode>(i);
                                };
                              }),
                   window, cx)));
  // Spread, pairing and direction are offered in the paged layout alone. In the other modes the
  // rows are left out, but their stored values are not touched.
  if (paged) {
    // This strip folds the spread into two answers: Single is position 0 and each other spread is
    // position 1. The write goes through choose_pages_per_view so that pressing "Two pages" again
    // does not reset the pairing.
    content.child(setting_row(
        muted, "Pages per view",
        popover_tabs("display-spread", {{"One page", nullptr}, {"Two pages", nullptr}},
                     settings.spread == SpreadMode::Single ? 0 : 1,
                     tab_change(weak,
                                [](std::size_t i) -> SettingsChange {
                                  return [i](ReaderSettings& s) {
                                    choose_pages_per_view(s, i == 1);
                                  };
                                }),
                     window, cx)));
    if (settings.spread != SpreadMode::Single) {
      // Finds the tab for the current spread, the reverse of kPairing below. Single cannot get
      // here, so the final 0 stands for Auto.
      const std::size_t pairing = settings.spread == SpreadMode::DoubleOffset ? 2
                                  : settings.spread == SpreadMode::Double     ? 1
                                                                              : 0;
      content.child(setting_row(
          muted, "Pairing",
          popover_tabs("display-pairing",
                       {{"Automatic", nullptr}, {"No offset", nullptr}, {"Cover alone", nullptr}}, pairing,
                       tab_change(weak,
                                  [](std::size_t i) -> SettingsChange {
                                    return [i](ReaderSettings& s) {
                                      // Must follow the order of the labels and of `pairing`
                                      // above: tab 2, "Cover alone", writes DoubleOffset, which
                                      // `pairing` maps back to 2. An index past the table writes
                                      // nothing.
                                      constexpr std::array<SpreadMode, 3> kPairing = {
                                          SpreadMode::Auto, SpreadMode::Double,
                                          SpreadMode::DoubleOffset};
                                      if (i < kPairing.size()) s.spread = kPairing[i];
                                    };
                                  }),
                       window, cx)));
    }
    // Like the layout strip, this one casts both ways, so the two labels must keep the numeric
    // order of ReadingDirection.
    content.child(setting_row(
        muted, "Direction",
        popover_tabs("display-direction",
                     {{"Left to right", "i-lucide-arrow-right"},
                      {"Right to left", "i-lucide-arrow-left"}},
                     static_cast<std::size_t>(settings.direction),
                     tab_change(weak,
                                [](std::size_t i) -> SettingsChange {
                                  return [i](ReaderSettings& s) {
                                    if (i <= 1) s.direction = static_cast<ReadingDirection>(i);
                                  };
                                }),
                     window, cx)));
  }

  // Page size.
  std::vector<c::ListboxItem> fits;
  for (std::size_t i = 0; i < kFitChoices.size(); ++i) {
    // An item's value is its position in kFitChoices written as text. The select's current value
    // below uses the same form, and a pick passes that text on to on_fit_select.
    c::ListboxItem item(std::to_string(i), std::string(kFitChoices[i].label));
    item.leading = c::ItemLeading{c::ItemLeading::Icon{std::string(kFitChoices[i].icon)}};
    fits.push_back(std::move(item));
  }
  // One position gives both the selected value and the leading icon, so the two cannot disagree.
  // It indexes kFitChoices directly and must lie within it.
  const std::size_t fit_at = fit_choice_position(settings.fit);
  auto fit = c::select_props(fw::ElementId("display-fit"));
  fit.items = {std::move(fits)};
  fit.value = c::SelectValues{std::to_string(fit_at)};
  fit.leading_icon = std::string(kFitChoices[fit_at].icon);
  fit.label = "Page size";
  fit.size = c::ComponentSize::Sm;
  fit.size_set = true;
  fit.full_width = true;
  fit.on_change = std::make_shared<const c::SelectChange>(
      [weak](const c::SelectValues& values, fw::Window& window, fw::App& app) {
        // A change may carry no value; front() on an empty list would be undefined behaviour.
        if (values.empty()) return;
        static_cast<void>(weak.update(app, [&](Reader& r, fw::Context<Reader>& cx) {
          on_fit_select(r, values.front(), window, cx);
        }));
      });
  content.child(setting_row(muted, "Page size", c::render_select(std::move(fit), window, cx)));

  // Zoom.
  const bool touch = c::touch_layout(cx.app());
  // The lambda borrows the surrounding locals because it is called just while this row is being
  // built. The click handler inside it lives longer, so it copies `delta`, the direction of the
  // step: -1 for out and 1 for in.
  auto zoom_button = [&](const char* id, const char* icon, const char* tooltip, const char* key,
                         int delta) {
    auto button = reader_icon_button(id, icon, tooltip, {key}, cx);
    button.size = touch ? c::ComponentSize::Lg : c::ComponentSize::Sm;
    return c::button_on_click(std::move(button),
                              reader_click(weak, [delta](Reader& r, fw::Window&,
                                                         fw::Context<Reader>& cx) {
                                step_zoom(r, delta, cx);
                              }))
        .render(window, cx);
  };
  // The zoom readout doubles as the reset button: its label is the current zoom and a click sets
  // 1.0. It uses the click helper that keeps the focus, unlike the two step buttons.
  auto reset = c::button_on_click(c::new_button("reader-zoom-reset", zoom_text(reader.zoom.zoom))
                                      .with_color(vorl::theme::ColorRole::Neutral)
                                      .with_variant(vorl::theme::ColorVariant::Soft)
                                      .with_size(c::ComponentSize::Sm),
                                  reader_click_keep_focus(weak, [](Reader& r, fw::Window&,
                                                                   fw::Context<Reader>& cx) {
                                    set_reader_zoom(r, 1.0f, cx);
                                  }));
  reset.block = true;
  // The visible label is just a percentage and does not say what a press does, so the accessible
  // name does: at 1.25 it reads "Zoom 125%, reset".
  reset.accessible_label = fmt::format("Zoom {}, reset", zoom_text(reader.zoom.zoom));
  content.child(setting_row(
      muted, "Zoom",
      fw::AnyElement(fw::div()
                         .flex()
                         .flex_row()
                         .w_full()
                         .items_center()
                         .gap(fw::rems(0.25f))
                         .child(zoom_button("reader-zoom-out", "i-lucide-minus", "Zoom out", "-", -1))
                         .child(fw::AnyElement(fw::div().flex_1().min_w(fw::px(0)).child(
                             std::move(reset).render(window, cx))))
                         .child(zoom_button("reader-zoom-in", "i-lucide-plus", "Zoom in", "=", 1)))));

  // The colour mode does not go through tab_change: its handler passes the raw tab index to
  // on_background_tabs. The selected tab is still a cast, so the labels must follow the numeric
  // order of ReaderBackground.
  content.child(setting_row(
      muted, "Color mode",
      popover_tabs("display-background",
                   {{"System", "i-lucide-monitor"}, {"Light", "i-lucide-sun"},
                    {"Dark", "i-lucide-moon"}},
                   static_cast<std::size_t>(settings.background),
                   [weak](const std::size_t& index, fw::Window& window, fw::App& app) {
                     static_cast<void>(weak.update(app, [&](Reader& r, fw::Context<Reader>& cx) {
                       on_background_tabs(r, index, window, cx);
                     }));
                   },
                   window, cx)));

  auto all = c::button_on_click(c::new_button("display-all-settings", "All reader settings")
                                    .with_leading_icon("i-lucide-settings-2")
                                    .with_color(vorl::theme::ColorRole::Neutral)
                                    .with_variant(vorl::theme::ColorVariant::Ghost)
                                    .with_size(c::ComponentSize::Sm),
                                reader_click_keep_focus(weak, [](Reader& r, fw::Window&,
                                                                 fw::Context<Reader>& cx) {
                                  // The popover's signal is cleared before the settings panel's is
                                  // set, so the two are not both open once the handler is done.
                                  r.display_menu_open.set(false, cx);
                                  r.settings_open.set(true, cx);
                                }));
  all.block = true;
  content.child(std::move(all).render(window, cx));

  auto trigger = reader_icon_button("reader-display-trigger", layout_icon(settings.mode),
                                    "Display", {"L", "F", "Q"}, cx);
  trigger.size = c::ComponentSize::Sm;
  c::Popover popover(fw::ElementId("reader-display"));
  popover.content_width = 340;
  popover.placement = c::FloatingPlacement{8, 0, c::FloatingSide::Bottom, c::FloatingAlign::End};
  // The popover takes its open state from the reader's signal. This is why the "All reader
  // settings" handler can close it by setting that signal, without a handle to the popover.
  popover.open_binding = c::signal_value_callbacks(reader.display_menu_open);
  return std::move(popover)
      .with_trigger(std::move(trigger).render(window, cx))
      .child(fw::AnyElement(std::move(content)))
      .render(window, cx);
}

}  // namespace velpra::ui::reader
