/*
 * Keeps focus handles in keyed element state and builds the label listener that focuses a given
 * handle.
 */
#include "ui-library/components/forms/shared.h"

#include <utility>

namespace vorl::components {

fw::FocusHandle use_keyed_focus_handle(const fw::ElementId& id, fw::Window& window, fw::App& app) {
  fw::Entity<fw::FocusHandle> kept =
      window.with_keyed_state<fw::FocusHandle>(id, app, create_keyed_focus_handle);
  // Returns a copy; the entity stays in keyed state, ready for the next render.
  return kept.read(app);
}

fw::FocusHandle create_keyed_focus_handle(fw::Context<fw::FocusHandle>&) {
  return fw::FocusHandle();
}

fw::EventHandler<fw::ClickEvent> focus_form_control(fw::FocusHandle control) {
  return [control = std::move(control)](const fw::ClickEvent&, fw::Window& window, fw::App&) {
    control.focus(window);
  };
}

}  // namespace vorl::components
