#include "app/pages/bookmarks/bookmarks.h"

#include "app/data/queries.h"
#include "app/pages/placeholder.h"

namespace velpra::ui::pages::bookmarks {

fw::AnyElement Bookmarks::render(fw::Window& window, fw::Context<Bookmarks>& cx) {
  return PlaceholderPage{"Bookmarks"}.render(window, cx);
}

fw::AnyView bookmarks_route_handler(const RouteContext&, fw::Window&, fw::App& app) {
  auto reservation = app.reserve_entity<Bookmarks>();
  Bookmarks page{BookmarksObserver::observe(data::bookmarks_query(app), app)};
  return fw::AnyView(app.insert_entity(std::move(reservation), std::move(page)));
}

}  // namespace velpra::ui::pages::bookmarks
