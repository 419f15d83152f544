/*
 * Checks the page measurements on synthetic images whose results can be worked out by hand. Pages
 * start as one uniform grey and rectangles are painted over them, which puts single pixels and
 * grey levels right at the thresholds.
 */
#include "src/images/page_analysis.h"

#include <gtest/gtest.h>

namespace velpra::images {
namespace {

GreyImage filled(std::uint32_t w, std::uint32_t h, std::uint8_t value) {
  return {w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h, value)};
}

// Fills columns x0 to x1 − 1 of rows y0 to y1 − 1; the rectangle must lie inside the image, as
// nothing is clipped.
void paint(GreyImage& img, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1,
           std::uint8_t value) {
  for (std::uint32_t y = y0; y < y1; ++y) {
    for (std::uint32_t x = x0; x < x1; ++x)
      img.pixels[static_cast<std::size_t>(y) * img.width + x] = value;
  }
}

TEST(PageAnalysis, BlockAndEdgeBandMeans) {
  GreyImage img = filled(64, 48, 0);
  paint(img, 0, 0, 4, 1, 200);
  paint(img, 4, 0, 8, 1, 100);
  // 1200 over 64 pixels is 18.75, which the shift cuts to 18.
  EXPECT_EQ(block_mean(img, 0, 0), (4 * 200 + 4 * 100) >> 6);
  EXPECT_EQ(block_mean(img, 56, 40), 0);
  EXPECT_EQ(block_mean(img, 57, 0), 0) << "a block past the edge";
  // This x is 2³² − 8, so x + 8 would wrap to 0 and look as if it fitted.
  EXPECT_EQ(block_mean(img, 4'294'967'288u, 0), 0);
  // A 48-row image: one row per band.
  EXPECT_EQ(edge_band_mean(img, 0, 0), 200);
  // Columns 2 to 5 straddle both patches: (200 + 200 + 100 + 100) / 4.
  EXPECT_EQ(edge_band_mean(img, 2, 0), 150);
  EXPECT_EQ(edge_band_mean(img, 0, 1), 0);
  EXPECT_EQ(edge_band_mean(img, 61, 0), 0) << "columns past the edge";
  // Here x + 4 is what would wrap to 0.
  EXPECT_EQ(edge_band_mean(img, 4'294'967'292u, 0), 0);
}

TEST(PageAnalysis, TrimsPlainMarginsAroundTheDrawingWithinAQuarter) {
  GreyImage img = filled(1000, 1000, 255);
  paint(img, 400, 200, 600, 800, 0);
  const auto rect = detect_page_margins(img);
  ASSERT_TRUE(rect);
  // Rows: the drawing's 200..800 padded by 10; columns: a quarter at most (250, 750), padded.
  EXPECT_EQ(*rect, (MarginRect{0.24f, 0.19f, 0.76f, 0.81f}));

  // On a dark page the corners of 10 make anything above 50 content, so the cut falls at 100 and
  // 900 before the padding of 10.
  GreyImage dark = filled(1000, 1000, 10);
  paint(dark, 100, 100, 900, 900, 200);
  EXPECT_EQ(detect_page_margins(dark), (MarginRect{0.09f, 0.09f, 0.91f, 0.91f}));
}

TEST(PageAnalysis, LeavesPagesThatAreNotPlainlyMargined) {
  EXPECT_FALSE(detect_page_margins(filled(63, 1000, 255)));
  EXPECT_FALSE(detect_page_margins(filled(1000, 63, 255)));

  GreyImage grey_corner = filled(1000, 1000, 255);
  paint(grey_corner, 400, 300, 600, 700, 0);
  // At 224 the corner just misses light and is far too bright for dark; without it this page would
  // have margins to cut.
  paint(grey_corner, 0, 0, 8, 8, 224);
  EXPECT_FALSE(detect_page_margins(grey_corner));

  // Content up to a 1-pixel border (the corner blocks white so the page counts as light).
  GreyImage border = filled(1000, 1000, 255);
  paint(border, 1, 1, 999, 999, 0);
  for (auto [x, y] : {std::pair{0u, 0u}, {992u, 0u}, {0u, 992u}, {992u, 992u}}) {
    paint(border, x, y, x + 8, y + 8, 255);
  }
  // The scans stop 1 pixel in on each side, and the padding of 10 takes the rectangle back to the
  // whole page.
  EXPECT_FALSE(detect_page_margins(border));
}

TEST(PageAnalysis, ARowNeedsMoreThanTheThresholdOfDifferingPixels) {
  GreyImage img = filled(1000, 1000, 255);
  paint(img, 100, 200, 900, 800, 0);
  paint(img, 300, 100, 306, 101, 0);  // 6 = ⌊1000 / 200⌋ + 1 differing pixels: still margin
  paint(img, 306, 100, 307, 101, 215);  // 40 away from white does not differ
  EXPECT_FLOAT_EQ(detect_page_margins(img)->top, 0.19f);
  paint(img, 306, 100, 307, 101, 214);  // 41 away does: the seventh makes the row content
  EXPECT_FLOAT_EQ(detect_page_margins(img)->top, 0.09f);
}

TEST(PageAnalysis, EdgeCorrelation) {
  EdgeBands rise{};
  EdgeBands brighter{};
  EdgeBands mirror{};
  EdgeBands flat{};
  for (std::size_t i = 0; i < kEdgeBands; ++i) {
    // Values stay between 50 and 149, so neither adding 60 nor subtracting from 200 leaves the
    // range of a byte. A shift keeps the deviations from the mean and the mirror negates them,
    // hence 1 and −1.
    rise[i] = static_cast<std::uint8_t>(50 + (i * 37) % 100);
    brighter[i] = static_cast<std::uint8_t>(rise[i] + 60);
    mirror[i] = static_cast<std::uint8_t>(200 - rise[i]);
    flat[i] = 128;
  }
  EXPECT_FLOAT_EQ(edge_correlation(rise, brighter), 1.0f);
  EXPECT_FLOAT_EQ(edge_correlation(rise, mirror), -1.0f);
  EXPECT_EQ(edge_correlation(rise, flat), 0.0f);
  EXPECT_EQ(edge_correlation(flat, flat), 0.0f);
}

}  // namespace
}  // namespace velpra::images
