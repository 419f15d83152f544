#pragma once
// The repeating animation: an element whose opacity follows a value function of the time since
// it was first drawn, counted in periods. The progress lives in keyed element state under the
// animation's key, so it starts again when the element was not drawn for a frame. Sampled at
// paint: animation frames render no view. UI thread only.

#include <optional>
#include <source_location>

#include "framework/element/element.h"

namespace vorl::motion {

// The change of the element's opacity from 1 at `progress` periods since the start.
using RepeatingValue = float (*)(float progress);

// The smallest change of opacity that shows on an element of `contrast` against what lies under
// it (1/255 of a colour channel); `contrast` is clamped to 1/255 .. 1.
float repeating_opacity_step(float contrast);

// `opacity` moved toward 1 onto the steps `repeating_opacity_step(contrast)` apart, so that frames
// between two steps look alike and are not painted again.
float repeating_opacity_at_contrast(float opacity, float contrast);

// Wraps `element` in a repeating animation of `period_s` seconds. `contrast` (1/255 .. 1) is how
// far the element stands out from what lies under it: its opacity moves in steps that show at
// that contrast. The key: `key` when given, else the element's own id, else `site`, the call site in
// the library's source (one key shared by every element wrapped there without an id). A period
// that is not above 0 leaves the element as it is.
fw::AnyElement with_repeating_animation(
    fw::AnyElement element, RepeatingValue value, float period_s, float contrast,
    std::optional<fw::ElementId> key = std::nullopt,
    std::source_location site = std::source_location::current());

}  // namespace vorl::motion
