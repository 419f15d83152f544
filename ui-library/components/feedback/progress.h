#pragma once
// The progress bar: a rounded track with an indicator showing a value against a maximum, or a
// loop when no value is known; an optional status text follows the end of the fill and a list of
// step labels counts steps. A component; its only kept state is the tween of the shown fill
// ("percent" under its id). UI thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "framework/element/element.h"
#include "framework/window/window.h"
#include "ui-library/theme/design.h"

namespace vorl::components {

enum class ProgressAnimation : std::uint8_t {
  SlideForward = 0,
  SlideBackward = 1,
  Sweep = 2,
  Stretch = 3
};

// Provider defaults (`ComponentDefaults`): a colour and a size step.
struct ProgressDefaults {
  std::optional<theme::ColorRole> color;
  std::optional<std::uint8_t> size;
};

struct Progress {
  explicit Progress(fw::ElementId id) : id(std::move(id)) {}

  fw::ElementId id;
  std::optional<float> value;  // none: indeterminate
  std::variant<float, std::vector<std::string>> max = 100.0f;
  bool status = false;
  std::optional<std::string> status_text;
  bool inverted = false;
  bool vertical = false;
  theme::ColorRole color = theme::ColorRole::Primary;
  bool color_set = false;
  std::uint8_t size = 2;  // 0 to 6
  bool size_set = false;
  ProgressAnimation animation = ProgressAnimation::SlideForward;
  // Set and not zero (with motion allowed), a determinate fill runs out over this time: the
  // indicator slides toward the edge it fills from instead of gliding to new values.
  std::optional<fw::Duration> duration;

  Progress&& with_value(float v) && { return (value = v, std::move(*this)); }
  Progress&& with_color(theme::ColorRole c) && {
    return (color = c, color_set = true, std::move(*this));
  }
  Progress&& with_size(std::uint8_t s) && { return (size = s, size_set = true, std::move(*this)); }

  fw::AnyElement render(fw::Window& window, fw::App& app) &&;
};

// 100 for a maximum that is not positive and finite; max(n − 1, 1) for n step labels.
float progress_max(const std::variant<float, std::vector<std::string>>& max);
// The whole percentage of `value` (0 below 0, 100 above the maximum, halves away from zero).
float progress_percent(float value, float max);
// The covered part [a, b] of the track at cycle time t (0 to 1), each end clamped to 0..1.
std::pair<float, float> indeterminate_span(ProgressAnimation animation, float t);

}  // namespace vorl::components
