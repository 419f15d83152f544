#pragma once
// The one shape every view of the window's route table is built in. The table checks that the
// window's router still exists before it calls a handler (else the router's empty view stands
// in and nothing is built), so a handler always gets a live router.

#include <array>
#include <functional>
#include <memory>

#include "framework/window/view.h"
#include "ui-library/router/route.h"

namespace vorl::router {
class RouterState;
}

namespace velpra::ui {

// What a handler is given: the window's router, and what the router hands the level (its context
// values, its loaded data — the series for the reader and series pages — and its chain id).
struct RouteContext {
  std::shared_ptr<vorl::router::RouterState> router;
  vorl::router::RouteViewContext match;
};

// Builds a level's view: the page's entity with its state.
using RouteHandler = std::function<fw::AnyView(const RouteContext&, fw::Window&, fw::App&)>;
// The shell's handler also gets the outlet its page is drawn in.
using ShellHandler = std::function<fw::AnyView(const RouteContext&, fw::AnyView page_outlet,
                                               fw::Window&, fw::App&)>;

// The handlers of the route table's views. `pages` is indexed by `PageRoute`.
struct RouteHandlers {
  std::array<RouteHandler, 10> pages;
  RouteHandler reader;
  ShellHandler shell;
  RouteHandler not_found;
};

}  // namespace velpra::ui
