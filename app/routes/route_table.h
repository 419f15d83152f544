#pragma once
// The app's route table: every path resolves (a page, the reader, or the not-found page); the
// reader, series and explore routes keep their own query parameters in canonical form; the pages
// are drawn inside the shell, the reader and the not-found page replace it. The reader and the
// series page load their series first (`Opening` or `SeriesPending` after 120 ms, `LoadFailed`
// when it fails) and take their titles from it. Built per window; its views are built only while
// the window's router exists. UI thread only.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/data/queries.h"
#include "app/data/query_keys.h"
#include "app/routes/route_chain.h"
#include "app/routes/route_handler.h"
#include "src/records/payloads.h"
#include "ui-library/router/query_loader.h"
#include "ui-library/router/router.h"

namespace velpra::ui {

using SeriesDetailsQuery = data::Query<data::SeriesKey, records::Series>;
using SeriesRouteLoader = vorl::router::QueryLoader<data::SeriesKey, records::Series, std::string>;
// The series query a reader or series route loads, for (source, manga).
using SeriesQueryMaker = std::function<SeriesDetailsQuery(const std::string& source,
                                                          const std::string& manga, fw::App& app)>;

// What the reader and series handlers are handed of their loaded series.
using SeriesDataHandle =
    vorl::router::QueryDataHandle<data::SeriesKey, records::Series, std::string>;

// The series `route` (its name, for the message) loaded for its match. A match without one is a
// broken invariant: the program stops naming the route, the key type and the value type.
std::shared_ptr<SeriesDataHandle> loaded_series_handle(const RouteContext& route,
                                                       std::string_view route_name);

// How long the old view stays while the series loads before the pending view shows.
inline constexpr fw::Duration kSeriesPendingDelay = std::chrono::milliseconds(120);

// The series-details query of (source, series), with the installed services and the
// adult-content setting as it is now (read without subscribing).
SeriesDetailsQuery series_details(const std::string& source, const std::string& series,
                                  fw::App& app);

// `series_details`, as the routes take it.
SeriesQueryMaker data_service_series_query();

// "Home" … "Settings"; the series page's title comes from its series ("Series" names it where
// nothing is loaded).
std::string_view page_title(PageRoute kind);

// "home" … "series", "read", "not_found"; the shell's match is "app".
std::string_view route_name(const Route& route);
inline constexpr std::string_view kShellRouteName = "app";

// The table over `handlers`; `router` is the window's handle cell, filled once its router exists.
std::shared_ptr<const vorl::router::RouteTable> new_app_route_table(
    RouteHandlers handlers, std::shared_ptr<vorl::router::RouterHandleCell> router,
    SeriesQueryMaker series = data_service_series_query());

}  // namespace velpra::ui
