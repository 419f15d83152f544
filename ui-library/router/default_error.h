#pragma once
// The error view shown when neither the routes nor the router give one: the error's text, in a
// box that fills its outlet.

#include <memory>
#include <string>

#include "framework/app/app.h"
#include "framework/element/element.h"
#include "framework/window/view.h"
#include "ui-library/router/route.h"

namespace vorl::router {

struct DefaultError {
  std::shared_ptr<const std::string> text;
  fw::AnyElement render(fw::Window& window, fw::Context<DefaultError>& cx);
};

fw::AnyView default_error_view(const RouteError& error, fw::App& app);

// A factory that ignores the route context and makes `default_error_view`.
ViewFactory default_error_view_factory(const RouteError& error);

}  // namespace vorl::router
