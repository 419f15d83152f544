#include "app/pages/stats/stats.h"

#include "app/data/queries.h"
#include "app/pages/placeholder.h"

namespace velpra::ui::pages::stats {

fw::AnyElement Stats::render(fw::Window& window, fw::Context<Stats>& cx) {
  return PlaceholderPage{"Stats"}.render(window, cx);
}

fw::AnyView stats_route_handler(const RouteContext&, fw::Window&, fw::App& app) {
  auto reservation = app.reserve_entity<Stats>();
  Stats page{StatsObserver::observe(data::stats_query(app), app)};
  return fw::AnyView(app.insert_entity(std::move(reservation), std::move(page)));
}

}  // namespace velpra::ui::pages::stats
