/*
 * Holds the fixed table of pages and answers lookups in it. Navigation goes from a page kind
 * through the table to a path, while the tab bar goes from a path to a tab by a separate
 * comparison. A page that is added or given another path therefore needs a change in both places.
 */
#include "app/shell/pages.h"

#include <array>
#include <cstddef>
#include <string>

#include "framework/diag/panic.h"
#include "ui-library/router/router.h"

namespace velpra::ui::shell {
namespace {

// The rows must stand in the order of `PageRoute`'s values, because `shell_page` uses the value as
// the index.
constexpr std::array<PageEntry, 9> kShellPages = {{
    {"home", "Home", "i-lucide-house", PageRoute::Home, "/"},
    {"library", "Library", "i-lucide-library-big", PageRoute::Library, "/library"},
    {"explore", "Explore", "i-lucide-compass", PageRoute::Explore, "/explore"},
    {"updates", "Updates", "i-lucide-bell", PageRoute::Updates, "/updates"},
    {"history", "History", "i-lucide-history", PageRoute::History, "/history"},
    {"bookmarks", "Bookmarks", "i-lucide-bookmark", PageRoute::Bookmarks, "/bookmarks"},
    {"stats", "Stats", "i-lucide-chart-column", PageRoute::Stats, "/stats"},
    {"downloads", "Downloads", "i-lucide-download", PageRoute::Downloads, "/downloads"},
    {"settings", "Settings", "i-lucide-settings", PageRoute::Settings, "/settings"},
}};

}  // namespace

std::span<const PageEntry> shell_pages() { return kShellPages; }

const PageEntry& shell_page(PageRoute kind) {
  const auto index = static_cast<std::size_t>(kind);
  // Only values 0 to 8 have a row; a larger one panics before the array is read.
  if (index >= kShellPages.size()) fw::diag::panic("the series page has no entry of its own");
  return kShellPages[index];
}

void navigate_to_route(vorl::router::RouterState& router, PageRoute kind,
                       vorl::router::HistoryMode mode, fw::App& app) {
  router.navigate(vorl::router::Location{std::string(shell_page(kind).path), {}, {}}, mode, app);
}

// Only whole paths match: "/library" marks Library, but "/library/" gives none.
std::optional<Tab> tab_of_path(std::string_view path) {
  if (path == "/") return Tab::Home;
  if (path == "/library") return Tab::Library;
  if (path == "/updates") return Tab::Updates;
  if (path == "/explore") return Tab::Explore;
  if (path == "/history" || path == "/stats" || path == "/settings" || path == "/bookmarks" ||
      path == "/downloads") {
    return Tab::More;
  }
  return std::nullopt;
}

}  // namespace velpra::ui::shell
