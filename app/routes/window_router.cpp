#include "app/routes/window_router.h"

#include <chrono>
#include <string>

#include "app/notify/deep_link.h"
#include "app/routes/app_handlers.h"
#include "app/routes/route_chain.h"
#include "framework/diag/panic.h"
#include "framework/window/window_host.h"
#include "ui-library/components/providers.h"
#include "ui-library/router/framework_windows.h"
#include "ui-library/router/location.h"
#include "ui-library/router/outlet.h"
#include "ui-library/router/router.h"
#include "ui-library/router/windows.h"

namespace velpra::ui {
namespace {

// A further routed window: the library's root around the window's router.
struct RoutedWindowContent {
  fw::AnyView router;
  fw::AnyElement render(fw::Window& window, fw::Context<RoutedWindowContent>& cx) {
    return vorl::components::App{}
        .child(fw::AnyView(router).into_element())
        .render(window, cx.app());
  }
};

bool open_routed_app_window(const vorl::router::Location& at, fw::App& app) {
  fw::WindowOpenOptions options;
  options.title = "Velpra";
  options.decorations = fw::WindowDecorations::Server;
  options.bounds = fw::Bounds{{0, 0}, {1180, 760}};
  const std::string start = vorl::router::fmt_location(at);
  auto opened = fw::open_window(app, std::move(options), [start](fw::Window& window, fw::App& a) {
    auto handle = fw::window_handle_of(a, window);
    const auto id = handle ? vorl::router::router_window_id(*handle) : vorl::router::WindowId{0};
    auto router = new_window_router(start, app_route_handlers(), id, a);
    auto content = a.new_entity<RoutedWindowContent>(RoutedWindowContent{fw::AnyView(router)});
    return fw::AnyView(vorl::router::new_window_root(fw::AnyView(content), a));
  });
  return opened.has_value();
}

}  // namespace

vorl::router::RouterOptions window_router_options(RouteHandlers handlers,
                                                  vorl::router::WindowId window, fw::App& app,
                                                  SeriesQueryMaker series) {
  using namespace std::chrono_literals;
  // The window's close handler (the pages' leave guards, then the leave prompt) and the
  // " · Velpra" titles come with the window defaults.
  auto options = vorl::router::new_window_router_state(window, nullptr, app);
  options.routes = new_app_route_table(std::move(handlers), options.handle_cell, std::move(series));
  options.pending_delay = 1s;
  options.pending_min = 500ms;
  options.history_limit = 200;
  options.keep_alive_limit = 3;
  options.preload_duration = 30s;
  options.deep_link_scheme = std::string("velpra");
  // The notifications' "velpra://app/…" links first, then a page's path after the scheme; a link
  // that names no page opens nothing (never the not-found page).
  options.deep_link_resolver = [](std::string_view url,
                                  fw::App&) -> std::optional<vorl::router::DeepLinkResolution> {
    auto location = notify::parse_app_deep_link(url);
    if (!location) {
      location = vorl::router::location_from_scheme_url(url, "velpra");
      if (location && std::holds_alternative<Route::Unmatched>(route_from_path(location->path))) {
        return std::nullopt;
      }
    }
    if (!location) return std::nullopt;
    return vorl::router::DeepLinkResolution{.location = std::move(*location)};
  };
  return options;
}

fw::Entity<vorl::router::RouterView> new_window_router(std::string_view start_path,
                                                       RouteHandlers handlers,
                                                       vorl::router::WindowId window,
                                                       fw::App& app) {
  auto options = window_router_options(std::move(handlers), window, app);
  options.initial = vorl::router::parse_path_location(start_path);
  auto router = vorl::router::create_router_state(std::move(options), app);
  // Every path resolves in the app's table, so only a table without routes could fail here.
  if (!router) fw::diag::panic(router.error().display());
  return vorl::router::new_router_view(std::move(*router), app);
}

}  // namespace velpra::ui

namespace velpra::ui {

void install_router_windows(fw::App& app) {
  vorl::router::set_router_windows(
      std::make_shared<vorl::router::FrameworkRouterWindows>(&open_routed_app_window), app);
}

}  // namespace velpra::ui
