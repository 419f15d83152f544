#pragma once
// How the window's current route turns into its chain of route nodes, outermost first. The
// router keeps the view of a node while the node's identity (identity key and loader key) stays
// the same, and builds a new one when it changes: moving between pages keeps the shell, moving
// within one series keeps the reader and its loaded series.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/routes/route_path.h"

namespace velpra::ui {

namespace route_form {
// A chapter open in the full-window reader; its parameters come from the location's query.
struct Reader {
  friend bool operator==(const Reader&, const Reader&) = default;
};
// One of the pages inside the window shell.
struct Page {
  PageRoute kind = PageRoute::Home;
  friend bool operator==(const Page&, const Page&) = default;
};
// A location that matches no route; keeps its path.
struct Unmatched {
  std::string path;
  friend bool operator==(const Unmatched&, const Unmatched&) = default;
};
}  // namespace route_form

// The application's route: the reader, a page, or a path that names neither.
struct Route : std::variant<route_form::Reader, route_form::Page, route_form::Unmatched> {
  using Reader = route_form::Reader;
  using Page = route_form::Page;
  using Unmatched = route_form::Unmatched;
  using variant::variant;
};

// The route of a path's non-empty, percent-decoded segments: the single segment "read" is the
// reader, no segment or a page's single segment (compared whole and case-sensitively) a page, and
// anything else unmatched with "/" and the segments joined by "/".
Route route_from_segments(std::span<const std::string> segments);
// The same for a whole path: split at "/", empty pieces dropped, each piece percent-decoded.
Route route_from_path(std::string_view path);
// Appends the route's path: "/read", the page's path (nothing for the home page), or each piece
// of an unmatched path percent-encoded after a "/".
void write_route_path(const Route& route, std::string& out);

// The series a reader route opens, from its query.
struct ReaderSeries {
  std::string source_id;
  std::string series_id;
};

enum class RouteNodeRole : std::uint8_t {
  Reader,    // loads the series: `Opening` while loading, `LoadFailed` on failure, then `Reader`
  Shell,     // the window shell around every page
  Page,      // the page of `page`
  NotFound,  // the not-found page
};

struct RouteNode {
  RouteNodeRole role = RouteNodeRole::Page;
  std::optional<PageRoute> page;
  std::uint64_t identity_key = 0;
  std::optional<std::uint64_t> loader_key;  // set when the node loads data
  std::optional<ReaderSeries> series;       // what the reader's loader fetches
  std::optional<std::string> fixed_title;
  // Two nodes stand for the same view exactly when this holds.
  bool same_view(const RouteNode& other) const {
    return identity_key == other.identity_key && loader_key == other.loader_key;
  }
};

inline constexpr std::string_view kNotFoundTitle = "Page not found";

// The page table: the nodes a page kind draws inside the window shell, one per page; the series
// page's node loads `series` (read from its query), another series being another view.
std::vector<RouteNode> route_stack_for_route(PageRoute kind, const ReaderSeries& series);

// The chain of `route`; `series` is the series the reader route or the series page opens (read
// from its query) and is ignored for other routes. Every route resolves.
std::vector<RouteNode> resolve_route_chain(const Route& route, const ReaderSeries& series);

// The reader's title: the series title, " – " and the chapter's label, or the series title alone
// when the chapter is not among the series' chapters (no label).
std::string reader_title(std::string_view series_title, std::optional<std::string_view> chapter);

}  // namespace velpra::ui
