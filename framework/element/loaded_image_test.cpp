#include <gtest/gtest.h>

#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/element/media.h"
#include "framework/window/testing/test_window.h"

namespace fw {
namespace {

using namespace std::chrono_literals;

constexpr ColorMatrix kSepia{0.39f, 0.77f, 0.19f, 0, 0, 0.35f, 0.69f, 0.17f, 0, 0,
                             0.27f, 0.53f, 0.13f, 0, 0, 0,     0,     0,     1, 0};

struct LoadedImage : ::testing::Test {
  std::optional<std::expected<std::shared_ptr<const RenderImage>, std::string>> answer;
  int asked = 0;
  TestApp t;

  testing::TestWindow window() {
    return testing::TestWindow(t, {100, 100}, [this](Window&, App&) {
      LoadedImg image("picture", [this](Window&, App&) {
        ++asked;
        return answer;
      });
      image.size(px(40)).rounded(6);
      return AnyElement(div().child(
          std::move(image)
              .object_fit(ObjectFit::Cover)
              .grayscale()
              .color_matrix(kSepia)
              .loading([](Window&, App&) { return AnyElement(div().id("loading").size(px(4))); })
              .failure([](Window&, App&) { return AnyElement(div().id("failed").size(px(4))); })));
    });
  }
  std::optional<PaintImage> painted(testing::TestWindow& w) {
    for (const auto& p : w.window().scene().primitives) {
      if (const auto* i = std::get_if<PaintImage>(&p.kind)) return *i;
    }
    return std::nullopt;
  }
};

TEST_F(LoadedImage, PlaceholderAfter200msThenThePicture) {
  auto w = window();
  EXPECT_FALSE(w.find("loading"));
  w.advance_clock(150ms);
  EXPECT_FALSE(w.find("loading"));
  w.advance_clock(50ms);
  EXPECT_TRUE(w.find("loading"));
  EXPECT_FALSE(painted(w));
  answer = make_render_image(1, 1, {ImageFrame{{0, 0, 255, 255}, {}}});
  w.refresh();
  EXPECT_FALSE(w.find("loading"));
  auto image = painted(w);
  ASSERT_TRUE(image && image->image);
  EXPECT_EQ(image->fit, ObjectFit::Cover);
  EXPECT_TRUE(image->grayscale);
  EXPECT_EQ(image->color_matrix, kSepia);
  EXPECT_FLOAT_EQ(image->corner_radii.top_left, 6);
  EXPECT_EQ(image->bounds.size, (Size{40, 40}));
  const int before = asked;
  w.refresh();
  EXPECT_GT(asked, before);  // the loader is asked on every draw
}

TEST_F(LoadedImage, AnErrorShowsTheFailurePlaceholderAndAPendingLoadStartsAgain) {
  answer = std::unexpected(std::string("no such file"));
  auto w = window();
  EXPECT_TRUE(w.find("failed"));
  EXPECT_FALSE(painted(w));
  // Pending again later: the wait counts from then, not from the first draw.
  w.advance_clock(1s);
  answer.reset();
  w.refresh();
  EXPECT_FALSE(w.find("loading"));
  w.advance_clock(200ms);
  EXPECT_TRUE(w.find("loading"));
}

}  // namespace
}  // namespace fw
