#pragma once
// The series page as its route opens it: the window's router and the series the route loaded
// (the page keeps one view from one series to the next and follows the loaded series through
// this handle). What the page builds over them comes with its own state; until then it draws its
// placeholder. UI thread only.

#include <memory>
#include <string>

#include "app/data/query_keys.h"
#include "app/routes/route_handler.h"
#include "framework/app/app.h"
#include "framework/window/view.h"
#include "src/records/payloads.h"
#include "ui-library/router/query_loader.h"

namespace vorl::router {
class RouterState;
}

namespace velpra::ui::pages::series {

using LoadedSeries = vorl::router::QueryDataHandle<data::SeriesKey, records::Series, std::string>;

struct SeriesPage {
  std::weak_ptr<vorl::router::RouterState> router;
  std::shared_ptr<LoadedSeries> series;

  fw::AnyElement render(fw::Window& window, fw::Context<SeriesPage>& cx);
};

// Stops the program when the route's match carries no loaded series: a broken invariant of the
// route table.
fw::AnyView series_route_handler(const RouteContext& route, fw::Window& window, fw::App& app);

}  // namespace velpra::ui::pages::series
