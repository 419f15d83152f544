#pragma once
// One page of a source's search results.

#include <optional>
#include <string>
#include <vector>

#include "src/records/manga.h"

namespace velpra::sources {

struct SearchPage {
  std::vector<records::Manga> items;       // in the provider's order
  std::optional<std::string> next_cursor;  // none on the last page
  friend bool operator==(const SearchPage&, const SearchPage&) = default;
};

}  // namespace velpra::sources
