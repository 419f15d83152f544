#pragma once
// `Collapsible`: a trigger that opens and closes the content below it, the content's height
// easing between none and its natural height over 200 ms. The open flag is the caller's (a plain
// value or a bound signal) or kept by the collapsible. The trigger is a full-width button unless
// the caller builds one.
//
// A component: what outlives a frame is keyed element state under its id ("value", "trigger",
// "content"/"progress", "content"/"height"). UI thread only.

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "framework/element/element.h"
#include "framework/element/element_id.h"
#include "ui-library/components/controllable.h"
#include "ui-library/components/forms/shared.h"
#include "ui-library/components/motion/tween.h"

namespace vorl::components {

struct Collapsible {
  using OnChange = Controllable<bool>::OnChange;
  // Builds the caller's trigger for the open flag; called once per render.
  using Trigger = std::function<fw::AnyElement(bool open, fw::Window&, fw::App&)>;

  fw::ElementId id;
  std::string label;                // the default trigger's text; names a custom trigger
  std::optional<std::string> icon;  // the default trigger's trailing icon
  bool rotate_icon = false;         // turn that icon half round while open
  Trigger trigger;                  // empty: the default trigger
  std::vector<fw::AnyElement> children;
  std::optional<SignalBinding<bool>> bound_value;
  std::optional<bool> open;  // the caller's flag
  bool default_open = false;
  std::shared_ptr<const OnChange> on_change;
  bool disabled = false;
  bool unmount_when_closed = true;  // off: closed content stays built (with its state), hidden

  Collapsible&& with_label(std::string text) && {
    return (label = std::move(text), std::move(*this));
  }
  Collapsible&& with_icon(std::string name) && {
    return (icon = std::move(name), std::move(*this));
  }
  Collapsible&& with_rotate_icon(bool on) && { return (rotate_icon = on, std::move(*this)); }
  Collapsible&& with_trigger(Trigger t) && { return (trigger = std::move(t), std::move(*this)); }
  Collapsible&& child(fw::AnyElement e) && {
    children.push_back(std::move(e));
    return std::move(*this);
  }
  Collapsible&& with_bound_value(SignalBinding<bool> b) && {
    return (bound_value = std::move(b), std::move(*this));
  }
  Collapsible&& with_open(bool on) && { return (open = on, std::move(*this)); }
  Collapsible&& with_default_open(bool on) && { return (default_open = on, std::move(*this)); }
  Collapsible&& with_on_change(OnChange f) && {
    on_change = std::make_shared<const OnChange>(std::move(f));
    return std::move(*this);
  }
  Collapsible&& with_disabled(bool on) && { return (disabled = on, std::move(*this)); }
  Collapsible&& with_unmount_when_closed(bool on) && {
    return (unmount_when_closed = on, std::move(*this));
  }

  fw::AnyElement render(fw::Window& window, fw::App& app) &&;
};

// The collapsible's element: the trigger, then the content while it is open or animating (or
// hidden when it stays mounted).
fw::AnyElement render_collapsible(Collapsible c, fw::Window& window, fw::App& app);

// A collapsible with this id and trigger text, closed, everything else at its default.
Collapsible new_collapsible(fw::ElementId id, std::string label);

// A trigger's click: asks for the opposite of the flag the render drew.
void toggle_collapsible(const ControllableSetter<bool>& setter, fw::Window& window, fw::App& app);

// The content clip's measurement: keeps the first child's height (none with no children) and
// notifies, so the view draws again, only when it differs from the kept one.
void store_collapse_height(const fw::Entity<motion::CollapseHeight>& height,
                           std::span<const fw::Bounds> children, fw::App& app);

}  // namespace vorl::components
