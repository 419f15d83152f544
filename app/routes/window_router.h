#pragma once
// A routed window's router: the app's route table over `handlers`, the window's options (history
// of 200, pending views after 1 s and for at least 0.5 s, titles "{title} · Velpra", the
// "velpra" deep links, close held back by the pages' leave guards) and the view drawing it.

#include <string_view>

#include "app/routes/route_handler.h"
#include "app/routes/route_table.h"
#include "framework/app/app.h"
#include "ui-library/router/links.h"
#include "ui-library/router/outlet.h"

namespace velpra::ui {

// The window's router options over the app's route table; its handle cell is the table's.
vorl::router::RouterOptions window_router_options(
    RouteHandlers handlers, vorl::router::WindowId window, fw::App& app,
    SeriesQueryMaker series = data_service_series_query());

// The router of `window`, starting at `start_path` ("/" for the main window), and its view.
fw::Entity<vorl::router::RouterView> new_window_router(std::string_view start_path,
                                                       RouteHandlers handlers,
                                                       vorl::router::WindowId window, fw::App& app);

// Installs the router's windows over the framework's; a route opened in a new window gets a
// window of its own with its own router (`new_window_router` at that location). UI thread, once.
void install_router_windows(fw::App& app);

}  // namespace velpra::ui
