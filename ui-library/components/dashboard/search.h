#pragma once
// `DashboardSearch`: the dashboard's command search, a command palette in a centred dialog over a
// dimmed window. It opens and closes on its shortcut (Ctrl+K by default, seen app-wide before any
// focused field's bindings), through the group's search-open flag or a controlled `open`, and adds
// a "Theme" group that switches the colour mode. It stays drawn while closed so the shortcut keeps
// working; closed, it shows nothing. What outlives a frame is keyed under its id: "term",
// "shortcut", "open", "focus", "was-open". UI thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/app/app.h"
#include "framework/app/subscription.h"
#include "framework/element/element.h"
#include "framework/element/element_id.h"
#include "framework/window/keymap.h"
#include "framework/window/window.h"
#include "ui-library/components/dashboard/group.h"
#include "ui-library/components/input/state.h"
#include "ui-library/components/menu/palette_items.h"
#include "ui-library/components/menu/palette_search.h"
#include "ui-library/components/menu/palette_state.h"
#include "ui-library/components/shortcuts.h"
#include "ui-library/theme/design.h"
#include "ui-library/use/detail/borrow_cell.h"

namespace vorl::components {

using SearchTermCallback =
    std::shared_ptr<const std::function<void(const std::string&, fw::Window&, fw::App&)>>;
using SearchColorModeCallback =
    std::shared_ptr<const std::function<void(theme::AppearanceMode, fw::Window&, fw::App&)>>;
using SearchSelectCallback = SearchTermCallback;
using SearchToggle = std::shared_ptr<const std::function<void(fw::Window&, fw::App&)>>;

// ---- Handlers, rebuilt on every render with that render's values ----

// Stores the term and redraws the window, unless the caller controls the term; then tells
// `on_change`.
SearchTermCallback search_term_change_handler(std::optional<fw::Entity<std::string>> term,
                                              SearchTermCallback on_change, bool controlled);

// Tells `on_change`, then, unless the caller controls the open value, sets the group's flag when
// the wanted value differs from the one this render saw.
DashboardFlagSetter search_open_change_handler(DashboardFlagSetter on_change,
                                               DashboardContext context, bool controlled);

// Asks for the negation of the open value this render saw.
SearchToggle toggle_search_open_handler(DashboardFlagSetter open_change, bool open);

// Handles the chosen values: the first one, when it is "color-mode:system", "-light" or "-dark",
// switches the theme (unless the caller controls the mode) and tells `on_color_mode`; any other
// goes to `on_select`. Then the search closes and its term is cleared, whatever was chosen.
PaletteValuesCallback search_select_handler(DashboardFlagSetter open_change,
                                            SearchTermCallback term_change,
                                            SearchColorModeCallback on_color_mode,
                                            SearchSelectCallback on_select,
                                            bool color_mode_controlled);

// `groups` with the "Theme" group (System, Light, Dark; the item of `mode` active) added last
// when `show`.
std::vector<CommandPaletteGroup> append_theme_group(std::vector<CommandPaletteGroup> groups,
                                                    fw::App& app, bool show,
                                                    theme::AppearanceMode mode);

// Moves the keyboard focus into the search's input once the current update is over, in `window`;
// a window closed by then only drops the handle.
void focus_search_input_deferred(fw::Window& window, const fw::FocusHandle& input);

// ---- The shortcut ----

// Kept under the search's "shortcut" id. The render rewrites both cells; the interceptor holds
// them weakly, so it does nothing once the search is no longer drawn, and it is unregistered in
// the same frame because the binding owns its subscription.
struct ShortcutBinding {
  std::shared_ptr<use::detail::BorrowCell<ShortcutKeys>> shortcut;
  std::shared_ptr<use::detail::BorrowCell<SearchToggle>> handler;
  fw::Subscription interceptor;
};

// The interceptor's step: a keystroke of the binding's window matching its shortcut runs the
// handler (taken out of its cell first, so it may rewrite the binding) and is stopped. True when
// it was stopped; a match while no handler is held lets it through.
bool intercept_search_shortcut(const fw::KeystrokeEvent& event, fw::Window& window, fw::App& app,
                               const std::weak_ptr<const void>& bound_window,
                               const std::weak_ptr<use::detail::BorrowCell<ShortcutKeys>>& shortcut,
                               const std::weak_ptr<use::detail::BorrowCell<SearchToggle>>& handler);

// ---- The component ----

// The dialog's size for progress `t`: scaled from 0.95 by the container width (less 32 px, at most
// 768) and 448 px high from a 640 px breakpoint width; none (the whole window) below or with
// `fullscreen`.
std::optional<fw::Size> dashboard_search_dialog_size(const DashboardContext& context, float t,
                                                     bool fullscreen);

struct DashboardSearch {
  DashboardSearch(fw::ElementId search_id, fw::Entity<InputState> input)
      : id(std::move(search_id)), input_state(std::move(input)) {}

  fw::ElementId id;
  fw::Entity<InputState> input_state;  // the application's, so the text outlives the palette
  std::vector<CommandPaletteGroup> groups;
  // Adds groups after `groups`, called only while the search is drawn open: for lists too long
  // to copy on every frame of a closed search.
  std::function<void(std::vector<CommandPaletteGroup>&)> open_groups;
  std::string shortcut = "meta_k";
  std::optional<bool> open;                // none: the group's
  std::optional<std::string> search_term;  // none: kept under "term"
  std::optional<std::string> placeholder;
  std::optional<std::string> title;  // none: "Search…" in the current locale
  std::optional<PaletteSearchOptions> search_options;
  bool color_mode = true;
  std::optional<theme::AppearanceMode> selected_color_mode;  // given: the caller controls the mode
  bool fullscreen = false;
  bool autofocus = true;
  bool close = true;
  bool loading = false;
  DashboardFlagSetter on_update_open;
  SearchTermCallback on_update_search_term;
  SearchColorModeCallback on_update_color_mode;
  SearchSelectCallback on_select;

  fw::AnyElement render(fw::Window& window, fw::App& app) &&;
};

}  // namespace vorl::components
