#pragma once
// Whether an overlay is open: from a bound open model, a caller-controlled flag, or a flag the
// overlay keeps itself (under its id and "value", starting at `default_open`). Every opening and
// closing goes through the one setter, which does nothing for the value the overlay already has
// and otherwise writes the model or the kept flag and then tells `on_open_change`. UI thread only.

#include <optional>

#include "framework/element/element_id.h"
#include "framework/window/window.h"
#include "ui-library/components/controllable.h"
#include "ui-library/components/overlay/building_blocks.h"

namespace vorl::components {

struct OpenState {
  bool open = false;
  OpenSetter set_open;
};

// Called once per render, before anything that depends on the flag.
OpenState use_controllable_open(const fw::ElementId& id, std::optional<bool> open,
                                std::optional<SignalBinding<bool>> open_model, bool default_open,
                                OpenSetter on_open_change, fw::Window& window, fw::App& app);

}  // namespace vorl::components
