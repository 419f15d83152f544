#include "ui-library/components/forms/shared.h"

namespace vorl::components {

fw::FocusHandle use_keyed_focus_handle(const fw::ElementId& id, fw::Window& window, fw::App& app) {
  fw::Entity<fw::FocusHandle> kept = window.with_keyed_state<fw::FocusHandle>(
      id, app, [](fw::Context<fw::FocusHandle>&) { return fw::FocusHandle(); });
  return kept.read(app);
}

}  // namespace vorl::components
