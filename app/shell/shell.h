#pragma once
// The shell of a window: a dashboard with the collapsible, resizable sidebar of pages on the left
// and the main column (incognito band, connection notice, the page outlet and, in narrow windows
// in touch mode, the tab bar) and the page search (Ctrl+K). Its constructor also installs the page key chords (g then a page
// key), closes the sidebar drawer on every location change, and keeps the window's bottom cover.
// Built by the shell route's handler; released when the reader or the not-found page replaces
// it, which ends its chords. UI thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/data/query_keys.h"
#include "app/routes/route_handler.h"
#include "app/shell/page_search.h"
#include "app/shell/sidebar_nav.h"
#include "framework/app/subscription.h"
#include "src/records/library_records.h"
#include "ui-library/components/input/state.h"
#include "ui-library/components/shortcuts.h"
#include "ui-library/query/observer.h"
#include "ui-library/use/signal.h"

namespace velpra::ui::shell {

template <class K, class D>
using ShellObserver = vorl::query::QueryObserver<K, D, std::string>;

struct Shell {
  fw::Subscription chord_subscription;
  std::shared_ptr<vorl::router::RouterState> router;
  fw::AnyView outlet;
  fw::Entity<vorl::components::InputState> search_state;
  std::shared_ptr<ShellObserver<data::LibraryKey, std::vector<records::LibraryEntry>>> library;
  std::shared_ptr<ShellObserver<data::UnseenUpdatesKey, std::uint32_t>> unseen_updates;
  fw::Entity<SidebarNav> sidebar_nav;
  // The bottom of the window's second inset set, in px (0 unless above 0), and whether it hides
  // the tab bar.
  vorl::use::Signal<float> bottom_cover;
  vorl::use::Signal<bool> hide_tab_bar;
  // Reads the cover again after each resize or move of the window; ends with the shell.
  std::optional<fw::Subscription> bounds_listener;
  std::uint8_t last_tab = 0;           // the tab that stays marked
  std::uint8_t dismissed_trouble = 0;  // the connection state whose notice was closed

  fw::AnyElement render(fw::Window& window, fw::Context<Shell>& cx);
};

inline constexpr std::string_view kShellSearchPlaceholder =
    "Search pages and your library\xE2\x80\xA6";

// The chords, in binding order: g then h, l, e, u, y, d, s for Home, Library, Explore, Updates,
// History, Downloads and Settings (Bookmarks and Stats have none). Each pushes the page's
// location, unless the focus path holds the reader's key context.
vorl::components::ShortcutSet shell_chords(std::weak_ptr<vorl::router::RouterState> router);

// The bottom of the window's second inset set, or 0 when it is not above 0 (negative values and
// negative zero too).
float window_bottom_cover(const fw::Window& window);

// Sets the shell's cover from the window's report again; an equal value notifies nobody.
void refresh_bottom_cover(Shell& shell, const fw::Window& window, fw::App& app);

fw::Entity<Shell> new_shell(const RouteContext& route, fw::AnyView outlet, fw::Window& window,
                            fw::App& app);

fw::AnyElement render_shell(Shell& shell, fw::Window& window, fw::Context<Shell>& cx);

// The route table's shell handler.
fw::AnyView shell_route_handler(const RouteContext& route, fw::AnyView page_outlet,
                                fw::Window& window, fw::App& app);

}  // namespace velpra::ui::shell
