/*
 * Turns a route error into a view of its message, either at once or through a factory that builds
 * the view when asked.
 */
#include "ui-library/router/default_error.h"

#include "framework/element/div.h"
#include "framework/element/text.h"

namespace vorl::router {

fw::AnyElement DefaultError::render(fw::Window&, fw::Context<DefaultError>&) {
  return fw::AnyElement(fw::div().size_full().child(fw::AnyElement(fw::text(*text))));
}

fw::AnyView default_error_view(const RouteError& error, fw::App& app) {
  return fw::AnyView(app.new_entity<DefaultError>(DefaultError{route_error_message(error)}));
}

// The lambda holds a copy of the error, so the factory may outlive the reference passed in.
ViewFactory default_error_view_factory(const RouteError& error) {
  return std::make_shared<const ViewFactory::element_type>(
      [error](const RouteViewContext&, const fw::AnyView*, fw::Window&, fw::App& app) {
        return default_error_view(error, app);
      });
}

}  // namespace vorl::router
