#pragma once
// `DashboardSearchButton`: the way into the dashboard search by pointer. In full it is a bar with
// an icon, the label "Search…" and, from a 1024 px breakpoint width, one key box per key of the
// search shortcut; collapsed (a collapsed sidebar) it is a square icon button. A press toggles the
// group's search-open flag. It keeps no state; colour, variant and size may come from a provider's
// `SearchButtonDefaults` unless the caller set them. UI thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/element/element.h"
#include "framework/element/element_id.h"
#include "framework/window/window.h"
#include "ui-library/components/action/button.h"
#include "ui-library/components/forms/size.h"
#include "ui-library/theme/design.h"
#include "ui-library/theme/variant_colors.h"

namespace vorl::components {

// What a provider may set for the search buttons below it.
struct SearchButtonDefaults {
  std::optional<ComponentSize> size;
  std::optional<theme::ColorVariant> variant;
  std::optional<theme::ColorRole> color;
};

// The label of one key name: ASCII letters lower-cased, names of 3 to 10 bytes looked up in the
// key table ("meta" and "ctrl" read "Ctrl", "shift" reads "⇧"); anything else is the
// name as given, upper-cased ("k" → "K", "esc" → "ESC").
std::string key_display_name(std::string_view name);

// The accessible key shortcut: each key's label joined by "+" ("Ctrl+K"); empty for no keys.
std::string search_shortcut_text(std::span<const std::string> keys);

// The key box of the next key of the hint row: its label, upper-cased, in a 20 px box.
fw::AnyElement next_search_shortcut_key(std::string_view key, const theme::ResolvedTheme& theme);

// How a pressed search button looks for an interaction style (0 to 3; the theme gives 0 when
// clickable things show the pointing hand and 1 otherwise).
struct SearchButtonPressedLook {
  fw::Hsla background;
  float opacity = 1;
  bool inner_shadow = false;  // black at 0.24, 1 px down, 2 px blur
  float shift_down = 0;       // px
  friend bool operator==(const SearchButtonPressedLook&, const SearchButtonPressedLook&) = default;
};
SearchButtonPressedLook search_button_pressed_look(fw::Hsla pressed_background,
                                                   std::uint8_t interaction_style, bool dark);

// Sizes of one size step, px.
struct SearchButtonMetrics {
  float height, padding, gap, font, line, icon;
};
SearchButtonMetrics search_button_metrics(ComponentSize size);

struct DashboardSearchButton {
  std::vector<std::string> shortcut_keys;
  fw::ElementId id = "search";
  std::optional<std::string> icon;
  std::optional<std::string> label;             // none: "Search…" in the current locale
  std::shared_ptr<const ButtonClick> on_click;  // replaces toggling the group's flag
  bool collapsed = false;
  bool tooltip = false;  // collapsed only: the label as a hover tooltip
  bool block = false;
  bool color_set = false, variant_set = false, size_set = false;
  ComponentSize size = ComponentSize::Md;
  theme::ColorRole color = theme::ColorRole::Neutral;
  std::optional<theme::ColorVariant> variant;  // none: outline in full, ghost collapsed

  fw::AnyElement render(fw::Window& window, fw::App& app) &&;
};

// The button's size, colour and variant after the providers' defaults (each taken from the
// innermost record that sets it, unless the caller set it) and the app-wide size floor.
void resolve_search_button_look(DashboardSearchButton& button, fw::App& app);

}  // namespace vorl::components
