/*
 * Builds the appearance panel and the toolbar-style button that opens it in a popover.
 * appearance_panel reads the current look and resolved theme, marks the matching choice in each
 * section and wires each control to a look service setter. Nothing here stores a choice: a click
 * changes the theme, and the marks follow when the panel is built again from the new look. The id
 * prefix runs through the mode tabs, swatches, font options and reset button, so that panels in
 * different places can have distinct element ids.
 */
#include "app/appearance/panel.h"

#include <fmt/format.h>

#include <string>
#include <utility>

#include "app/appearance/look_service.h"
#include "app/settings/appearance.h"
#include "base/text/case_mapping.h"
#include "framework/element/div.h"
#include "framework/element/text.h"
#include "ui-library/components/action/button.h"
#include "ui-library/components/action/link.h"
#include "ui-library/components/forms/tabs.h"
#include "ui-library/components/overlay/popover.h"
#include "ui-library/components/overlay/tooltip.h"
#include "ui-library/theme/design.h"

namespace velpra::ui::appearance {
namespace {

using velpra::settings::ColorMode;
using vorl::theme::ResolvedTheme;

// Index into a palette's shades, counted from 0 along the Tailwind scale 50, 100, 200, 300, 400,
// 500.
constexpr std::size_t kShade500 = 5;

// One tab of the Mode section: its text, the mode it sets and its icon.
struct ModeChoice {
  std::string_view label;
  ColorMode mode;
  std::string_view icon;
};
// The order must match the numeric values of ColorMode. The panel selects a tab by casting the
// mode to an index, but reads a click back through this table; with another order the marked tab
// would not be the mode in force.
constexpr std::array<ModeChoice, 3> kModeChoices = {{
    {"System", ColorMode::System, "i-lucide-monitor"},
    {"Light", ColorMode::Light, "i-lucide-sun"},
    {"Dark", ColorMode::Dark, "i-lucide-moon"},
}};

// Joins the panel's prefix and a control's name: "theme-menu" and "mode" give "theme-menu-mode".
std::string element_id(std::string_view prefix, std::string_view name) {
  return fmt::format("{}-{}", prefix, name);
}

fw::AnyElement section_label(std::string text, const ResolvedTheme& theme) {
  return fw::AnyElement(fw::div()
                            .text_size(fw::rems(0.75f))
                            .font_weight(500)
                            .line_height(fw::LineHeight{fw::LineHeight::Unit::Rem, 1.0f})
                            .text_color(theme.text_muted)
                            .child(fw::AnyElement(fw::text(std::move(text)))));
}

// Stacks a muted label over its content; the four titled sections of the panel share this layout.
fw::AnyElement panel_section(std::string label, fw::AnyElement content,
                             const ResolvedTheme& theme) {
  return fw::AnyElement(fw::div()
                            .flex()
                            .flex_col()
                            .gap(fw::rems(0.5f))
                            .child(section_label(std::move(label), theme))
                            .child(std::move(content)));
}

using SwatchClick = void (*)(fw::App&, std::string_view);

// One round colour button with a tooltip. click is a plain function pointer, so it cannot capture
// anything; the palette name travels as value, which both handlers copy because they run after
// this call has returned. selected drives the visible ring and the accessibility state together.
fw::AnyElement swatch(std::string id, std::string tip, fw::Hsla dot, bool selected,
                      std::string value, SwatchClick click, const ResolvedTheme& theme,
                      fw::Window& window, fw::App& app) {
  fw::accessibility::Properties props;
  props.role = fw::accessibility::Role::Button;
  // Read out capitalised, as "Black" is, for one case style; the tooltip shows the palette's name.
  props.name = velpra::text::uppercase_first(tip);
  props.selected = selected;
  // The 2 px border is there in both states and merely turns transparent when the swatch is not
  // selected, so a choice does not change the circle's size or shift its neighbours.
  auto circle =
      fw::div()
          .id(fw::ElementId(id))
          .flex()
          .items_center()
          .justify_center()
          .size(fw::px(28))
          .flex_none()
          .rounded(9999)
          .border(2)
          .border_color(selected ? theme.text_strong : fw::with_alpha(theme.text_strong, 0))
          .accessibility(std::move(props))
          // Reached by Tab and chosen with Enter or Space, as the font options are.
          .track_focus(vorl::components::kept_focus_handle(fw::ElementId(id), window).tab_stop(true))
          .on_key_down([click, value](const fw::KeyDownEvent& event, fw::Window& w, fw::App& a) {
            // Other keys return before stop_propagation, so they remain available to handlers
            // further out, Tab included.
            if (event.keystroke.key != "enter" && event.keystroke.key != "space") return;
            w.stop_propagation();
            click(a, value);
          })
          .on_click(
              [click, value](const fw::ClickEvent&, fw::Window&, fw::App& a) { click(a, value); })
          .child(fw::AnyElement(fw::div().size(fw::px(20)).rounded(9999).bg(fw::Fill(dot))));
  // tip is moved only here, after the accessible name was made from it. The tooltip takes an id of
  // its own, derived from the swatch's.
  return vorl::components::new_tooltip(id + "-tip", std::move(tip),
                                       fw::AnyElement(std::move(circle)))
      .render(window, app);
}

// Wraps onto further lines when the swatches do not fit the panel's width.
fw::AnyElement swatch_row(std::vector<fw::AnyElement> swatches) {
  return fw::AnyElement(
      fw::div().flex().flex_wrap().gap(fw::rems(0.125f)).children(std::move(swatches)));
}

// One font choice: "Aa" and the family's name, both set in that family, so the option is its own
// preview. The current family is marked by the border colour, a light tint and the accessibility
// state.
fw::AnyElement font_option(std::string_view prefix, std::string_view family, bool current,
                           const ResolvedTheme& theme, fw::Window& window) {
  fw::StyleRefinement hovered;
  hovered.background = fw::Fill(theme.surface_subtle);
  fw::accessibility::Properties props;
  props.role = fw::accessibility::Role::Button;
  props.name = fmt::format("{} font", family);
  props.selected = current;
  // With prefix "theme-menu" and family "Inter" the id is "theme-menu-font-Inter".
  const fw::ElementId id(element_id(prefix, fmt::format("font-{}", family)));
  // The zero minimum widths let the option and its name shrink below the text's natural width, so
  // that a long family name is truncated in a narrow column. The handlers hold the family as a
  // string of their own, since the view passed in need not live as long as they do.
  auto option =
      fw::div()
          .id(id)
          .flex()
          .items_center()
          .gap(fw::rems(0.5f))
          .min_w(fw::px(0))
          .border(1)
          .rounded(6)
          .py(fw::rems(0.375f))
          .px_(fw::rems(0.625f))
          .font_family(std::string(family))
          .border_color(current ? theme.primary : theme.line)
          .accessibility(std::move(props))
          .track_focus(vorl::components::kept_focus_handle(id, window).tab_stop(true))
          .on_key_down([family = std::string(family)](const fw::KeyDownEvent& event, fw::Window& w,
                                                      fw::App& a) {
            // The same keys as on a swatch; anything else passes on untouched.
            if (event.keystroke.key != "enter" && event.keystroke.key != "space") return;
            w.stop_propagation();
            set_look_font(a, family);
          })
          .hover(std::move(hovered))
          .on_click([family = std::string(family)](const fw::ClickEvent&, fw::Window&, fw::App& a) {
            set_look_font(a, family);
          })
          .child(fw::AnyElement(fw::div()
                                    .flex_none()
                                    .text_size(fw::rems(1.125f))
                                    .font_weight(600)
                                    .line_height(fw::LineHeight{fw::LineHeight::Unit::Rem, 1.75f})
                                    .text_color(theme.text_strong)
                                    .child(fw::AnyElement(fw::text("Aa")))))
          .child(fw::AnyElement(fw::div()
                                    .min_w(fw::px(0))
                                    .text_size(fw::rems(0.875f))
                                    .line_height(fw::LineHeight{fw::LineHeight::Unit::Rem, 1.25f})
                                    .text_color(theme.text_medium)
                                    .truncate()
                                    .child(fw::AnyElement(fw::text(std::string(family))))));
  // Applied after the chain because only the current option gets a background; the others keep
  // none until hovered.
  if (current) option.bg(fw::Fill(fw::with_alpha(theme.primary, 0.08f)));
  return fw::AnyElement(std::move(option));
}

}  // namespace

// Builds the whole panel afresh on each call and keeps no state between calls. Two panels in one
// window need different prefixes, or their controls would share ids. font_columns sets the width
// of the font grid in options.
fw::AnyElement appearance_panel(std::string_view prefix, std::uint16_t font_columns,
                                fw::Window& window, fw::App& app) {
  // Look and theme are read once, so all the sections are marked and coloured from the same state.
  const velpra::settings::Look look = current_look(app);
  const ResolvedTheme theme = vorl::theme::current_resolved_theme(app);

  std::vector<vorl::components::TabsItem> modes;
  for (const auto& choice : kModeChoices)
    modes.push_back(vorl::components::TabsItem{.label = std::string(choice.label)}.with_icon(
        std::string(choice.icon)));
  // The mode's numeric value is the index of the selected tab, which relies on the order of
  // kModeChoices.
  auto tabs =
      vorl::components::new_tabs(fw::ElementId(element_id(prefix, "mode")), std::move(modes))
          .with_content(false)
          .with_value(static_cast<std::size_t>(look.color_mode))
          .with_on_change([](const std::size_t& index, fw::Window&, fw::App& a) {
            // The bounds check keeps an unexpected index from reading past the table.
            if (index < kModeChoices.size()) set_color_mode(a, kModeChoices[index].mode);
          });

  std::vector<fw::AnyElement> primaries;
  // Black is not in the palette list: its dot takes the theme's strong text colour instead of a
  // shade, and its click ignores the value and calls set_primary_black.
  primaries.push_back(swatch(
      element_id(prefix, "primary-black"), "Black", theme.text_strong, look.primary == "black",
      "black", [](fw::App& a, std::string_view) { set_primary_black(a); }, theme, window, app));
  for (const auto name : kPrimaryPalettes) {
    auto palette = vorl::theme::tailwind_palette(name);
    // A name without a palette gets no swatch; the check must come before shades is read.
    if (!palette) continue;
    primaries.push_back(swatch(
        element_id(prefix, fmt::format("primary-{}", name)), std::string(name),
        palette->shades[kShade500], look.primary == name, std::string(name),
        [](fw::App& a, std::string_view n) { set_primary_color(a, n); }, theme, window, app));
  }
  std::vector<fw::AnyElement> neutrals;
  for (const auto name : kNeutralPalettes) {
    auto palette = vorl::theme::tailwind_palette(name);
    if (!palette) continue;
    // The tooltip shows the palette's own name, while the id, the selected test and the value set
    // on a click use the name from the list.
    neutrals.push_back(swatch(
        element_id(prefix, fmt::format("neutral-{}", name)), std::string(palette->name),
        palette->shades[kShade500], look.neutral == name, std::string(name),
        [](fw::App& a, std::string_view n) { set_neutral_color(a, n); }, theme, window, app));
  }
  std::vector<fw::AnyElement> fonts;
  // The comparison uses the look as shown, so a stored family the theme does not know is not what
  // gets marked here.
  for (const auto family : ui::settings::kLookFonts)
    fonts.push_back(font_option(prefix, family, look.font == family, theme, window));

  // Takes effect on the click itself, with no question asked first.
  auto reset = vorl::components::button_on_click(
      vorl::components::new_button(fw::ElementId(element_id(prefix, "reset")),
                                   "Reset to Velpra's look")
          .with_icon("i-lucide-rotate-ccw")
          .with_color(vorl::theme::ColorRole::Neutral)
          .with_variant(vorl::theme::ColorVariant::Outline),
      [](const fw::ClickEvent&, fw::Window&, fw::App& a) { reset_look(a); });

  // The tabs and the reset button are moved into their render calls, so neither builder may be
  // used after this point.
  return fw::AnyElement(
      fw::div()
          .flex()
          .flex_col()
          .gap(fw::rems(1.0f))
          .child(panel_section("Mode", std::move(tabs).render(window, app), theme))
          .child(panel_section("Primary color", swatch_row(std::move(primaries)), theme))
          .child(panel_section("Neutral color", swatch_row(std::move(neutrals)), theme))
          .child(panel_section(
              "Font",
              fw::AnyElement(
                  fw::div().grid(font_columns).gap(fw::rems(0.5f)).children(std::move(fonts))),
              theme))
          .child(fw::AnyElement(fw::div().flex().child(std::move(reset).render(window, app)))));
}

// The button and its popover as one element. The panel is built on each call, before the popover
// renders, whether or not the menu is open.
fw::AnyElement theme_menu(fw::Window& window, fw::App& app) {
  // The label is empty, so the button shows just its icon and the tooltip gives sighted users the
  // name.
  auto trigger = vorl::components::new_button("theme-menu-trigger", "")
                     .with_icon("i-lucide-palette")
                     .with_tooltip("Theme")
                     .with_color(vorl::theme::ColorRole::Neutral)
                     .with_variant(vorl::theme::ColorVariant::Ghost);
  // Gives assistive technology a name for a button that has no visible text; it must be set before
  // trigger is moved below.
  trigger.accessible_label = "Theme";
  vorl::components::Popover popover("theme-menu");
  popover.content_width = kThemeMenuWidth;
  // Below the trigger, right edges lined up.
  namespace vc = vorl::components;
  popover.placement = vc::FloatingPlacement{8, 0, vc::FloatingSide::Bottom, vc::FloatingAlign::End};
  // Two font columns here, to go with the fixed width of the menu.
  popover.children.push_back(fw::AnyElement(
      fw::div().p(fw::rems(1.0f)).child(appearance_panel("theme-menu", 2, window, app))));
  // Both builders are used up here, so any further setting of the trigger or popover has to go
  // above.
  return std::move(popover)
      .with_trigger(std::move(trigger).render(window, app))
      .render(window, app);
}

}  // namespace velpra::ui::appearance
