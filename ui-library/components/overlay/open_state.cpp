#include "ui-library/components/overlay/open_state.h"

#include <memory>
#include <utility>

namespace vorl::components {

OpenState use_controllable_open(const fw::ElementId& id, std::optional<bool> open,
                                std::optional<SignalBinding<bool>> open_model, bool default_open,
                                OpenSetter on_open_change, fw::Window& window, fw::App& app) {
  Controllable<bool> c;
  if (open_model) {
    c.bind(std::move(*open_model));
  } else if (open) {
    c.value = *open;
  } else {
    c.state = window.with_keyed_state<bool>(fw::child_id(id, "value"), app, default_open);
  }
  if (on_open_change) {
    c.on_change = std::make_shared<const Controllable<bool>::OnChange>(
        [f = std::move(on_open_change)](const bool& value, fw::Window& w, fw::App& a) {
          f(value, w, a);
        });
  }
  const bool now = current_controllable_value(c, app);
  // A controlled flag nobody listens to cannot change here: the setter has nothing to do, and a
  // steady render of such an overlay allocates nothing.
  if (!c.state && !c.binding && !c.on_change) return {now, [](bool, fw::Window&, fw::App&) {}};
  return {now, [c = std::move(c)](bool wanted, fw::Window& w, fw::App& a) {
            set_controllable(c, wanted, w, a);
          }};
}

}  // namespace vorl::components
