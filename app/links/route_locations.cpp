/*
 * Builds the reader and series locations by collecting parameters in a fixed order and encoding
 * them as the query. The fragment is left empty.
 */
#include "app/links/route_locations.h"

#include <string>

#include "ui-library/router/search_params.h"

namespace velpra::ui::links {
namespace {

// Empty values are the defaults and are left out, as the router's own rewrite does.
void add_route_param(vorl::router::SearchParams& params, std::string_view name,
                     std::string_view value) {
  if (!value.empty()) params.emplace_back(std::string(name), std::string(value));
}

}  // namespace

vorl::router::Location reader_location(std::string_view source, std::string_view manga,
                                       std::string_view chapter,
                                       std::optional<std::uint32_t> page) {
  vorl::router::SearchParams params;
  add_route_param(params, "source", source);
  add_route_param(params, "manga", manga);
  add_route_param(params, "chapter", chapter);
  // Written whenever a page is given, with no check of its value. Source "mangadex", manga "m-77",
  // chapter "ch-12" and page 3 give "source=mangadex&manga=m-77&chapter=ch-12&page=3".
  if (page) params.emplace_back("page", std::to_string(*page));
  return {.path = "/read", .query = vorl::router::encode_search_params(params), .fragment = {}};
}

vorl::router::Location series_location(std::string_view source, std::string_view manga) {
  vorl::router::SearchParams params;
  add_route_param(params, "source", source);
  add_route_param(params, "manga", manga);
  return {.path = "/series", .query = vorl::router::encode_search_params(params), .fragment = {}};
}

}  // namespace velpra::ui::links
