// The pixels of a split wide page: the half shown is the one the reading reaches.

#include <gtest/gtest.h>

#include "app/reader/view/testing/view_fixture.h"
#include "framework/platform/qt/scene_renderer.h"
#include "framework/platform/qt/testing/offscreen.h"

namespace velpra::ui::reader {
namespace {

using namespace std::chrono_literals;

// Tells the two halves of a split page apart by colour: the window is drawn offscreen and one
// pixel is sampled.
class ReaderStageRenderTest : public ::testing::Test, protected testing::ReaderViewFixture {
 protected:
  // The rendered window's pixel at (x, y) as 0xRRGGBB.
  std::uint32_t pixel_at(std::uint32_t x, std::uint32_t y) {
    static std::shared_ptr<fw::TextSystem> text = fw::testing::bundled_text_system();
    fw::platform::SceneRenderer renderer(text);
    auto img = fw::platform::render_window(f.win.window(), renderer);
    EXPECT_TRUE(img);
    // The expectation above records a failure without stopping, so this return keeps a null image
    // from being read.
    if (!img) return 0;
    // Rows follow one another at four bytes a pixel: in an image 800 wide, (400, 300) starts at
    // byte (300 × 800 + 400) × 4 = 961600.
    const std::size_t at = (std::size_t{y} * img->width + x) * 4;
    return (std::uint32_t{img->pixels[at]} << 16) | (std::uint32_t{img->pixels[at + 1]} << 8) |
           img->pixels[at + 2];
  }

  // A 200 × 100 picture, red on the left half and blue on the right.
  std::filesystem::path two_colour_picture() {
    images::RgbaImage image{200, 100, std::vector<std::uint8_t>(200 * 100 * 4)};
    for (std::uint32_t y = 0; y < 100; ++y) {
      for (std::uint32_t x = 0; x < 200; ++x) {
        std::uint8_t* p = &image.pixels[(std::size_t{y} * 200 + x) * 4];
        p[0] = x < 100 ? 255 : 0;
        p[2] = x < 100 ? 0 : 255;
        p[3] = 255;
      }
    }
    const auto bytes = images::encode_png(image);
    const auto path = f.folder.path() / "two.png";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()),
               static_cast<std::streamsize>(bytes->size()));
    return path;
  }

  void settle() {
    // Makes 1.5 s of simulated time in slices, with queued work run before each, so results that
    // arrive in one round are there for the next.
    for (int i = 0; i < 5; ++i) {
      f.t.run_until_parked();
      f.win.advance_clock(300ms);
    }
  }
};

TEST_F(ReaderStageRenderTest, ASplitWidePageShowsTheHalfTheReadingReaches) {
  const auto file = two_colour_picture();
  for (const bool rtl : {false, true}) {
    auto reader = show("/read?source=mangadex&manga=m1&chapter=c1&page=1");
    with(reader, [&](Reader& r, fw::Context<Reader>& cx) {
      // The page claims 2000 × 1000 though the file is 200 × 100; the ratio is the same, so red
      // and blue still meet in the middle.
      r.open->page_list->slots[0] = {PageSlot::Ready{ready_page(file, 2000, 1000)}};
      r.settings.update(cx, [&](ReaderSettings& s) {
        s.split_wide = true;
        s.direction = rtl ? velpra::settings::ReadingDirection::RightToLeft
                          : velpra::settings::ReadingDirection::LeftToRight;
      });
      return 0;
    });
    settle();
    EXPECT_EQ(pixel_at(400, 300), rtl ? 0x0000ffu : 0xff0000u) << "first half, rtl " << rtl;
    // The key follows the reading: the left arrow goes on when reading right to left.
    f.win.keystroke(rtl ? "left" : "right");
    settle();
    EXPECT_EQ(pixel_at(400, 300), rtl ? 0xff0000u : 0x0000ffu) << "second half, rtl " << rtl;
  }
}

}  // namespace
}  // namespace velpra::ui::reader
