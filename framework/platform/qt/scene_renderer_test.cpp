#include "framework/platform/qt/scene_renderer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "base/images/decode.h"
#include "base/images/resample.h"
#include "framework/asset/image_asset.h"
#include "framework/asset/testing/test_pictures.h"
#include "framework/element/canvas.h"
#include "framework/element/div.h"
#include "framework/element/media.h"
#include "framework/element/text.h"
#include "framework/platform/qt/detail/alpha_blur.h"
#include "framework/platform/qt/detail/qt_scene_painter.h"
#include "framework/platform/qt/testing/offscreen.h"
#include "framework/platform/qt/testing/reference_picture.h"
#include "framework/window/view.h"
#include "framework/window/window.h"

namespace fw::platform {
namespace {

using Builder = std::function<AnyElement(Window&, App&)>;

struct Scripted {
  Builder build;
  AnyElement render(Window& window, Context<Scripted>& cx) { return build(window, cx.app()); }
};

struct Rgba {
  int r, g, b, a;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

Rgba pixel(const RgbaImage& img, std::uint32_t x, std::uint32_t y) {
  const auto* p = &img.pixels[(static_cast<std::size_t>(y) * img.width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

Rgba pixel(const velpra::images::RgbaImage& img, std::uint32_t x, std::uint32_t y) {
  const auto* p = &img.pixels[(static_cast<std::size_t>(y) * img.width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

void PrintTo(const Rgba& c, std::ostream* os) {
  *os << "(" << c.r << "," << c.g << "," << c.b << "," << c.a << ")";
}

bool near(Rgba a, Rgba b, int tolerance = 2) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance && std::abs(a.a - b.a) <= tolerance;
}

Primitive prim(auto kind, Bounds clip = {{0, 0}, {1000, 1000}}) {
  return Primitive{std::move(kind), clip, {}, 1};
}

PaintQuad box(Bounds b, Hsla color) { return PaintQuad{b, {}, Fill{color}, {}, {}, {}}; }

class Render : public ::testing::Test {
 protected:
  testing::OffscreenApp qt;
  std::shared_ptr<TextSystem> text = testing::bundled_text_system();
  SceneRenderer renderer{text};

  RgbaImage render(const Scene& scene, Size size, float scale = 1) {
    auto out = renderer.render(scene, size, scale);
    EXPECT_TRUE(out) << out.error().display();
    return out ? *out : RgbaImage{};
  }

  // Draws the elements `build` makes in a window of `size` and renders its frame.
  RgbaImage render_elements(Builder build, Size size) {
    Window window(qt.app(), WindowOptions{size, 16, 1, layout::Direction::Ltr, text});
    auto root = qt.app().update(
        [&](App& app) { return app.new_entity<Scripted>(Scripted{std::move(build)}); });
    window.set_root(AnyView(root));
    qt.app().update([&](App& app) { window.draw(app); });
    auto out = render_window(window, renderer);
    EXPECT_TRUE(out);
    return out ? *out : RgbaImage{};
  }

  void expect_matches_reference(const RgbaImage& img, const std::string& name) {
    fw::testing::expect_matches_reference(img, name);
  }
};

TEST_F(Render, PixelsAreUnpremultipliedRgbaRowsOfFourTimesTheWidth) {
  Scene scene;
  scene.primitives.push_back(prim(box({{0, 0}, {10, 10}}, rgba(0xff000080))));
  auto img = render(scene, {10, 5});
  EXPECT_EQ(img.width, 10u);
  EXPECT_EQ(img.height, 5u);
  EXPECT_EQ(img.pixels.size(), 10u * 5 * 4);
  EXPECT_TRUE(near(pixel(img, 3, 3), {255, 0, 0, 128}));
  // At scale 2 every logical px is two device pixels.
  auto big = render(scene, {10, 5}, 2);
  EXPECT_EQ(big.width, 20u);
  EXPECT_EQ(big.height, 10u);
}

TEST_F(Render, EmptyAndHugeViewportsAreErrors) {
  Scene scene;
  auto empty = renderer.render(scene, {0, 10}, 1);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().display(), "nothing to render: the window has no area");
  auto huge = renderer.render(scene, {20000, 10}, 1);
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error().kind, RenderError::Kind::TooLarge);
}

TEST_F(Render, ClipOpacityAndTransformApplyPerPrimitive) {
  Scene scene;
  // Clipped to its left half.
  scene.primitives.push_back(prim(box({{0, 0}, {20, 10}}, rgb(0x0000ff)), {{0, 0}, {10, 10}}));
  // Half opacity.
  auto faded = prim(box({{0, 10}, {20, 10}}, rgb(0x00ff00)));
  faded.opacity = 0.5f;
  scene.primitives.push_back(faded);
  // Moved 20 px right; the clip moves with it.
  auto moved = prim(box({{0, 20}, {10, 10}}, rgb(0xff0000)), {{0, 20}, {10, 10}});
  moved.transform = Transform::translation(20, 0);
  scene.primitives.push_back(moved);
  // Between and after them, boxes their clips hold whole, at the opacity in force or not, take
  // none of the others' state.
  scene.primitives.insert(scene.primitives.begin() + 1,
                          prim(box({{31, 2}, {6, 6}}, rgb(0xffff00))));
  auto held_faded = prim(box({{22, 2}, {6, 6}}, rgb(0xff0000)));
  held_faded.opacity = 0.5f;
  scene.primitives.insert(scene.primitives.begin() + 2, held_faded);
  scene.primitives.insert(scene.primitives.begin() + 4,
                          prim(box({{31, 12}, {6, 6}}, rgb(0x00ffff))));
  scene.primitives.push_back(prim(box({{12, 22}, {6, 6}}, rgb(0xff00ff))));
  auto img = render(scene, {40, 30});
  EXPECT_EQ(pixel(img, 34, 5), (Rgba{255, 255, 0, 255}));
  EXPECT_TRUE(near(pixel(img, 25, 5), {255, 0, 0, 128}));
  EXPECT_EQ(pixel(img, 34, 15), (Rgba{0, 255, 255, 255}));
  EXPECT_EQ(pixel(img, 15, 25), (Rgba{255, 0, 255, 255}));
  EXPECT_EQ(pixel(img, 5, 5), (Rgba{0, 0, 255, 255}));
  EXPECT_EQ(pixel(img, 15, 5).a, 0);
  EXPECT_TRUE(near(pixel(img, 5, 15), {0, 255, 0, 128}));
  EXPECT_EQ(pixel(img, 5, 25).a, 0);
  EXPECT_EQ(pixel(img, 25, 25), (Rgba{255, 0, 0, 255}));
}

TEST_F(Render, PicturesFitAndReleaseTheirTextures) {
  // A 2 × 1 picture: red, then green (premultiplied BGRA).
  auto picture = make_render_image(2, 1, {ImageFrame{{0, 0, 255, 255, 0, 255, 0, 255}, {}}});
  ASSERT_TRUE(picture);
  EXPECT_FALSE(make_render_image(2, 2, {ImageFrame{{0, 0, 0, 0}, {}}}));
  Scene scene;
  PaintImage contain{{{0, 0}, {40, 40}}, {}, ObjectFit::Contain};
  contain.image = picture;
  PaintImage cover{{{40, 0}, {40, 40}}, {}, ObjectFit::Cover};
  cover.image = picture;
  PaintImage grey{{{80, 0}, {40, 40}}, {}, ObjectFit::Fill};
  grey.image = picture;
  grey.grayscale = true;
  scene.primitives = {prim(contain), prim(cover), prim(grey)};
  auto img = render(scene, {120, 40});
  // Contain: 40 × 20 in the middle; cover: fills the box, cut at the sides.
  EXPECT_EQ(pixel(img, 20, 5).a, 0);
  EXPECT_TRUE(near(pixel(img, 5, 20), {255, 0, 0, 255}, 8));
  EXPECT_TRUE(near(pixel(img, 35, 20), {0, 255, 0, 255}, 8));
  EXPECT_TRUE(near(pixel(img, 41, 2), {255, 0, 0, 255}, 16));
  Rgba g = pixel(img, 82, 20);
  EXPECT_EQ(g.r, g.g);
  EXPECT_EQ(g.g, g.b);
  EXPECT_EQ(renderer.caches().textures, 3u);  // one per picture, size and fit drawn
  // A frame without the picture lets its textures go.
  render(Scene{}, {10, 10});
  EXPECT_EQ(renderer.caches().textures, 0u);
}

TEST_F(Render, ShadowMasksAreBlurredOnceAndKeptWhileDrawn) {
  Scene scene;
  PaintShadow s{{{20, 20}, {40, 30}}, {6, 6, 6, 6}, BoxShadow{{0, 4}, 12, 0, rgba(0x000000aa)}};
  scene.primitives.push_back(prim(s));
  auto img = render(scene, {100, 80});
  // Soft outside the box, nothing beneath it.
  int near_edge = pixel(img, 40, 56).a, far = pixel(img, 40, 64).a;
  EXPECT_GT(near_edge, far);
  EXPECT_GT(far, 0);
  EXPECT_EQ(pixel(img, 40, 35).a, 0);
  EXPECT_EQ(renderer.caches().shadow_masks, 1u);
  s.bounds.origin = {30, 25};  // moved: the same mask
  scene.primitives = {prim(s)};
  render(scene, {100, 80});
  EXPECT_EQ(renderer.caches().shadow_masks, 1u);
}

// Each frame keeps the masks it drew and lets go of those it did not, however they came and went
// before: a mask let go makes room for the others without losing what they were last drawn in.
TEST_F(Render, ShadowMasksGoTheFrameAfterTheirLastDraw) {
  const auto shadow = [](float width) {
    return prim(
        PaintShadow{{{10, 10}, {width, 20}}, {}, BoxShadow{{0, 2}, 4, 0, rgba(0x00000080)}});
  };
  const std::vector<std::vector<float>> frames = {{10, 20, 30, 40, 50}, {20, 40}, {20, 60}, {60},
                                                  {10, 20, 60, 70},     {70, 10}, {}};
  for (std::size_t f = 0; f < frames.size(); ++f) {
    Scene scene;
    for (float width : frames[f]) scene.primitives.push_back(shadow(width));
    render(scene, {100, 60});
    EXPECT_EQ(renderer.caches().shadow_masks, frames[f].size()) << "frame " << f;
  }
}

TEST_F(Render, AScaledShadowShrinksAboutItsBox) {
  Scene scene;
  PaintShadow s{{{20, 20}, {40, 30}}, {6, 6, 6, 6}, BoxShadow{{0, 4}, 12, 0, rgba(0x000000aa)}};
  auto halved = prim(s);
  halved.transform = Transform::scale(0.5f, 0.5f);  // the box lands at 10,10 – 30,25
  scene.primitives.push_back(halved);
  auto img = render(scene, {60, 50});
  EXPECT_EQ(pixel(img, 20, 17).a, 0);  // nothing beneath the box
  EXPECT_GT(pixel(img, 20, 27).a, pixel(img, 20, 32).a);
  EXPECT_GT(pixel(img, 20, 32).a, 0);
  EXPECT_EQ(pixel(img, 20, 45).a, 0);
  // As soft on the left as on the right (drawn with nearest pixels, it may sit under half a pixel
  // off).
  EXPECT_TRUE(near(pixel(img, 8, 18), pixel(img, 31, 18), 12));
  EXPECT_TRUE(near(pixel(img, 9, 18), pixel(img, 30, 18), 12));
}

// A wide shadow is blurred at a fraction of its size and enlarged; it must look as the blur of
// the whole mask does: the shape drawn at full size and blurred there. Black and opaque, so the
// rendered alpha is the mask itself.
TEST_F(Render, AWideShadowBlurredSmallerLooksAsItsFullSizeBlur) {
  struct Case {
    const char* name;
    float scale;
    float radius;
    BoxShadow look;
  };
  const Case cases[] = {
      {"the end card's", 1, 16, BoxShadow{{0, 25}, 50, -12, rgb(0x000000)}},
      {"half size, the least blur", 1, 0, BoxShadow{{0, 0}, 16, 0, rgb(0x000000)}},
      {"quarter size, the least blur", 1, 8, BoxShadow{{3, -2}, 32, 4, rgb(0x000000)}},
      {"the end card's at scale 2", 2, 16, BoxShadow{{0, 25}, 50, -12, rgb(0x000000)}},
      {"inset", 1, 12, BoxShadow{{4, 6}, 40, 6, rgb(0x000000), true}},
      {"not blurred smaller", 1, 6, BoxShadow{{0, 4}, 15, -3, rgb(0x000000)}},
  };
  const QRectF box(100, 100, 300, 200);
  const Size viewport{500, 400};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene;
    scene.primitives.push_back(prim(
        PaintShadow{{{100, 100}, {300, 200}}, {c.radius, c.radius, c.radius, c.radius}, c.look}));
    const RgbaImage img = render(scene, viewport, c.scale);
    ASSERT_EQ(img.width, static_cast<std::uint32_t>(viewport.width * c.scale));

    const double blur = c.look.blur * c.scale;
    const double spread = c.look.spread;
    QImage full(static_cast<int>(img.width), static_cast<int>(img.height), QImage::Format_Alpha8);
    full.fill(Qt::transparent);
    {
      QPainter p(&full);
      p.setRenderHint(QPainter::Antialiasing);
      p.scale(c.scale, c.scale);
      const auto corner = [](float r, double by) { return r > 0 ? std::max(0.0, r + by) : 0.0; };
      QPainterPath shape;
      if (c.look.inset) {
        const double margin = (std::ceil(blur * 1.5) + 1) / c.scale;
        p.fillRect(box.adjusted(-margin, -margin, margin, margin), Qt::black);
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        const QRectF hole = box.adjusted(spread, spread, -spread, -spread)
                                .translated(c.look.offset.x, c.look.offset.y);
        const double r = corner(c.radius, -spread);
        shape.addRoundedRect(hole, r, r);
      } else {
        const QRectF grown = box.adjusted(-spread, -spread, spread, spread)
                                 .translated(c.look.offset.x, c.look.offset.y);
        const double r = corner(c.radius, spread);
        shape.addRoundedRect(grown, r, r);
      }
      p.fillPath(shape, Qt::black);
    }
    blur_alpha(full.bits(), full.width(), full.height(), full.bytesPerLine(), blur / 2);

    // Away from the box's edge, which both cut alike: outside it for a shadow cast, inside it
    // for an inset one.
    const QRectF device(box.x() * c.scale, box.y() * c.scale, box.width() * c.scale,
                        box.height() * c.scale);
    const double corner = c.radius * c.scale;
    QPainterPath within, beyond;
    within.addRoundedRect(device.adjusted(2, 2, -2, -2), std::max(0.0, corner - 2),
                          std::max(0.0, corner - 2));
    beyond.addRoundedRect(device.adjusted(-2, -2, 2, 2), corner + 2, corner + 2);
    int worst = 0, compared = 0;
    for (std::uint32_t y = 0; y < img.height; ++y) {
      for (std::uint32_t x = 0; x < img.width; ++x) {
        const QPointF at(x + 0.5, y + 0.5);
        const bool inside = within.contains(at);
        const bool outside = !beyond.contains(at);
        if (c.look.inset ? !inside : !outside) continue;
        const int want = full.constScanLine(static_cast<int>(y))[x];
        worst = std::max(worst, std::abs(pixel(img, x, y).a - want));
        ++compared;
      }
    }
    EXPECT_GT(compared, 10000);
    EXPECT_LE(worst, 3);
  }
}

// ---- Reference pictures -----------------------------------------------------------------------

TEST_F(Render, QuadsWithBordersMatchReference) {
  Scene scene;
  PaintQuad rounded_box{{{10, 10}, {80, 50}}, {12, 12, 12, 12}, Fill{rgb(0xdbeafe)},
                        {2, 2, 2, 2},         rgb(0x2563eb),    BorderStyle::Solid};
  PaintQuad corners{{{100, 10}, {80, 50}}, {0, 20, 4, 0}, Fill{rgb(0xfef3c7)},
                    {1, 4, 2, 6},          rgb(0xb45309), BorderStyle::Solid};
  PaintQuad dashed{{{190, 10}, {80, 50}}, {}, Fill{rgb(0xffffff)}, {2, 2, 2, 2}, rgb(0x16a34a),
                   BorderStyle::Dashed};
  PaintQuad dashed_left{{{280, 10}, {2, 50}}, {}, std::nullopt, {0, 0, 0, 1}, rgb(0x000000),
                        BorderStyle::Dashed};
  PaintQuad pill{{{10, 70}, {120, 24}}, {9999, 9999, 9999, 9999}, Fill{rgb(0x7c3aed)}, {}, {}, {}};
  scene.primitives = {prim(rounded_box), prim(corners), prim(dashed), prim(dashed_left),
                      prim(pill)};
  expect_matches_reference(render(scene, {300, 100}), "quads");
}

// A box bordered on one side only, at fractional x: its sides without a border stay unpainted.
TEST_F(Render, ABorderOnOneSideLeavesTheOtherSidesOfAFractionalBoxBare) {
  Scene scene;
  for (float x : {10.5f, 60.25f}) {
    scene.primitives.push_back(prim(PaintQuad{{{x, 4}, {30.3f, 20}}, {}, std::nullopt,
                                              {1, 0, 0, 0}, rgb(0x000000), BorderStyle::Solid}));
  }
  auto img = render(scene, {100, 30});
  for (std::uint32_t x : {10u, 40u, 60u, 90u}) {
    EXPECT_EQ(pixel(img, x, 15).a, 0) << "x " << x;
  }
  EXPECT_GT(pixel(img, 20, 4).a, 200);
}

TEST_F(Render, InsetRingAndBlurredShadowMatchReference) {
  Scene scene;
  scene.primitives.push_back(prim(box({{0, 0}, {220, 100}}, rgb(0xf4f4f5))));
  PaintQuad card{{{20, 20}, {70, 60}}, {8, 8, 8, 8}, Fill{rgb(0xffffff)}, {}, {}, {}};
  PaintShadow soft{card.bounds, card.corner_radii, BoxShadow{{0, 6}, 16, -2, rgba(0x0000004d)}};
  scene.primitives.push_back(prim(soft));
  scene.primitives.push_back(prim(card));
  PaintQuad ringed{{{130, 20}, {70, 60}}, {8, 8, 8, 8}, Fill{rgb(0xffffff)}, {}, {}, {}};
  PaintShadow ring{ringed.bounds, ringed.corner_radii,
                   BoxShadow{{0, 0}, 0, 3, rgb(0xef4444), true}};
  scene.primitives.push_back(prim(ringed));
  scene.primitives.push_back(prim(ring));
  expect_matches_reference(render(scene, {220, 100}), "shadow_and_ring");
}

TEST_F(Render, GradientsAndPathsMatchReference) {
  Scene scene;
  LinearGradient across{90, {rgb(0x0ea5e9), 0}, {rgb(0xa855f7), 1}};
  LinearGradient down{180, {rgba(0xf97316ff), 0}, {rgba(0xf9731600), 1}};
  scene.primitives.push_back(
      prim(PaintQuad{{{10, 10}, {100, 40}}, {6, 6, 6, 6}, Fill{across}, {}, {}, {}}));
  // An area under a line: a mesh of triangles at low alpha, then the line stroked open.
  std::vector<Point> line = {{120, 50}, {140, 20}, {160, 35}, {180, 12}, {200, 40}};
  std::vector<Point> tris;
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    Point a = line[i], b = line[i + 1];
    tris.insert(tris.end(), {a, b, {a.x, 60}, b, {b.x, 60}, {a.x, 60}});
  }
  auto mesh = triangle_path(tris);
  ASSERT_TRUE(mesh);
  scene.primitives.push_back(prim(PaintPath{*mesh, Fill{with_alpha(rgb(0x2563eb), 0.35f)}}));
  PathBuilder stroke;
  for (Point p : line) stroke.line_to(p);
  scene.primitives.push_back(prim(PaintPath{*stroke.stroke(1), Fill{rgb(0x1d4ed8)}}));
  // A closed arrow filled with a gradient from its top to its bottom.
  PathBuilder arrow;
  arrow.move_to({30, 60}).line_to({50, 90}).line_to({70, 60}).cubic_to({60, 70}, {40, 70},
                                                                       {30, 60});
  scene.primitives.push_back(prim(PaintPath{*arrow.fill(), Fill{down}}));
  expect_matches_reference(render(scene, {210, 100}), "gradients_and_paths");
}

TEST_F(Render, SvgIconInTwoColoursMatchesReference) {
  const std::string icon =
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" )"
      R"(fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" )"
      R"(stroke-linejoin="round"><path d="M20 6 9 17l-5-5"/><circle cx="12" cy="12" r="10"/></svg>)";
  Scene scene;
  scene.primitives.push_back(prim(PaintSvg{{{4, 4}, {24, 24}}, icon, rgb(0xdc2626)}));
  scene.primitives.push_back(prim(PaintSvg{{{36, 4}, {24, 24}}, icon, rgb(0x2563eb)}));
  scene.primitives.push_back(prim(PaintSvg{{{68, 4}, {24, 24}}, icon, rgb(0x2563eb), 0.5f}));
  scene.primitives.push_back(prim(PaintSvg{{{100, 4}, {24, 24}}, "<svg", rgb(0x2563eb)}));
  auto img = render(scene, {130, 32});
  // The tint follows currentColor.
  EXPECT_TRUE(near(pixel(img, 15, 5), {220, 38, 38, 255}, 40)) << "top of the red circle";
  EXPECT_EQ(pixel(img, 112, 16).a, 0);  // a broken document draws nothing
  // The glyph is rasterised once at its size, whatever its colours; the broken one once too.
  EXPECT_EQ(renderer.caches().svg_rasters, 2u);
  EXPECT_EQ(renderer.caches().svg_rasterisations, 2u);
  expect_matches_reference(img, "svg_icons");
  // Drawn again in a third colour: tinted from what is held, nothing rasterised.
  scene.primitives.push_back(prim(PaintSvg{{{100, 4}, {24, 24}}, icon, rgb(0x16a34a)}));
  auto again = render(scene, {130, 32});
  EXPECT_TRUE(near(pixel(again, 111, 5), {22, 163, 74, 255}, 40)) << "top of the green circle";
  EXPECT_EQ(renderer.caches().svg_rasterisations, 2u);
}

// A turned glyph is turned by the painter itself rather than by Qt; it must look as Qt draws it: the
// same picture turned about its centre, filtered, at every angle and scale.
TEST_F(Render, ATurnedGlyphLooksAsQtTurnsIt) {
  const std::string icon =
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" )"
      R"(fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round"><path )"
      R"(d="M21 12a9 9 0 1 1-6.2-8.6"/><path d="M4 4h5v3H4z" fill="currentColor"/></svg>)";
  // Upright glyphs stand on whole pixels, so each box starts on one; the odd one turns about a
  // centre between pixels.
  for (const Bounds box : {Bounds{{7, 5}, {24, 24}}, Bounds{{6, 4}, {23, 23}}})
  for (const float scale : {1.0f, 2.0f}) {
    for (const float angle : {0.3f, 1.0f, 1.6707963f, 2.5f, -0.7f, 3.14159265f}) {
      const Size size{40, 36};
      Scene upright;
      upright.primitives.push_back(prim(PaintSvg{box, icon, rgb(0x2563eb)}));
      const RgbaImage flat = render(upright, size, scale);
      Scene scene;
      scene.primitives.push_back(prim(PaintSvg{box, icon, rgb(0x2563eb), angle}));
      const RgbaImage mine = render(scene, size, scale);

      // Qt's own turn of the upright picture.
      QImage src(reinterpret_cast<const uchar*>(flat.pixels.data()), static_cast<int>(flat.width),
                 static_cast<int>(flat.height), QImage::Format_RGBA8888);
      QImage qt(src.size(), QImage::Format_ARGB32_Premultiplied);
      qt.fill(Qt::transparent);
      {
        QPainter p(&qt);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QPointF c = QPointF(box.origin.x + box.size.width / 2,
                                  box.origin.y + box.size.height / 2) * scale;
        p.translate(c);
        p.rotate(angle * 180 / 3.14159265358979);
        p.translate(-c);
        p.drawImage(0, 0, src.convertToFormat(QImage::Format_ARGB32_Premultiplied));
      }
      const QImage theirs = qt.convertToFormat(QImage::Format_RGBA8888);
      int worst = 0;
      long total = 0;
      for (std::uint32_t y = 0; y < mine.height; ++y) {
        for (std::uint32_t x = 0; x < mine.width; ++x) {
          const Rgba a = pixel(mine, x, y);
          const uchar* b = theirs.constScanLine(static_cast<int>(y)) + x * 4;
          // Premultiplied, since a nearly clear pixel's colour means nothing.
          auto pm = [](int c, int alpha) { return (c * alpha + 127) / 255; };
          for (int d : {pm(a.r, a.a) - pm(b[0], b[3]), pm(a.g, a.a) - pm(b[1], b[3]),
                        pm(a.b, a.a) - pm(b[2], b[3]), a.a - b[3]}) {
            worst = std::max(worst, std::abs(d));
            total += std::abs(d);
          }
        }
      }
      const double mean = static_cast<double>(total) / (mine.width * mine.height * 4.0);
      // Qt's filter rounds its weights coarser; a picture off by half a pixel is off by 4 or more.
      EXPECT_LE(worst, 16) << "scale " << scale << ", angle " << angle;
      EXPECT_LT(mean, 0.3) << "scale " << scale << ", angle " << angle;
    }
  }
}

const std::string kTurningGlyph =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" )"
    R"(fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round"><path )"
    R"(d="M21 12a9 9 0 1 1-6.2-8.6"/></svg>)";

// A glyph drawn at the same turn frame after frame is turned once and drawn from what is held,
// pixel for pixel as when it was first turned; what changes the turned pixels turns it again.
TEST_F(Render, ATurnedGlyphIsTurnedOnceWhileItsTurnAndShiftStay) {
  const Size size{48, 40};
  const auto scene_of = [](PaintSvg svg) {
    Scene scene;
    scene.primitives.push_back(prim(std::move(svg)));
    return scene;
  };
  const PaintSvg chevron{{{7, 5}, {24, 24}}, kTurningGlyph, rgb(0x2563eb), 0.9f};
  const RgbaImage first = render(scene_of(chevron), size);
  EXPECT_EQ(renderer.caches().picture_turns, 1u);
  EXPECT_EQ(renderer.caches().turned_pictures, 1u);
  const RgbaImage again = render(scene_of(chevron), size);
  EXPECT_EQ(again.pixels, first.pixels);
  EXPECT_EQ(renderer.caches().picture_turns, 1u);

  struct Case {
    const char* what;
    PaintSvg svg;
    bool turns_again;
  };
  PaintSvg moved_whole = chevron, moved_part = chevron, other_angle = chevron, recoloured = chevron;
  moved_whole.bounds.origin = {9, 6};
  moved_part.bounds.origin = {7.25f, 5};
  other_angle.rotation = 0.95f;
  recoloured.color = rgb(0xdc2626);
  const Case cases[] = {
      {"moved by whole pixels", moved_whole, false},
      {"moved by part of a pixel", moved_part, true},
      {"turned further", other_angle, true},
      {"in another colour", recoloured, true},
  };
  for (const Case& c : cases) {
    const std::uint64_t before = renderer.caches().picture_turns;
    const RgbaImage mine = render(scene_of(c.svg), size);
    EXPECT_EQ(renderer.caches().picture_turns, before + (c.turns_again ? 1 : 0)) << c.what;
    // Drawn as a renderer holding nothing draws it.
    SceneRenderer fresh(text);
    const auto theirs = fresh.render(scene_of(c.svg), size, 1);
    ASSERT_TRUE(theirs);
    EXPECT_EQ(mine.pixels, theirs->pixels) << c.what;
  }
}

// A spinner turns a little every frame: the turns held stay within the count, and the glyph drawn
// at one turn beside it every frame is still held, not turned again.
TEST_F(Render, ASpinnerTurningEveryFrameHoldsNoMoreThanTheBudget) {
  const PaintSvg still{{{2, 2}, {24, 24}}, kTurningGlyph, rgb(0x2563eb), -1.2f};
  constexpr int kFrames = 2 * static_cast<int>(TurnedPictures::kMostKept);
  for (int i = 0; i < kFrames; ++i) {
    Scene scene;
    scene.primitives.push_back(prim(still));
    const float angle = 0.01f * static_cast<float>(i + 1);
    scene.primitives.push_back(
        prim(PaintSvg{{{30, 2}, {24, 24}}, kTurningGlyph, rgb(0x2563eb), angle}));
    render(scene, {56, 28});
    ASSERT_LE(renderer.caches().turned_pictures, TurnedPictures::kMostKept) << "frame " << i;
  }
  EXPECT_EQ(renderer.caches().turned_pictures, TurnedPictures::kMostKept);
  EXPECT_EQ(renderer.caches().picture_turns, 1u + kFrames);
}

// Large pictures are held up to the byte budget, which binds before the count; a picture turned
// again after it went is made afresh, alike.
TEST(TurnedPictures, LargePicturesAreHeldUpToTheByteBudget) {
  QImage picture(96, 96, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, qRgba(x, y, 0, 255));
  }
  TurnedPictures held;
  const QImage first = held.get(picture, 0.5, {0.25, 0.5});
  for (int i = 1; i <= 200; ++i) {
    held.get(picture, 0.5 + 0.001 * i, {0.25, 0.5});
    ASSERT_LE(held.bytes(), TurnedPictures::kMostBytes) << "turn " << i;
  }
  EXPECT_LT(held.size(), 200u);
  EXPECT_EQ(held.made(), 201u);
  const QImage remade = held.get(picture, 0.5, {0.25, 0.5});
  EXPECT_EQ(held.made(), 202u);
  EXPECT_EQ(remade, first);
}

TEST_F(Render, SvgWithColoursOfItsOwnKeepsThemBesideCurrentColor) {
  // A red square of its own and a currentColor square.
  const std::string mixed =
      R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><rect width="12" )"
      R"(height="24" fill="#ff0000"/><rect x="12" width="12" height="24" fill="currentColor"/></svg>)";
  const std::string plain =
      R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><rect width="24" )"
      R"(height="24" fill="#0000ff"/></svg>)";
  Scene scene;
  scene.primitives.push_back(prim(PaintSvg{{{0, 0}, {24, 24}}, mixed, rgb(0x00ff00)}));
  scene.primitives.push_back(prim(PaintSvg{{{24, 0}, {24, 24}}, mixed, rgb(0x000000)}));
  scene.primitives.push_back(prim(PaintSvg{{{48, 0}, {24, 24}}, plain, rgb(0x00ff00)}));
  auto img = render(scene, {72, 24});
  EXPECT_TRUE(near(pixel(img, 6, 12), {255, 0, 0, 255}, 2));
  EXPECT_TRUE(near(pixel(img, 18, 12), {0, 255, 0, 255}, 2));
  EXPECT_TRUE(near(pixel(img, 30, 12), {255, 0, 0, 255}, 2));
  EXPECT_TRUE(near(pixel(img, 42, 12), {0, 0, 0, 255}, 2));
  EXPECT_TRUE(near(pixel(img, 60, 12), {0, 0, 255, 255}, 2));  // no currentColor: its own
  // The mixed one is drawn per colour (its first test raster, then one per colour).
  EXPECT_EQ(renderer.caches().svg_rasterisations, 4u);
}

TEST_F(Render, TextInFourWeightsMatchesReference) {
  auto img = render_elements(
      [](Window&, App&) {
        auto d = div().flex().flex_col().p(px(6)).gap(px(2)).bg(rgb(0xffffff)).size_full();
        for (std::uint16_t w : {400, 500, 600, 700}) {
          d.child(div()
                      .text_size(px(14))
                      .font_weight(w)
                      .text_color(rgb(0x18181b))
                      .child("Reading list · 14 px " + std::to_string(w)));
        }
        return AnyElement(std::move(d));
      },
      {220, 100});
  expect_matches_reference(img, "text_weights");
}

TEST_F(Render, RightToLeftAndEllipsisedTextMatchReference) {
  auto img = render_elements(
      [](Window&, App&) {
        return AnyElement(
            div()
                .flex()
                .flex_col()
                .p(px(6))
                .gap(px(4))
                .bg(rgb(0xffffff))
                .size_full()
                .text_size(px(14))
                .child(div().child("שלום עולם – مرحبا"))
                .child(div().w(px(120)).truncate().child("A long chapter title that is cut"))
                .child(div().w(px(120)).line_clamp(2).child(
                    "Two lines at most: the rest of this description is cut off with the mark"))
                .child(div()
                           .flex()
                           .flex_row()
                           .gap(px(4))
                           .child("⌘ ⇧ ↵ ← ↑ → ↓")
                           .child(styled_text("bold red", {HighlightRun{.begin = 0,
                                                                        .end = 4,
                                                                        .color = rgb(0xdc2626),
                                                                        .font_weight = 700}}))));
      },
      {220, 120});
  expect_matches_reference(img, "text_rtl_ellipsis");
}

// A label's box cuts what overflows it and nothing else: text that fits paints as it would with
// no box around it, at a fractional place too, and text that overflows leaves nothing past it.
TEST_F(Render, AClippingBoxCutsOnlyTextThatOverflowsIt) {
  const auto label = [](bool boxed, float width, std::string text) {
    return [=](Window&, App&) {
      Div inner = div().whitespace_nowrap().child(text);
      if (boxed) (void)std::move(inner).overflow_hidden();
      if (width > 0) (void)std::move(inner).w(px(width)).flex_none();
      return AnyElement(div()
                            .flex()
                            .flex_row()
                            .size_full()
                            .bg(rgb(0xffffff))
                            .text_size(px(14))
                            .text_color(rgb(0x18181b))
                            .pl(px(10.4f))
                            .pt(px(3.3f))
                            .child(std::move(inner)));
    };
  };
  const auto fits = render_elements(label(true, 0, "Save changes"), {160, 24});
  const auto open = render_elements(label(false, 0, "Save changes"), {160, 24});
  EXPECT_EQ(fits.pixels, open.pixels);

  const auto cut = render_elements(label(true, 40, "Overflowing title"), {160, 24});
  const auto uncut = render_elements(label(false, 40, "Overflowing title"), {160, 24});
  const auto inked = [](const RgbaImage& img, std::uint32_t x0) {
    for (std::uint32_t y = 0; y < img.height; ++y) {
      for (std::uint32_t x = x0; x < img.width; ++x) {
        if (pixel(img, x, y).r < 250) return true;
      }
    }
    return false;
  };
  EXPECT_FALSE(inked(cut, 52));  // the box ends at 50.4
  EXPECT_TRUE(inked(uncut, 52));
}

TEST_F(Render, StartAlignedTextFollowsTheLayoutDirection) {
  auto inked = [](const RgbaImage& img, std::uint32_t x0, std::uint32_t x1) {
    for (std::uint32_t y = 0; y < img.height; ++y) {
      for (std::uint32_t x = x0; x < x1; ++x) {
        if (pixel(img, x, y).r < 128) return true;
      }
    }
    return false;
  };
  for (auto dir : {layout::Direction::Ltr, layout::Direction::Rtl}) {
    auto img = render_elements(
        [dir](Window&, App&) {
          return AnyElement(div()
                                .size_full()
                                .bg(rgb(0xffffff))
                                .dir(dir)
                                .text_size(px(14))
                                .child(div().w_full().child("Start")));
        },
        {200, 20});
    bool rtl = dir == layout::Direction::Rtl;
    EXPECT_EQ(inked(img, 0, 60), !rtl);
    EXPECT_EQ(inked(img, 140, 200), rtl);
  }
}

TEST_F(Render, ShapedLinesWithDecorationsMatchReference) {
  auto run = [](std::size_t len, Hsla color) {
    TextRun r;
    r.len = len;
    r.color = color;
    return r;
  };
  std::string s = "Find marked words here";
  std::vector<TextRun> runs = {run(5, rgb(0x18181b)), run(6, rgb(0x18181b)), run(6, rgb(0x2563eb)),
                               run(5, rgb(0x18181b))};
  runs[1].background = rgba(0xfde04780);
  runs[2].underline = Underline{rgb(0x2563eb), 1, false};
  runs[3].strikethrough = true;
  auto shaped = text->shape_line(s, 14, runs);
  std::string spelled = "a wavy misspelling";
  std::vector<TextRun> wavy = {run(7, rgb(0x18181b)), run(11, rgb(0x18181b))};
  wavy[1].underline = Underline{rgb(0xdc2626), 1, true};
  auto squiggle = text->shape_line(spelled, 14, wavy);
  std::string para = "Rows of a wrapped line set right within the width";
  auto wrapped =
      text->shape_text(para, 13, std::vector<TextRun>{run(para.size(), rgb(0x3f3f46))}, 120.0f);
  auto img = render_elements(
      [&](Window&, App&) {
        return AnyElement(
            div()
                .size_full()
                .bg(rgb(0xffffff))
                .child(canvas([](const Bounds&, Window&, App&) { return 0; },
                              [&](const Bounds&, int, Window& w, App&) {
                                shaped.paint(w, {6, 4}, 20);
                                squiggle.paint(w, {6, 26}, 20);
                                wrapped[0].paint(w, {6, 50}, 18, RowAlign::Right, 150.0f);
                              })
                           .size_full()));
      },
      {170, 110});
  expect_matches_reference(img, "shaped_lines");
}


// Pictures made for their box: the painter draws them from their own pixels, with no scaled or
// baked copy, also when drawn again; a box of a new size stretches the last picture until its
// own arrives; pictures at opacity 0 are ready when shown.
class DrawnPictures : public Render {
 protected:
  DrawnPictures() {
    std::filesystem::create_directories(folder);
    const auto bytes = fw::testing::encode_test_jpeg(fw::testing::busy_page(1500, 2200));
    std::ofstream(page, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    auto decoded = velpra::images::decode(bytes);
    EXPECT_TRUE(decoded);
    if (decoded) full = std::move(decoded->frames[0].image);
  }
  ~DrawnPictures() override { std::filesystem::remove_all(folder); }

  // The page in a `w` × `h` box at the top left, over a hidden (opacity 0) one beside it.
  void show(float w, float h, float shown_opacity = 1, float hidden_opacity = 0) {
    box = {w, h};
    opacities = {shown_opacity, hidden_opacity};
    if (!root) {
      root = qt.app().update([&](App& app) {
        return app.new_entity<Scripted>(Scripted{[this](Window&, App&) {
          ImageSource source{ImageSource::Kind::File, page.string()};
          auto one = [&](float opacity) {
            return div().opacity(opacity).child(
                img(source).object_fit(ObjectFit::Fill).w(px(box.width)).h(px(box.height)));
          };
          return AnyElement(div().flex().child(one(opacities[0])).child(one(opacities[1])));
        }});
      });
      window.set_root(AnyView(*root));
    } else {
      qt.app().update([&](App& app) { app.notify(root->id()); });
    }
  }

  void draw() {
    qt.app().update([&](App& app) { window.draw(app); });
  }

  void draw_when_loaded() {
    draw();
    ASSERT_TRUE(qt.run_until([&] { return window.needs_draw(); }));
    draw();
  }

  std::shared_ptr<const RenderImage> picture(std::size_t at = 0) {
    std::size_t seen = 0;
    for (const auto& p : window.scene().primitives) {
      if (const auto* i = std::get_if<PaintImage>(&p.kind); i && seen++ == at) return i->image;
    }
    return nullptr;
  }

  // One folder per process: the test runner runs these tests side by side, and one's clean-up
  // must not take another's page away mid-load.
  std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                 ("velpra-drawn-pictures-test-" + std::to_string(::getpid()));
  std::filesystem::path page = folder / "page.jpg";
  velpra::images::RgbaImage full;
  Size box;
  std::array<float, 2> opacities{1, 0};
  Window window{qt.app(), WindowOptions{{1200, 820}, 16, 1, layout::Direction::Ltr, text}};
  std::optional<Entity<Scripted>> root;
};

// A picture made for its box has its colours already: the grey and the matrix its PaintImage
// names are not applied again, with or without corners.
TEST_F(Render, PicturesMadeForTheirBoxAreNotRecolouredAgain) {
  std::vector<std::uint8_t> red(10 * 10 * 4);
  for (std::size_t i = 0; i < red.size(); i += 4) red[i + 2] = red[i + 3] = 255;
  auto picture = make_render_image(10, 10, {ImageFrame{red, {}}}, true);
  ASSERT_TRUE(picture);
  ColorMatrix invert{-1, 0, 0, 0, 1, 0, -1, 0, 0, 1, 0, 0, -1, 0, 1, 0, 0, 0, 1, 0};
  PaintImage plain{{{0, 0}, {10, 10}}, {}, ObjectFit::Fill, {}, true};
  plain.image = picture;
  plain.color_matrix = invert;
  PaintImage rounded = plain;
  rounded.bounds.origin.x = 10;
  rounded.corner_radii = {4, 4, 4, 4};
  Scene scene;
  scene.primitives = {prim(plain), prim(rounded)};
  auto img = render(scene, {20, 10});
  EXPECT_EQ(pixel(img, 5, 5), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(pixel(img, 15, 5), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(pixel(img, 10, 0).a, 0);  // the corner is cut
  EXPECT_EQ(renderer.caches().picture_copies, 1u);  // the baked corners only
}

// Pictures made for their boxes that meet half a pixel off the device's rows, the upper one
// reaching above the device's top: each snaps to whole rows the same way, so no row is left empty
// between them (the tiles of a tall page scrolled by half a pixel).
TEST_F(Render, PicturesMeetingOnAHalfPixelLeaveNoRowBetweenThem) {
  const auto flat = [](std::uint32_t w, std::uint32_t h, std::uint8_t red) {
    std::vector<std::uint8_t> bgra(std::size_t{w} * h * 4);
    for (std::size_t i = 0; i < bgra.size(); i += 4) {
      bgra[i + 2] = red;
      bgra[i + 3] = 255;
    }
    return make_render_image(w, h, {ImageFrame{bgra, {}}}, true);
  };
  PaintImage upper{{{0, -0.5f}, {4, 3}}, {}, ObjectFit::Fill};
  upper.image = flat(4, 3, 100);
  PaintImage lower{{{0, 2.5f}, {4, 3}}, {}, ObjectFit::Fill};
  lower.image = flat(4, 3, 200);
  Scene scene;
  scene.primitives = {prim(upper), prim(lower)};
  const auto img = render(scene, {4, 6});
  for (std::uint32_t y = 0; y < 6; ++y) {
    EXPECT_EQ(pixel(img, 2, y), (Rgba{y < 3 ? 100 : 200, 0, 0, 255})) << "row " << y;
  }
}

// A picture that came smaller than its box (a backdrop loaded small, a cover of few pixels) is
// smoothed as it is stretched, not drawn as blocks of its pixels; at a device scale of 2 too.
TEST_F(Render, APictureSmallerThanItsBoxIsSmoothedAsItIsStretched) {
  std::vector<std::uint8_t> bgra{0, 0, 0, 255, 255, 255, 255, 255};  // black, white
  PaintImage image{{{0, 0}, {100, 50}}, {}, ObjectFit::Fill};
  image.image = make_render_image(2, 1, {ImageFrame{bgra, {}}}, true);
  Scene scene;
  scene.primitives = {prim(image)};
  for (const float scale : {1.0f, 2.0f}) {
    const auto img = render(scene, {100, 50}, scale);
    const auto at = [&](float x) {
      return pixel(img, static_cast<std::uint32_t>(x * scale),
                   static_cast<std::uint32_t>(25 * scale))
          .r;
    };
    EXPECT_LT(at(1), 40) << scale;
    EXPECT_GT(at(98), 215) << scale;
    for (const float x : {40.0f, 50.0f, 60.0f}) {
      EXPECT_GT(at(x), 40) << x << " at " << scale;
      EXPECT_LT(at(x), 215) << x << " at " << scale;
    }
  }
}

// A picture known to be opaque is drawn the cheaper way where that gives the same pixels; its
// pixels on screen must be those of the same picture not known to be opaque, faded, moved by
// part of a pixel, scaled or turned, at whole and fractional device scales.
TEST_F(Render, AnOpaquePictureGivesThePixelsOfOneNotKnownToBe) {
  struct Case {
    const char* name;
    float opacity;
    Transform transform;
  };
  const Case cases[] = {
      {"as it is", 1, {}},
      {"faded", 0.55f, {}},
      {"moved by part of a pixel", 1, Transform::translation(0.3f, 0.7f)},
      {"scaled", 1, Transform::scale(1.3f, 1.3f)},
      {"turned", 1, Transform::rotation(0.2f)},
      {"faded and turned", 0.55f, Transform::rotation(0.2f)},
  };
  const Bounds at{{12.5f, 8}, {40, 30}};
  for (float scale : {1.0f, 1.5f}) {
    const std::uint32_t w = device_pixels(at.size.width, scale);
    const std::uint32_t h = device_pixels(at.size.height, scale);
    std::vector<std::uint8_t> bgra(std::size_t{w} * h * 4);
    for (std::size_t i = 0; i < bgra.size(); i += 4) {
      bgra[i] = static_cast<std::uint8_t>(i * 7);
      bgra[i + 1] = static_cast<std::uint8_t>(i / 5);
      bgra[i + 2] = static_cast<std::uint8_t>(255 - i / 3);
      bgra[i + 3] = 255;
    }
    const auto known = make_render_image(w, h, {ImageFrame{bgra, {}}}, true);
    ASSERT_TRUE(known && known->opaque);
    auto unknown = std::make_shared<RenderImage>(*known);
    unknown->id = known->id + 1000000;
    unknown->opaque = false;
    for (const Case& c : cases) {
      const auto scene_with = [&](std::shared_ptr<const RenderImage> picture) {
        PaintImage image{at, {}, ObjectFit::Fill};
        image.image = std::move(picture);
        Scene scene;
        scene.primitives = {prim(box({{0, 0}, {80, 60}}, rgba(0x2563eb80))),
                            Primitive{image, {{0, 0}, {1000, 1000}}, c.transform, c.opacity}};
        return scene;
      };
      EXPECT_TRUE(render(scene_with(known), {80, 60}, scale) ==
                  render(scene_with(unknown), {80, 60}, scale))
          << c.name << " at scale " << scale;
    }
  }
}

TEST_F(DrawnPictures, APageIsDrawnFromItsOwnPixelsWithoutCopies) {
  show(545, 800);
  ASSERT_NO_FATAL_FAILURE(draw_when_loaded());
  auto shown = picture();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->width, 545u);
  EXPECT_EQ(shown->height, 800u);
  EXPECT_EQ(shown->frames[0].bgra.size(), 545u * 800 * 4);
  auto out = render_window(window, renderer);
  ASSERT_TRUE(out);
  // On screen exactly as made (opaque, so the straight pixels are the premultiplied ones) ...
  int worst = 0;
  double against_full = 0;
  const auto reference = velpra::images::resize_tent(full, {545, 800});
  for (std::uint32_t y = 0; y < 800; ++y) {
    for (std::uint32_t x = 0; x < 545; ++x) {
      const Rgba on_screen = pixel(*out, x, y);
      const std::uint8_t* made = &shown->frames[0].bgra[(std::size_t{y} * 545 + x) * 4];
      worst = std::max({worst, std::abs(on_screen.r - made[2]), std::abs(on_screen.g - made[1]),
                        std::abs(on_screen.b - made[0])});
      const Rgba want = pixel(reference, x, y);
      against_full += std::abs(on_screen.r - want.r) + std::abs(on_screen.g - want.g) +
                      std::abs(on_screen.b - want.b);
    }
  }
  EXPECT_LE(worst, 2);
  // ... and close to the whole page resampled with the tent.
  EXPECT_LT(against_full / (545.0 * 800 * 3), 3.5);
  EXPECT_EQ(renderer.caches().picture_copies, 0u);
  EXPECT_EQ(renderer.caches().textures, 0u);
  // Drawn again: the same picture, still no copy.
  window.refresh();
  draw();
  EXPECT_EQ(picture(), shown);
  ASSERT_TRUE(render_window(window, renderer));
  EXPECT_EQ(renderer.caches().picture_copies, 0u);
}

TEST_F(DrawnPictures, ANewSizeStretchesTheLastPictureUntilItsOwnArrives) {
  show(545, 800);
  ASSERT_NO_FATAL_FAILURE(draw_when_loaded());
  auto before = picture();
  show(300, 440);
  draw();
  EXPECT_EQ(picture(), before);
  auto out = render_window(window, renderer);
  ASSERT_TRUE(out);
  // The 8 px dark border at the top left, stretched into the smaller box; paper inside it.
  EXPECT_LT(pixel(*out, 1, 1).r, 80);
  EXPECT_GT(pixel(*out, 290, 430).a, 0);
  EXPECT_EQ(pixel(*out, 310, 100).a, 0);  // nothing outside the box
  EXPECT_EQ(renderer.caches().picture_copies, 0u);
  ASSERT_TRUE(qt.run_until([&] { return window.needs_draw(); }));
  draw();
  ASSERT_TRUE(picture());
  EXPECT_EQ(picture()->width, 300u);
  EXPECT_EQ(picture()->height, 440u);
}

// A turn to the hidden neighbour: its picture is already made and held, so showing it starts no
// load and makes no copy.
TEST_F(DrawnPictures, ATurnToAHiddenNeighbourDoesNoPictureWork) {
  show(545, 800, 1, 0);
  ASSERT_NO_FATAL_FAILURE(draw_when_loaded());
  ASSERT_TRUE(picture(1));
  auto hidden = picture(1);
  qt.app().update([](App& app) { release_unused_assets(app); });
  const auto loads = queued_load_counts(qt.app()).started;
  show(545, 800, 0, 1);
  draw();
  EXPECT_EQ(picture(1), hidden);
  EXPECT_EQ(queued_load_counts(qt.app()).started, loads);
  ASSERT_TRUE(render_window(window, renderer));
  EXPECT_EQ(renderer.caches().picture_copies, 0u);
  EXPECT_FALSE(window.needs_draw());
}

}  // namespace
}  // namespace fw::platform
