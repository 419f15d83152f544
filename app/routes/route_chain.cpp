/*
 * Maps paths to routes and back, and turns a route into the nodes the window draws. A path is
 * split into decoded segments, tried as the reader, then as a page, and otherwise kept as
 * unmatched text. Each node gets hash keys computed only from the route and the series ids, so
 * resolving the same input again gives the same view.
 */
#include "app/routes/route_chain.h"

#include "base/hash/fnv.h"
#include "ui-library/router/location.h"
#include "ui-library/router/route.h"

namespace velpra::ui {

namespace {
// Fixed starting states for the identity keys of each form.
constexpr std::uint64_t kReaderKey = hash::fnv1a64_text("route:reader");
constexpr std::uint64_t kShellKey = hash::fnv1a64_text("route:shell");
constexpr std::uint64_t kNotFoundKeyState = hash::fnv1a64_text("route:not-found");
// Shared by the reader and the series page: both get the same loader key for one series, and their
// identity keys tell the views apart.
constexpr std::uint64_t kSeriesLoaderState = hash::fnv1a64_text("loader:series");
}  // namespace

Route route_from_segments(std::span<const std::string> segments) {
  // The page table has no "read", so without this test the reader's path would end as unmatched.
  if (segments.size() == 1 && segments.front() == "read") return Route::Reader{};
  std::optional<std::string_view> only;
  if (segments.size() == 1) only = segments.front();
  // With no segments this gives Home. For two or more, `only` stays empty and the count alone
  // rejects them.
  if (auto kind = parse_route_segments(segments.size(), only)) return Route::Page{*kind};
  std::string path;
  for (const auto& segment : segments) {
    path.push_back('/');
    path += segment;
  }
  return Route::Unmatched{std::move(path)};
}

Route route_from_path(std::string_view path) {
  return route_from_segments(vorl::router::path_segments(path, '/'));
}

void write_route_path(const Route& route, std::string& out) {
  if (std::holds_alternative<Route::Reader>(route)) {
    out += "/read";
  } else if (const auto* page = std::get_if<Route::Page>(&route)) {
    write_route_path(page->kind, out);
  } else {
    std::string_view rest = std::get<Route::Unmatched>(route).path;
    // The leading "/" makes the first piece empty, and empty pieces are skipped: "/a/b" splits
    // into "", "a" and "b" and is written as "/a/b". The last piece has no "/" after it, which
    // ends the loop.
    while (!rest.empty()) {
      const std::size_t cut = rest.find('/');
      const std::string_view piece = rest.substr(0, cut);
      if (!piece.empty()) {
        out.push_back('/');
        vorl::router::encode_path_segment(piece, out);
      }
      if (cut == std::string_view::npos) break;
      rest.remove_prefix(cut + 1);
    }
  }
}

std::vector<RouteNode> route_stack_for_route(PageRoute kind, const ReaderSeries& series) {
  RouteNode node;
  node.role = RouteNodeRole::Page;
  node.page = kind;
  // Other kinds leave the loader key and series unset, so their identity key alone decides whether
  // a view is kept.
  if (kind == PageRoute::Series) {
    // One view per series: another series is a new page, with its own loader.
    node.loader_key = hash::fnv1a64_text(series.series_id,
                                         hash::fnv1a64_text(series.source_id, kSeriesLoaderState));
    node.series = series;
  }
  // The page's one-byte kind as a 32-bit little-endian number.
  const char tag[4] = {static_cast<char>(kind), 0, 0, 0};
  // The length is given explicitly because the bytes contain zeros, which would end a C string
  // early. Library, kind 1, hashes the bytes 1, 0, 0, 0.
  node.identity_key = hash::fnv1a64(std::string_view(tag, sizeof tag));
  return {std::move(node)};
}

// A page's chain has two nodes, the shell first; the reader and the not-found page stand alone,
// without the shell. The chain is never empty.
std::vector<RouteNode> resolve_route_chain(const Route& route, const ReaderSeries& series) {
  std::vector<RouteNode> chain;
  if (std::holds_alternative<Route::Reader>(route)) {
    RouteNode node;
    node.role = RouteNodeRole::Reader;
    node.identity_key = kReaderKey;
    // The series alone: another chapter or page of the same series keeps the reader.
    node.loader_key = hash::fnv1a64_text(series.series_id,
                                         hash::fnv1a64_text(series.source_id, kSeriesLoaderState));
    node.series = series;
    chain.push_back(std::move(node));
  } else if (const auto* page = std::get_if<Route::Page>(&route)) {
    RouteNode shell;
    shell.role = RouteNodeRole::Shell;
    shell.identity_key = kShellKey;
    chain.push_back(std::move(shell));
    for (RouteNode& node : route_stack_for_route(page->kind, series)) {
      chain.push_back(std::move(node));
    }
  } else {
    const auto& missing = std::get<Route::Unmatched>(route);
    RouteNode node;
    node.role = RouteNodeRole::NotFound;
    // Hashing the path into the key gives "/x" and "/y" separate views.
    node.identity_key = hash::fnv1a64_text(missing.path, kNotFoundKeyState);
    node.fixed_title = std::string(kNotFoundTitle);
    chain.push_back(std::move(node));
  }
  return chain;
}

std::string reader_title(std::string_view series_title, std::optional<std::string_view> chapter) {
  std::string title(series_title);
  if (chapter) {
    // The escapes are the UTF-8 bytes of the dash. A label that is present but empty still adds
    // it.
    title += " \xE2\x80\x93 ";
    title += *chapter;
  }
  return title;
}

}  // namespace velpra::ui
