#pragma once
// The shell's table of pages (the sidebar links, the search's "Go to" group and the chords all
// follow it) and which tab of the tab bar a path marks.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "app/routes/route_path.h"
#include "framework/app/app.h"
#include "ui-library/router/navigator.h"

namespace vorl::router {
class RouterState;
}

namespace velpra::ui::shell {

struct PageEntry {
  std::string_view id;
  std::string_view label;
  std::string_view icon;
  PageRoute kind;
  std::string_view path;
};

// The nine pages in table order: Home, Library, Explore, Updates, History, Bookmarks, Stats,
// Downloads, Settings.
std::span<const PageEntry> shell_pages();
// The entry of one of the nine pages (the series page has none).
const PageEntry& shell_page(PageRoute kind);

// Navigates the window's router to the page's path, with an empty query and no fragment.
void navigate_to_route(vorl::router::RouterState& router, PageRoute kind,
                       vorl::router::HistoryMode mode, fw::App& app);

// The tab bar's entries, by number.
enum class Tab : std::uint8_t { Home = 0, Library = 1, Updates = 2, Explore = 3, More = 4 };

// The tab a path marks, compared exactly and case-sensitively (no query, no fragment): "/" Home,
// "/library", "/updates", "/explore", and More for "/history", "/stats", "/settings",
// "/bookmarks" and "/downloads"; none for anything else (a series page keeps the last one).
std::optional<Tab> tab_of_path(std::string_view path);

}  // namespace velpra::ui::shell
