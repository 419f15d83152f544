#include "app/pages/series/series.h"

#include "app/pages/placeholder.h"
#include "app/routes/route_table.h"

namespace velpra::ui::pages::series {

fw::AnyElement SeriesPage::render(fw::Window& window, fw::Context<SeriesPage>& cx) {
  // The series' own title once it is there.
  std::string title = "Series";
  if (series) {
    if (auto loaded = series->observer->data(cx.app())) title = loaded->manifest.manga.title;
  }
  return PlaceholderPage{std::move(title)}.render(window, cx.app());
}

fw::AnyView series_route_handler(const RouteContext& route, fw::Window&, fw::App& app) {
  auto loaded = loaded_series_handle(route, "series");
  auto slot = app.reserve_entity<SeriesPage>();
  return fw::AnyView(
      app.insert_entity(std::move(slot), SeriesPage{route.router, std::move(loaded)}));
}

}  // namespace velpra::ui::pages::series
