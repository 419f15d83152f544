// "Copy as image": the crop of the chart's rectangle with its margin, and the copy on the virtual
// clock through a fake native window that answers with a frame of the size a case names.

#include "ui-library/components/chart/cartesian/image_copy.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/images/decode.h"
#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/testing/fake_clipboard.h"
#include "framework/testing/fake_platform_window.h"
#include "framework/window/window_host.h"
#include "ui-library/components/chart/cartesian/chart.h"
#include "ui-library/use/system.h"

namespace vorl::components {
namespace {

using namespace std::chrono_literals;

TEST(ChartImageCopy, TheCropKeepsAMarginCutToTheFrame) {
  // The fifth row shows the truncation at scale 1.25 with a margin of 15: left 12.875 − 15 is held
  // at 0, top 25.75 − 15 = 10.75 gives 10, right 75.625 + 15 = 90.625 gives 90. With a NaN origin
  // left and right both become 0, so the crop is empty.
  struct Case {
    fw::Bounds bounds;
    float scale;
    std::uint32_t width, height;
    std::optional<ChartImageCrop> crop;
  } cases[] = {
      {{{100, 50}, {400, 300}}, 1.5f, 1770, 1140, ChartImageCrop{132, 57, 768, 543}},
      {{{4, 4}, {100, 100}}, 1, 1180, 760, ChartImageCrop{0, 0, 116, 116}},
      {{{1000, 600}, {300, 300}}, 1, 1180, 760, ChartImageCrop{988, 588, 1180, 760}},
      {{{1300, 100}, {100, 100}}, 1, 1180, 760, std::nullopt},
      {{{10.3f, 20.6f}, {50.2f, 40.1f}}, 1.25f, 1180, 760, ChartImageCrop{0, 10, 90, 90}},
      {{{-500, -500}, {100, 100}}, 1, 1180, 760, std::nullopt},
      {{{NAN, 0}, {100, 100}}, 1, 1180, 760, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chart_image_crop(c.bounds, c.scale, c.width, c.height), c.crop)
        << c.bounds.origin.x << "," << c.bounds.origin.y;
  }
}

// Only gives the window something to show: the copied pixels come from the picture set on the fake
// platform window.
struct ImageCopyRoot {
  fw::AnyElement render(fw::Window&, fw::Context<ImageCopyRoot>&) { return fw::div().size_full(); }
};

// A window of the fake platform whose frame is a picture of `size` (every pixel tells its place).
struct CopyFixture {
  fw::TestApp t;
  std::shared_ptr<fw::testing::FakeWindowPlatform> platform;
  std::shared_ptr<fw::testing::FakeClipboard> clipboard =
      std::make_shared<fw::testing::FakeClipboard>();
  fw::WindowHandle handle;
  fw::RgbaImage frame;

  // The fake platform goes in before the window is opened, because the window has to come from it;
  // only then does last() have a window to refresh and to hand the picture to.
  CopyFixture(fw::Size size, float scale) {
    platform = fw::testing::install_fake_windows(t.app(), {.size = size, .scale = scale});
    t.update([&](fw::App& a) { use::set_clipboard(a, clipboard); });
    handle = *t.update([](fw::App& a) {
      return fw::open_window(a, {.title = "Charts"}, [](fw::Window&, fw::App& a2) {
        return fw::AnyView(a2.new_entity<ImageCopyRoot>(ImageCopyRoot{}));
      });
    });
    platform->last()->refresh();
    // The picture is in device pixels, as a real frame is: 1180 × 760 at 1.5 gives 1770 × 1140.
    frame.width = static_cast<std::uint32_t>(size.width * scale);
    frame.height = static_cast<std::uint32_t>(size.height * scale);
    frame.pixels.resize(std::size_t{frame.width} * frame.height * 4);
    for (std::size_t i = 0; i < frame.pixels.size(); i += 4) {
      const std::size_t p = i / 4;
      // Red and green hold the column and row modulo 256, so a crop shifted by one pixel does not
      // compare equal. In a frame 1770 wide, column 300 of row 1 is pixel 2070: red 44, green 1,
      // blue 154, alpha 150. Alpha varies from 128 to 255, so a lost alpha channel shows too.
      frame.pixels[i] = static_cast<std::uint8_t>(p % frame.width);
      frame.pixels[i + 1] = static_cast<std::uint8_t>(p / frame.width);
      frame.pixels[i + 2] = static_cast<std::uint8_t>(p * 7);
      frame.pixels[i + 3] = static_cast<std::uint8_t>(128 + p % 128);
    }
    platform->last()->set_frame_picture(frame);
  }

  // Runs the menu entry's handler as the chart would. The cell dies when this returns, long before
  // the capture, which works because the handler copies the rectangle out of it.
  void copy(std::optional<fw::Bounds> bounds) {
    auto cell = std::make_shared<PlotGeometry>();
    cell->chart_bounds = bounds;
    (void)fw::update_window(t.app(), handle, [&](fw::Window& w, fw::PlatformWindow&, fw::App& a) {
      spawn_chart_image_copy(cell, w, a);
    });
  }
};

// The PNG's chunk types in order.
std::vector<std::string> png_chunks(const std::vector<std::uint8_t>& png) {
  std::vector<std::string> out;
  // Starts after the 8 byte signature. The condition keeps the length and type of the next chunk
  // inside the data.
  for (std::size_t at = 8; at + 8 <= png.size();) {
    const std::size_t length = (std::size_t{png[at]} << 24) | (std::size_t{png[at + 1]} << 16) |
                               (std::size_t{png[at + 2]} << 8) | png[at + 3];
    out.emplace_back(reinterpret_cast<const char*>(&png[at + 4]), 4);
    // A chunk is 4 bytes of length, 4 of type, its data and a 4 byte checksum: IHDR at 8 has 13
    // bytes of data, so the next chunk starts at 33.
    at += 12 + length;
  }
  return out;
}

TEST(ChartImageCopy, AfterTheWaitTheCropGoesToTheClipboardAsRgbaPng) {
  CopyFixture f({1180, 760}, 1.5f);
  f.copy(fw::Bounds{{100, 50}, {400, 300}});
  f.t.advance_clock(249ms);
  EXPECT_TRUE(f.clipboard->writes().empty()) << "nothing before 250 ms";
  f.t.advance_clock(1ms);
  ASSERT_EQ(f.clipboard->writes().size(), 1u);
  const std::vector<std::uint8_t>& png = f.clipboard->writes()[0].png;
  std::vector<std::string> chunks = png_chunks(png);
  ASSERT_GE(chunks.size(), 3u);
  EXPECT_EQ(chunks.front(), "IHDR");
  EXPECT_EQ(chunks.back(), "IEND");
  // Nothing but image data may stand between the first and last chunk, so the file carries no
  // metadata.
  for (std::size_t i = 1; i + 1 < chunks.size(); ++i) EXPECT_EQ(chunks[i], "IDAT");
  // The signature, the length and type of IHDR, and its width and height take 8 bytes each, which
  // puts the bit depth at 24.
  EXPECT_EQ(png[24], 8);  // bit depth
  EXPECT_EQ(png[25], 6);  // RGBA
  auto decoded = velpra::images::decode(png);
  ASSERT_TRUE(decoded);
  const velpra::images::RgbaImage& got = decoded->frames[0].image;
  // The crop is written out rather than computed, so a wrong rectangle fails here as well; 768 −
  // 132 and 543 − 57 give the size below.
  const fw::RgbaImage want = crop_frame(f.frame, {132, 57, 768, 543});
  EXPECT_EQ(got.width, 636u);
  EXPECT_EQ(got.height, 486u);
  EXPECT_EQ(got.pixels, want.pixels);
}

// An outside checker reads the picture as a sound PNG.
TEST(ChartImageCopy, PngcheckAcceptsThePicture) {
  if (std::system("command -v pngcheck > /dev/null 2>&1") != 0) {
    GTEST_SKIP() << "pngcheck is not installed";
  }
  CopyFixture f({1180, 760}, 2);
  f.copy(fw::Bounds{{4, 4}, {100, 100}});
  f.t.advance_clock(250ms);
  ASSERT_EQ(f.clipboard->writes().size(), 1u);
  const std::vector<std::uint8_t>& png = f.clipboard->writes()[0].png;
  // The process id keeps test runs going on at the same time from sharing a file.
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("velpra-chart-copy-" + std::to_string(::getpid()) + ".png");
  {
    // The enclosing block closes the stream, so all bytes are in the file before pngcheck opens
    // it.
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  }
  const int status = std::system(("pngcheck -q '" + file.string() + "' > /dev/null 2>&1").c_str());
  // The encoder chooses each row's filter: not every row is filtered with Up.
  std::string listing;
  if (FILE* out = ::popen(("pngcheck -vv '" + file.string() + "' 2>&1").c_str(), "r")) {
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, out)) > 0) listing.append(buffer, got);
    (void)::pclose(out);
  }
  // Removed before the assertions, since a failing ASSERT leaves the test at once and would leave
  // the file behind.
  std::filesystem::remove(file);
  EXPECT_EQ(status, 0);
  // The filter digits are read from the line after this heading up to the next bracket; a missing
  // heading or bracket fails the test instead of passing on an empty set.
  const std::size_t filters = listing.find("row filters");
  ASSERT_NE(filters, std::string::npos) << listing;
  const std::size_t from = listing.find('\n', filters);
  const std::size_t to = listing.find('(', from);
  ASSERT_NE(to, std::string::npos) << listing;
  std::set<char> kinds;
  for (char c : listing.substr(from, to - from)) {
    if (c >= '0' && c <= '4') kinds.insert(c);
  }
  EXPECT_FALSE(kinds.empty()) << listing;
  // Type 2 is Up; a set holding only that would mean one fixed filter for all rows.
  EXPECT_NE(kinds, std::set<char>{'2'}) << listing;
}

TEST(ChartImageCopy, NothingHappensWithoutBoundsOrOnceTheWindowClosed) {
  CopyFixture f({1180, 760}, 1);
  ::testing::internal::CaptureStderr();
  f.copy(std::nullopt);
  f.t.advance_clock(300ms);
  f.copy(fw::Bounds{{10, 10}, {100, 100}});
  f.t.advance_clock(100ms);
  // Closed 100 ms into the wait, so the task wakes up to an expired token and must not touch the
  // window.
  f.t.update([&](fw::App& a) { fw::remove_window(a, f.handle); });
  f.t.advance_clock(300ms);
  EXPECT_TRUE(f.clipboard->writes().empty());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(ChartImageCopy, FailuresWriteOneLineAndLeaveTheClipboard) {
  CopyFixture f({1180, 760}, 1);
  ::testing::internal::CaptureStderr();
  // The frame renders here, but the crop would start at 1300 − 12 = 1288, past its width of 1180.
  f.copy(fw::Bounds{{1300, 100}, {100, 100}});
  f.t.advance_clock(250ms);
  f.platform->last()->set_frame_picture(std::nullopt);
  // This rectangle lies well inside the frame, so the missing picture alone makes the copy fail.
  f.copy(fw::Bounds{{10, 10}, {100, 100}});
  f.t.advance_clock(250ms);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "copying the chart as an image failed: the chart is off the window\n"
            "copying the chart as an image failed: this window cannot render its frame "
            "off-screen\n");
  EXPECT_TRUE(f.clipboard->writes().empty());
}

}  // namespace
}  // namespace vorl::components
