#pragma once
// `Checkbox`: the two- or three-state check control. A small box with a check or dash icon, an
// optional label, description and icon, in a plain list look or a bordered card look; toggles on
// a click or on Enter/Space while focused. Its value is the caller's (`checked`), bound to app
// state (`bound_value`) or kept by the box under the child id "value"; its focus handle lives
// under "focus". UI thread only.

#include <cstdint>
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

// The accessibility toggle state uses the same three values (false, true, mixed).
enum class CheckState : std::uint8_t { Unchecked = 0, Checked = 1, Indeterminate = 2 };

// List is a plain row; any other value draws the bordered card.
enum class CheckboxVariant : std::uint8_t { List = 0, Card = 1 };
enum class CheckboxIndicator : std::uint8_t { Start = 0, End = 1, Hidden = 2 };

// Defaults for the checkboxes below a provider; each field is taken from the innermost provider
// that sets it, and never replaces a field the caller set.
struct CheckboxDefaults {
  std::optional<CheckboxVariant> variant;
  std::optional<ComponentSize> size;
  std::optional<theme::ColorRole> color;
};

using CheckboxChange = std::function<void(bool checked, fw::Window&, fw::App&)>;

struct Checkbox {
  std::optional<FormFieldContext> field;
  fw::ElementId id;
  std::string label;
  std::string indeterminate_icon = "i-lucide-minus";
  std::optional<std::string> accessible_label;
  std::optional<std::string> description;
  std::optional<std::string> icon;  // in the box when checked ("i-lucide-check" without it)
  std::shared_ptr<const CheckboxChange> on_change;  // true exactly when the new state is checked
  std::optional<SignalBinding<CheckState>> bound_value;
  bool disabled = false;
  bool required = false;
  bool highlight = false;  // the accent border, as if focused
  bool color_set = false, variant_set = false, size_set = false;
  CheckState default_value = CheckState::Unchecked;
  CheckboxVariant variant = CheckboxVariant::List;
  CheckboxIndicator indicator = CheckboxIndicator::Start;
  std::optional<CheckState> checked;  // present: the caller owns the value
  ComponentSize size = ComponentSize::Md;
  theme::ColorRole color = theme::ColorRole::Primary;

  Checkbox&& with_label(std::string text) && { return (label = std::move(text), std::move(*this)); }
  Checkbox&& with_description(std::string text) && {
    return (description = std::move(text), std::move(*this));
  }
  Checkbox&& with_accessible_label(std::string text) && {
    return (accessible_label = std::move(text), std::move(*this));
  }
  Checkbox&& with_icon(std::string name) && { return (icon = std::move(name), std::move(*this)); }
  Checkbox&& with_indeterminate_icon(std::string name) && {
    return (indeterminate_icon = std::move(name), std::move(*this));
  }
  Checkbox&& with_on_change(CheckboxChange f) && {
    on_change = std::make_shared<const CheckboxChange>(std::move(f));
    return std::move(*this);
  }
  Checkbox&& with_bound_value(SignalBinding<CheckState> b) && {
    return (bound_value = std::move(b), std::move(*this));
  }
  Checkbox&& with_checked(CheckState s) && { return (checked = s, std::move(*this)); }
  Checkbox&& with_default_value(CheckState s) && { return (default_value = s, std::move(*this)); }
  Checkbox&& with_disabled(bool on) && { return (disabled = on, std::move(*this)); }
  Checkbox&& with_required(bool on) && { return (required = on, std::move(*this)); }
  Checkbox&& with_highlight(bool on) && { return (highlight = on, std::move(*this)); }
  Checkbox&& with_indicator(CheckboxIndicator i) && { return (indicator = i, std::move(*this)); }
  Checkbox&& with_color(theme::ColorRole c) && {
    return (color = c, color_set = true, std::move(*this));
  }
  Checkbox&& with_variant(CheckboxVariant v) && {
    return (variant = v, variant_set = true, std::move(*this));
  }
  Checkbox&& with_size(ComponentSize s) && { return (size = s, size_set = true, std::move(*this)); }
  Checkbox&& with_field(FormFieldContext f) && { return (field = std::move(f), std::move(*this)); }

  fw::AnyElement render(fw::Window& window, fw::App& app) &&;
};

// A checkbox with this id and every other property at its default.
Checkbox new_checkbox(fw::ElementId id);

// The state after a click on a box showing `shown`: checked goes to unchecked, anything else
// (indeterminate too) to checked.
CheckState toggled_check_state(CheckState shown);

// Pixel sizes of a size step.
struct CheckboxMetrics {
  float box, box_icon, text, row, column_icon;  // box_icon is also the card's padding
};
CheckboxMetrics checkbox_metrics(ComponentSize size);

}  // namespace vorl::components
