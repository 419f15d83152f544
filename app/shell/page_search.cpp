#include "app/shell/page_search.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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

using Library = std::vector<records::LibraryEntry>;
using Items = std::vector<vorl::components::CommandPaletteItem>;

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

std::shared_ptr<Items> library_items(const Library& library) {
  auto items = std::make_shared<Items>();
  items->reserve(library.size());
  for (const records::LibraryEntry& entry : library) fill_library_item(items->emplace_back(), entry);
  return items;
}

vorl::components::CommandPaletteGroup library_group_of(std::shared_ptr<const Items> items) {
  vorl::components::CommandPaletteGroup group;
  group.id = "library";
  group.label = "Library";
  // Shared: the search copies its groups on every draw while open.
  group.shared_items = std::move(items);
  return group;
}

bool same_series(const records::LibraryEntry& a, const records::LibraryEntry& b) {
  return a.manga.id.text == b.manga.id.text &&
         a.manga.attribution.source.text == b.manga.attribution.source.text;
}

std::size_t series_hash(const records::LibraryEntry& entry) {
  const std::hash<std::string_view> hash;
  return hash(entry.manga.id.text) * 31 + hash(entry.manga.attribution.source.text);
}

std::vector<std::size_t> series_hashes(const Library& library) {
  std::vector<std::size_t> out;
  out.reserve(library.size());
  for (const records::LibraryEntry& entry : library) out.push_back(series_hash(entry));
  return out;
}

struct SeriesMatch {
  std::vector<std::int32_t> from;     // per series of `next`: its position in `before`, or -1
  std::vector<std::size_t> retitled;  // positions in `next` whose matched series has a new title
  std::vector<std::size_t> hashes;    // `series_hash` of each series of `next`
};

// Finds each series of `next` in `before` (each position used once), given the hashes of
// `before`; reads every entry of both lists once, which is what the time goes to.
SeriesMatch match_series(const Library& before, const std::vector<std::size_t>& before_hashes,
                         const Library& next) {
  SeriesMatch out;
  out.from.assign(next.size(), -1);
  out.hashes.reserve(next.size());
  std::vector<bool> taken(before.size());
  // Positions of `before` by hash, open addressing; built at the first series out of place.
  std::vector<std::int32_t> table;
  std::size_t mask = 0;
  const auto build_table = [&] {
    std::size_t size = 16;
    while (size < 2 * before.size()) size *= 2;
    table.assign(size, -1);
    mask = size - 1;
    for (std::size_t i = 0; i < before.size(); ++i) {
      std::size_t slot = before_hashes[i] & mask;
      while (table[slot] >= 0) slot = (slot + 1) & mask;
      table[slot] = static_cast<std::int32_t>(i);
    }
  };
  const auto free_match = [&](std::size_t i, std::size_t j, std::size_t hash) {
    return i < before.size() && !taken[i] && before_hashes[i] == hash &&
           same_series(before[i], next[j]);
  };
  std::size_t guess = 0;
  for (std::size_t j = 0; j < next.size(); ++j) {
    const std::size_t hash = out.hashes.emplace_back(series_hash(next[j]));
    // A change mostly moves, adds or drops a few series: the rest keep their order, so the one
    // after the last match, or the same position, is most often it.
    std::optional<std::size_t> hit;
    if (free_match(guess, j, hash)) {
      hit = guess;
    } else if (free_match(j, j, hash)) {
      hit = j;
    } else {
      if (table.empty()) build_table();
      for (std::size_t slot = hash & mask; table[slot] >= 0; slot = (slot + 1) & mask) {
        const auto i = static_cast<std::size_t>(table[slot]);
        if (free_match(i, j, hash)) {
          hit = i;
          break;
        }
      }
    }
    if (!hit) continue;
    out.from[j] = static_cast<std::int32_t>(*hit);
    taken[*hit] = true;
    guess = *hit + 1;
    if (before[*hit].manga.title != next[j].manga.title) out.retitled.push_back(j);
  }
  return out;
}

// Puts items[from[j]] at j for every j; `from` is a permutation of the positions.
void permute(Items& items, const std::vector<std::int32_t>& from) {
  std::vector<bool> placed(items.size());
  for (std::size_t start = 0; start < items.size(); ++start) {
    if (placed[start]) continue;
    placed[start] = true;
    if (static_cast<std::size_t>(from[start]) == start) continue;
    vorl::components::CommandPaletteItem held = std::move(items[start]);
    std::size_t at = start;
    while (true) {
      const auto source = static_cast<std::size_t>(from[at]);
      if (source == start) {
        items[at] = std::move(held);
        break;
      }
      items[at] = std::move(items[source]);
      placed[source] = true;
      at = source;
    }
  }
}

// The items of `next` from `items`, those of `before`: a series still listed keeps its item (its
// title brought up to date), moved while nothing else holds `items` and copied otherwise; only a
// series new to the list is built. Moves within `items` itself when `next` reorders `before`.
// `hashes` turns from those of `before` into those of `next`; `spent` gets the storage the items
// were moved out of, to be let go later.
std::shared_ptr<Items> items_for_next_list(const Library& before, const Library& next,
                                           std::vector<std::size_t>& hashes,
                                           std::shared_ptr<Items> items,
                                           std::shared_ptr<Items>& spent) {
  SeriesMatch match = match_series(before, hashes, next);
  const auto& from = match.from;
  const bool alone = items.use_count() == 1;
  if (alone && next.size() == before.size() && std::ranges::find(from, -1) == from.end()) {
    permute(*items, from);
  } else {
    auto out = std::make_shared<Items>();
    out->reserve(next.size());
    for (std::size_t j = 0; j < next.size(); ++j) {
      if (from[j] < 0) {
        fill_library_item(out->emplace_back(), next[j]);
      } else if (alone) {
        out->push_back(std::move((*items)[static_cast<std::size_t>(from[j])]));
      } else {
        out->push_back((*items)[static_cast<std::size_t>(from[j])]);
      }
    }
    spent = std::exchange(items, std::move(out));
  }
  for (const std::size_t j : match.retitled) (*items)[j].label = next[j].manga.title;
  hashes = std::move(match.hashes);
  return items;
}

}  // namespace

struct LibrarySearchBuild {
  std::shared_ptr<const Library> list;
  // Written by the job before it sets `done`; read on the UI thread only once it is set.
  std::shared_ptr<Items> items;
  std::vector<std::size_t> hashes;
  std::atomic<bool> done{false};
};

namespace {

// Lets go of what `cache` no longer needs on its executor, or at once without one.
void release(LibrarySearchCache& cache, std::shared_ptr<const Library> list,
             std::optional<vorl::components::CommandPaletteGroup> group,
             std::shared_ptr<Items> items, std::shared_ptr<LibrarySearchBuild> build) {
  // Ending 10,000 items and the list they came from costs whole milliseconds.
  if (cache.release_on && (list || group || items || build)) {
    cache.release_on
        ->spawn([list = std::move(list), group = std::move(group), items = std::move(items),
                 build = std::move(build)]() mutable {
          build.reset();
          group.reset();
          items.reset();
          list.reset();
        })
        .detach();
  }
}

}  // namespace

void prepare_library_search_group(LibrarySearchCache& cache,
                                  std::shared_ptr<const std::vector<records::LibraryEntry>> library) {
  if (!cache.release_on || !library || library->empty()) return;
  if ((library == cache.source && cache.builds > 0) || (cache.ahead && cache.ahead->list == library)) {
    return;
  }
  auto build = std::make_shared<LibrarySearchBuild>();
  build->list = std::move(library);
  // One for an older list is of no more use; its job lets go of it if it is still running.
  release(cache, nullptr, std::nullopt, nullptr, std::exchange(cache.ahead, build));
  cache.release_on
      ->spawn([build = std::move(build)] {
        build->items = library_items(*build->list);
        build->hashes = series_hashes(*build->list);
        build->done.store(true, std::memory_order_release);
      })
      .detach();
}

bool library_search_group_prepared(const LibrarySearchCache& cache) {
  return cache.ahead && cache.ahead->done.load(std::memory_order_acquire);
}

std::optional<vorl::components::CommandPaletteGroup> library_search_group(
    const std::vector<records::LibraryEntry>& library) {
  if (library.empty()) return std::nullopt;
  return library_group_of(library_items(library));
}

std::uint64_t library_search_builds() { return all_builds.load(std::memory_order_relaxed); }

const std::optional<vorl::components::CommandPaletteGroup>& library_search_group_for(
    LibrarySearchCache& cache, std::shared_ptr<const std::vector<records::LibraryEntry>> library) {
  if (library == cache.source && cache.builds > 0) return cache.group;
  // The group gives up its hold first: only a copy the search still shows keeps them shared.
  auto replaced = std::exchange(cache.group, std::nullopt);
  std::shared_ptr<Items> spent;
  std::shared_ptr<LibrarySearchBuild> ahead;
  if (cache.ahead && cache.ahead->list == library) ahead = std::exchange(cache.ahead, nullptr);
  if (ahead && ahead->done.load(std::memory_order_acquire)) {
    spent = std::exchange(cache.items, std::move(ahead->items));
    cache.hashes = std::move(ahead->hashes);
  } else if (!library || library->empty()) {
    spent = std::exchange(cache.items, nullptr);
    cache.hashes.clear();
  } else if (cache.source && cache.items) {
    replaced.reset();
    cache.items = items_for_next_list(*cache.source, *library, cache.hashes,
                                      std::move(cache.items), spent);
  } else {
    cache.items = library_items(*library);
    cache.hashes = series_hashes(*library);
  }
  if (cache.items) cache.group = library_group_of(cache.items);
  auto before = std::exchange(cache.source, std::move(library));
  // A build not done yet was overtaken by this one.
  release(cache, std::move(before), std::move(replaced), std::move(spent), std::move(ahead));
  ++cache.builds;
  all_builds.fetch_add(1, std::memory_order_relaxed);
  return cache.group;
}

}  // namespace velpra::ui::shell
