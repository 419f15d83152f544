#pragma once
// The shell's page search: the "Go to" group of the nine pages and the "Library" group of every
// series of the library, both built on every shell draw. UI thread only.

#include <optional>
#include <vector>

#include "src/records/library_records.h"
#include "ui-library/components/menu/palette_items.h"

namespace velpra::ui::shell {

// "pages" ("Go to"): one item per page in table order, its path as target.
vorl::components::CommandPaletteGroup pages_search_group();

// "library" ("Library"): one item "series-{source}-{id}" per series, in the list's order, leading
// to the series page, in a list the group's copies share; none for an empty library.
std::optional<vorl::components::CommandPaletteGroup> library_search_group(
    const std::vector<records::LibraryEntry>& library);

}  // namespace velpra::ui::shell
