/*
 * Turns icon names and component flags into the names to draw, using one table whose rows are icon
 * keys and whose columns are the presets. resolve_themed_icon_name tries the theme's overrides
 * first and otherwise hands over to map_icon_to_set; both find their row through row_of, which
 * recognises default names alone. resolve_component_icons works apart from the table: it decides
 * which sides show an icon and what name each gets, without applying the theme. The table is
 * constant, so the lookups share no changing state.
 */
#include "ui-library/components/icon_names.h"

#include <array>

namespace vorl::components {
namespace {

// Indexed by the icon-set number, in the order of IconSet, and parallel to the columns of
// ThemedIcon::glyphs. Moving an entry in one means moving it in the other, or a prefix gets paired
// with another family's glyph name.
constexpr std::array<std::string_view, 9> kPresetPrefixes = {
    "lucide",        "bi", "heroicons", "iconoir", "material-symbols", "ph",
    "pixelarticons", "ri", "tabler"};

// One row of the table. Column 0 is what row_of matches against, so it must be filled and differ
// from row to row; a repeated one would leave the later row unreachable. Other columns may repeat:
// "chevron-left" stands in column 6 for chevronDoubleLeft, chevronLeft and panelClose, so a mapped
// name cannot be traced back to its key.
struct ThemedIcon {
  // The name theme overrides refer to, compared exactly and with case.
  std::string_view key;
  // The glyph of each preset, by preset number; empty: the preset has none.
  std::array<std::string_view, 9> glyphs;
};

// clang-format off
constexpr ThemedIcon kThemedIcons[] = {
    {"arrowDown", {"arrow-down", "arrow-down", "arrow-down", "arrow-down", "arrow-downward-rounded", "arrow-down", "arrow-down", "arrow-down-line", "arrow-down"}},
    {"arrowLeft", {"arrow-left", "arrow-left", "arrow-left", "arrow-left", "arrow-back-rounded", "arrow-left", "arrow-left", "arrow-left-line", "arrow-left"}},
    {"arrowRight", {"arrow-right", "arrow-right", "arrow-right", "arrow-right", "arrow-forward-rounded", "arrow-right", "arrow-right", "arrow-right-line", "arrow-right"}},
    {"arrowUp", {"arrow-up", "arrow-up", "arrow-up", "arrow-up", "arrow-upward-rounded", "arrow-up", "arrow-up", "arrow-up-line", "arrow-up"}},
    {"caution", {"circle-alert", "exclamation-circle", "exclamation-circle", "warning-circle", "error-outline-rounded", "warning-circle", "square-alert", "error-warning-line", "alert-square-rounded"}},
    {"check", {"check", "check", "check", "check", "check-rounded", "check", "check", "check-line", "check"}},
    {"chevronDoubleLeft", {"chevrons-left", "chevron-double-left", "chevron-double-left", "fast-arrow-left", "keyboard-double-arrow-left-rounded", "caret-double-left", "chevron-left", "arrow-left-double-line", "chevrons-left"}},
    {"chevronDoubleRight", {"chevrons-right", "chevron-double-right", "chevron-double-right", "fast-arrow-right", "keyboard-double-arrow-right-rounded", "caret-double-right", "chevron-right", "arrow-right-double-line", "chevrons-right"}},
    {"chevronDown", {"chevron-down", "chevron-down", "chevron-down", "nav-arrow-down", "keyboard-arrow-down-rounded", "caret-down", "chevron-down", "arrow-down-s-line", "chevron-down"}},
    {"chevronLeft", {"chevron-left", "chevron-left", "chevron-left", "nav-arrow-left", "chevron-left-rounded", "caret-left", "chevron-left", "arrow-left-s-line", "chevron-left"}},
    {"chevronRight", {"chevron-right", "chevron-right", "chevron-right", "nav-arrow-right", "chevron-right-rounded", "caret-right", "chevron-right", "arrow-right-s-line", "chevron-right"}},
    {"chevronUp", {"chevron-up", "chevron-up", "chevron-up", "nav-arrow-up", "keyboard-arrow-up-rounded", "caret-up", "chevron-up", "arrow-up-s-line", "chevron-up"}},
    {"close", {"x", "x", "x-mark", "xmark", "close-rounded", "x", "close", "close-line", "x"}},
    {"copy", {"copy", "clipboard", "clipboard", "copy", "content-copy-outline-rounded", "copy", "clipboard", "file-copy-line", "copy"}},
    {"copyCheck", {"copy-check", "clipboard-check", "clipboard-document-check", "clipboard-check", "inventory-rounded", "check-circle", "clipboard-note", "checkbox-multiple-line", "copy-check"}},
    {"dark", {"moon", "moon", "moon", "half-moon", "dark-mode-outline-rounded", "moon", "moon", "moon-line", "moon"}},
    {"drag", {"grip-vertical", "grip-vertical", "bars-3", "menu", "drag-indicator", "dots-six-vertical", "more-vertical", "draggable", "grip-vertical"}},
    {"edit", {"pencil", "pencil", "pencil", "edit-pencil", "edit-outline-rounded", "pencil-simple", "pencil", "pencil-line", "pencil"}},
    {"ellipsis", {"ellipsis", "three-dots", "ellipsis-horizontal", "more-horiz", "more-horiz", "dots-three", "more-horizontal", "more-line", "dots"}},
    {"error", {"circle-x", "x-circle", "x-circle", "xmark-circle", "cancel-outline-rounded", "x-circle", "letter-x-circle", "close-circle-line", "square-rounded-x"}},
    {"external", {"arrow-up-right", "box-arrow-up-right", "arrow-up-right", "arrow-up-right", "arrow-outward-rounded", "arrow-up-right", "external-link", "external-link-line", "external-link"}},
    {"eye", {"eye", "eye", "eye", "eye", "visibility-outline-rounded", "eye", "eye", "eye-line", "eye"}},
    {"eyeOff", {"eye-off", "eye-slash", "eye-slash", "eye-closed", "visibility-off-outline-rounded", "eye-slash", "eye-off", "eye-off-line", "eye-off"}},
    {"file", {"file", "file-earmark", "document", "page", "description-outline-rounded", "file", "file", "file-line", "file"}},
    {"folder", {"folder", "folder", "folder", "folder", "folder-outline-rounded", "folder", "folder", "folder-line", "folder"}},
    {"folderOpen", {"folder-open", "folder2-open", "folder-open", "folder", "folder-open-outline-rounded", "folder-open", "folder", "folder-open-line", "folder-open"}},
    {"hash", {"hash", "hash", "hashtag", "hashtag", "tag-rounded", "hash", "hash", "hashtag", "hash"}},
    {"info", {"info", "info-circle", "information-circle", "info-circle", "info-outline-rounded", "info", "info-box", "information-line", "info-square-rounded"}},
    {"light", {"sun", "sun", "sun", "sun-light", "", "sun", "sun", "sun-line", "sun"}},
    {"loading", {"loader-circle", "arrow-repeat", "arrow-path", "refresh", "progress-activity", "circle-notch", "loader", "loader-4-line", "loader-2"}},
    {"menu", {"menu", "list", "bars-3", "menu", "menu-rounded", "list", "menu", "menu-line", "menu"}},
    {"minus", {"minus", "dash", "minus", "minus", "remove-rounded", "minus", "minus", "subtract-line", "minus"}},
    {"panelClose", {"panel-left-close", "arrow-bar-left", "chevron-left", "sidebar-collapse", "left-panel-close-outline-rounded", "caret-left", "chevron-left", "sidebar-fold-line", "layout-sidebar-left-collapse"}},
    {"panelOpen", {"panel-left-open", "arrow-bar-right", "chevron-right", "sidebar-expand", "left-panel-open-outline-rounded", "caret-right", "chevron-right", "sidebar-unfold-line", "layout-sidebar-left-expand"}},
    {"plus", {"plus", "plus", "plus", "plus", "add-rounded", "plus", "plus", "add-line", "plus"}},
    {"reload", {"rotate-ccw", "arrow-counterclockwise", "arrow-uturn-left", "undo", "refresh-rounded", "arrow-counter-clockwise", "reload", "arrow-go-back-line", "reload"}},
    {"search", {"search", "search", "magnifying-glass", "search", "search-rounded", "magnifying-glass", "search", "search-line", "search"}},
    {"stop", {"square", "square", "stop", "square", "stop-outline-rounded", "square", "square", "stop-line", "player-stop"}},
    {"star", {"star", "star", "star", "star", "star-outline-rounded", "star", "star", "star-line", "star"}},
    {"success", {"circle-check", "check-circle", "check-circle", "check-circle", "check-circle-outline-rounded", "check-circle", "check", "checkbox-circle-line", "square-rounded-check"}},
    {"system", {"monitor", "display", "computer-desktop", "computer", "desktop-windows-outline-rounded", "monitor", "monitor", "computer-line", "device-desktop"}},
    {"tip", {"lightbulb", "lightbulb", "light-bulb", "light-bulb", "lightbulb-outline-rounded", "lightbulb", "lightbulb", "lightbulb-line", "bulb"}},
    {"trash", {"trash", "trash", "trash", "trash", "delete-outline-rounded", "trash", "trash", "delete-bin-line", "trash"}},
    {"upload", {"upload", "upload", "arrow-up-tray", "upload", "upload-rounded", "upload", "upload", "upload-2-line", "upload"}},
    {"warning", {"triangle-alert", "exclamation-triangle", "exclamation-triangle", "warning-triangle", "warning-outline-rounded", "warning", "warning-diamond", "alert-line", "alert-triangle"}},
};
// clang-format on

const ThemedIcon* row_of(std::string_view name) {
  // Names of other families end here, even when their glyph is in the table: "i-heroicons-x-mark"
  // has no row.
  constexpr std::string_view kDefault = "i-lucide-";
  if (!name.starts_with(kDefault)) return nullptr;
  // The prefix alone leaves an empty glyph, which matches no row because column 0 is filled
  // throughout.
  const std::string_view glyph = name.substr(kDefault.size());
  for (const ThemedIcon& row : kThemedIcons) {
    // The pointer leads into the constant table, so callers may keep it.
    if (row.glyphs[0] == glyph) return &row;
  }
  return nullptr;
}

}  // namespace

// "i-lucide-x" gives "close" and "i-lucide-chevron-down" gives "chevronDown". The view refers to a
// string literal and stays valid after the call.
std::optional<std::string_view> themed_icon_key(std::string_view name) {
  const ThemedIcon* row = row_of(name);
  return row ? std::optional(row->key) : std::nullopt;
}

// Builds the names from column 0, the same column row_of searches, so each result is found again
// by the functions here.
std::vector<std::string> themed_icon_default_names() {
  std::vector<std::string> names;
  for (const ThemedIcon& row : kThemedIcons)
    names.push_back("i-lucide-" + std::string(row.glyphs[0]));
  return names;
}

// Since row_of knows default names alone, mapping an already mapped name changes nothing:
// "i-lucide-x" under set 2 becomes "i-heroicons-x-mark", and a second pass returns that as it is.
std::string map_icon_to_set(std::uint8_t icon_set, std::string_view name) {
  // The upper bound guards both array accesses below, as the number is a plain byte that can
  // exceed 8. Set 0 leaves early because column 0 would rebuild the same name.
  if (icon_set == 0 || icon_set >= kPresetPrefixes.size()) return std::string(name);
  const ThemedIcon* row = row_of(name);
  // The second test needs the first to have failed, since it reads through `row`. "i-lucide-sun"
  // under set 4 stops here and keeps its default glyph.
  if (row == nullptr || row->glyphs[icon_set].empty()) return std::string(name);
  // "i-lucide-x" under set 4 joins "material-symbols" and "close-rounded" into
  // "i-material-symbols-close-rounded".
  return "i-" + std::string(kPresetPrefixes[icon_set]) + "-" + std::string(row->glyphs[icon_set]);
}

std::string resolve_themed_icon_name(const theme::ResolvedTheme& theme, std::string_view name) {
  // The pointer may be null when a theme has no overrides. An empty list skips a table search that
  // could not lead to a match.
  if (theme.icon_overrides && !theme.icon_overrides->empty()) {
    if (const ThemedIcon* row = row_of(name)) {
      for (const auto& [key, icon] : *theme.icon_overrides) {
        // Returned as written, without going through the preset: with `close` set to
        // "i-lucide-circle-x", set 2 still gives that name and not "i-heroicons-x-circle".
        if (key == row->key) return icon;
      }
    }
  }
  // Reached without overrides, for a name in no row, and for a key the overrides do not mention.
  return map_icon_to_set(theme.icon_set, name);
}

// Settles the leading side first, because the place of the loader depends on it, then the trailing
// side. In the result a name is present exactly when its flag is true.
ComponentIcons resolve_component_icons(const ComponentIconsInput& in) {
  // Made only for a loading component: the default name is too long to sit in a string itself,
  // and every button asked for it on every frame.
  const auto loader = [&] { return in.loading_icon.value_or("i-lucide-loader-circle"); };
  ComponentIcons out;
  // `trailing != true` holds for an unset value as well as for false, so a lone icon leads by
  // default. The last clause matters when `trailing` is true: `leading` then keeps the icon on
  // this side too. `leading` without an icon shows nothing. A `trailing_icon` does not count as a
  // request to move: with loading, the loader leads and that icon stays on the trailing side.
  out.is_leading = in.leading_icon.has_value() ||
                   ((in.icon.has_value() || in.loading) && in.trailing != true) ||
                   (in.icon.has_value() && in.leading);
  // An explicit false beats a given `trailing_icon`; when unset, having that icon is the wish.
  const bool trailing_wish = in.trailing.value_or(in.trailing_icon.has_value());
  // The trailing name is made only when it shows: most components have none.
  const bool loader_trails = in.loading && !out.is_leading;
  // A wish alone is not enough, there must be something to show. This is also what makes the
  // dereferences below valid: when the loader does not trail, one of the two icons is set.
  out.is_trailing = trailing_wish && (loader_trails || in.trailing_icon || in.icon);
  if (out.is_leading) {
    // The loader replaces the component's own leading icon as well as the shared one.
    if (in.loading) {
      out.leading_name = loader();
    } else if (in.leading_icon) {
      out.leading_name = in.leading_icon;
    } else {
      // `icon` is set here: without loading or a `leading_icon`, the leading side can be on only
      // through a clause that requires it.
      out.leading_name = in.icon;
    }
  }
  if (out.is_trailing) {
    // With `icon`, `loading`, `leading` and `trailing` all set, the loader takes the leading side
    // and this side keeps `icon`, so the loader does not appear twice.
    out.trailing_name = loader_trails ? loader() : in.trailing_icon ? *in.trailing_icon : *in.icon;
  }
  return out;
}

// The test for a value comes first, so an absent build is not read. Both results are views of
// string literals and outlive the call.
std::string_view icon_font_for_build(std::optional<std::uint32_t> build) {
  return build && *build >= 22000 ? "Segoe Fluent Icons" : "Segoe MDL2 Assets";
}

std::string_view system_icon_font() {
  // Computed once; there is no Windows build number to ask for here.
  static const std::string_view font = icon_font_for_build(std::nullopt);
  return font;
}

}  // namespace vorl::components
