/*
 * Draws a dashboard's search as a command palette in a dialog over a backdrop, and answers its
 * keyboard shortcut even while closed. The open flag, the term and the colour mode come from the
 * caller where given, else from the dashboard context, keyed state or the theme. Escape, a press
 * on the backdrop, the palette's close and a choice all go through one `open_change` closure. The
 * closures keep the values of the render that made them, so each render builds new ones and puts
 * the toggle into the cell that the keystroke interceptor, installed once, reads.
 */
#include "ui-library/components/dashboard/search.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <utility>

#include "framework/element/div.h"
#include "ui-library/components/dashboard/panel.h"
#include "ui-library/components/dashboard/sidebar.h"
#include "ui-library/components/menu/palette.h"
#include "ui-library/components/overlay/floating.h"
#include "ui-library/components/overlay/modal.h"
#include "ui-library/components/overlay/presence.h"
#include "ui-library/components/providers.h"

namespace vorl::components {
namespace {

constexpr float kSearchDialogMaxWidth = 768;
constexpr float kSearchDialogHeight = 448;
// After closing, the dialog is still drawn until this fade has brought the progress back to 0.
constexpr fw::Duration kSearchFade = std::chrono::milliseconds(200);

struct SearchColorModeItem {
  std::string_view value;
  std::string_view label_key;
  std::string_view icon;
  theme::AppearanceMode mode;
};

constexpr std::array<SearchColorModeItem, 3> kSearchColorModes = {{
    {"color-mode:system", "colorMode.system", "i-lucide-monitor", theme::AppearanceMode::System},
    {"color-mode:light", "colorMode.light", "i-lucide-sun", theme::AppearanceMode::Light},
    {"color-mode:dark", "colorMode.dark", "i-lucide-moon", theme::AppearanceMode::Dark},
}};

// Compares who owns the pointers without locking them, so it also works when a window is gone. Two
// are equal when neither sorts before the other, which holds for copies of one pointer.
bool search_same_window(const std::weak_ptr<const void>& a, const std::weak_ptr<const void>& b) {
  return !a.owner_before(b) && !b.owner_before(a);
}

}  // namespace

SearchTermCallback search_term_change_handler(std::optional<fw::Entity<std::string>> term,
                                              SearchTermCallback on_change, bool controlled) {
  return std::make_shared<const std::function<void(const std::string&, fw::Window&, fw::App&)>>(
      [term = std::move(term), on_change = std::move(on_change), controlled](
          const std::string& text, fw::Window& window, fw::App& app) {
        // The text is stored before the callback runs, so a callback that reads the state finds it
        // there. With a term held by the caller nothing is stored, and the next render shows what
        // the caller passes.
        if (!controlled && term) {
          term->update(app, [&](std::string& kept, fw::Context<std::string>&) { kept = text; });
          window.refresh();
        }
        if (on_change) (*on_change)(text, window, app);
      });
}

DashboardFlagSetter search_open_change_handler(DashboardFlagSetter on_change,
                                               DashboardContext context, bool controlled) {
  // `current` is the flag as the render saw it. A request that matches it still reaches
  // `on_change` but not the setter. The setter runs only when the two differ, so `!current` is the
  // same as `open`.
  return std::make_shared<const std::function<void(bool, fw::Window&, fw::App&)>>(
      [on_change = std::move(on_change), setter = std::move(context.set_search_open),
       current = context.search_open, controlled](bool open, fw::Window& window, fw::App& app) {
        if (on_change) (*on_change)(open, window, app);
        // A caller holding the open value owns it: the group's flag stays as it is.
        if (!controlled && open != current && setter) (*setter)(!current, window, app);
      });
}

// The answer is fixed at render: with `open` false, two runs before the next render both ask for
// true rather than toggling there and back.
SearchToggle toggle_search_open_handler(DashboardFlagSetter open_change, bool open) {
  return std::make_shared<const std::function<void(fw::Window&, fw::App&)>>(
      [open_change = std::move(open_change), open](fw::Window& window, fw::App& app) {
        if (open_change) (*open_change)(!open, window, app);
      });
}

PaletteValuesCallback search_select_handler(DashboardFlagSetter open_change,
                                            SearchTermCallback term_change,
                                            SearchColorModeCallback on_color_mode,
                                            SearchSelectCallback on_select,
                                            bool color_mode_controlled) {
  return [open_change = std::move(open_change), term_change = std::move(term_change),
          on_color_mode = std::move(on_color_mode), on_select = std::move(on_select),
          color_mode_controlled](const std::vector<std::string>& values, fw::Window& window,
                                 fw::App& app) {
    // An empty choice still closes the search and clears the term; of several values the first one
    // counts.
    if (!values.empty()) {
      const std::string& value = values.front();
      // A caller's item whose value equals one in the table, such as "color-mode:dark", is taken
      // as a mode choice and never reaches `on_select`.
      const auto* entry = std::find_if(kSearchColorModes.begin(), kSearchColorModes.end(),
                                       [&](const SearchColorModeItem& m) { return m.value == value; });
      if (entry != kSearchColorModes.end()) {
        if (!color_mode_controlled) {
          // Changes a copy, so the other theme settings stay as they were. `apply_theme` is given
          // only the app, so the new settings are installed there first.
          theme::ThemeSettings settings = theme::current_theme(app);
          settings.appearance_mode = entry->mode;
          theme::install_theme_settings(app, std::move(settings));
          theme::apply_theme(app);
        }
        if (on_color_mode) (*on_color_mode)(entry->mode, window, app);
      } else if (on_select) {
        (*on_select)(value, window, app);
      }
    }
    // Comes after the choice has been reported, so `on_select` runs before the search is asked to
    // close. The emptied term goes through the same handler as typed text.
    if (open_change) (*open_change)(false, window, app);
    if (term_change) (*term_change)(std::string(), window, app);
  };
}

std::vector<CommandPaletteGroup> append_theme_group(std::vector<CommandPaletteGroup> groups,
                                                    fw::App& app, bool show,
                                                    theme::AppearanceMode mode) {
  if (!show) return groups;
  const std::string title = translate_in_current_locale("dashboardSearch.theme", {}, app);
  CommandPaletteGroup group;
  group.id = title;
  group.label = title;
  for (const SearchColorModeItem& m : kSearchColorModes) {
    CommandPaletteItem item;
    item.value = std::string(m.value);
    item.label = translate_in_current_locale(m.label_key, {}, app);
    item.icon = std::string(m.icon);
    item.active = m.mode == mode;
    group.items.push_back(std::move(item));
  }
  groups.push_back(std::move(group));
  return groups;
}

void focus_search_input_deferred(fw::Window& window, const fw::FocusHandle& input) {
  window.defer_focus(input);
}

// Runs the stored toggle for a matching keystroke and returns true only then. False means, in the
// order checked, another window, a binding that is gone, other keys or an empty handler.
bool intercept_search_shortcut(const fw::KeystrokeEvent& event, fw::Window& window, fw::App& app,
                               const std::weak_ptr<const void>& bound_window,
                               const std::weak_ptr<use::detail::BorrowCell<ShortcutKeys>>& shortcut,
                               const std::weak_ptr<use::detail::BorrowCell<SearchToggle>>& handler) {
  if (!search_same_window(bound_window, window.lifetime())) return false;
  const auto keys = shortcut.lock();
  const auto cell = handler.lock();
  if (!keys || !cell) return false;
  {
    auto borrowed = keys->borrow();
    if (!matches_shortcut(*borrowed, event.event.keystroke)) return false;
  }
  // The handler is copied out and the borrow ended before it runs. A render writes to the same
  // cell, and the copy keeps the closure alive if it is replaced meanwhile.
  SearchToggle run;
  {
    auto borrowed = cell->borrow();
    run = *borrowed;
  }
  if (!run) return false;
  (*run)(window, app);
  return true;
}

std::optional<fw::Size> dashboard_search_dialog_size(const DashboardContext& context, float t,
                                                     bool fullscreen) {
  if (fullscreen || context.viewport_width < 640) return std::nullopt;
  const float scale = 0.95f + 0.05f * t;
  const float width = std::min(context.width - 32, kSearchDialogMaxWidth);
  return fw::Size{scale * width, scale * kSearchDialogHeight};
}

// Consumes the element: groups, search options and placeholder are moved into the palette, so it
// can be rendered only once.
fw::AnyElement DashboardSearch::render(fw::Window& window, fw::App& app) && {
  const DashboardContext context = current_dashboard_context(window, app);
  const theme::ResolvedTheme& t = theme::current_resolved_theme(app);

  // 1. Open state and its change.
  const bool is_open = open.value_or(context.search_open);
  const DashboardFlagSetter open_change =
      search_open_change_handler(on_update_open, context, open.has_value());

  // 2. Term.
  std::optional<fw::Entity<std::string>> term_state;
  if (!search_term) {
    term_state = window.with_keyed_state<std::string>(
        fw::child_id(id, "term"), app, [](fw::Context<std::string>&) { return std::string(); });
  }
  const std::string term = search_term ? *search_term : term_state->read(app);
  const SearchTermCallback term_change =
      search_term_change_handler(term_state, on_update_search_term, search_term.has_value());

  // 3. Shortcut: set up before the closed check so that it works while closed.
  const fw::Entity<ShortcutBinding> binding = window.with_keyed_state<ShortcutBinding>(
      fw::child_id(id, "shortcut"), app, [&](fw::Context<ShortcutBinding>&) {
        // Runs only when no binding exists yet under this id, so later renders add no second
        // interceptor. The interceptor holds the cells weakly: once the binding is dropped, the
        // lock fails and keystrokes pass by.
        ShortcutBinding b;
        b.shortcut = std::make_shared<use::detail::BorrowCell<ShortcutKeys>>();
        b.handler = std::make_shared<use::detail::BorrowCell<SearchToggle>>();
        b.interceptor = fw::intercept_keystrokes(
            app, [bound = window.lifetime(),
                  keys = std::weak_ptr<use::detail::BorrowCell<ShortcutKeys>>(b.shortcut),
                  cell = std::weak_ptr<use::detail::BorrowCell<SearchToggle>>(b.handler)](
                     const fw::KeystrokeEvent& e, fw::Window& w, fw::App& a) {
              return intercept_search_shortcut(e, w, a, bound, keys, cell);
            });
        return b;
      });
  {
    // The interceptor outlives the render that made it, so its shortcut and toggle are refreshed
    // each time. Without this it would keep asking for the opposite of the first render's flag.
    const ShortcutBinding& b = binding.read(app);
    *b.shortcut->borrow() = parse_shortcut_keys(shortcut);
    *b.handler->borrow() = toggle_search_open_handler(open_change, is_open);
  }

  // 4. Progress, 5. focus, 6. autofocus.
  const float progress = use_dashboard_progress(fw::child_id(id, "open"), is_open ? 1.0f : 0.0f,
                                                kSearchFade, window, app);
  const fw::FocusHandle focus =
      use_overlay_focus(fw::child_id(id, "focus"), is_open, false, std::nullopt, window, app);
  const fw::Entity<bool> was_open = window.with_keyed_state<bool>(
      fw::child_id(id, "was-open"), app, [](fw::Context<bool>&) { return false; });
  // Has to be read before the update below, or an opening would never be noticed. The state starts
  // false, so a search that is open in its first render counts as just opened.
  const bool opened_now = is_open && !was_open.read(app);
  was_open.update(app, [&](bool& v, fw::Context<bool>&) { v = is_open; });
  if (opened_now && autofocus) focus_search_input_deferred(window, input_state.read(app).focus_handle);

  // 7. Closed: nothing drawn.
  if (progress <= 0) return fw::AnyElement(fw::div().id(id).hidden());

  // 8, 9. Groups and palette.
  // The active item follows the caller's mode when it holds one, else the installed theme's.
  const theme::AppearanceMode mode =
      selected_color_mode.value_or(theme::current_theme(app).appearance_mode);
  // Runs before the theme group is added, so it never sees that group, and only on renders that
  // draw the dialog.
  if (open_groups) open_groups(groups);
  CommandPalette palette(fw::child_id(id, "palette"));
  palette.groups = append_theme_group(std::move(groups), app, color_mode, mode);
  if (search_options) palette.search_options = std::move(*search_options);
  palette.input_state = input_state;
  palette.search_term = term;
  if (placeholder) palette.placeholder = std::move(placeholder);
  if (close) palette.close = PaletteButtonSettings{"i-lucide-x"};
  palette.loading = loading;
  palette.autofocus = autofocus;
  palette.value = std::vector<std::string>{};  // a choice closes the search; nothing stays selected
  // No null check is needed: the functions that make `term_change` and `open_change` always return
  // a callable, even without a caller's callback.
  palette.on_search_term_change = [term_change](const std::string& text, fw::Window& w,
                                                fw::App& a) { (*term_change)(text, w, a); };
  palette.on_close = [open_change](bool, fw::Window& w, fw::App& a) { (*open_change)(false, w, a); };
  palette.on_values_change = search_select_handler(
      open_change, term_change, on_update_color_mode, on_select, selected_color_mode.has_value());

  // 10, 11. The dialog.
  fw::accessibility::Properties a11y;
  a11y.role = fw::accessibility::Role::Dialog;
  a11y.name =
      title ? *title : translate_in_current_locale("dashboardSearchButton.label", {}, app).str();
  a11y.modal = true;
  fw::Div dialog = fw::div().id(fw::child_id(id, "modal")).accessibility(std::move(a11y));
  dialog.flex().flex_col().bg(t.surface).opacity(progress).overflow_hidden();
  if (const auto size = dashboard_search_dialog_size(context, progress, fullscreen)) {
    dialog.w(fw::px(size->width)).h(fw::px(size->height)).rounded(t.radius_px * 4 / 3);
    const fw::Hsla shade{0, 0, 0, 0.1f};
    dialog.shadow({fw::BoxShadow{.offset = {0, 0}, .blur = 0, .spread = 1, .color = t.line},
                   fw::BoxShadow{.offset = {0, 10}, .blur = 15, .spread = -3, .color = shade},
                   fw::BoxShadow{.offset = {0, 4}, .blur = 6, .spread = -4, .color = shade}});
  } else {
    dialog.w_full().h_full();
  }
  dialog = trap_focus_within(std::move(dialog), focus, true);
  // A press inside the dialog stops here. Otherwise it would go on to the overlay around it, whose
  // handler closes the search.
  dialog = fw::Div(
      std::move(dialog)
          .on_mouse_down(fw::MouseButton::Left, [](const fw::MouseDownEvent&, fw::Window& w,
                                                   fw::App&) { w.stop_propagation(); })
          .on_key_down([open_change](const fw::KeyDownEvent& key, fw::Window& w, fw::App& a) {
            if (key.keystroke.key != "escape") return;
            w.stop_propagation();
            (*open_change)(false, w, a);
          }));
  dialog.child(std::move(palette).render(window, app));

  // 12. The overlay.
  fw::Hsla dim = overlay_backdrop_colour(t);
  // The backdrop fades with the dialog: at progress 0.5 its alpha is multiplied by 0.375, at 1 by
  // 0.75.
  dim.a *= std::min(1.0f, 0.75f * progress);
  fw::Div overlay = fw::div().id(fw::child_id(id, "overlay"));
  overlay.absolute().top(fw::px(0)).bottom(fw::px(0)).left(fw::px(0)).right(fw::px(0));
  overlay.flex().items_center().justify_center().bg(dim);
  overlay = fw::Div(std::move(overlay).on_mouse_down(
      fw::MouseButton::Left, [open_change](const fw::MouseDownEvent&, fw::Window& w, fw::App& a) {
        w.stop_propagation();
        (*open_change)(false, w, a);
      }));
  overlay.child(fw::AnyElement(std::move(dialog)));

  // 13. Painted above the page.
  fw::Div root = fw::div().id(id);
  root.absolute().top(fw::px(0)).bottom(fw::px(0)).left(fw::px(0)).right(fw::px(0));
  root.child(wrap_element_in_deferred_layer(fw::AnyElement(std::move(overlay)), 2));
  return fw::AnyElement(std::move(root));
}

}  // namespace vorl::components
