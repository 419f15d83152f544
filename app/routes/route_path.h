#pragma once
// How the main window's page kinds are written to and read from paths, and how a route's own
// query parameters go into a link.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velpra::ui {

// Declaration order is the kind's number.
enum class PageRoute {
  Home,
  Library,
  Explore,
  Updates,
  History,
  Bookmarks,
  Stats,
  Downloads,
  Settings,
  Series
};

// A link's query parameter: (key, value), kept in order.
using QueryParam = std::pair<std::string, std::string>;

// Appends the kind's path ("/library", …); the home page is the root and appends nothing.
void write_route_path(PageRoute kind, std::string& out);

// The kind of a path given as its segment count and its only segment; none for anything else.
// Segments compare whole and case-sensitively.
std::optional<PageRoute> parse_route_segments(std::size_t segment_count,
                                              std::optional<std::string_view> segment);

// The names of the query parameters a kind owns: "q" for explore, "source" and "manga" for series.
std::span<const std::string_view> own_param_names(PageRoute kind);

// For kinds with parameters of their own, drops every pair of the link whose key is one of them
// (keeping the order of the rest) and appends the route's own pairs; other kinds leave the link.
void write_route_params(PageRoute kind, std::span<const QueryParam> own,
                        std::vector<QueryParam>& link);

}  // namespace velpra::ui
