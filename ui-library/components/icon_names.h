#pragma once
// Which icon a name stands for under the theme: per-key overrides and the nine icon-set presets
// map the library's default (lucide) names to another family's glyphs; and which icons a
// component with leading, trailing and loading icons shows on each side.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui-library/theme/design.h"

namespace vorl::components {

// The icon-set presets, as `ThemeSettings::icon_set` numbers them.
enum class IconSet : std::uint8_t {
  Lucide = 0,
  Bootstrap = 1,
  Heroicons = 2,
  Iconoir = 3,
  MaterialSymbols = 4,
  Phosphor = 5,
  Pixelarticons = 6,
  Remix = 7,
  Tabler = 8,
};

// The themed icon key ("close", "chevronDown"…) whose default icon is `name`; none when `name`
// is no row's default.
std::optional<std::string_view> themed_icon_key(std::string_view name);

// The default names of the themed keys ("i-lucide-x"…), in table order.
std::vector<std::string> themed_icon_default_names();

// The preset's equivalent of a default name; preset 0, a name in no row, a preset without an
// equivalent or a number past the last preset give the name unchanged.
std::string map_icon_to_set(std::uint8_t icon_set, std::string_view name);

// The theme's override of the name's key (the first pair with that key) when there is one, else
// the preset's equivalent. Overrides match only default names.
std::string resolve_themed_icon_name(const theme::ResolvedTheme& theme, std::string_view name);

struct ComponentIconsInput {
  std::optional<std::string> icon;
  std::optional<std::string> leading_icon;
  std::optional<std::string> trailing_icon;
  std::optional<std::string> loading_icon;  // none: "i-lucide-loader-circle"
  bool loading = false;
  bool leading = false;
  std::optional<bool> trailing;
};

struct ComponentIcons {
  std::optional<std::string> leading_name;
  std::optional<std::string> trailing_name;
  bool is_leading = false;
  bool is_trailing = false;
  friend bool operator==(const ComponentIcons&, const ComponentIcons&) = default;
};

// A loading component shows the loader on the leading side unless it asked for the trailing
// side; the same `icon` shows on both sides only when both `leading` and `trailing` are set.
ComponentIcons resolve_component_icons(const ComponentIconsInput& input);

// The icon font for a Windows build number: "Segoe Fluent Icons" from 22000, else (or with no
// build) "Segoe MDL2 Assets".
std::string_view icon_font_for_build(std::optional<std::uint32_t> build);
// The icon font of this system, chosen once per process. Linux has no build number.
std::string_view system_icon_font();

}  // namespace vorl::components
