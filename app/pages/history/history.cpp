#include "app/pages/history/history.h"

#include <utility>

#include "app/pages/placeholder.h"

namespace velpra::ui::pages::history {

fw::AnyElement History::render(fw::Window& window, fw::Context<History>& cx) {
  return PlaceholderPage{"History"}.render(window, cx.app());
}

fw::Entity<History> new_history_page(const RouteContext&, fw::App& app) {
  auto slot = app.reserve_entity<History>();
  auto history = HistoryResults::observe(data::history_query(app), app);
  auto pin = new_write_handle<data::HistoryPin>(app, data::pin_history);
  auto remove = new_write_handle<records::SeriesRef>(app, data::remove_history);
  auto prune = new_write_handle<std::monostate>(app, data::prune_history);
  return app.insert_entity(std::move(slot),
                           History{std::move(history), std::move(pin), std::move(remove),
                                   std::move(prune), std::nullopt, false});
}

fw::AnyView history_route_handler(const RouteContext& route, fw::Window&, fw::App& app) {
  return fw::AnyView(new_history_page(route, app));
}

}  // namespace velpra::ui::pages::history
