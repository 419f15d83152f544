/*
 * Draws the dashboard's search button and works out the labels, pressed look and sizes it needs.
 * Rendering first settles size, variant and colour from the caller, the providers and the app-wide
 * size floor, then reads the dashboard context and the theme and builds one element from them. The
 * helpers for key labels, pressed look and metrics depend on their arguments alone. The open flag
 * stays with the group: the button sees its value at render time and asks for the opposite when
 * pressed.
 */
#include "ui-library/components/dashboard/search_button.h"

#include <algorithm>
#include <array>
#include <utility>

#include "framework/element/div.h"
#include "framework/element/text.h"
#include "ui-library/components/action/link.h"
#include "ui-library/components/dashboard/group.h"
#include "ui-library/components/icon.h"
#include "ui-library/components/layout/helpers.h"
#include "ui-library/components/overlay/tooltip.h"
#include "ui-library/components/providers.h"

namespace vorl::components {
namespace {

// "meta" is the shortcut modifier, the Control key on this platform; "command" keeps its glyph.
constexpr std::array<std::pair<std::string_view, std::string_view>, 22> kSearchKeyLabels = {{
    {"alt", "Alt"},           {"win", "\u229E"},       {"tab", "\u21E5"},
    {"end", "\u2198"},        {"meta", "Ctrl"},        {"ctrl", "Ctrl"},
    {"home", "\u2196"},       {"shift", "\u21E7"},     {"enter", "\u21B5"},
    {"option", "\u2325"},     {"delete", "\u2326"},    {"escape", "Esc"},
    {"pageup", "\u21DE"},     {"command", "\u2318"},     {"control", "\u2303"},
    {"arrowup", "\u2191"},    {"capslock", "\u21EA"},  {"pagedown", "\u21DF"},
    {"backspace", "\u232B"},  {"arrowdown", "\u2193"}, {"arrowleft", "\u2190"},
    {"arrowright", "\u2192"},
}};

// Only the bytes a to z change. The bytes of a multi-byte UTF-8 glyph lie outside that range, so a
// label such as an arrow passes through whole.
std::string search_key_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace

std::string key_display_name(std::string_view name) {
  // The shortest name in the table has 3 bytes and the longest, "arrowright", has 10, so other
  // lengths skip the copy and the search. A longer name added to the table needs this bound
  // raised.
  if (name.size() >= 3 && name.size() <= 10) {
    std::string lower(name);
    for (char& c : lower) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    for (const auto& [key, label] : kSearchKeyLabels) {
      if (key == lower) return std::string(label);
    }
  }
  // Also reached by names of a fitting length that the table lacks: "del" becomes "DEL".
  return search_key_upper(name);
}

std::string search_shortcut_text(std::span<const std::string> keys) {
  std::string out;
  for (const std::string& key : keys) {
    // For "meta" and "k", the text is empty at first, so "Ctrl" goes in bare; then "+" and "K"
    // follow.
    if (!out.empty()) out += '+';
    out += key_display_name(key);
  }
  return out;
}

fw::AnyElement next_search_shortcut_key(std::string_view key, const theme::ResolvedTheme& theme) {
  fw::Div box = fw::div();
  box.flex().items_center().justify_center().flex_none();
  box.h(fw::px(20)).min_w(fw::px(20)).px_(fw::rems(0.25f));
  box.rounded(theme.radius_px * 2 / 3);
  box.bg(theme.surface_raised).text_color(theme.text_body);
  // The outline is a shadow with no blur and a spread of 1 px, not a border.
  box.shadow({fw::BoxShadow{.offset = {0, 0}, .blur = 0, .spread = 1, .color = theme.line_strong}});
  box.text_size(fw::px(11)).line_height({fw::LineHeight::Unit::Px, 17}).font_weight(500);
  // The second upper-casing is for table labels in mixed case: "meta" gives "Ctrl" and is drawn as
  // "CTRL", while the accessible shortcut keeps "Ctrl".
  box.child(fw::AnyElement(fw::text(search_key_upper(key_display_name(key)))));
  return fw::AnyElement(std::move(box));
}

SearchButtonPressedLook search_button_pressed_look(fw::Hsla pressed_background,
                                                   std::uint8_t interaction_style, bool dark) {
  SearchButtonPressedLook look{.background = pressed_background};
  switch (interaction_style) {
    case 0:
      look.opacity = 0.86f;
      look.inner_shadow = true;
      look.shift_down = 1;
      break;
    case 1:
      look.opacity = 0.79f;
      break;
    case 2:
    case 3:
      // With a fully transparent background there is nothing to tint, so it stays as it is.
      // Otherwise the overlay takes the background's alpha, so that mixing changes the lightness
      // and not the opacity. For an opaque grey of lightness 0.5, style 2 gives 0.44 in light mode
      // and 0.55 in dark mode.
      if (pressed_background.a > 0) {
        const bool black_strong = interaction_style == 2 && !dark;
        fw::Hsla overlay = dark ? fw::Hsla{0, 0, 1, 1} : fw::Hsla{0, 0, 0, 1};
        overlay.a = pressed_background.a;
        look.background = theme::mix_hsla(pressed_background, overlay, black_strong ? 0.12f : 0.1f);
      }
      break;
    default:
      break;
  }
  return look;
}

SearchButtonMetrics search_button_metrics(ComponentSize size) {
  static constexpr std::array<SearchButtonMetrics, 5> kTable = {{
      {24, 8, 4, 12, 16, 16},
      {28, 10, 6, 12, 16, 16},
      {32, 10, 6, 14, 20, 20},
      {36, 12, 8, 14, 20, 20},
      {40, 12, 8, 16, 24, 24},
  }};
  // A size value past the last row is held to that row, so the index can't leave the table.
  const auto index = std::min<std::size_t>(static_cast<std::size_t>(size), kTable.size() - 1);
  SearchButtonMetrics m = kTable[index];
  // The line height follows the font size through the shared helper, which overrides the one in
  // the table row.
  m.line = line_height_for_text_size(m.font);
  return m;
}

// The caller's choice is read from the `_set` flags, not from the values: a size, variant or
// colour assigned without its flag is replaced when a provider sets one.
void resolve_search_button_look(DashboardSearchButton& button, fw::App& app) {
  std::optional<ComponentSize> size;
  std::optional<theme::ColorVariant> variant;
  std::optional<theme::ColorRole> color;
  // The first value met for a field is kept, and records are visited from the innermost outwards.
  // Fields are filled one by one, so the size may come from an inner provider and the colour from
  // an outer one.
  visit_component_defaults<SearchButtonDefaults>(app, [&](const SearchButtonDefaults& d) {
    if (!size) size = d.size;
    if (!variant) variant = d.variant;
    if (!color) color = d.color;
  });
  if (size && !button.size_set) button.size = *size;
  if (variant && !button.variant_set) button.variant = *variant;
  if (color && !button.color_set) button.color = *color;
  // The floor comes last, so it applies to a size the caller set as well.
  button.size = effective_size(button.size, app);
}

fw::AnyElement DashboardSearchButton::render(fw::Window& window, fw::App& app) && {
  // Must come before the colours and metrics below, which read the settled fields.
  resolve_search_button_look(*this, app);
  const DashboardContext context = current_dashboard_context(window, app);
  const theme::ResolvedTheme& t = theme::current_resolved_theme(app);
  const bool pointing = theme::pointer_cursor_enabled(app);
  // The pressed look follows the theme in force, which a theme provider may have swapped in.
  const std::uint8_t interaction_style = t.arrow_cursor ? 1 : 0;

  // A variant from the caller or a provider wins in both forms; the form decides only when neither
  // gave one.
  const theme::ColorVariant shown_variant =
      variant.value_or(collapsed ? theme::ColorVariant::Ghost : theme::ColorVariant::Outline);
  const theme::InteractiveColors colors =
      theme::resolve_interactive_colors(t, color, shown_variant);
  const SearchButtonMetrics m = search_button_metrics(size);
  const bool hints =
      !collapsed && context.viewport_width >= kDashboardWideWidth && !shortcut_keys.empty();
  // One string serves as accessible name, visible label and tooltip, so the collapsed button still
  // has a name although it draws no label.
  const std::string text =
      label.value_or(translate_in_current_locale("dashboardSearchButton.label", {}, app));

  fw::Div root = fw::div().id(id);
  fw::accessibility::Properties a11y;
  a11y.role = fw::accessibility::Role::Button;
  a11y.name = text;
  a11y.key_shortcuts = search_shortcut_text(shortcut_keys);
  // The modifier takes the moved-from root and hands back a new value, so the result has to be
  // assigned to root again, here and in the calls below.
  root = fw::Div(std::move(root).accessibility(std::move(a11y)));

  root.relative().flex().flex_row().items_center().flex_none().gap(fw::px(m.gap));
  root.h(fw::px(m.height));
  if (collapsed) {
    root.w(fw::px(m.height)).justify_center();
  } else {
    root.px_(fw::px(m.padding));
  }
  // Set after the collapsed width, so a collapsed block button fills its row and is no longer
  // square.
  if (block) root.w_full();
  root.border(1).border_color(colors.border).rounded(t.radius_px).bg(colors.background);
  root.text_color(colors.text).text_size(fw::px(m.font));
  root.line_height({fw::LineHeight::Unit::Px, m.line}).font_weight(500);
  root.cursor(pointing ? fw::Cursor::PointingHand : fw::Cursor::Arrow);

  fw::StyleRefinement hovered;
  hovered.background = fw::Fill(colors.hover_background);
  hovered.text.color = colors.hover_text;
  hovered.border_color = colors.hover_border;
  root = fw::Div(std::move(root).hover(std::move(hovered)));

  const SearchButtonPressedLook look =
      search_button_pressed_look(colors.pressed_background, interaction_style, t.dark);
  fw::StyleRefinement pressed;
  pressed.background = fw::Fill(look.background);
  pressed.text.color = colors.pressed_text;
  pressed.border_color = colors.pressed_border;
  if (look.opacity != 1) pressed.opacity = look.opacity;
  if (look.inner_shadow) {
    pressed.box_shadow = std::vector<fw::BoxShadow>{fw::BoxShadow{
        .offset = {0, 1}, .blur = 2, .spread = 0, .color = {0, 0, 0, 0.24f}, .inset = true}};
  }
  // The shift is an offset from the button's own place, which goes with the relative positioning
  // set above.
  if (look.shift_down != 0) pressed.inset.top = fw::px(look.shift_down);
  root = fw::Div(std::move(root).active(std::move(pressed)));

  fw::StyleRefinement focused;
  focused.box_shadow = std::vector<fw::BoxShadow>{
      fw::BoxShadow{.offset = {0, 0}, .blur = 0, .spread = 2, .color = colors.focus_ring}};
  root = fw::Div(std::move(root).focus_visible(std::move(focused)));
  root = fw::Div(std::move(root).track_focus(kept_focus_handle(id, window).tab_stop(true)));

  // The handler runs after this render, so it holds copies and nothing of the button itself.
  // `open` is the flag as this render saw it: a second press before the next render asks for the
  // same value again. Without `on_click` and without a group setter, a press does nothing.
  root = fw::Div(std::move(root).on_click(
      [own = on_click, setter = context.set_search_open, open = context.search_open](
          const fw::ClickEvent& e, fw::Window& w, fw::App& a) {
        if (own) {
          (*own)(e, w, a);
        } else if (setter) {
          (*setter)(!open, w, a);
        }
      }));
  if (collapsed && tooltip) root = register_text_tooltip(std::move(root), text, {}, app);

  if (icon) {
    root.child(fw::AnyElement(Icon(*icon).size(m.icon).color(colors.text)));
  }
  if (!collapsed) {
    // A flex item doesn't shrink below its text width by default; the zero minimum lets a long
    // label be cut short instead of pushing the key boxes out.
    root.child(fw::AnyElement(fw::div()
                                  .id(fw::child_id(id, "label"))
                                  .min_w(fw::px(0))
                                  .overflow_hidden()
                                  .truncate()
                                  .child(fw::AnyElement(fw::text(text)))));
  }
  if (hints) {
    fw::Div row = fw::div().id(fw::child_id(id, "keys"));
    // The automatic left margin takes up the free space, so the key boxes sit at the far end of
    // the bar.
    row.flex().flex_row().items_center().gap(fw::px(2)).ml(fw::layout::auto_length());
    for (const std::string& key : shortcut_keys) row.child(next_search_shortcut_key(key, t));
    root.child(fw::AnyElement(std::move(row)));
  }
  return fw::AnyElement(std::move(root));
}

}  // namespace vorl::components
