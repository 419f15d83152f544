#pragma once
// `Switch`: the on/off toggle. A pill-shaped track whose round thumb slides to the end (200 ms)
// while the fill fades in when it turns on; an optional label and description, icons in the
// thumb and a loading state that makes it inert. It takes the keyboard focus like the checkbox
// (handle under the child id "focus", a tab stop while not inert) and Enter or Space toggle it.
// Its value is the caller's (`checked`), bound (`bound_value`) or kept under the child id
// "value". UI thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "framework/element/element.h"
#include "framework/element/element_id.h"
#include "ui-library/components/controllable.h"
#include "ui-library/components/form_field/context.h"
#include "ui-library/components/forms/size.h"
#include "ui-library/theme/design.h"

namespace vorl::components {

// Defaults for the switches below a provider, field by field from the innermost provider that
// sets it; never over a field the caller set.
struct SwitchDefaults {
  std::optional<ComponentSize> size;
  std::optional<theme::ColorRole> color;
};

using SwitchChange = std::function<void(bool on, fw::Window&, fw::App&)>;

struct Switch {
  std::optional<FormFieldContext> field;
  fw::ElementId id;
  std::string label;
  std::string loading_icon = "i-lucide-loader-circle";
  std::optional<std::string> description;
  std::optional<std::string> checked_icon, unchecked_icon;
  std::optional<std::string> accessible_label;
  std::optional<SignalBinding<bool>> bound_value;
  std::shared_ptr<const SwitchChange> on_change;
  bool default_value = false;
  bool disabled = false;
  bool loading = false;  // shows `loading_icon` and makes the switch inert
  bool required = false;
  bool color_set = false, size_set = false;
  std::optional<bool> checked;  // present: the caller owns the value
  ComponentSize size = ComponentSize::Md;
  theme::ColorRole color = theme::ColorRole::Primary;  // the track's colour while on

  Switch&& with_label(std::string text) && { return (label = std::move(text), std::move(*this)); }
  Switch&& with_description(std::string text) && {
    return (description = std::move(text), std::move(*this));
  }
  Switch&& with_accessible_label(std::string text) && {
    return (accessible_label = std::move(text), std::move(*this));
  }
  Switch&& with_checked_icon(std::string name) && {
    return (checked_icon = std::move(name), std::move(*this));
  }
  Switch&& with_unchecked_icon(std::string name) && {
    return (unchecked_icon = std::move(name), std::move(*this));
  }
  Switch&& with_loading_icon(std::string name) && {
    return (loading_icon = std::move(name), std::move(*this));
  }
  Switch&& with_on_change(SwitchChange f) && {
    on_change = std::make_shared<const SwitchChange>(std::move(f));
    return std::move(*this);
  }
  Switch&& with_bound_value(SignalBinding<bool> b) && {
    return (bound_value = std::move(b), std::move(*this));
  }
  Switch&& with_checked(bool on) && { return (checked = on, std::move(*this)); }
  Switch&& with_default_value(bool on) && { return (default_value = on, std::move(*this)); }
  Switch&& with_disabled(bool on) && { return (disabled = on, std::move(*this)); }
  Switch&& with_loading(bool on) && { return (loading = on, std::move(*this)); }
  Switch&& with_required(bool on) && { return (required = on, std::move(*this)); }
  Switch&& with_color(theme::ColorRole c) && {
    return (color = c, color_set = true, std::move(*this));
  }
  Switch&& with_size(ComponentSize s) && { return (size = s, size_set = true, std::move(*this)); }
  Switch&& with_field(FormFieldContext f) && { return (field = std::move(f), std::move(*this)); }

  fw::AnyElement render(fw::Window& window, fw::App& app) &&;
};

// A switch with this id and every other property at its default.
Switch new_switch(fw::ElementId id);

// Pixel sizes of a size step. The track is `thumb` + 4 high (2 px padding all round) and its free
// run, `track_width` − 4 − `thumb`, equals the thumb's diameter.
struct SwitchMetrics {
  float track_width, thumb, text, row;
};
SwitchMetrics switch_metrics(ComponentSize size);

}  // namespace vorl::components
