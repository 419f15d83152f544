#pragma once
// A white 2 × 2 PNG registered as the embedded asset "cover.png", for tests that draw a picture
// which loads.

#include <cstdint>
#include <span>
#include <vector>

#include "base/images/png.h"
#include "framework/app/app.h"
#include "ui-library/components/image_loader.h"

namespace vorl::testing {

inline void register_test_cover(fw::App& app) {
  static const std::vector<std::uint8_t> kCover = [] {
    velpra::images::RgbaImage image{2, 2, std::vector<std::uint8_t>(16, 255)};
    return *velpra::images::encode_png(image);
  }();
  components::register_embedded_assets(app, {{"cover.png", std::span(kCover)}});
}

}  // namespace vorl::testing
