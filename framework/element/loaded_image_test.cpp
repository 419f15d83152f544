#include <gtest/gtest.h>

#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/element/media.h"
#include "framework/window/testing/test_window.h"
#include "framework/window/view.h"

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

// A pending load waits out the placeholder's delay in frames of its own; with no loading
// placeholder there is nothing to wait for, and the loader alone draws the view again.
TEST(LoadedImagePending, AsksForFramesOnlyWhileAPlaceholderIsDue) {
  struct Case {
    const char* name;
    bool placeholder;
    bool frames;
  } cases[] = {{"with a placeholder", true, true}, {"without one", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestApp t;
    testing::TestWindow w(t, {100, 100}, [&](Window&, App&) {
      LoadedImg image("picture", [](Window&, App&) {
        return std::optional<std::expected<std::shared_ptr<const RenderImage>, std::string>>();
      });
      image.size(px(40));
      if (c.placeholder) {
        image = std::move(image).loading(
            [](Window&, App&) { return AnyElement(div().id("loading").size(px(4))); });
      }
      return AnyElement(div().child(std::move(image)));
    });
    EXPECT_EQ(w.window().needs_draw(), c.frames);
    w.advance_clock(250ms);
    EXPECT_EQ(w.find("loading").has_value(), c.placeholder);
    EXPECT_FALSE(w.window().needs_draw());
  }
}

// A loader's picture of another size is made for the box on the background executor: the first
// one shows once it is made, and when the box changes the last one stays until the next is in; a
// picture smaller than its box is drawn as it came.
struct SizedPicture {
  std::shared_ptr<const RenderImage> source;
  float side = 40;
  AnyElement render(Window&, Context<SizedPicture>&) {
    LoadedImg image("picture", [picture = source](Window&, App&) {
      return std::optional<std::expected<std::shared_ptr<const RenderImage>, std::string>>(picture);
    });
    image.size(px(side));
    return AnyElement(div().child(std::move(image).fit_off_thread()));
  }
};

TEST(LoadedImageFitted, IsMadeForItsBoxOffTheUiThreadAndTheLastOneStaysMeanwhile) {
  TestApp t;
  Window window(t.app(), WindowOptions{{200, 200}});
  std::vector<std::uint8_t> pixels(100 * 60 * 4, 255);
  auto root = t.app().new_entity<SizedPicture>(
      SizedPicture{make_render_image(100, 60, {ImageFrame{std::move(pixels), {}}})});
  window.set_root(AnyView(root));
  const auto draw = [&] { t.update([&](App& app) { window.draw(app); }); };
  const auto painted = [&]() -> std::shared_ptr<const RenderImage> {
    for (const auto& p : window.scene().primitives) {
      if (const auto* i = std::get_if<PaintImage>(&p.kind)) return i->image;
    }
    return nullptr;
  };
  draw();
  EXPECT_FALSE(painted()) << "not stretched while the first is made";
  t.run_until_parked();
  EXPECT_TRUE(window.needs_draw());
  draw();
  const auto first = painted();
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->drawn_size);
  EXPECT_EQ(first->width, 40u);
  EXPECT_EQ(first->height, 24u);
  t.update([&](App& app) {
    root.update(app, [](SizedPicture& p, Context<SizedPicture>& cx) {
      p.side = 50;
      cx.notify();
    });
  });
  draw();
  EXPECT_EQ(painted(), first);
  t.run_until_parked();
  draw();
  ASSERT_TRUE(painted());
  EXPECT_EQ(painted()->width, 50u);
  EXPECT_EQ(painted()->height, 30u);
  // A box larger than the picture: it is drawn as it came, not enlarged into a copy.
  t.update([&](App& app) {
    root.update(app, [](SizedPicture& p, Context<SizedPicture>& cx) {
      p.side = 150;
      cx.notify();
    });
  });
  draw();
  EXPECT_EQ(painted(), root.read(t.app()).source);
}

// A picture in a cached view of its own, counting the asks of its loader.
struct CountedPicture {
  int* asked = nullptr;
  AnyElement render(Window&, Context<CountedPicture>&) {
    LoadedImg image("picture", [asked = asked](Window&, App&) {
      ++*asked;
      return std::optional<std::expected<std::shared_ptr<const RenderImage>, std::string>>();
    });
    image.size(px(40));
    return AnyElement(std::move(image));
  }
};

// Built and laid out far below a scrolled box, the picture asks for nothing; once a scroll brings
// it near the viewport it asks, though its view was only moved there.
TEST(LoadedImageNearViewport, StartsNoLoadFarAwayAndLoadsOnceScrolledNear) {
  TestApp t;
  int asked = 0;
  auto picture = t.app().new_entity<CountedPicture>(CountedPicture{&asked});
  ScrollHandle handle;
  StyleRefinement box;
  box.width = px(40);
  box.height = px(40);
  const float far = 100 + kPictureLoadOverscan + 100;
  testing::TestWindow w(t, {100, 100}, [&](Window&, App&) {
    return AnyElement(div()
                          .id("scroller")
                          .size(px(100))
                          .flex()
                          .flex_col()
                          .overflow_y_scroll()
                          .track_scroll(handle)
                          .child(div().h(px(far)).flex_none())
                          .child(AnyView(picture).cached(box)));
  });
  EXPECT_EQ(asked, 0);
  ASSERT_TRUE(w.find("scroller"));
  // Still farther than the overscan: moved, drawn again, still no ask.
  w.scroll({50, 50}, ScrollDelta{ScrollDelta::Kind::Pixels, {0, -50}});
  EXPECT_EQ(asked, 0);
  w.scroll({50, 50}, ScrollDelta{ScrollDelta::Kind::Pixels, {0, -200}});
  EXPECT_GT(asked, 0);
}

}  // namespace
}  // namespace fw
