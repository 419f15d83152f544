/*
 * Builds the reader's settings panel and sends each change back to the settings it was drawn from.
 * One snapshot is read from the signal for each render, and four group functions turn it into rows
 * of tabs, selects, sliders and switches. A row's change handler checks the incoming value and
 * then edits one field through write_field, so the rest of the settings stay as they are. The
 * footer replaces whole settings instead, between the edited ones and the defaults if there are
 * any. Choices travel as positions in a list, so the order of the items has to agree with the enum
 * or array they are turned back into.
 */
#include "app/reader/settings/panel.h"

#include <cmath>
#include <fmt/format.h>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "app/data/mutations.h"
#include "app/reader/navigation.h"
#include "app/reader/shortcuts.h"
#include "framework/element/div.h"
#include "framework/element/text.h"
#include "ui-library/components/action/button.h"
#include "ui-library/components/forms/slider.h"
#include "ui-library/components/forms/switch.h"
#include "ui-library/components/forms/tabs.h"
#include "ui-library/components/layout/breakpoints.h"
#include "ui-library/components/select/select.h"
#include "ui-library/theme/design.h"

namespace velpra::ui::reader {

namespace {

namespace c = vorl::components;
using velpra::settings::PageFit;
using velpra::settings::ReaderBackground;
using velpra::settings::ReaderMode;
using velpra::settings::ReaderSettings;
using velpra::settings::ReadingDirection;
using velpra::settings::SpreadMode;
using SettingsSignal = vorl::use::Signal<ReaderSettings>;
using Write = std::function<void(ReaderSettings&)>;

// The select stores a position in this array, not the enum's value. The order here is therefore
// the order shown and can differ from the enum's.
constexpr std::array<SpreadMode, 4> kSpreadChoices = {SpreadMode::Single, SpreadMode::Auto,
                                                      SpreadMode::Double,
                                                      SpreadMode::DoubleOffset};
// Label i names kSpreadChoices[i], so the two arrays have to be changed together and keep the same
// length.
constexpr std::array<std::string_view, 4> kSpreadLabels = {
    "Single page", "Double, paired automatically", "Double page", "Double, cover alone"};

// Every control's write changes its field in place and announces it, even when equal, so the
// title's entry is judged again.
void write_field(const SettingsSignal& edited, const Write& write, fw::App& app) {
  // The write is applied to the settings as they are now and not to the snapshot the panel was
  // drawn from, so two changes to different fields made before the next render both last.
  edited.update(app, write);
}

// The heading role lets assistive technology move between the groups of the panel.
fw::AnyElement settings_section(std::string_view title, fw::App& app) {
  const auto& theme = vorl::theme::current_resolved_theme(app);
  return fw::AnyElement(fw::div()
                            .role(fw::accessibility::Role::Heading)
                            .text_size(fw::rems(0.875f))
                            .font_weight(600)
                            .text_color(theme.text_strong)
                            .pt(fw::rems(0.5f))
                            .child(fw::AnyElement(fw::text(std::string(title)))));
}

// Smaller and muted, for a part within a group. Unlike settings_section it sets no heading role.
fw::AnyElement sub_section(std::string_view title, fw::App& app) {
  const auto& theme = vorl::theme::current_resolved_theme(app);
  return fw::AnyElement(fw::div()
                            .text_size(fw::rems(0.75f))
                            .font_weight(600)
                            .text_color(theme.text_muted)
                            .child(fw::AnyElement(fw::text(std::string(title)))));
}

// A labelled control: the label (and its value text) above the control, named by the label.
fw::AnyElement labelled(std::string_view id, std::string_view label,
                        std::optional<std::string> value_text,
                        std::optional<std::string_view> description, fw::AnyElement control,
                        fw::App& app) {
  const auto& theme = vorl::theme::current_resolved_theme(app);
  auto head = fw::div()
                  .flex()
                  .flex_row()
                  .justify_between()
                  .text_size(fw::rems(0.875f))
                  .font_weight(500)
                  .text_color(theme.text_body)
                  .child(fw::AnyElement(fw::text(std::string(label))));
  // The value has its own id, built from the control's, so it can be found apart from the label.
  // Rows without a value text leave the label alone in the head.
  if (value_text) {
    head.child(fw::AnyElement(fw::div()
                                  .id(fw::ElementId(std::string(id) + "-value"))
                                  .text_color(theme.text_muted)
                                  .child(fw::AnyElement(fw::text(*value_text)))));
  }
  // The control uses the plain id and the row adds "-row", so the two do not clash. The group
  // carries the label as its accessible name, because the visible label is only text beside the
  // control.
  auto row = fw::div()
                 .id(fw::ElementId(std::string(id) + "-row"))
                 .role(fw::accessibility::Role::Group)
                 .accessible_name(std::string(label))
                 .flex()
                 .flex_col()
                 .gap(fw::rems(0.375f))
                 .child(fw::AnyElement(std::move(head)));
  if (description) {
    row.child(fw::AnyElement(fw::div()
                                 .text_size(fw::rems(0.75f))
                                 .text_color(theme.text_muted)
                                 .child(fw::AnyElement(fw::text(std::string(*description))))));
  }
  row.child(std::move(control));
  return fw::AnyElement(std::move(row));
}

// A row of tabs used as a choice. The handler passes the position of the pressed tab to set, and
// most callers cast it straight to an enum, so the items must be listed in the order of the enum's
// values.
fw::AnyElement tabs_row(const SettingsSignal& edited, const char* id, std::string_view label,
                        std::optional<std::string_view> description,
                        std::vector<std::pair<const char*, const char*>> items,
                        std::size_t selected, std::function<void(ReaderSettings&, std::size_t)> set,
                        fw::Window& window, fw::App& app) {
  std::vector<c::TabsItem> tabs;
  for (const auto& [text, icon] : items) tabs.push_back(c::TabsItem{.label = text, .icon = icon});
  // Taken before the items are moved into the strip, as the vector cannot be relied on for its
  // size afterwards. The handler keeps it as its limit.
  const std::size_t count = tabs.size();
  // A two-way choice (the direction) is built from a pair.
  c::Tabs strip = tabs.size() == 2
                      ? c::new_tabs_from_array(fw::ElementId(id),
                                               {std::move(tabs[0]), std::move(tabs[1])})
                      : c::new_tabs(fw::ElementId(id), std::move(tabs));
  auto control = std::move(strip)
                     .with_value(selected)
                     .with_content(false)
                     .with_fill(true)
                     .with_size(c::ComponentSize::Sm)
                     .with_on_change([edited, set, count](const std::size_t& index, fw::Window&,
                                                          fw::App& app) {
                       // A position outside the list would be cast to an enum value that does not
                       // exist, so it is dropped and nothing is written.
                       if (index >= count) return;
                       // The inner callback borrows set and index by reference. That holds as long
                       // as it runs before write_field returns, and it must not be stored for
                       // later.
                       write_field(edited, [&](ReaderSettings& s) { set(s, index); }, app);
                     })
                     .render(window, app);
  return labelled(id, label, std::nullopt, description, std::move(control), app);
}

// A select whose values are positions written as decimal text. Callers have to give item i the
// value "i", since the selected value and the parsed answer both rely on it.
fw::AnyElement select_row(const SettingsSignal& edited, const char* id, std::string_view label,
                          std::vector<c::ListboxItem> items, std::size_t selected, bool disabled,
                          std::optional<std::string> leading_icon,
                          std::function<void(ReaderSettings&, std::size_t)> set,
                          fw::Window& window, fw::App& app) {
  // Counted before the items are moved into the props below, so the handler has the true number to
  // check against.
  const std::size_t count = items.size();
  auto props = c::select_props(fw::ElementId(id));
  props.items = {std::move(items)};
  props.value = c::SelectValues{std::to_string(selected)};
  props.label = std::string(label);
  props.disabled = disabled;
  props.full_width = true;
  // Shown on the closed control. The page size row passes the icon of the chosen fit, while the
  // spread row has none.
  props.leading_icon = std::move(leading_icon);
  props.on_change = std::make_shared<const c::SelectChange>(
      [edited, set, count](const c::SelectValues& values, fw::Window&, fw::App& app) {
        // An empty selection, text that is not a number and a position past the end are all
        // ignored, so set can index its array without a check of its own.
        if (values.empty()) return;
        const auto index = choice_index(values.front());
        if (!index || *index >= count) return;
        write_field(edited, [&](ReaderSettings& s) { set(s, *index); }, app);
      });
  return labelled(id, label, std::nullopt, std::nullopt, c::render_select(std::move(props), window, app),
                  app);
}

// The switch draws its own label and description, so this row does not go through labelled as the
// other kinds do.
fw::AnyElement settings_switch_row(const SettingsSignal& edited, const char* id,
                                   std::string_view label, std::string_view description,
                                   bool checked, std::function<void(ReaderSettings&, bool)> set,
                                   fw::Window& window, fw::App& app) {
  return c::Switch{.id = fw::ElementId(id)}
      .with_label(std::string(label))
      .with_description(std::string(description))
      .with_checked(checked)
      .with_on_change([edited, set](bool on, fw::Window&, fw::App& app) {
        write_field(edited, [&](ReaderSettings& s) { set(s, on); }, app);
      })
      .render(window, app);
}

// lo and hi are what the user can drag between, while field_lo and field_hi are what the stored
// integer type can hold. The second pair makes the caller's narrowing cast keep its value: the
// width slider runs from 10 to 100, but its uint8_t field is guarded by 0 to 255.
fw::AnyElement slider_row(const SettingsSignal& edited, const char* id, std::string_view label,
                          std::string value_text, double value, double lo, double hi, double step,
                          bool disabled, std::int32_t field_lo, std::int32_t field_hi,
                          std::function<void(ReaderSettings&, std::int32_t)> set,
                          fw::Window& window, fw::App& app) {
  auto control =
      c::new_slider(fw::ElementId(id))
          .with_range(lo, hi)
          .with_step(step)
          .with_value({value})
          .with_disabled(disabled)
          .with_label(std::string(label))
          .with_on_change([edited, set, field_lo, field_hi](const c::SliderValues& values,
                                                            fw::Window&, fw::App& app) {
            if (values.empty()) return;
            // Turned into a whole number within the field's range before set is called, so the
            // setters can cast without checking.
            const std::int32_t stored = slider_field_value(values.front(), field_lo, field_hi);
            write_field(edited, [&](ReaderSettings& s) { set(s, stored); }, app);
          })
          .render(window, app);
  return labelled(id, label, std::move(value_text), std::nullopt, std::move(control), app);
}

// A flex item does not normally shrink below the width of its content. The zero minimum width
// allows it, so long labels do not push the column wider than the panel.
fw::AnyElement column(std::vector<fw::AnyElement> children) {
  auto box = fw::div().flex().flex_col().gap(fw::rems(1)).min_w(fw::px(0));
  for (auto& child : children) box.child(std::move(child));
  return fw::AnyElement(std::move(box));
}

// Tests the same fields that the reset button in comfort_group clears. A new filter kept outside
// PageFilter has to be added in both places, or the button would be disabled while that filter is
// on.
bool filters_off(const ReaderSettings& s) {
  return s.dim == 0 && s.warmth == 0 && s.filter == velpra::settings::PageFilter{};
}

std::vector<fw::AnyElement> layout_group(const SettingsSignal& edited, const ReaderSettings& s,
                                         fw::Window& window, fw::App& app) {
  std::vector<fw::AnyElement> out;
  out.push_back(settings_section("Layout", app));
  // The mode is cast to a tab position and back, so Paged, Vertical and Webtoon must keep the
  // order of ReaderMode. Pressing the third tab gives position 2 and stores the mode whose value
  // is 2.
  out.push_back(tabs_row(
      edited, "reader-mode", "Layout", std::nullopt,
      {{"Paged", "i-lucide-book-open"}, {"Vertical", "i-lucide-rows-3"},
       {"Webtoon", "i-lucide-scroll-text"}},
      static_cast<std::size_t>(s.mode),
      [](ReaderSettings& r, std::size_t i) { r.mode = static_cast<ReaderMode>(i); }, window, app));
  // Uses the same cast as the mode, with two items, so tabs_row builds this strip from a pair.
  out.push_back(tabs_row(
      edited, "reader-direction", "Direction",
      "Which way pages turn, and which side of the spread comes first.",
      {{"Left to right", "i-lucide-arrow-right"}, {"Right to left", "i-lucide-arrow-left"}},
      static_cast<std::size_t>(s.direction),
      [](ReaderSettings& r, std::size_t i) { r.direction = static_cast<ReadingDirection>(i); },
      window, app));
  std::vector<c::ListboxItem> spreads;
  // Stays 0, the single page, if the stored spread is not among the choices. Merely showing it
  // that way does not change the setting.
  std::size_t spread_at = 0;
  for (std::size_t i = 0; i < kSpreadChoices.size(); ++i) {
    spreads.emplace_back(std::to_string(i), std::string(kSpreadLabels[i]));
    if (kSpreadChoices[i] == s.spread) spread_at = i;
  }
  // Disabled outside the paged mode but still showing the stored choice, so it is there again when
  // the user goes back to paged.
  out.push_back(select_row(
      edited, "reader-spread", "Pages per view", std::move(spreads), spread_at,
      s.mode != ReaderMode::Paged, std::nullopt,
      [](ReaderSettings& r, std::size_t i) { r.spread = kSpreadChoices[i]; }, window, app));
  // This row exists only in the touch layout. Elsewhere the stored value is kept but cannot be
  // changed from this panel.
  if (c::touch_layout(app)) {
    out.push_back(settings_switch_row(
        edited, "reader-spread-when-wide", "Pair pages only when wide",
        "Upright, as a tablet held tall, pages show one at a time.", s.spread_when_wide,
        [](ReaderSettings& r, bool on) { r.spread_when_wide = on; }, window, app));
  }
  std::vector<c::ListboxItem> fits;
  for (std::size_t i = 0; i < kFitChoices.size(); ++i) {
    // Each item's value is its position in kFitChoices, which the setter uses to look the fit up
    // again.
    c::ListboxItem item(std::to_string(i), std::string(kFitChoices[i].label));
    item.leading = c::ItemLeading{c::ItemLeading::Icon{std::string(kFitChoices[i].icon)}};
    fits.push_back(std::move(item));
  }
  const std::size_t fit_at = fit_choice_position(s.fit);
  out.push_back(select_row(
      edited, "reader-fit", "Page size", std::move(fits), fit_at, false,
      std::string(kFitChoices[fit_at].icon),
      [](ReaderSettings& r, std::size_t i) { r.fit = kFitChoices[i].fit; }, window, app));
  // For these three fits the width slider is disabled. The stored percentage is not cleared, so
  // choosing another fit brings the old limit back.
  const bool width_free =
      s.fit == PageFit::Original || s.fit == PageFit::LimitHeight || s.fit == PageFit::StretchHeight;
  out.push_back(slider_row(
      edited, "reader-max-width", "Maximum width", fmt::format("{}%", s.max_width_percent),
      s.max_width_percent, 10, 100, 5, width_free, 0, 255,
      [](ReaderSettings& r, std::int32_t v) { r.max_width_percent = static_cast<std::uint8_t>(v); },
      window, app));
  // Enabled in the vertical mode alone, so neither the paged nor the webtoon layout offers it. The
  // slider moves in steps of 2 px up to 64, although the field could hold far more.
  out.push_back(slider_row(
      edited, "reader-gap", "Gap between pages", fmt::format("{} px", s.page_gap), s.page_gap, 0,
      64, 2, s.mode != ReaderMode::Vertical, 0, 65535,
      [](ReaderSettings& r, std::int32_t v) { r.page_gap = static_cast<std::uint16_t>(v); },
      window, app));
  // The position is cast to ReaderBackground, so System, Light and Dark have to stay in that
  // enum's order.
  out.push_back(tabs_row(
      edited, "reader-background", "Color mode", std::nullopt,
      {{"System", "i-lucide-monitor"}, {"Light", "i-lucide-sun"}, {"Dark", "i-lucide-moon"}},
      static_cast<std::size_t>(s.background),
      [](ReaderSettings& r, std::size_t i) { r.background = static_cast<ReaderBackground>(i); },
      window, app));
  return out;
}

// Four plain on/off settings. Each setter touches one field, and the snapshot only decides how the
// switches are drawn.
std::vector<fw::AnyElement> display_group(const SettingsSignal& edited, const ReaderSettings& s,
                                          fw::Window& window, fw::App& app) {
  std::vector<fw::AnyElement> out;
  out.push_back(settings_section("Display", app));
  out.push_back(settings_switch_row(
      edited, "reader-auto-hide", "Hide the controls while reading",
      "They come back when the pointer moves.", s.auto_hide_controls,
      [](ReaderSettings& r, bool on) { r.auto_hide_controls = on; }, window, app));
  out.push_back(settings_switch_row(
      edited, "reader-rail", "Page rail", "A row of page markers along the bottom.",
      s.show_page_rail, [](ReaderSettings& r, bool on) { r.show_page_rail = on; }, window, app));
  out.push_back(settings_switch_row(
      edited, "reader-page-number", "Page number", "In the corner while the controls are hidden.",
      s.show_page_number, [](ReaderSettings& r, bool on) { r.show_page_number = on; }, window,
      app));
  out.push_back(settings_switch_row(
      edited, "reader-hints", "Turn hints", "Shows which side of the page goes back or forward.",
      s.show_turn_hints, [](ReaderSettings& r, bool on) { r.show_turn_hints = on; }, window, app));
  return out;
}

std::vector<fw::AnyElement> turning_group(const SettingsSignal& edited, const ReaderSettings& s,
                                          fw::Window& window, fw::App& app) {
  std::vector<fw::AnyElement> out;
  out.push_back(settings_section("Turning pages", app));
  // Only the wording depends on the touch layout. The id and the stored field are the same, so the
  // setting carries over between the two.
  out.push_back(settings_switch_row(
      edited, "reader-click",
      c::touch_layout(app) ? "Tap the sides to turn" : "Click the sides to turn",
      "The left and right thirds of the page go back and forward.", s.click_to_turn,
      [](ReaderSettings& r, bool on) { r.click_to_turn = on; }, window, app));
  out.push_back(settings_switch_row(
      edited, "reader-arrows-strip", "Arrow keys turn in the strip",
      "Left and Right jump between pages in the vertical layouts.", s.arrows_turn_in_strip,
      [](ReaderSettings& r, bool on) { r.arrows_turn_in_strip = on; }, window, app));
  out.push_back(settings_switch_row(
      edited, "reader-reset-scroll", "Start turned pages at the top",
      "Otherwise a tall page keeps its scroll position.", s.reset_scroll_on_turn,
      [](ReaderSettings& r, bool on) { r.reset_scroll_on_turn = on; }, window, app));
  out.push_back(settings_switch_row(
      edited, "reader-wide", "Show wide pages alone",
      "Double-page spreads in one image are not paired with another page.", s.detect_wide_pages,
      [](ReaderSettings& r, bool on) { r.detect_wide_pages = on; }, window, app));
  out.push_back(settings_switch_row(
      edited, "reader-suggest-webtoon", "Suggest the webtoon layout",
      "For chapters made of long strips.", s.suggest_webtoon,
      [](ReaderSettings& r, bool on) { r.suggest_webtoon = on; }, window, app));
  out.push_back(settings_switch_row(
      edited, "reader-match-series", "Read the way the series is made",
      "Manga right to left and webtoons as a strip, when the source says which it is.",
      s.match_series, [](ReaderSettings& r, bool on) { r.match_series = on; }, window, app));
  // The text beside the label prints the stored number as it is, without limiting it to the
  // slider's range of 20 to 400. A value from elsewhere that lies outside is therefore shown
  // truthfully.
  out.push_back(slider_row(
      edited, "reader-scroll-step", "Arrow key scroll", fmt::format("{} px", s.scroll_step),
      s.scroll_step, 20, 400, 10, false, 0, 65535,
      [](ReaderSettings& r, std::int32_t v) { r.scroll_step = static_cast<std::uint16_t>(v); },
      window, app));
  out.push_back(slider_row(
      edited, "reader-wheel-step", "Mouse wheel scroll", fmt::format("{} px a notch", s.wheel_step),
      s.wheel_step, 40, 600, 20, false, 0, 65535,
      [](ReaderSettings& r, std::int32_t v) { r.wheel_step = static_cast<std::uint16_t>(v); },
      window, app));
  // The slider starts at 1, so dragging it cannot turn loading ahead off, although the guard for
  // the field would accept 0.
  out.push_back(slider_row(
      edited, "reader-preload", "Pages loaded ahead", std::to_string(s.preload_ahead),
      s.preload_ahead, 1, 10, 1, false, 0, 255,
      [](ReaderSettings& r, std::int32_t v) { r.preload_ahead = static_cast<std::uint8_t>(v); },
      window, app));
  return out;
}

std::vector<fw::AnyElement> comfort_group(const SettingsSignal& edited, const ReaderSettings& s,
                                          fw::Window& window, fw::App& app) {
  std::vector<fw::AnyElement> out;
  out.push_back(settings_section("Comfort", app));
  out.push_back(settings_switch_row(
      edited, "reader-trim", "Trim margins",
      "Cuts plain white or black borders off the pages, so the art fills more of the screen.",
      s.trim_margins, [](ReaderSettings& r, bool on) { r.trim_margins = on; }, window, app));
  // Changes split_wide only. It is offered in every mode, and the description tells the user that
  // it matters in the single page layout.
  out.push_back(settings_switch_row(
      edited, "reader-split", "Split wide pages",
      "Shows a double-page spread one half at a time, in the single page layout.", s.split_wide,
      [](ReaderSettings& r, bool on) { r.split_wide = on; }, window, app));
  out.push_back(sub_section("Color filters", app));
  // Dimming ends at 80 and warmth at 60, below a full 100. Both use dim_label, so 0 reads as "Off"
  // and not as a percentage.
  out.push_back(slider_row(
      edited, "reader-dim", "Dim", dim_label(s.dim), s.dim, 0, 80, 5, false, 0, 255,
      [](ReaderSettings& r, std::int32_t v) { r.dim = static_cast<std::uint8_t>(v); }, window,
      app));
  out.push_back(slider_row(
      edited, "reader-warmth", "Warmth", dim_label(s.warmth), s.warmth, 0, 60, 5, false, 0, 255,
      [](ReaderSettings& r, std::int32_t v) { r.warmth = static_cast<std::uint8_t>(v); }, window,
      app));
  // Brightness and contrast can go below zero, so they are stored as int8_t and guarded by -128 to
  // 127. The slider uses -50 to 50, with 0 as the neutral value.
  out.push_back(slider_row(
      edited, "reader-brightness", "Brightness", percent_label(s.filter.brightness),
      s.filter.brightness, -50, 50, 5, false, -128, 127,
      [](ReaderSettings& r, std::int32_t v) { r.filter.brightness = static_cast<std::int8_t>(v); },
      window, app));
  out.push_back(slider_row(
      edited, "reader-contrast", "Contrast", percent_label(s.filter.contrast),
      s.filter.contrast, -50, 50, 5, false, -128, 127,
      [](ReaderSettings& r, std::int32_t v) { r.filter.contrast = static_cast<std::int8_t>(v); },
      window, app));
  out.push_back(settings_switch_row(
      edited, "reader-grayscale", "Grayscale", "Pages without color.", s.filter.grayscale,
      [](ReaderSettings& r, bool on) { r.filter.grayscale = on; }, window, app));
  out.push_back(settings_switch_row(
      edited, "reader-sepia", "Sepia",
      "A warm brown tone, as old paper, easier on the eyes at night.", s.filter.sepia,
      [](ReaderSettings& r, bool on) { r.filter.sepia = on; }, window, app));
  out.push_back(settings_switch_row(
      edited, "reader-invert", "Invert colors",
      "White pages turn black and black ink white, for reading in the dark.", s.filter.invert,
      [](ReaderSettings& r, bool on) { r.filter.invert = on; }, window, app));
  // Sits with the filters it clears and is disabled while filters_off finds nothing to clear.
  // Trimming and splitting are in the same group but are not filters, so they keep their values.
  out.push_back(c::button_on_click(
                    c::new_button("reader-reset-filters", "Reset filters")
                        .with_leading_icon("i-lucide-rotate-ccw")
                        .with_color(vorl::theme::ColorRole::Neutral)
                        .with_variant(vorl::theme::ColorVariant::Outline)
                        .with_size(c::ComponentSize::Sm)
                        .with_disabled(filters_off(s)),
                    [edited](const fw::ClickEvent&, fw::Window&, fw::App& app) {
                      // Clears all the filters within one write, so the change is announced once
                      // and the page is not drawn with only some of them reset.
                      write_field(edited,
                                  [](ReaderSettings& r) {
                                    r.dim = 0;
                                    r.warmth = 0;
                                    r.filter = velpra::settings::PageFilter{};
                                  },
                                  app);
                    })
                    .render(window, app));
  return out;
}

// Without defaults there is one button, back to the built-in values. With defaults there are two
// that copy in opposite directions, and a line telling whether the title differs from them.
fw::AnyElement footer(const SettingsSignal& edited,
                      const std::optional<SettingsSignal>& defaults, const ReaderSettings& s,
                      fw::Window& window, fw::App& app) {
  const auto& theme = vorl::theme::current_resolved_theme(app);
  auto row = fw::div().id("reader-settings-footer").flex().flex_col().gap(fw::rems(0.5f)).pt(
      fw::rems(1));
  // Shared look for the footer's buttons. It borrows window and app by reference, so it is for use
  // during this render only; the click handlers capture signals by value instead.
  auto button = [&](const char* id, const char* label, const char* icon, bool disabled,
                    c::ButtonClick click) {
    return c::button_on_click(c::new_button(id, label)
                                  .with_leading_icon(icon)
                                  .with_color(vorl::theme::ColorRole::Neutral)
                                  .with_variant(vorl::theme::ColorVariant::Outline)
                                  .with_size(c::ComponentSize::Sm)
                                  .with_disabled(disabled),
                              std::move(click))
        .render(window, app);
  };
  if (!defaults) {
    // Compares with freshly constructed settings, the same value the button writes, so the button
    // is disabled exactly when pressing it would change nothing.
    const bool at_default = s == ReaderSettings{};
    row.child(button("reader-reset", "Reset reader settings", "i-lucide-rotate-ccw", at_default,
                     [edited](const fw::ClickEvent&, fw::Window&, fw::App& app) {
                       edited.set(ReaderSettings{}, app);
                     }));
    return fw::AnyElement(std::move(row));
  }
  // The handlers outlive this call and the reference passed to it, so they capture this copy of
  // the signal and not the optional.
  const SettingsSignal stored = *defaults;
  // When both are equal, copying either way would change nothing, so one test disables both
  // buttons and picks the text below them.
  const bool equal = s == stored.get(app);
  row.child(fw::AnyElement(
      fw::div()
          .flex()
          .flex_row()
          .flex_wrap()
          .gap(fw::rems(0.5f))
          .child(button("reader-reset", "Use the default settings", "i-lucide-rotate-ccw", equal,
                        [edited, stored](const fw::ClickEvent&, fw::Window&, fw::App& app) {
                          // Read when the button is pressed and not when it was drawn, so defaults
                          // changed in between are the ones applied. The whole settings are
                          // replaced, unlike the single-field writes of the rows.
                          edited.set(stored.get_untracked(app), app);
                        }))
          .child(button("reader-make-default", "Use for every title", "i-lucide-copy-check",
                        equal,
                        [edited, stored](const fw::ClickEvent&, fw::Window&, fw::App& app) {
                          // The reverse copy: the title's current settings become the defaults.
                          // The title's own settings are not touched, but the two are equal from
                          // then on until one of them changes.
                          stored.set(edited.get_untracked(app), app);
                        }))));
  row.child(fw::AnyElement(
      fw::div()
          .id("reader-settings-follows")
          .text_size(fw::rems(0.75f))
          .text_color(theme.text_muted)
          .child(fw::AnyElement(
              fw::text(equal ? "This title follows the default settings until you change one."
                             : "This title remembers its own settings.")))));
  return fw::AnyElement(std::move(row));
}

}  // namespace

// Turns a stored fit into its position in kFitChoices. The result is used at once as an index for
// the icon, so it has to be a valid position for any input.
std::size_t fit_choice_position(PageFit fit) {
  for (std::size_t i = 0; i < kFitChoices.size(); ++i)
    if (kFitChoices[i].fit == fit) return i;
  // A fit that is not listed is shown as the third choice. The list needs at least three entries
  // for this, and the stored fit stays unchanged until the user picks one.
  return 2;
}

// Text that read_choice_value does not accept gives no value. The limit passed here is only the
// largest size_t, so a number past the end of a list gets through and the caller has to compare it
// with its own count.
std::optional<std::size_t> choice_index(std::string_view value) {
  const auto number = ui::data::read_choice_value(value, SIZE_MAX);
  if (!number) return std::nullopt;
  return static_cast<std::size_t>(*number);
}

// Makes a slider's value fit an integer field: with 0 to 255, 300 becomes 255 and 12.9 becomes 12.
// The fraction is cut towards zero, so -7.5 gives -7. lo must not be above hi, as std::clamp
// requires.
std::int32_t slider_field_value(double value, std::int32_t lo, std::int32_t hi) {
  // Has to come first. NaN compares false with both limits and would pass through std::clamp, and
  // converting it to an integer is undefined behaviour.
  if (std::isnan(value)) return lo;
  // Limited while still a double, because converting a value that the integer type cannot hold is
  // undefined too.
  const double clamped = std::clamp(value, static_cast<double>(lo), static_cast<double>(hi));
  return static_cast<std::int32_t>(std::trunc(clamped));
}

std::string dim_label(std::uint8_t value) {
  // fmt prints an unsigned char as a number and not as a character, so 35 gives "35%".
  return value == 0 ? std::string("Off") : fmt::format("{}%", value);
}

// Builds the four groups from one snapshot and then arranges them for the place they are shown in.
// In the reader they form a single column, elsewhere two that can wrap. The signals are handles
// that the controls keep for their later writes.
fw::AnyElement render_reader_settings_panel(SettingsSignal edited,
                                            std::optional<SettingsSignal> defaults,
                                            bool in_reader, fw::Window& window, fw::App& app) {
  // A copy, so a change to the signal while the controls are being built cannot make two of them
  // show different settings.
  const ReaderSettings s = edited.get(app);
  auto layout = layout_group(edited, s, window, app);
  auto display = display_group(edited, s, window, app);
  auto turning = turning_group(edited, s, window, app);
  auto comfort = comfort_group(edited, s, window, app);
  auto panel = fw::div().id("reader-settings-body").flex().flex_col().gap(fw::rems(1)).min_w(
      fw::px(0));
  // Moves the elements out and leaves the source with emptied ones, so each group can be placed
  // only once.
  auto append = [](std::vector<fw::AnyElement>& into, std::vector<fw::AnyElement>& from) {
    for (auto& e : from) into.push_back(std::move(e));
  };
  if (in_reader) {
    std::vector<fw::AnyElement> all;
    append(all, layout);
    append(all, display);
    // In the reader the comfort group comes before the page turning group, nearer to the top of
    // the single column. In the two-column layout it is the last one.
    append(all, comfort);
    append(all, turning);
    panel.child(column(std::move(all)));
  } else {
    std::vector<fw::AnyElement> first, second;
    append(first, layout);
    append(first, display);
    append(second, turning);
    append(second, comfort);
    // Both columns share the width equally but do not go below 280 px. When there is no room for
    // 560 px and the gap, the second wraps under the first.
    panel.child(fw::AnyElement(fw::div()
                                   .flex()
                                   .flex_row()
                                   .flex_wrap()
                                   .gap(fw::rems(2))
                                   .child(fw::AnyElement(fw::div().flex_1().min_w(fw::px(280)).child(
                                       column(std::move(first)))))
                                   .child(fw::AnyElement(fw::div().flex_1().min_w(fw::px(280)).child(
                                       column(std::move(second)))))));
  }
  // Added after the columns and outside them, so the buttons for the whole settings stay at the
  // bottom in both arrangements.
  panel.child(footer(edited, defaults, s, window, app));
  return fw::AnyElement(std::move(panel));
}

}  // namespace velpra::ui::reader
