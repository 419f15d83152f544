/*
 * Pins to_grey to bytes worked out by hand.
 */
#include "base/images/pixels.h"

#include <gtest/gtest.h>

namespace velpra::images {
namespace {

TEST(ToGrey, WeighsChannelsByBt709AndIgnoresAlpha) {
  // White, black, red, green, blue and a mix; alpha 0 and 17 on the last two would show if it
  // counted.
  const RgbaImage image{6, 1, {255, 255, 255, 255, 0, 0, 0,   255, 255, 0,   0,   255,
                               0,   255, 0,   255, 0, 0, 255, 0,   100, 150, 200, 17}};
  const GreyImage grey = to_grey(image);
  EXPECT_EQ(grey.width, 6u);
  EXPECT_EQ(grey.height, 1u);
  // 0.2126, 0.7152 and 0.0722 of 255; 100/150/200 gives 142.98.
  EXPECT_EQ(grey.pixels, (std::vector<std::uint8_t>{255, 0, 54, 182, 18, 143}));
}

}  // namespace
}  // namespace velpra::images
