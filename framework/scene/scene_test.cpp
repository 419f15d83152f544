/*
 * Checks the steps that settle colours, shapes and opacity: merging highlight runs, blending
 * translucent colours, swapping marked colours in painted primitives, building triangle meshes and
 * scanning image pixels. The plain functions are called on hand-built values, and remapped colours
 * are compared with hex values that go through the same conversion as the inputs. One test instead
 * draws a small view in a window and reads the primitives back from its scene, which shows that a
 * remap reaches no further than its callback.
 */
#include "framework/scene/scene.h"

#include <gtest/gtest.h>

#include <cmath>

#include "framework/app/test_app.h"
#include "framework/element/canvas.h"
#include "framework/text/text_system.h"
#include "framework/window/view.h"
#include "framework/window/window.h"

namespace fw {
namespace {

// Gives the background and the border a colour each, so a test can see one remapped while the
// other is left alone.
Primitive quad(Hsla bg, Hsla border) {
  return Primitive{PaintQuad{{{0, 0}, {10, 10}}, {}, Fill{bg}, {1, 1, 1, 1}, border, {}},
                   {{0, 0}, {100, 100}},
                   {},
                   1};
}

// The patch decides field by field, but the range is the base's: the patches cover 0 to 1 or
// nothing, and each expected run still spans 2 to 9.
TEST(HighlightMerge, PatchFieldsWinAndColoursComposite) {
  auto red = rgb(0xff0000), blue = rgb(0x0000ff);
  auto half_blue = with_alpha(blue, 0.5f);
  struct Case {
    const char* name;
    HighlightRun base, patch;
    HighlightRun want;
  };
  HighlightRun sized_base{.begin = 2, .end = 9, .font_weight = 700};
  sized_base.script = RunScript{RunScript::Kind::Sized, 1400, -78};
  HighlightRun spacer{.begin = 0, .end = 1};
  spacer.script = RunScript{RunScript::Kind::Sized, 2800, 0};
  // The script is taken over whole, 2800 and 0 in place of 1400 and -78, while weight 700 survives
  // because the spacer leaves it unset.
  HighlightRun sized_want = sized_base;
  sized_want.script = spacer.script;
  HighlightRun mono{.begin = 0, .end = 1, .font_family = "Mono", .font_fallbacks = {"monospace"}};
  HighlightRun mono_want{.begin = 2, .end = 9, .font_style = FontStyle::Italic,
                         .font_family = "Mono", .font_fallbacks = {"monospace"}};
  // An explicit false counts as set, so it switches off the base's strikethrough in the second
  // case, whereas the empty patch leaves underline on.
  Case cases[] = {
      {"patch sets what base lacks", {.begin = 2, .end = 9, .font_weight = 700},
       {.begin = 0, .end = 1, .color = red}, {.begin = 2, .end = 9, .color = red, .font_weight = 700}},
      {"patch field wins", {.begin = 2, .end = 9, .font_weight = 700, .strikethrough = true},
       {.font_weight = 500, .strikethrough = false},
       {.begin = 2, .end = 9, .font_weight = 500, .strikethrough = false}},
      {"opaque colour covers", {.begin = 2, .end = 9, .color = red}, {.color = blue},
       {.begin = 2, .end = 9, .color = blue}},
      {"unset patch keeps base", {.begin = 2, .end = 9, .background = red, .underline = true},
       {}, {.begin = 2, .end = 9, .background = red, .underline = true}},
      {"script replaced, weight kept", sized_base, spacer, sized_want},
      {"family with its fallbacks", {.begin = 2, .end = 9, .font_style = FontStyle::Italic}, mono,
       mono_want},
  };
  for (const auto& c : cases) EXPECT_EQ(merge_highlight(c.base, c.patch), c.want) << c.name;

  // Half-transparent blue over red: an even mix, opaque.
  auto mixed = merge_highlight({.background = red}, {.background = half_blue}).background;
  ASSERT_TRUE(mixed);
  // Over an opaque base the alpha is 0.5 + 1 * 0.5 = 1, which leaves red and blue at 0.5 each.
  auto m = to_rgba(*mixed);
  EXPECT_NEAR(m.r, 0.5, 0.01);
  EXPECT_NEAR(m.g, 0, 0.01);
  EXPECT_NEAR(m.b, 0.5, 0.01);
  EXPECT_NEAR(m.a, 1, 0.001);
  // Two half-transparent layers: alpha 0.75, the top weighing twice the bottom.
  auto two = to_rgba(composite_over(half_blue, with_alpha(red, 0.5f)));
  // Alpha is 0.5 + 0.5 * 0.5 = 0.75. Blue adds 0.5 and red 0.25, which divided by 0.75 give 0.667
  // and 0.333.
  EXPECT_NEAR(two.a, 0.75, 0.001);
  EXPECT_NEAR(two.b, 2 * two.r, 0.01);
}

TEST(ColorRemap, MatchingColoursMoveTowardsTheActiveOnesOthersStay) {
  // The rest colour is nudged by 1/255 alpha, as the element paints it.
  ColorPair pair{rgba(0x3366ccfe), rgba(0xff0000ff)};
  std::vector<Primitive> prims = {quad(rgba(0x3366ccfe), rgb(0x00ff00)),
                                  quad(rgb(0x3366cc), rgba(0x3366ccfe))};
  remap_colors(prims, std::span(&pair, 1), 0.5f);
  const auto& a = std::get<PaintQuad>(prims[0].kind);
  const auto& b = std::get<PaintQuad>(prims[1].kind);
  // Halfway from 33, 66, cc to ff, 00, 00 is 99, 33, 66. Alpha runs from fe to ff, and its
  // midpoint of 254.5 is expected as ff.
  EXPECT_EQ(std::get<Hsla>(*a.background), rgba(0x993366ff));
  EXPECT_EQ(a.border_color, rgb(0x00ff00));
  EXPECT_EQ(std::get<Hsla>(*b.background), rgb(0x3366cc));  // the opaque colour is no marker
  EXPECT_EQ(b.border_color, rgba(0x993366ff));
  // At 0 the rest colour stays what it was.
  std::vector<Primitive> rest = {quad(rgba(0x3366ccfe), rgb(0))};
  remap_colors(rest, std::span(&pair, 1), 0);
  EXPECT_EQ(std::get<Hsla>(*std::get<PaintQuad>(rest[0].kind).background), rgba(0x3366ccfe));
}

// The layout is shared by pointer, here between the test and the primitive. Writing the new colour
// into it would recolour the text for every holder, so the primitive must end up with a layout of
// its own.
TEST(ColorRemap, ShapedLinesAreRecolouredInACopy) {
  auto layout = std::make_shared<LineLayout>();
  layout->rows.push_back(TextRow{});
  layout->rows[0].glyphs.push_back(GlyphRun{FontId{0}, rgba(0x000000fe), {1}, {{0, 0}}});
  std::vector<Primitive> prims = {Primitive{PaintLine{{0, 0}, 20, layout, {}}, {}, {}, 1}};
  ColorPair pair{rgba(0x000000fe), rgb(0xffffff)};
  remap_colors(prims, std::span(&pair, 1), 1);
  const auto& line = std::get<PaintLine>(prims[0].kind);
  EXPECT_NE(line.layout, layout);
  EXPECT_EQ(line.layout->rows[0].glyphs[0].color, rgb(0xffffff));
  EXPECT_EQ(layout->rows[0].glyphs[0].color, rgba(0x000000fe));
}

// Paints the same marked quad twice, first plainly and then inside a remap at full strength, so
// only the effect can make the two differ.
struct Painted {
  AnyElement render(Window&, Context<Painted>&) {
    return canvas([](const Bounds&, Window&, App&) { return 0; },
                  [](const Bounds& b, int, Window& w, App&) {
                    w.paint_quad(PaintQuad{b, {}, Fill{rgba(0x3366ccfe)}, {}, {}, {}});
                    ColorPair pair{rgba(0x3366ccfe), rgb(0xffffff)};
                    w.with_color_remap(std::span(&pair, 1), 1, [&] {
                      w.paint_quad(PaintQuad{b, {}, Fill{rgba(0x3366ccfe)}, {}, {}, {}});
                    });
                  })
        .size_full();
  }
};

TEST(ColorRemap, TheWindowRemapsWhatIsPaintedInsideTheEffectOnly) {
  TestApp t;
  Window window(t.app(), WindowOptions{{50, 50}});
  window.set_root(AnyView(t.app().new_entity<Painted>(Painted{})));
  t.update([&](App& app) { window.draw(app); });
  const auto& prims = window.scene().primitives;
  // Guards the indexing below, where 0 is the quad painted before the effect and 1 the one inside
  // it.
  ASSERT_EQ(prims.size(), 2u);
  EXPECT_EQ(std::get<Hsla>(*std::get<PaintQuad>(prims[0].kind).background), rgba(0x3366ccfe));
  EXPECT_EQ(std::get<Hsla>(*std::get<PaintQuad>(prims[1].kind).background), rgb(0xffffff));
}

TEST(TrianglePaths, MeshesNeedWholeFiniteTriangles) {
  std::vector<Point> two = {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 1}};
  auto mesh = triangle_path(two);
  ASSERT_TRUE(mesh);
  EXPECT_TRUE(mesh->mesh);
  EXPECT_EQ(mesh->verbs.size(), 8u);
  EXPECT_EQ(path_bounds(*mesh), (Bounds{{0, 0}, {1, 1}}));
  // Five points leave the second triangle incomplete, and the whole mesh is refused rather than
  // cut down to the first three.
  two.pop_back();
  EXPECT_FALSE(triangle_path(two));
  EXPECT_FALSE(triangle_path({}));
  std::vector<Point> bad = {{0, 0}, {NAN, 0}, {0, 1}};
  EXPECT_FALSE(triangle_path(bad));
}

// A picture is opaque only when every pixel of every frame has full alpha, wherever the one
// translucent pixel lies (the first, past the first run of pixels looked at together, the last).
TEST(RenderImages, AreOpaqueOnlyWhenEveryPixelOfEveryFrameIs) {
  // That makes 2050 pixels, not divisible by 4 or a larger power of two, so a scan in runs of such
  // a length ends on a shorter one.
  constexpr std::uint32_t kWidth = 50, kHeight = 41;
  const auto frame = [](std::optional<std::size_t> translucent) {
    std::vector<std::uint8_t> bgra(std::size_t{kWidth} * kHeight * 4, 255);
    // Alpha is the last of a pixel's four bytes, so pixel 1500 is changed at byte 1500 * 4 + 3 =
    // 6003. 254 is the smallest step below opaque.
    if (translucent) bgra[*translucent * 4 + 3] = 254;
    return ImageFrame{std::move(bgra), {}};
  };
  const std::size_t last = std::size_t{kWidth} * kHeight - 1;
  struct Case {
    const char* name;
    std::vector<std::optional<std::size_t>> frames;  // each frame's translucent pixel
    bool opaque;
  };
  const Case cases[] = {
      {"every pixel opaque", {std::nullopt}, true},
      {"the first pixel translucent", {0}, false},
      {"a pixel past the first run", {1500}, false},
      {"the last pixel translucent", {last}, false},
      {"two opaque frames", {std::nullopt, std::nullopt}, true},
      {"the second frame translucent", {std::nullopt, last}, false},
  };
  for (const Case& c : cases) {
    std::vector<ImageFrame> frames;
    for (auto t : c.frames) frames.push_back(frame(t));
    const auto image = make_render_image(kWidth, kHeight, std::move(frames));
    ASSERT_TRUE(image) << c.name;
    EXPECT_EQ(image->opaque, c.opaque) << c.name;
  }
}

}  // namespace
}  // namespace fw
