#include "framework/platform/svg_raster.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <filesystem>
#include <fstream>

#include "framework/platform/qt/testing/offscreen.h"

namespace fw {
namespace {

// How many pixels have exactly this premultiplied BGRA colour.
int count(const RenderImage& image, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
  int n = 0;
  const auto& px = image.frames.at(0).bgra;
  for (std::size_t i = 0; i + 3 < px.size(); i += 4) {
    if (px[i] == b && px[i + 1] == g && px[i + 2] == r && px[i + 3] == 255) ++n;
  }
  return n;
}

QByteArray green_png() {
  QImage green(4, 4, QImage::Format_ARGB32);
  green.fill(QColor(0, 255, 0));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  green.save(&buffer, "PNG");
  return bytes;
}

TEST(SvgRaster, DrawsAtThePixelSize) {
  testing::offscreen_platform();
  auto red = rasterize_svg(
      R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 2 2"><rect width="2" height="2" fill="#f00"/></svg>)",
      8, 6);
  ASSERT_TRUE(red) << red.error();
  EXPECT_EQ((*red)->width, 8u);
  EXPECT_EQ((*red)->height, 6u);
  EXPECT_GT(count(**red, 0, 0, 255), 0);
  EXPECT_FALSE(rasterize_svg("this is no picture", 8, 8));
  EXPECT_FALSE(rasterize_svg("<svg xmlns=\"http://www.w3.org/2000/svg\"/>", 0, 8));
}

TEST(SvgRaster, ALocalFileNamedByAnImageIsNeverRead) {
  testing::offscreen_platform();
  const auto dir = std::filesystem::temp_directory_path() / "velpra-svg-raster-test";
  std::filesystem::create_directories(dir);
  const auto file = dir / "green.png";
  const QByteArray png = green_png();
  std::ofstream(file, std::ios::binary).write(png.constData(), png.size());
  const std::string head =
      R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" viewBox="0 0 4 4">)";
  auto from_file = rasterize_svg(
      head + R"(<image width="4" height="4" xlink:href=")" + file.string() + R"("/></svg>)", 16,
      16);
  ASSERT_TRUE(from_file) << from_file.error();
  EXPECT_EQ(count(**from_file, 0, 255, 0), 0);
  // The same picture inside the document is drawn, so the file's absence above is the stripping.
  auto inline_png =
      rasterize_svg(head + R"(<image width="4" height="4" xlink:href="data:image/png;base64,)" +
                        png.toBase64().toStdString() + R"("/></svg>)",
                    16, 16);
  ASSERT_TRUE(inline_png) << inline_png.error();
  EXPECT_GT(count(**inline_png, 0, 255, 0), 0);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace fw
