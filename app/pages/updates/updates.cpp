#include "app/pages/updates/updates.h"

#include "app/pages/placeholder.h"
#include "app/pages/updates/updates_page.h"

namespace velpra::ui::pages::updates {

fw::AnyElement Updates::render(fw::Window& window, fw::Context<Updates>& cx) {
  return PlaceholderPage{"Updates"}.render(window, cx.app());
}

fw::AnyView updates_route_handler(const RouteContext& route, fw::Window&, fw::App& app) {
  return fw::AnyView(new_updates_page(route, app));
}

}  // namespace velpra::ui::pages::updates
