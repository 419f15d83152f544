#include "app/pages/updates/updates.h"

#include "app/pages/placeholder.h"

namespace velpra::ui::pages::updates {

fw::AnyElement Updates::render(fw::Window& window, fw::Context<Updates>& cx) {
  return PlaceholderPage{"Updates"}.render(window, cx.app());
}

fw::AnyView updates_route_handler(const RouteContext& route, fw::Window&, fw::App& app) {
  auto slot = app.reserve_entity<Updates>();
  return fw::AnyView(app.insert_entity(std::move(slot), Updates{route.router}));
}

}  // namespace velpra::ui::pages::updates
