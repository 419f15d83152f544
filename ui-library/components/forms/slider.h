#pragma once
// `Slider`: one or more thumbs on a track, for a number or a range. Thumbs move by pointer press
// and drag, by keys on a focused thumb and by accessibility actions; every path ends in the value
// rules of `slider_values.h`. A component: what outlives a frame is keyed element state under its
// id ("value" while it keeps its values itself, "pointer", and one focus handle per thumb under
// "0", "1", …). UI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/element/element.h"
#include "framework/element/element_id.h"
#include "framework/style/style.h"
#include "framework/window/window.h"
#include "ui-library/components/controllable.h"
#include "ui-library/components/form_field/context.h"
#include "ui-library/components/form_field/focus_events.h"
#include "ui-library/components/forms/size.h"
#include "ui-library/components/forms/slider_values.h"
#include "ui-library/theme/design.h"

namespace vorl::components {

// Colour and size for the sliders below a provider; a slider keeps what its caller set.
struct SliderDefaults {
  std::optional<theme::ColorRole> color;
  std::optional<ComponentSize> size;
};

using SliderValues = std::vector<double>;
using SliderOnChange = Controllable<SliderValues>::OnChange;

struct Slider {
  fw::ElementId id;
  double min = 0, max = 100, step = 1;
  std::uint64_t min_steps_between_thumbs = 0;
  std::optional<SliderValues> value;  // controlled
  SliderValues default_value;         // kept by the slider itself when neither is given
  std::optional<SignalBinding<SliderValues>> bound_value;  // wins over `value`
  std::shared_ptr<const SliderOnChange> on_change;
  bool vertical = false;
  bool inverted = false;  // values grow from the right, or from the top
  bool disabled = false;
  bool tooltip = false;  // the value bubble under the focused or dragged thumb
  ComponentSize size = ComponentSize::Md;
  theme::ColorRole color = theme::ColorRole::Primary;
  bool size_set = false, color_set = false;  // set by the caller: provider defaults leave them
  std::optional<std::string> label;
  std::optional<FormFieldContext> field;
  std::optional<fw::StyleRefinement> style;

  Slider&& with_range(double lo, double hi) && { return (min = lo, max = hi, std::move(*this)); }
  Slider&& with_step(double s) && { return (step = s, std::move(*this)); }
  Slider&& with_min_steps_between_thumbs(std::uint64_t n) && {
    return (min_steps_between_thumbs = n, std::move(*this));
  }
  Slider&& with_value(SliderValues v) && { return (value = std::move(v), std::move(*this)); }
  Slider&& with_default_value(SliderValues v) && {
    return (default_value = std::move(v), std::move(*this));
  }
  Slider&& with_bound_value(SignalBinding<SliderValues> b) && {
    return (bound_value = std::move(b), std::move(*this));
  }
  Slider&& with_on_change(SliderOnChange f) && {
    on_change = std::make_shared<const SliderOnChange>(std::move(f));
    return std::move(*this);
  }
  Slider&& with_vertical(bool on) && { return (vertical = on, std::move(*this)); }
  Slider&& with_inverted(bool on) && { return (inverted = on, std::move(*this)); }
  Slider&& with_disabled(bool on) && { return (disabled = on, std::move(*this)); }
  Slider&& with_tooltip(bool on) && { return (tooltip = on, std::move(*this)); }
  Slider&& with_size(ComponentSize s) && { return (size = s, size_set = true, std::move(*this)); }
  Slider&& with_color(theme::ColorRole c) && {
    return (color = c, color_set = true, std::move(*this));
  }
  Slider&& with_label(std::string text) && { return (label = std::move(text), std::move(*this)); }
  Slider&& with_field(FormFieldContext f) && { return (field = std::move(f), std::move(*this)); }
  Slider&& with_style(fw::StyleRefinement s) && { return (style = std::move(s), std::move(*this)); }

  fw::AnyElement render(fw::Window& window, fw::App& app) &&;
};

// A slider with this id and every other property at its default.
Slider new_slider(fw::ElementId id);

// The slider controlled at the one value `value`.
Slider slider_set_value(Slider slider, double value);

// Track thickness and thumb diameter of a size step, in px.
struct SliderMetrics {
  float track, thumb;
};
SliderMetrics slider_metrics(ComponentSize size);

// The drag's preview: an empty element, so nothing follows the pointer.
fw::AnyElement new_slider_drag_preview(const SliderDragPreview& drag, fw::Window& window,
                                       fw::App& app);

}  // namespace vorl::components
