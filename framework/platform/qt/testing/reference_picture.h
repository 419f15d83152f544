#pragma once
// Rendered frames against committed reference pictures in tests/data/render/. With
// VELPRA_UPDATE_RENDER_REFERENCES set the picture is written instead (look at it before
// committing it).

#include <string>

#include "framework/scene/scene.h"

namespace fw::testing {

// Compares with tests/data/render/NAME.png. Antialiased edges may differ a little between
// library builds, shapes may not: at most one channel in 500 pixels may differ by more than 12.
void expect_matches_reference(const fw::RgbaImage& image, const std::string& name);

// The part of `image` (a frame at scale 1) inside `bounds` grown by `margin` px on every side,
// rounded out to whole pixels and kept inside the image: one element's picture, not the window's.
fw::RgbaImage crop_to(const fw::RgbaImage& image, const fw::Bounds& bounds, float margin = 0);

}  // namespace fw::testing
