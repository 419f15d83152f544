#pragma once
// The handlers of the app's route table: every page's and the reader's state, the not-found page,
// and the shell.

#include <string>

#include "app/routes/route_handler.h"

namespace velpra::ui {

// An empty `NotFound` page.
fw::AnyView not_found_route_handler(const RouteContext& route, fw::Window& window, fw::App& app);

RouteHandlers app_route_handlers();

}  // namespace velpra::ui
