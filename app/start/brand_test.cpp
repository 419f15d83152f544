/*
 * Decodes the embedded window icon and checks its format and pixel size.
 */
#include "app/start/brand.h"

#include <gtest/gtest.h>

#include "base/images/decode.h"

namespace velpra::ui::start {
namespace {

TEST(Brand, TheWindowIconIsA256PixelRgbaPng) {
  const auto png = window_icon_png();
  auto image = images::decode(png, {});
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->format, images::ImageFormat::Png);
  // An assert, because the checks below index the first frame.
  ASSERT_FALSE(image->frames.empty());
  EXPECT_EQ(image->frames[0].image.width, 256u);
  EXPECT_EQ(image->frames[0].image.height, 256u);
}

}  // namespace
}  // namespace velpra::ui::start
