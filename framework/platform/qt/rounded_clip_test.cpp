// A box that clips its overflow and has rounded corners clips what its children paint to its
// rounded padding box, in the pixels painted: nested boxes all cut, a cached view replayed
// somewhere else carries its rounded clips along, and an animated layer's content is cut by the
// corners around it where it is presented.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/animation/layer_element.h"
#include "framework/element/div.h"
#include "framework/platform/qt/scene_renderer.h"
#include "framework/platform/qt/testing/offscreen.h"
#include "framework/window/view.h"
#include "framework/window/window.h"

namespace fw::platform::rounded_clips {
namespace {

constexpr std::uint32_t kGround = 0xffffff;
constexpr std::uint32_t kChild = 0x2563eb;
constexpr std::uint32_t kBorder = 0x16a34a;

struct Rgb {
  int r, g, b;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

void PrintTo(const Rgb& c, std::ostream* os) {
  *os << "(" << c.r << "," << c.g << "," << c.b << ")";
}

// The white page the pictures are drawn on.
Div ground() { return div().size_full().relative().bg(rgb(kGround)); }

// A box at (x, y), w × h, with corners of radius r, clipping its overflow.
Div clipping_box(float x, float y, float w, float h, float r) {
  return div().absolute().left(px(x)).top(px(y)).w(px(w)).h(px(h)).rounded(r).overflow_hidden();
}

Rgb rgb_of(std::uint32_t hex) {
  return {static_cast<int>(hex >> 16), static_cast<int>((hex >> 8) & 0xff),
          static_cast<int>(hex & 0xff)};
}

Rgb pixel(const RgbaImage& img, std::uint32_t x, std::uint32_t y) {
  const auto* p = &img.pixels[(static_cast<std::size_t>(y) * img.width + x) * 4];
  return {p[0], p[1], p[2]};
}

// A pixel of the picture and the colour it should show there.
struct Expected {
  std::uint32_t x, y;
  std::uint32_t color;
  const char* where;
};

void expect_pixels(const RgbaImage& img, std::initializer_list<Expected> expected,
                   const std::string& name) {
  for (const Expected& e : expected) {
    const Rgb got = pixel(img, e.x, e.y);
    const Rgb want = rgb_of(e.color);
    EXPECT_TRUE(std::abs(got.r - want.r) <= 2 && std::abs(got.g - want.g) <= 2 &&
                std::abs(got.b - want.b) <= 2)
        << name << ", " << e.where << " (" << e.x << ", " << e.y
        << "): " << ::testing::PrintToString(got) << " for " << ::testing::PrintToString(want);
  }
}

using Builder = std::function<AnyElement(Window&, App&)>;

struct Scripted {
  Builder build;
  AnyElement render(Window& window, Context<Scripted>& cx) { return build(window, cx.app()); }
};

class RoundedClips : public ::testing::Test {
 protected:
  testing::OffscreenApp qt;
  std::shared_ptr<TextSystem> text = testing::bundled_text_system();
  SceneRenderer renderer{text};

  RgbaImage render(Window& window) {
    auto out = render_window(window, renderer);
    EXPECT_TRUE(out);
    return out ? *out : RgbaImage{};
  }

  RgbaImage render_elements(Builder build, Size size) {
    Window window(qt.app(), WindowOptions{size, 16, 1, layout::Direction::Ltr, text});
    auto root = qt.app().update(
        [&](App& app) { return app.new_entity<Scripted>(Scripted{std::move(build)}); });
    window.set_root(AnyView(root));
    qt.app().update([&](App& app) { window.draw(app); });
    return render(window);
  }
};

// A child covering all of its parent (and past it where the parent lets it) in blue.
Div full_bleed(float past = 0) { return div().absolute().inset(px(-past)).bg(rgb(kChild)); }

// A parent at (10, 10), 60 × 40, rounded by 12 px; its top-left curve's centre is at (22, 22).
TEST_F(RoundedClips, AParentClipsItsChildrenToItsRoundedPaddingBox) {
  struct Case {
    const char* name;
    std::function<Div()> parent;
    std::initializer_list<Expected> pixels;
  };
  const auto parent = [] {
    return div().absolute().left(px(10)).top(px(10)).w(px(60)).h(px(40)).rounded(12);
  };
  const Case cases[] = {
      {"clipped both ways",
       [&] { return parent().overflow_hidden().child(full_bleed(20)); },
       {{11, 11, kGround, "outside the top-left curve"},
        {68, 48, kGround, "outside the bottom-right curve"},
        {11, 30, kChild, "along the left edge"},
        {40, 30, kChild, "in the middle"},
        {40, 5, kGround, "above the box"}}},
      // Past the box along the axis left open the child shows; the corners are cut all the same.
      {"clipped across only",
       [&] { return parent().overflow_x_hidden().child(full_bleed(20)); },
       {{11, 11, kGround, "outside the top-left curve"},
        {40, 5, kChild, "above the box"},
        {40, 55, kChild, "below the box"},
        {5, 30, kGround, "left of the box"}}},
      // The clip is the padding box: inside the 4 px border, with the border's inner radius
      // (8 px, centred at (22, 22) too), so the border shows round the child.
      {"bordered",
       [&] {
         return parent()
             .border(4)
             .border_color(rgb(kBorder))
             .overflow_hidden()
             .child(full_bleed(20));
       },
       {{12, 30, kBorder, "on the left border"},
        {15, 15, kBorder, "in the border's corner"},
        {17, 17, kChild, "just inside the border's inner curve"},
        {40, 30, kChild, "in the middle"}}},
      // Without a radius the clip is the plain box.
      {"square",
       [&] {
         return div()
             .absolute()
             .left(px(10))
             .top(px(10))
             .w(px(60))
             .h(px(40))
             .overflow_hidden()
             .child(full_bleed(20));
       },
       {{10, 10, kChild, "in the corner"}, {40, 5, kGround, "above the box"}}},
      // Visible overflow clips nothing, rounded or not.
      {"not clipping",
       [&] { return parent().child(full_bleed(5)); },
       {{10, 10, kChild, "in the corner"}, {40, 7, kChild, "above the box"}}},
  };
  for (const Case& c : cases) {
    const auto img = render_elements(
        [&](Window&, App&) { return AnyElement(ground().child(c.parent())); }, {100, 70});
    expect_pixels(img, c.pixels, c.name);
  }
}

// A rounded box inside another: both cut. The outer one (10, 10, 100 × 60, radius 20, its
// top-left curve centred at (30, 30)) holds an inner one at its corner, 60 × 40 past it by 10 px
// up and left, radius 6 (bottom-right curve centred at (54, 34)).
TEST_F(RoundedClips, NestedRoundedClipsAllCut) {
  const auto img = render_elements(
      [](Window&, App&) {
        return AnyElement(
            ground().child(clipping_box(10, 10, 100, 60, 20)
                               .child(clipping_box(-10, -10, 60, 40, 6).child(full_bleed(10)))));
      },
      {120, 80});
  expect_pixels(img,
                {{13, 13, kGround, "inside the inner box, outside the outer curve"},
                 {30, 30, kChild, "inside both"},
                 {59, 39, kGround, "inside the outer box, outside the inner curve"},
                 {50, 20, kChild, "inside both, by the inner box's right edge"},
                 {80, 50, kGround, "in the outer box, past the inner one"}},
                "nested");
}

// A rounded box with a blue box inside, at `inner` px from the window's top, drawn as a cached
// view under a rounded parent at a fixed place; the view counts its renders.
struct Tile {
  int* renders;
  AnyElement render(Window&, Context<Tile>&) {
    ++*renders;
    return div().w(px(60)).h(px(40)).rounded(10).overflow_hidden().child(full_bleed(10));
  }
};

struct Column {
  AnyView tile;
  float top = 0;
  AnyElement render(Window&, Context<Column>&) {
    StyleRefinement box;
    box.width = px(60);
    box.height = px(40);
    // The frame at (10, 10), 80 × 100, radius 16: its top-left curve is centred at (26, 26).
    return ground().child(clipping_box(10, 10, 80, 100, 16)
                              .flex_col()
                              .child(div().flex_none().h(px(top)))
                              .child(AnyView(tile).cached(box)));
  }
};

// Replayed where it moved, the view's own rounded clip moves with it while the frame's around it
// stays: the pixels are those of the view drawn anew there.
TEST_F(RoundedClips, AMovedCachedViewCarriesItsRoundedClipsAndKeepsThoseAroundIt) {
  int renders = 0;
  Window window(qt.app(), WindowOptions{{100, 120}, 16, 1, layout::Direction::Ltr, text});
  auto tile = qt.app().update([&](App& app) { return app.new_entity<Tile>(Tile{&renders}); });
  auto column =
      qt.app().update([&](App& app) { return app.new_entity<Column>(Column{AnyView(tile)}); });
  window.set_root(AnyView(column));
  qt.app().update([&](App& app) { window.draw(app); });
  ASSERT_EQ(renders, 1);
  // The tile at the frame's corner: the frame's curve cuts it.
  expect_pixels(render(window),
                {{12, 12, kGround, "outside the frame's curve"}, {40, 30, kChild, "in the tile"}},
                "at the corner");

  qt.app().update([&](App& app) {
    column.update(app, [](Column& c, Context<Column>& cx) {
      c.top = 30;
      cx.notify();
    });
  });
  qt.app().update([&](App& app) { window.draw(app); });
  ASSERT_EQ(renders, 1) << "the tile was drawn anew, not replayed";
  // The tile now at (10, 40): its own curves (radius 10, the top-left one centred at (20, 50))
  // came with it; the frame's corner is bare.
  const auto replayed = render(window);
  expect_pixels(replayed,
                {{11, 41, kGround, "outside the tile's top-left curve"},
                 {68, 79, kGround, "outside the tile's bottom-right curve"},
                 {40, 60, kChild, "in the tile"},
                 {12, 12, kGround, "in the frame's corner, where the tile was"}},
                "moved");
  const auto scene = window.scene().primitives;
  qt.app().update(
      [&](App& app) { tile.update(app, [](Tile&, Context<Tile>& cx) { cx.notify(); }); });
  qt.app().update([&](App& app) { window.draw(app); });
  ASSERT_EQ(renders, 2);
  EXPECT_EQ(window.scene().primitives, scene);
  EXPECT_EQ(render(window).pixels, replayed.pixels);
}

// An animated layer inside a rounded box at (30, 10), 60 × 40, radius 12, its content moved 20 px
// right where it is presented:
// the box's corners stay where they are and cut the content there (a toast's shrinking bar
// inside the toast's rounded card).
TEST_F(RoundedClips, ALayerMovedInsideARoundedBoxIsCutByItsCornersWhereItIsPresented) {
  const auto img = render_elements(
      [](Window&, App&) {
        LayerHooks hooks;
        hooks.animation = [](const Bounds&, Window&, App&) {
          LayerAnimation a;
          a.targets[0] = {20, 0};
          return a;
        };
        // Painted from 20 px left of the box; presented over all of it.
        Div content = div().absolute().inset(px(0)).child(
            div().absolute().left(px(-20)).top(px(0)).w(px(60)).h(px(40)).bg(rgb(kChild)));
        AnyElement bar(LayerElement("bar", std::move(content), std::move(hooks)));
        return AnyElement(ground().child(clipping_box(30, 10, 60, 40, 12).child(std::move(bar))));
      },
      {120, 70});
  expect_pixels(img,
                {{31, 11, kGround, "outside the top-left curve"},
                 {88, 48, kGround, "outside the bottom-right curve"},
                 {31, 30, kChild, "along the left edge"},
                 {88, 30, kChild, "along the right edge"}},
                "layer");
}

}  // namespace
}  // namespace fw::platform::rounded_clips
