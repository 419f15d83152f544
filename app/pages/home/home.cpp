#include "app/pages/home/home.h"

#include "app/data/queries.h"
#include "app/pages/placeholder.h"

namespace velpra::ui::pages::home {

fw::AnyElement Home::render(fw::Window& window, fw::Context<Home>& cx) {
  return PlaceholderPage{"Home"}.render(window, cx);
}

fw::Entity<Home> new_home(const RouteContext& route, fw::App& app) {
  auto reservation = app.reserve_entity<Home>();
  auto search = app.new_entity<HomeSearch>(
      HomeSearch{route.router, vorl::components::new_input_state(app, kHomeSearchPlaceholder)});
  auto link_input = vorl::components::new_input_state(app, kLinkPlaceholder);
  auto history = Observer<data::HistoryKey, std::vector<records::HistoryEntry>>::observe(
      data::history_query(app), app);
  auto remove = vorl::query::create_mutation(
      data::library_write_mutation<records::SeriesRef>(app, data::remove_history), app);
  auto pin = vorl::query::create_mutation(
      data::library_write_mutation<data::HistoryPin>(app, data::pin_history), app);
  auto library = Observer<data::LibraryKey, std::vector<records::LibraryEntry>>::observe(
      data::library_query(app), app);
  return app.insert_entity(std::move(reservation),
                           Home{std::move(search), std::move(link_input), std::move(history),
                                std::move(remove), std::move(pin), std::move(library)});
}

fw::AnyView home_route_handler(const RouteContext& route, fw::Window&, fw::App& app) {
  return fw::AnyView(new_home(route, app));
}

}  // namespace velpra::ui::pages::home
