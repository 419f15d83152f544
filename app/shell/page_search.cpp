/*
 * Builds the two groups the command palette searches. One turns the table of pages into items, the
 * other turns the library's series into items held in a shared list. Every item carries a target
 * location, so choosing one is a matter of navigation.
 */
#include "app/shell/page_search.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/routes/route_query.h"
#include "app/shell/pages.h"

namespace velpra::ui::shell {

// The table's fields are string views, so each item makes its own strings from them.
vorl::components::CommandPaletteGroup pages_search_group() {
  vorl::components::CommandPaletteGroup group;
  group.id = "pages";
  group.label = "Go to";
  for (const PageEntry& page : shell_pages()) {
    vorl::components::CommandPaletteItem item;
    item.value = std::string(page.id);
    item.label = std::string(page.label);
    item.icon = std::string(page.icon);
    item.to = vorl::router::Location{std::string(page.path), {}, {}};
    group.items.push_back(std::move(item));
  }
  return group;
}

namespace {

using Library = std::vector<records::LibraryEntry>;
using Items = std::vector<vorl::components::CommandPaletteItem>;

// One series' item; what it holds follows from the series' source, id and title alone.
void fill_library_item(vorl::components::CommandPaletteItem& item,
                       const records::LibraryEntry& entry) {
  const std::string& source = entry.manga.attribution.source.text;
  const std::string& id = entry.manga.id.text;
  // The 8 covers "series-" (7) and the second "-" (1), so the appends need no further allocation:
  // source "guya" and id "12" give 8 + 4 + 2 = 14 characters, "series-guya-12".
  item.value.reserve(8 + source.size() + id.size());
  item.value.append("series-").append(source).append("-").append(id);
  item.label = entry.manga.title;
  item.icon.emplace("i-lucide-book");
  item.to.emplace(series_route_path(source, id));
}

std::shared_ptr<Items> library_items(const Library& library) {
  auto items = std::make_shared<Items>();
  items->reserve(library.size());
  // Each item is filled in place in the reserved list, which avoids moving it and keeps the
  // library's order.
  for (const records::LibraryEntry& entry : library) fill_library_item(items->emplace_back(), entry);
  return items;
}

// Takes the items as const, since every copy of the group points at the same list and none may
// change it.
vorl::components::CommandPaletteGroup library_group_of(std::shared_ptr<const Items> items) {
  vorl::components::CommandPaletteGroup group;
  group.id = "library";
  group.label = "Library";
  // Shared: the search copies its groups on every draw while open.
  group.shared_items = std::move(items);
  return group;
}

}  // namespace

std::optional<vorl::components::CommandPaletteGroup> library_search_group(
    const std::vector<records::LibraryEntry>& library) {
  // An empty library gives no group at all, so the palette gets no "Library" heading with nothing
  // under it.
  if (library.empty()) return std::nullopt;
  return library_group_of(library_items(library));
}

}  // namespace velpra::ui::shell
