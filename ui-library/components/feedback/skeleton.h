#pragma once
// The loading placeholder: a box in the raised surface colour that pulses (its opacity dips to
// one half and back once per theme pulse period) until the content it stands for arrives. It
// keeps no state; the pulse is the library's repeating animation, which starts with the box's
// first frame and runs until it is no longer drawn. UI thread only.

#include <optional>
#include <utility>
#include <vector>

#include "framework/element/element.h"
#include "framework/style/style.h"
#include "framework/window/window.h"
#include "ui-library/theme/design.h"

namespace vorl::components {

struct Skeleton {
  std::optional<fw::StyleRefinement> style;  // merged last
  std::vector<fw::AnyElement> children;
  std::optional<float> width, height;  // px
  std::optional<fw::ElementId> id;
  bool rounded = false;  // fully rounded instead of the theme radius

  Skeleton&& with_id(fw::ElementId i) && { return (id = std::move(i), std::move(*this)); }
  Skeleton&& with_size(float w, float h) && { return (width = w, height = h, std::move(*this)); }
  Skeleton&& with_rounded(bool on = true) && { return (rounded = on, std::move(*this)); }
  Skeleton&& with_style(fw::StyleRefinement s) && {
    return (style = std::move(s), std::move(*this));
  }
  Skeleton&& child(fw::AnyElement c) && { return (children.push_back(std::move(c)), std::move(*this)); }

  fw::AnyElement render(fw::Window& window, fw::App& app) &&;
};

// The opacity change from 1 at `t` periods since the start: a triangle wave eased by
// cubic-bezier(0.4, 0, 0.6, 1), lowest (−0.5) at mid-period.
float skeleton_pulse_value(float t);

// How far the placeholder stands out from the page: 1 when it has children or a background of the
// caller's, else the largest RGB channel difference between the raised surface and the surface,
// at least 1/255.
float skeleton_contrast(const theme::ResolvedTheme& theme, bool has_children,
                        bool style_sets_background);

}  // namespace vorl::components
