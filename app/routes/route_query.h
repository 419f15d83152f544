#pragma once
// The typed query parameters of the reader, series and explore routes: how they are read from a
// location's query (never failing: a value that does not read falls back to its default alone),
// how they are written (only what differs from the defaults), how a committed location's query is
// rewritten for its route, and the locations that open a chapter or a series.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/routes/route_chain.h"
#include "app/routes/route_path.h"
#include "ui-library/router/location.h"
#include "ui-library/router/search_params.h"

namespace fw {
class App;
}
namespace vorl::router {
class RouterState;
}
namespace vorl::use {
template <class T>
class Signal;
}

namespace velpra::ui {

// "source", "manga", "chapter", "group", "page", written in that order.
struct ReaderQuery {
  std::string source;
  std::string manga;
  std::string chapter;
  std::optional<std::string> group;   // an empty value reads as absent
  std::optional<std::uint32_t> page;  // absent: the reader chooses; 0 means the last page
  friend bool operator==(const ReaderQuery&, const ReaderQuery&) = default;
};

// "source", "manga".
struct SeriesQuery {
  std::string source;
  std::string manga;
  friend bool operator==(const SeriesQuery&, const SeriesQuery&) = default;
};

// "q": the explore page's search term.
struct SearchQuery {
  std::string q;
  friend bool operator==(const SearchQuery&, const SearchQuery&) = default;
};

// The last value of each parameter wins; texts are taken as they are.
ReaderQuery parse_reader_query(std::span<const QueryParam> params);
SeriesQuery parse_series_query(std::span<const QueryParam> params);
SearchQuery parse_search_query(std::span<const QueryParam> params);

// Appends the record's parameters that differ from the defaults: empty texts and absent values are
// left out; a present page (0 too) and a present group (empty too) are written.
void reader_query_params(const ReaderQuery& query, std::vector<QueryParam>& out);
void series_query_params(const SeriesQuery& query, std::vector<QueryParam>& out);
void search_query_params(const SearchQuery& query, std::vector<QueryParam>& out);

// The query of a location committed for `route`: for the reader, series and explore routes the
// foreign parameters keep their order and come first, then the route's own parameters as its
// record writes them (values that do not read and defaults dropped); other routes keep the query.
void normalize_route_query(const Route& route, std::vector<QueryParam>& params);

// "/read" with the chapter's parameters (no group); `page` none lets the reader choose.
vorl::router::Location reader_route_path(std::string_view source, std::string_view manga,
                                         std::string_view chapter,
                                         std::optional<std::uint32_t> page);
// "/series" with the series' parameters.
vorl::router::Location series_route_path(std::string_view source, std::string_view manga);

// The current location's record, as signals that change only when the record does: a navigation
// that moves only other parameters wakes nobody. One signal per router, made on first use and kept
// in the router's typed cache. UI thread only.
vorl::use::Signal<ReaderQuery> reader_query_signal(vorl::router::RouterState& router, fw::App& app);
vorl::use::Signal<SeriesQuery> series_query_signal(vorl::router::RouterState& router, fw::App& app);
vorl::use::Signal<SearchQuery> search_query_signal(vorl::router::RouterState& router, fw::App& app);

}  // namespace velpra::ui
