#pragma once
// The shell's page search: the "Go to" group of the nine pages and the "Library" group of every
// series of the library, the latter kept with the list it was built from so that a shell draw
// rebuilds it only when the library query's data changed. UI thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "framework/async/executor.h"
#include "src/records/library_records.h"
#include "ui-library/components/menu/palette_items.h"

namespace velpra::ui::shell {

// "pages" ("Go to"): one item per page in table order, its path as target.
vorl::components::CommandPaletteGroup pages_search_group();

// "library" ("Library"): one item "series-{source}-{id}" per series, in the list's order, leading
// to the series page, in a list the group's copies share; none for an empty library.
std::optional<vorl::components::CommandPaletteGroup> library_search_group(
    const std::vector<records::LibraryEntry>& library);

// A library group being built off the UI thread.
struct LibrarySearchBuild;

// The library group with the data it came from.
struct LibrarySearchCache {
  std::shared_ptr<const std::vector<records::LibraryEntry>> source;
  std::optional<vorl::components::CommandPaletteGroup> group;
  // The group's items: the next list's group reuses the items of the series it still holds,
  // reordered in place while no copy of the group is held elsewhere.
  std::shared_ptr<std::vector<vorl::components::CommandPaletteItem>> items;
  std::vector<std::size_t> hashes;  // of each series of `source`, to find them in the next list
  std::uint64_t builds = 0;  // how often the group was built
  // Where the replaced list and items are let go, and the next list's group is built ahead, off
  // the UI thread (plain data); none: at once, on the UI thread.
  std::optional<fw::BackgroundExecutor> release_on;
  // The group under way for the list the library query gave last (`prepare_library_search_group`).
  std::shared_ptr<LibrarySearchBuild> ahead;
};

// Starts building the group of `library` on `cache.release_on` when it is another list than the
// cached one and none is under way for it. `library_search_group_for` takes it once it is done, so
// that a library change costs the UI thread no more than putting it in place. Nothing is started
// without an executor or data.
void prepare_library_search_group(
    LibrarySearchCache& cache, std::shared_ptr<const std::vector<records::LibraryEntry>> library);

// Whether the group built ahead is done and waits to be taken (for tests and the benchmarks).
bool library_search_group_prepared(const LibrarySearchCache& cache);

// The group for `library` (none while the query has no data), made again only when the data is
// another list than the cached one, with the same items as `library_search_group` would build:
// the one built ahead for it when that is done, else here.
const std::optional<vorl::components::CommandPaletteGroup>& library_search_group_for(
    LibrarySearchCache& cache, std::shared_ptr<const std::vector<records::LibraryEntry>> library);

// How often any shell built a library group, for the benchmarks.
std::uint64_t library_search_builds();

}  // namespace velpra::ui::shell
