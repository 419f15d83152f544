/*
 * Writes and reads page paths through one table of words, and swaps a page's own query parameters
 * in a link. Writing indexes the table by the kind's number and reading searches it for the word,
 * so the table must follow the enum's order entry for entry.
 */
#include "app/routes/route_path.h"

#include <algorithm>
#include <array>

namespace velpra::ui {
namespace {

constexpr std::array<std::string_view, 10> kSegments = {
    "",          "library", "explore",   "updates",  "history",
    "bookmarks", "stats",   "downloads", "settings", "series",
};

constexpr std::array<std::string_view, 1> kExploreParams = {"q"};
constexpr std::array<std::string_view, 2> kSeriesParams = {"source", "manga"};

}  // namespace

void write_route_path(PageRoute kind, std::string& out) {
  if (kind == PageRoute::Home) return;
  out.push_back('/');
  out += kSegments[static_cast<std::size_t>(kind)];
}

std::optional<PageRoute> parse_route_segments(std::size_t segment_count,
                                              std::optional<std::string_view> segment) {
  if (segment_count == 0) return PageRoute::Home;
  if (segment_count > 1 || !segment) return std::nullopt;
  // Starts at 1 because slot 0 is Home's empty text, which an empty segment would otherwise match.
  for (std::size_t i = 1; i < kSegments.size(); ++i) {
    if (kSegments[i] == *segment) return static_cast<PageRoute>(i);
  }
  return std::nullopt;
}

std::span<const std::string_view> own_param_names(PageRoute kind) {
  switch (kind) {
    case PageRoute::Explore:
      return kExploreParams;
    case PageRoute::Series:
      return kSeriesParams;
    default:
      return {};
  }
}

void write_route_params(PageRoute kind, std::span<const QueryParam> own,
                        std::vector<QueryParam>& link) {
  const auto names = own_param_names(kind);
  if (names.empty()) return;
  std::erase_if(link, [&](const QueryParam& p) {
    return std::find(names.begin(), names.end(), p.first) != names.end();
  });
  // Appending comes after the erase, which would otherwise remove the new pairs too. `own` must
  // not view `link` itself, as both steps change that vector.
  link.insert(link.end(), own.begin(), own.end());
}

}  // namespace velpra::ui
