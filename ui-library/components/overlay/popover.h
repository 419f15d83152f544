#pragma once
// The floating panel: a trigger stays in the page and, while open, a content box floats beside it
// above the rest of the window. Opens by a press on the trigger or, in hover mode, by hovering it
// (a hover card); can sit at a window point, show an arrow, be modal (a window-wide blocker and
// focus held inside) and refuse dismissal. A component: state keyed under its id ("value",
// "layout", "presence", "focus", "hover"). UI thread only.

#include <chrono>
#include <optional>
#include <vector>

#include "framework/element/element.h"
#include "framework/window/window.h"
#include "ui-library/components/controllable.h"
#include "ui-library/components/overlay/building_blocks.h"
#include "ui-library/components/overlay/floating.h"
#include "ui-library/components/overlay/tooltip.h"

namespace vorl::components {

enum class PopoverMode : std::uint8_t { Press = 0, Hover = 1 };

struct Popover {
  explicit Popover(fw::ElementId id) : id(std::move(id)) {}

  fw::ElementId id;
  std::vector<fw::AnyElement> children;
  std::optional<float> content_width;
  fw::Duration open_delay{};
  fw::Duration close_delay{};
  std::optional<fw::AnyElement> trigger;
  std::optional<fw::AnyElement> custom_trigger;  // shown instead; the content takes no focus
  OpenSetter on_open_change;
  OverlayCallback on_close_prevented;
  std::optional<SignalBinding<bool>> open_binding;
  FloatingAnchor anchor;
  FloatingPlacement placement{8, 0, FloatingSide::Bottom, FloatingAlign::Center};
  bool default_open = false;
  PopoverMode mode = PopoverMode::Press;
  bool arrow = false;
  bool modal = false;
  bool dismissible = true;
  bool disabled = false;
  bool match_trigger_width = false;
  std::optional<bool> open;

  Popover&& child(fw::AnyElement c) && {
    return (children.push_back(std::move(c)), std::move(*this));
  }
  Popover&& with_trigger(fw::AnyElement t) && { return (trigger = std::move(t), std::move(*this)); }

  fw::AnyElement render(fw::Window& window, fw::App& app) &&;
};

}  // namespace vorl::components
