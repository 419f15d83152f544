#pragma once
// The handlers of the app's route table: every page's and the reader's state, the not-found page,
// the shell, and the load-failed and opening pages the series loads show.

#include <string>

#include "app/pages/load_failed.h"
#include "app/routes/route_handler.h"
#include "ui-library/router/route.h"

namespace velpra::ui {

// An empty `NotFound` page.
fw::AnyView not_found_route_handler(const RouteContext& route, fw::Window& window, fw::App& app);

// The error view of the reader and series matches: a `LoadFailed` page holding the load's failure.
fw::AnyView load_failed_route_handler(vorl::router::RouteError error, pages::LoadRetry retry,
                                      fw::Window& window, fw::App& app);

// The reader match's pending view: an `Opening` page.
fw::AnyView opening_route_handler(fw::Window& window, fw::App& app);

RouteHandlers app_route_handlers();

}  // namespace velpra::ui
