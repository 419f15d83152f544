#include "app/shell/page_search.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/routes/route_query.h"
#include "app/shell/pages.h"

namespace velpra::ui::shell {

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

std::atomic<std::uint64_t> all_builds{0};

// One series' item; what it holds follows from the series' source, id and title alone.
void fill_library_item(vorl::components::CommandPaletteItem& item,
                       const records::LibraryEntry& entry) {
  const std::string& source = entry.manga.attribution.source.text;
  const std::string& id = entry.manga.id.text;
  item.value.reserve(8 + source.size() + id.size());
  item.value.append("series-").append(source).append("-").append(id);
  item.label = entry.manga.title;
  item.icon.emplace("i-lucide-book");
  item.to.emplace(series_route_path(source, id));
}

}  // namespace

std::optional<vorl::components::CommandPaletteGroup> library_search_group(
    const std::vector<records::LibraryEntry>& library) {
  if (library.empty()) return std::nullopt;
  vorl::components::CommandPaletteGroup group;
  group.id = "library";
  group.label = "Library";
  // Shared: the search copies its groups on every draw while open.
  auto items = std::make_shared<std::vector<vorl::components::CommandPaletteItem>>();
  items->reserve(library.size());
  for (const records::LibraryEntry& entry : library) {
    fill_library_item(items->emplace_back(), entry);
  }
  group.shared_items = std::move(items);
  return group;
}

std::uint64_t library_search_builds() { return all_builds.load(std::memory_order_relaxed); }

const std::optional<vorl::components::CommandPaletteGroup>& library_search_group_for(
    LibrarySearchCache& cache, std::shared_ptr<const std::vector<records::LibraryEntry>> library) {
  if (library == cache.source && cache.builds > 0) return cache.group;
  auto replaced = std::exchange(cache.group, library ? library_search_group(*library)
                                                    : std::nullopt);
  auto before = std::exchange(cache.source, std::move(library));
  // Ending 10,000 items and the list they came from costs whole milliseconds.
  if (cache.release_on && (before || replaced)) {
    cache.release_on
        ->spawn([list = std::move(before), group = std::move(replaced)]() mutable {
          group.reset();
          list.reset();
        })
        .detach();
  }
  ++cache.builds;
  all_builds.fetch_add(1, std::memory_order_relaxed);
  return cache.group;
}

}  // namespace velpra::ui::shell
