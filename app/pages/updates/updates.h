#pragma once
// The updates page as its route opens it. What the page holds besides the window's router (its
// observers, and marking the unseen updates seen on opening) comes with its constructor; until
// then the page draws its placeholder. UI thread only.

#include <memory>

#include "app/routes/route_handler.h"
#include "framework/app/app.h"
#include "framework/window/view.h"

namespace vorl::router {
class RouterState;
}

namespace velpra::ui::pages::updates {

struct Updates {
  std::weak_ptr<vorl::router::RouterState> router;

  fw::AnyElement render(fw::Window& window, fw::Context<Updates>& cx);
};

fw::AnyView updates_route_handler(const RouteContext& route, fw::Window& window, fw::App& app);

}  // namespace velpra::ui::pages::updates
