// A window paints only what changed since the frame it shows, and the painter passes over what
// opaque primitives painted later hide. What the window shows must then be, pixel for pixel, what
// painting the whole frame, every primitive, gives.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cstring>
#include <functional>
#include <string>

#include "framework/element/div.h"
#include "framework/element/media.h"
#include "framework/element/text.h"
#include "framework/platform/qt/detail/presented_frame.h"
#include "framework/platform/qt/detail/qt_scene_painter.h"
#include "framework/platform/qt/scene_renderer.h"
#include "framework/platform/qt/testing/offscreen.h"
#include "framework/window/scroll.h"
#include "framework/window/view.h"
#include "framework/window/window.h"

namespace fw::platform {
namespace {

// What a screen of a reader's shelf looks like, at one step of a few small animations.
struct Look {
  float countdown = 1;     // a toast's bar, shrinking
  float spinner = 0;       // radians
  bool hovered = false;    // a card's hover tint
  float card_shift = 0;    // a card sliding in
  std::string status = "Downloading 3 of 12";
  bool badge = true;
};

constexpr const char* kIcon =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" )"
    R"(fill="none" stroke="currentColor" stroke-width="2"><path d="M21 12a9 9 0 1 1-6.2-8.6"/></svg>)";

AnyElement shelf(const Look& look) {
  auto cards = div().flex().gap(px(12)).p(px(12));
  for (int i = 0; i < 4; ++i) {
    auto card = div()
                    .w(px(90))
                    .h(px(120))
                    .rounded(8)
                    .bg(rgb(i == 1 && look.hovered ? 0xdbeafe : 0xf4f4f5))
                    .shadow({BoxShadow{{0, 4}, 10, 0, rgba(0x00000040)}})
                    .p(px(6))
                    .text_size(px(12))
                    .text_color(rgb(0x18181b))
                    .child("Volume " + std::to_string(i + 1));
    if (i == 3) card.transform(StyleTransform{.translate = {look.card_shift, 0}});
    if (i == 2 && look.badge) {
      card.child(div().bg(rgb(0xdc2626)).rounded(6).px_(px(4)).child("New"));
    }
    cards.child(std::move(card));
  }
  auto toast = div()
                   .absolute()
                   .right(px(12))
                   .bottom(px(12))
                   .w(px(220))
                   .p(px(10))
                   .rounded(10)
                   .bg(rgb(0x27272a))
                   .text_color(rgb(0xfafafa))
                   .text_size(px(13))
                   .flex()
                   .flex_col()
                   .gap(px(6))
                   .child(div().flex().gap(px(8)).items_center()
                              .child(Svg(kIcon).color(rgb(0x60a5fa)).rotation(look.spinner)
                                         .w(px(16)).h(px(16)))
                              .child(look.status))
                   .child(div().h(px(3)).w(px(200 * look.countdown)).bg(rgb(0x60a5fa)));
  return AnyElement(div()
                        .relative()
                        .size_full()
                        .bg(rgb(0xffffff))
                        .child(std::move(cards))
                        .child(std::move(toast)));
}

// A page of covers, and maybe a dialog fading in over it (`dialog` its opacity; none below 0).
AnyElement page_with_dialog(bool hovered, float dialog) {
  auto grid = div().flex().flex_wrap().gap(px(8)).p(px(8));
  for (int i = 0; i < 48; ++i) {
    grid.child(div()
                   .w(px(48))
                   .h(px(64))
                   .rounded(6)
                   .bg(rgb(i == 5 && hovered ? 0xdbeafe : 0xe4e4e7))
                   .shadow({BoxShadow{{0, 2}, 6, 0, rgba(0x00000030)}})
                   .text_size(px(10))
                   .text_color(rgb(0x18181b))
                   .child(std::to_string(i + 1)));
  }
  auto page = div().relative().size_full().bg(rgb(0xffffff)).child(std::move(grid));
  if (dialog >= 0) {
    page.child(div().absolute().inset(px(0)).bg(rgba(0x00000060)).opacity(dialog));
    page.child(div()
                   .absolute()
                   .left(px(120))
                   .top(px(50))
                   .w(px(240))
                   .p(px(14))
                   .rounded(12)
                   .bg(rgb(0xfafafa))
                   .shadow({BoxShadow{{0, 12}, 30, 0, rgba(0x00000050)}})
                   .opacity(dialog)
                   .transform(StyleTransform{.translate = {0, 12 * (1 - dialog)}})
                   .text_size(px(13))
                   .text_color(rgb(0x18181b))
                   .child("Reading settings")
                   .child(div().h(px(28)).child("Pages turn from right to left")));
  }
  return AnyElement(std::move(page));
}

// A list scrolled in a viewport that starts and ends between pixels, with translucent and
// rounded rows, and maybe a hovered row and a floating button with a shadow over it.
struct ListLook {
  float offset = 0;  // scrolled down by, px
  int hovered = -1;
  bool button = false;
  int rows = 40;
};

AnyElement scrolled_list(const ListLook& look, const ScrollHandle& handle) {
  auto rows = div().flex().flex_col().gap(px(2.5f)).p(px(4)).bg(rgb(0xf0f4f8));
  for (int i = 0; i < look.rows; ++i) {
    auto row = div()
                   .h(px(23))
                   .flex()
                   .items_center()
                   .gap(px(6))
                   .px_(px(6))
                   .rounded(i % 4 == 1 ? 6 : 0)
                   .text_size(px(12))
                   .text_color(rgb(0x18181b))
                   .child(Svg(kIcon).color(rgb(0x2563eb)).w(px(14)).h(px(14)))
                   .child("Chapter " + std::to_string(i + 1) + " — The long way home");
    if (i == look.hovered) row.bg(rgb(0xdbeafe));
    else if (i % 3 == 0) row.bg(rgba(0x3b82f628));
    if (i % 5 == 2) row.border(1).border_color(rgba(0x00000040));
    rows.child(std::move(row));
  }
  auto page = div()
                  .relative()
                  .size_full()
                  .bg(rgb(0xffffff))
                  .child(div().h(px(30)).bg(rgb(0xf4f4f5)).text_size(px(14)).child("Library"))
                  .child(div()
                             .absolute()
                             .left(px(20.5f))
                             .top(px(37.5f))
                             .w(px(300))
                             .h(px(181.5f))
                             .rounded(8)
                             .bg(rgb(0xfafafa))
                             .overflow_y_scroll()
                             .track_scroll(handle)
                             .child(std::move(rows)));
  if (look.button) {
    page.child(div()
                   .absolute()
                   .left(px(240))
                   .top(px(150))
                   .w(px(64))
                   .h(px(28))
                   .rounded(14)
                   .bg(rgba(0x2563ebd0))
                   .shadow({BoxShadow{{0, 3}, 8, 0, rgba(0x00000050)}})
                   .text_size(px(12))
                   .text_color(rgb(0xffffff))
                   .child("Top"));
  }
  return AnyElement(std::move(page));
}

struct Scripted {
  std::function<AnyElement()> build;
  AnyElement render(Window&, Context<Scripted>&) { return build(); }
};

// A picture of `b` at `scale` made for its box, busy in its colours; `alpha` for the pixel at its
// middle, a grey of that alpha.
PaintImage picture(Bounds b, float scale, std::uint8_t alpha = 255) {
  const std::uint32_t w = device_pixels(b.size.width, scale);
  const std::uint32_t h = device_pixels(b.size.height, scale);
  std::vector<std::uint8_t> bgra(std::size_t{w} * h * 4);
  for (std::size_t i = 0; i < bgra.size(); i += 4) {
    bgra[i] = static_cast<std::uint8_t>(i * 7);
    bgra[i + 1] = static_cast<std::uint8_t>(i / 13);
    bgra[i + 2] = static_cast<std::uint8_t>(i / 4 % 251);
    bgra[i + 3] = 255;
  }
  std::uint8_t* middle = &bgra[(std::size_t{h / 2} * w + w / 2) * 4];
  middle[0] = middle[1] = middle[2] = middle[3] = alpha;
  PaintImage image{b, {}, ObjectFit::Fill};
  image.image = make_render_image(w, h, {ImageFrame{std::move(bgra), {}}}, true);
  return image;
}

class PartialPaint : public ::testing::Test {
 protected:
  testing::OffscreenApp qt;
  std::shared_ptr<TextSystem> text = testing::bundled_text_system();
  SceneRenderer renderer{text};
  static constexpr Size kSize{480, 260};

  Scene scene_of(const Look& look) {
    return scene_of([look] { return shelf(look); });
  }
  Scene scene_of(std::function<AnyElement()> build) {
    Window window(qt.app(), WindowOptions{kSize, 16, 1, layout::Direction::Ltr, text});
    auto root = qt.app().update(
        [&](App& app) { return app.new_entity<Scripted>(Scripted{std::move(build)}); });
    window.set_root(AnyView(root));
    qt.app().update([&](App& app) { window.draw(app); });
    return window.scene();
  }

  QImage blank(float scale) {
    QImage img(static_cast<int>(std::ceil(kSize.width * scale)),
               static_cast<int>(std::ceil(kSize.height * scale)),
               QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    img.setDevicePixelRatio(scale);
    return img;
  }

  QRegion whole() const {
    return QRegion(0, 0, static_cast<int>(kSize.width), static_cast<int>(kSize.height));
  }

  void paint(QImage& img, const Scene& scene, const QRegion& region, float scale,
             QColor ground = Qt::white) {
    QPainter p(&img);
    renderer.painter().paint_within(scene, p, scale, region, ground);
  }

  // Whether `own` paints `scene` as `qt` (which leaves every fill to Qt) does on blank devices of
  // `format`: whole over a white ground, and `parts` of it over a clear one.
  struct Alike {
    bool whole = false, parts = false;
  };
  Alike paints_alike(const Scene& scene, ScenePainter& own, ScenePainter& qt, float scale,
                     const QRegion& parts, QImage::Format format) {
    QImage mine = blank(scale).convertToFormat(format), reference = mine.copy();
    QImage mine_parts = mine.copy(), reference_parts = mine.copy();
    for (auto [image, painter] : {std::pair{&mine, &own}, std::pair{&reference, &qt}}) {
      QPainter p(image);
      painter->paint_on(scene, p, scale, whole().boundingRect(), Qt::white);
    }
    for (auto [image, painter] :
         {std::pair{&mine_parts, &own}, std::pair{&reference_parts, &qt}}) {
      QPainter p(image);
      painter->paint_within(scene, p, scale, parts, Qt::transparent);
    }
    return {mine == reference, mine_parts == reference_parts};
  }
};

// The region of many boxes is the one Qt makes uniting them, rectangle for rectangle: boxes apart,
// overlapping, touching side by side or one above another, nested, fractional.
TEST(RegionOf, GivesTheRegionQtUnitingTheBoxesGives) {
  std::uint32_t seed = 12345;
  const auto next = [&](int n) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(n));
  };
  const std::vector<std::vector<Bounds>> fixed = {
      {},
      {{{0, 0}, {0, 10}}},
      {{{1.5f, 2.25f}, {10, 4}}},
      {{{0, 0}, {10, 10}}, {{10, 0}, {10, 10}}},
      {{{0, 0}, {10, 10}}, {{0, 10}, {10, 10}}},
      {{{0, 0}, {10, 10}}, {{0, 10}, {12, 10}}, {{0, 20}, {10, 10}}},
      {{{0, 0}, {100, 100}}, {{10, 10}, {5, 5}}},
      {{{0, 0}, {10, 10}}, {{20, 0}, {10, 10}}, {{0, 20}, {30, 10}}, {{5, 5}, {20, 20}}},
  };
  std::vector<std::vector<Bounds>> cases = fixed;
  for (int c = 0; c < 200; ++c) {
    std::vector<Bounds> boxes;
    const int n = 1 + next(60);
    const int spread = 20 + next(400);
    for (int i = 0; i < n; ++i) {
      boxes.push_back({{next(spread) + next(4) * 0.25f, next(spread) + next(4) * 0.25f},
                       {static_cast<float>(next(60)) + next(4) * 0.5f,
                        static_cast<float>(next(40)) + next(4) * 0.5f}});
    }
    cases.push_back(std::move(boxes));
  }
  for (std::size_t c = 0; c < cases.size(); ++c) {
    QRegion qt;
    for (const Bounds& b : cases[c]) {
      qt += QRectF(b.left(), b.top(), b.size.width, b.size.height).toAlignedRect();
    }
    const QRegion made = region_of(cases[c]);
    EXPECT_EQ(made, qt) << "case " << c;
    ASSERT_EQ(made.rectCount(), qt.rectCount()) << "case " << c;
    EXPECT_TRUE(std::equal(made.begin(), made.end(), qt.begin())) << "case " << c;
    EXPECT_EQ(made.boundingRect(), qt.boundingRect()) << "case " << c;
  }
}

TEST_F(PartialPaint, PaintingOnlyTheChangeGivesTheWholeFrame) {
  const Look rest;
  struct Step {
    const char* name;
    Look look;
    double max_share;  // of the window the change may repaint
  };
  Look countdown = rest, spinner = rest, hover = rest, slide = rest, status = rest, badge = rest;
  countdown.countdown = 0.6f;
  spinner.spinner = 1.3f;
  hover.hovered = true;
  slide.card_shift = 37.5f;
  status.status = "Downloading 4 of 12";
  badge.badge = false;
  const Step steps[] = {
      {"toast countdown", countdown, 0.03}, {"spinner turn", spinner, 0.03},
      {"card hover tint", hover, 0.15},     {"card slides", slide, 0.4},
      {"status text", status, 0.1},         {"badge removed", badge, 0.08},
  };
  const Scene before = scene_of(rest);
  for (float scale : {1.0f, 1.5f}) {
    for (const Step& step : steps) {
      const Scene after = scene_of(step.look);
      const QRegion changed = renderer.painter().changed_region(before, after, QSize(480, 260));
      ASSERT_FALSE(changed.isEmpty()) << step.name;
      double area = 0;
      for (const QRect& r : changed) area += double(r.width()) * r.height();
      EXPECT_LT(area / (kSize.width * kSize.height), step.max_share) << step.name;

      QImage shown = blank(scale);
      paint(shown, before, whole(), scale);
      paint(shown, after, changed, scale);
      QImage fresh = blank(scale);
      paint(fresh, after, whole(), scale);
      EXPECT_TRUE(shown == fresh) << step.name << " at scale " << scale;
    }
  }
  EXPECT_TRUE(renderer.painter().changed_region(before, scene_of(rest), QSize(480, 260)).isEmpty())
      << "a frame drawn again alike changes nothing";
}

// A text whose box starts below its clip paints nothing but what its first row's glyphs raise
// into the clip: the change found for it must hold that, and nothing of one lying wholly below.
TEST_F(PartialPaint, ATextStartingBelowItsClipIsDamagedWhereItsGlyphsRiseIntoIt) {
  const Bounds all{{0, 0}, {480, 260}};
  const Bounds upper{{0, 0}, {480, 100}};
  const auto frame = [&](const char* words) {
    TextStyle style;
    style.color = rgb(0x18181b);
    return Scene{{
        Primitive{PaintQuad{all, {}, Fill{rgb(0xf4f4f5)}, {}, {}, {}}, all, {}, 1},
        // Tighter lines than the font: the glyphs rise past the box's top into the clip.
        Primitive{PaintText{{{40.5f, 101.25f}, {300, 8}}, words, style, 24, 8}, upper, {}, 1},
        Primitive{PaintText{{{40.5f, 160.25f}, {300, 20}}, words, style, 14, 20}, upper, {}, 1},
    }};
  };
  const Scene before = frame("Harbour Lantern"), after = frame("Tower Garden");
  const QRegion changed = renderer.painter().changed_region(before, after, QSize(480, 260));
  EXPECT_FALSE(changed.isEmpty());
  EXPECT_LT(changed.boundingRect().bottom(), 110) << "what lies below its clip changes nothing";
  QImage shown = blank(1), fresh = blank(1);
  paint(shown, before, whole(), 1);
  paint(shown, after, changed, 1);
  paint(fresh, after, whole(), 1);
  EXPECT_TRUE(shown == fresh);
}

// While a dialog fades in and out over a page that stays, the page's pixels are kept and only
// the dialog is painted over them; what the window shows must still be the whole frame's pixels.
TEST_F(PartialPaint, ADialogOverAStillPageIsPaintedOverTheKeptPage) {
  struct Step {
    const char* name;
    bool hovered;
    float dialog;
    bool kept;  // whether the page's pixels are kept for it
  };
  const Step steps[] = {
      {"the page", false, -1, false},         {"the dialog appears", false, 0.1f, true},
      {"it fades in", false, 0.4f, true},     {"it is in", false, 1, true},
      {"it fades out", false, 0.5f, true},    {"it is gone", false, -1, true},
      {"it comes back", false, 0.3f, true},   {"the page changes under it", true, 0.3f, false},
      {"it leaves again", true, -1, false},
  };
  for (float scale : {1.0f, 1.5f}) {
    PresentedFrame frame;
    const PresentedFrame::Surface surface{QSize(480, 260), scale, Qt::white};
    QImage shown = blank(scale);
    for (const Step& step : steps) {
      const Scene scene =
          scene_of([step] { return page_with_dialog(step.hovered, step.dialog); });
      const QRegion region = frame.prepare(renderer.painter(), scene, surface, &shown);
      EXPECT_EQ(frame.kept_primitives() > 0, step.kept) << step.name;
      if (!region.isEmpty()) {
        QPainter p(&shown);
        frame.paint(renderer.painter(), scene, p);
      }
      QImage fresh = blank(scale);
      paint(fresh, scene, whole(), scale);
      EXPECT_TRUE(shown == fresh) << step.name << " at scale " << scale;
    }
  }
}

// Layers over a kept page let go of what they drew no more, as whole frames do, while what the
// page under them uses stays: a dialog's shadow of a new size every frame piled up otherwise.
TEST_F(PartialPaint, LayersOverAKeptPageLetGoOfWhatTheyNoLongerDraw) {
  const Scene page = scene_of(Look{});
  QImage shown = blank(1);
  {
    QPainter p(&shown);
    renderer.painter().paint(page, p, 1);
  }
  const RendererCaches before = renderer.caches();
  ASSERT_GT(before.shadow_masks, 0u);
  ASSERT_GT(before.svg_rasterisations, 0u);
  for (int step = 0; step < 12; ++step) {
    Scene layered = page;
    const float grows = static_cast<float>(step);
    layered.primitives.push_back(Primitive{
        PaintShadow{{{100 - grows, 60 - grows}, {200 + 2 * grows, 120 + 2 * grows}},
                    {12, 12, 12, 12},
                    BoxShadow{{0, 12}, 30, 0, rgba(0x00000050)}},
        {{0, 0}, {480, 260}}, {}, 1});
    QPainter p(&shown);
    renderer.painter().paint(layered, p, 1, page.primitives.size());
    EXPECT_LE(renderer.caches().shadow_masks, before.shadow_masks + 2) << "step " << step;
  }
  // The page painted whole again finds its icons' rasters still held.
  QPainter p(&shown);
  renderer.painter().paint(page, p, 1);
  EXPECT_EQ(renderer.caches().svg_rasterisations, before.svg_rasterisations);
}

// A scroll moves the pixels the window shows and paints only what came into view and what
// changed or lies over the list; the window must show what painting the frame whole gives.
TEST_F(PartialPaint, AScrolledListMovesItsPixelsAndGivesTheWholeFrame) {
  struct Step {
    const char* name;
    ListLook look;
    bool scrolls;  // moved by whole device pixels, the pixels are moved
  };
  const Step steps[] = {
      {"the list", {0, -1, false}, false},
      {"scrolled 24 px", {24, -1, false}, true},
      {"scrolled 10.5 px more", {34.5f, -1, false}, true},
      {"scrolled with a row hovered", {58.5f, 6, false}, true},
      {"a button over the list", {58.5f, 6, true}, false},
      {"scrolled under the button", {82.5f, 6, true}, true},
      {"scrolled back up, another row hovered", {58.5f, 7, true}, true},
      {"scrolled with a row added below", {82.5f, 7, true, 41}, true},
  };
  const auto whole_px = [](float v) { return std::abs(v - std::round(v)) < 1e-4f; };
  // A translucent window's device is cleared where it is painted: the moved pixels are taken
  // before; an opaque one moves them in place.
  for (const auto& [scale, ground] : {std::pair{1.0f, QColor(Qt::white)},
                                      std::pair{1.5f, QColor(Qt::white)},
                                      std::pair{2.0f, QColor(Qt::white)},
                                      std::pair{1.0f, QColor(Qt::transparent)},
                                      std::pair{2.0f, QColor(Qt::transparent)}}) {
    ScrollHandle handle;
    ListLook look;
    Window window(qt.app(), WindowOptions{kSize, 16, scale, layout::Direction::Ltr, text});
    auto root = qt.app().update([&](App& app) {
      return app.new_entity<Scripted>(
          Scripted{[&look, handle] { return scrolled_list(look, handle); }});
    });
    window.set_root(AnyView(root));
    PresentedFrame frame;
    const PresentedFrame::Surface surface{QSize(480, 260), scale, ground};
    QImage shown = blank(scale);
    float offset = 0;
    for (const Step& step : steps) {
      look = step.look;
      handle.set_offset({0, -step.look.offset});
      window.refresh();
      qt.app().update([&](App& app) { window.draw(app); });
      const Scene scene = window.scene();
      ASSERT_FLOAT_EQ(-handle.offset().y, step.look.offset) << step.name;
      const QRegion region = frame.prepare(renderer.painter(), scene, surface, &shown);
      const bool moves = step.scrolls && whole_px((step.look.offset - offset) * scale);
      offset = step.look.offset;
      EXPECT_EQ(frame.moves_pixels(), moves) << step.name << " at scale " << scale;
      if (!region.isEmpty()) {
        // As a translucent device does when it is opened for painting.
        if (ground.alpha() == 0) {
          QPainter clear(&shown);
          clear.setCompositionMode(QPainter::CompositionMode_Clear);
          clear.setClipRegion(region);
          clear.fillRect(QRect(QPoint(0, 0), QSize(480, 260)), Qt::transparent);
        }
        QPainter p(&shown);
        frame.paint(renderer.painter(), scene, p);
      }
      QImage fresh = blank(scale);
      paint(fresh, scene, whole(), scale, ground);
      EXPECT_TRUE(shown == fresh) << step.name << " at scale " << scale
                                  << (ground.alpha() == 0 ? ", translucent" : "");
    }
  }
}

// What opaque primitives hide is not painted, nor the hidden part of a plain fill, nor a ground
// they cover: the pixels must be those of painting every primitive in turn, also where a naive
// cover test would be wrong (a translucent, faded, rounded, clipped, turned or moved cover, a
// shadow reaching past the cover, a picture with one translucent pixel).
TEST_F(PartialPaint, WhatOpaquePrimitivesHideIsPassedOverWithTheSamePixels) {
  const auto at = [](auto kind, Transform t = {}, float opacity = 1,
                     Bounds clip = {{0, 0}, {480, 260}}) {
    return Primitive{std::move(kind), clip, t, opacity};
  };
  const auto quad = [](Bounds b, Hsla color, float radius = 0) {
    return PaintQuad{b, {radius, radius, radius, radius}, Fill{color}, {}, {}, {}};
  };
  const Bounds cover{{10.5f, 5.25f}, {220, 150}};
  const Hsla ink = rgb(0x1e3a8a);
  // What may lie under a cover: a panel filling most of the window, a card with a border and a
  // shadow, its title, a textured picture (counted when its texture is made) and a tint.
  const auto under = [&] {
    PaintQuad card = quad({{40.3f, 30.6f}, {120, 80}}, rgb(0xe4e4e7), 6);
    card.border_widths = {1, 1, 1, 1};
    card.border_color = rgb(0x71717a);
    std::vector<std::uint8_t> checker(8 * 8 * 4);
    for (std::size_t i = 0; i < checker.size(); i += 4) {
      const bool dark = ((i / 4) % 8 + (i / 32)) % 2 == 0;
      checker[i] = checker[i + 1] = checker[i + 2] = dark ? 40 : 220;
      checker[i + 3] = 255;
    }
    PaintImage thumb{{{60, 60}, {40, 50}}, {}, ObjectFit::Fill};
    thumb.image = make_render_image(8, 8, {ImageFrame{std::move(checker), {}}});
    return std::vector<Primitive>{
        at(quad({{5.5f, 3.25f}, {460.3f, 250.1f}}, rgb(0xf4f4f5))),
        at(PaintShadow{
            {{40.3f, 30.6f}, {120, 80}}, {6, 6, 6, 6}, BoxShadow{{0, 4}, 10, 0, rgba(0x00000060)}}),
        at(card),
        at(PaintText{{{50, 40}, {100, 40}}, "Volume 12", TextStyle{}, 14, 18}),
        at(thumb),
        at(quad({{30, 90}, {150, 30}}, rgba(0x2563eb50))),
    };
  };
  struct Case {
    const char* name;
    std::function<std::vector<Primitive>(float scale)> below, over;
    bool hides_thumb;  // its texture is never made
  };
  const auto none = [](float) { return std::vector<Primitive>{}; };
  const auto one = [](Primitive p) { return [p](float) { return std::vector<Primitive>{p}; }; };
  const Bounds left{cover.origin, {100, 150}};
  const Bounds right{{110.5f, 5.25f}, {120, 150}};
  LinearGradient gradient{90, {rgb(0x0ea5e9), 0}, {rgb(0x1e3a8a), 1}};
  const Case cases[] = {
      {"an opaque box", none, one(at(quad(cover, ink))), true},
      {"a translucent box", none, one(at(quad(cover, rgba(0x1e3a8af0)))), false},
      {"a faded box", none, one(at(quad(cover, ink), {}, 0.9f)), false},
      {"a rounded box", none, one(at(quad(cover, ink, 40))), false},
      {"a box its clip cuts", none,
       one(at(quad(cover, ink), {}, 1, {cover.origin, {60, cover.size.height}})), false},
      {"a turned box", none, one(at(quad(cover, ink), Transform::rotation(0.15f))), false},
      {"a box moved away", none, one(at(quad(cover, ink), Transform::translation(250, 0))), false},
      {"a box moved onto it", none,
       one(at(quad({{250, 5.25f}, cover.size}, ink), Transform::translation(-239.5f, 0))), true},
      {"two boxes side by side", none,
       [&](float) {
         return std::vector<Primitive>{at(quad(left, ink)), at(quad(right, ink))};
       },
       true},
      {"an opaque gradient", none, one(at(PaintQuad{cover, {}, Fill{gradient}, {}, {}, {}})), true},
      {"an opaque picture", none,
       [&](float scale) { return std::vector<Primitive>{at(picture(cover, scale, 255))}; }, true},
      {"an opaque picture stretched while its size loads", none,
       [&](float scale) {
         PaintImage stretched = picture({cover.origin, {150, 90}}, scale, 255);
         stretched.bounds = cover;
         stretched.fit = ObjectFit::Cover;
         return std::vector<Primitive>{at(stretched)};
       },
       true},
      {"a picture with a translucent pixel", none,
       [&](float scale) { return std::vector<Primitive>{at(picture(cover, scale, 128))}; }, false},
      {"a box the card's shadow reaches past", none, one(at(quad({{38, 28}, {126, 86}}, ink))),
       true},
      {"boxes over parts of the panel", none,
       [&](float) {
         return std::vector<Primitive>{at(quad({{200.25f, 0}, {100, 300}}, ink)),
                                       at(quad({{0, 180.6f}, {480, 40}}, rgb(0x166534)))};
       },
       false},
      {"a window-wide backdrop", one(at(quad({{0, 0}, {480, 260}}, rgb(0xffffff)))),
       one(at(quad(cover, ink))), true},
      {"a backdrop short of the edge", one(at(quad({{0, 0}, {479.6f, 260}}, rgb(0xffffff)))), none,
       false},
      {"a picture within a rounded frame's border", none,
       [&](float scale) {
         PaintQuad frame = quad({{300.3f, 20.6f}, {120, 180}}, rgb(0xe4e4e7), 6);
         frame.border_widths = {1, 1, 1, 1};
         frame.border_color = rgb(0x71717a);
         return std::vector<Primitive>{at(frame),
                                       at(picture({{301.3f, 21.6f}, {118, 178}}, scale, 255))};
       },
       false},
  };
  for (float scale : {1.0f, 1.5f, 2.0f}) {
    for (const Case& c : cases) {
      Scene scene;
      for (auto& list : {c.below(scale), under(), c.over(scale)}) {
        scene.primitives.insert(scene.primitives.end(), list.begin(), list.end());
      }
      // What the device showed before: what a ground left out by mistake lets through.
      QImage culled = blank(scale), each = blank(scale);
      culled.fill(qRgba(255, 0, 255, 255));
      each.fill(qRgba(255, 0, 255, 255));
      SceneRenderer fresh{text};
      {
        QPainter p(&culled);
        fresh.painter().paint_on(scene, p, scale, whole().boundingRect(), Qt::white);
      }
      {
        QPainter p(&each);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(whole().boundingRect(), Qt::white);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        for (const Primitive& prim : scene.primitives) {
          renderer.painter().paint(Scene{{prim}}, p, scale);
        }
      }
      EXPECT_TRUE(culled == each) << c.name << " at scale " << scale;
      EXPECT_EQ(fresh.caches().picture_copies == 0, c.hides_thumb)
          << c.name << " at scale " << scale;
    }
  }
}

// A rounded box whose middle an opaque picture hides is filled only around the picture, in a
// frame painted whole or only in bands across its edges: the pixels are those of painting both.
TEST_F(PartialPaint, ARoundedBoxUnderAnOpaquePictureGivesThePixelsOfPaintingBoth) {
  const Bounds window{{0, 0}, kSize};
  PaintQuad frame{{{40.3f, 30.6f}, {120, 180}}, {6, 6, 6, 6}, Fill{rgb(0xe4e4e7)}, {1, 1, 1, 1},
                  rgb(0x71717a), {}};
  const QRegion bands[] = {whole(), QRegion(0, 25, 480, 20) + QRegion(0, 120, 480, 95),
                           QRegion(35, 0, 30, 260)};
  const Bounds inside{{41.3f, 31.6f}, {118, 178}};
  for (float scale : {1.0f, 1.5f, 2.0f}) {
    // At its box's size, and one of another size stretched to cover the box.
    PaintImage stretched = picture({inside.origin, {90, 150}}, scale);
    stretched.bounds = inside;
    stretched.fit = ObjectFit::Cover;
    for (const PaintImage& cover : {picture(inside, scale), stretched})
    for (const QRegion& region : bands) {
      const Scene scene{{Primitive{frame, window}, Primitive{cover, window}}};
      QImage culled = blank(scale), each = blank(scale);
      culled.fill(qRgba(255, 0, 255, 255));
      each.fill(qRgba(255, 0, 255, 255));
      SceneRenderer fresh{text};
      {
        QPainter p(&culled);
        fresh.painter().paint_within(scene, p, scale, region, Qt::white);
      }
      {
        QPainter p(&each);
        p.setClipRegion(region);
        p.fillRect(region.boundingRect().adjusted(-1, -1, 1, 1), Qt::white);
        for (const Primitive& prim : scene.primitives) {
          renderer.painter().paint(Scene{{prim}}, p, scale);
        }
      }
      EXPECT_TRUE(culled == each) << "at scale " << scale << " in "
                                  << region.rectCount() << " rectangles";
    }
  }
}

// Painting a region, what opaque primitives hide there is passed over though it shows elsewhere
// (a page's backdrop under a scrolled list's own): the region's pixels must still be those of
// painting every primitive, also where the region runs past the cover or lies beside it.
TEST_F(PartialPaint, WhatOpaquePrimitivesHideWithinARegionIsPassedOverWithTheSamePixels) {
  const Bounds window{{0, 0}, kSize};
  const auto quad = [&](Bounds b, Hsla color, float radius = 0) {
    return Primitive{PaintQuad{b, {radius, radius, radius, radius}, Fill{color}, {}, {}, {}},
                     window};
  };
  std::vector<std::uint8_t> checker(8 * 8 * 4);
  for (std::size_t i = 0; i < checker.size(); i += 4) {
    checker[i] = checker[i + 1] = checker[i + 2] = ((i / 4) % 8 + (i / 32)) % 2 == 0 ? 40 : 220;
    checker[i + 3] = 255;
  }
  // A textured picture: its texture is made only when it is painted.
  PaintImage thumb{{{60.5f, 60.25f}, {40, 50}}, {}, ObjectFit::Fill};
  thumb.image = make_render_image(8, 8, {ImageFrame{std::move(checker), {}}});
  const Bounds cover{{40.25f, 40.5f}, {150, 40}};
  struct Case {
    const char* name;
    QRegion region;
    bool thumb_painted;
  };
  const Case cases[] = {
      {"within the cover", QRegion(45, 45, 100, 30), false},
      {"within the cover in two pieces", QRegion(45, 45, 30, 30) + QRegion(120, 50, 60, 20), false},
      {"past the cover's bottom", QRegion(45, 45, 100, 45), true},
      {"beside the cover", QRegion(200, 30, 100, 100), false},
      {"over the cover and beside it", QRegion(45, 45, 30, 30) + QRegion(62, 100, 20, 20), true},
  };
  // A page's backdrop, a card on it, and over the card's picture and title an opaque band and a
  // tint beside it.
  const Scene scene{
      {quad(window, rgb(0xf4f4f5)), quad({{20, 20}, {300, 200}}, rgb(0xe4e4e7), 6),
       Primitive{thumb, window},
       Primitive{PaintText{{{50, 50}, {120, 40}}, "Volume 12", TextStyle{}, 14, 18}, window},
       quad(cover, rgb(0x1e3a8a)), quad({{150, 60}, {80, 30}}, rgba(0x2563eb50))}};
  for (float scale : {1.0f, 1.5f, 2.0f}) {
    for (const Case& c : cases) {
      QImage culled = blank(scale), each = blank(scale);
      culled.fill(qRgba(255, 0, 255, 255));
      each.fill(qRgba(255, 0, 255, 255));
      SceneRenderer fresh{text};
      {
        QPainter p(&culled);
        fresh.painter().paint_within(scene, p, scale, c.region, Qt::white);
      }
      {
        QPainter p(&each);
        p.setClipRegion(c.region);
        p.fillRect(c.region.boundingRect().adjusted(-1, -1, 1, 1), Qt::white);
        for (const Primitive& prim : scene.primitives) {
          renderer.painter().paint(Scene{{prim}}, p, scale);
        }
      }
      EXPECT_TRUE(culled == each) << c.name << " at scale " << scale;
      EXPECT_EQ(fresh.caches().picture_copies > 0, c.thumb_painted)
          << c.name << " at scale " << scale;
    }
  }
}

// Translucent fills are blended by the painter itself; each pixel must be what Qt's own blending
// of the same fill gives, whatever lies under it, however it is clipped or faded.
TEST_F(PartialPaint, TranslucentFillsGiveThePixelsQtBlendingThemGives) {
  const Bounds everywhere{{0, 0}, {480, 260}};
  const auto at = [&](PaintQuad quad, float opacity = 1, Bounds clip = {{0, 0}, {480, 260}},
                      Transform t = {}) {
    return Primitive{std::move(quad), clip, t, opacity};
  };
  const auto box = [](Bounds b, Fill fill, float radius = 0) {
    return PaintQuad{b, {radius, radius, radius, radius}, std::move(fill), {}, {}, {}};
  };
  const auto ring = [](Bounds b, Hsla color, float radius, Edges<float> widths = {1, 1, 1, 1}) {
    return PaintQuad{b, {radius, radius, radius, radius}, std::nullopt, widths, color, {}};
  };
  // What lies under: an opaque panel, a gradient, a translucent band that leaves the device's
  // ground showing through, so that the fills land on pixels of every alpha.
  LinearGradient gradient{60, {rgb(0x0ea5e9), 0}, {rgba(0x1e3a8a80), 1}};
  const std::vector<Primitive> under{
      at(box({{0, 0}, {300, 260}}, Fill{rgb(0xf4f4f5)})),
      at(box({{20.3f, 10.7f}, {200, 120}}, Fill{gradient}, 9)),
      at(box({{250.5f, 40}, {200, 60}}, Fill{rgba(0xdc262640)})),
  };
  const Hsla faint = rgba(0x94a3b899), ink = rgb(0x1e3a8a);
  PaintQuad bordered = box({{150.4f, 60.3f}, {140.2f, 150.6f}}, Fill{rgba(0xfef3c7c0)}, 6);
  bordered.border_widths = {1, 2, 1, 3};
  bordered.border_color = rgba(0x7c2d12b0);
  struct Case {
    const char* name;
    std::vector<Primitive> over;
  };
  const Case cases[] = {
      {"a card's faint border",
       {at(ring({{40.25f, 30.5f}, {140, 210}}, faint, 6)),
        at(ring({{196.25f, 30.5f}, {140, 210}}, faint, 6))}},
      {"a translucent rounded box", {at(box({{10.6f, 20.2f}, {300.3f, 90.9f}}, Fill{faint}, 12))}},
      {"a translucent square box", {at(box({{30.3f, 100.6f}, {250.2f, 40.7f}}, Fill{faint}))}},
      {"a barely visible one", {at(box({{5.5f, 5.5f}, {72, 72}}, Fill{rgba(0xe0f2fe01)}, 6))}},
      {"tints faded all but out, small and large",
       {at(box({{12.9f, 197.3f}, {72.7f, 32}}, Fill{Hsla{0.55f, 0.9f, 0.9f, 0.001f}}, 6)),
        at(box({{30.2f, 20.6f}, {300, 200}}, Fill{Hsla{0.55f, 0.9f, 0.9f, 0.001f}}, 6))}},
      {"a faded opaque box", {at(box({{60.7f, 50.1f}, {200, 100}}, Fill{ink}, 8), 0.6f)}},
      {"a faded translucent border", {at(ring({{80.2f, 20.8f}, {150, 50}}, faint, 9999), 0.35f)}},
      {"a small one, left to Qt", {at(ring({{20.5f, 200.5f}, {24, 24}}, faint, 4))}},
      {"a box and border under a clip",
       {at(bordered, 1, {{170.5f, 70.25f}, {100.5f, 300}})}},
      {"a pill its clip cuts",
       {at(box({{300.7f, 120.3f}, {120, 40}}, Fill{faint}, 9999), 1, {{0, 0}, {350.6f, 140.4f}})}},
      {"a scaled box", {at(box({{10, 10}, {100, 60}}, Fill{faint}, 6), 1, everywhere,
                           Transform::scale(1.3f, 1.7f))}},
      {"a moved box", {at(box({{10, 10}, {100, 60}}, Fill{faint}, 6), 1, everywhere,
                          Transform::translation(100.35f, 33.6f))}},
      {"a turned box", {at(box({{100, 80}, {120, 60}}, Fill{faint}, 6), 1, everywhere,
                           Transform::rotation(0.2f))}},
      {"a translucent gradient", {at(box({{40, 40}, {200, 90}}, Fill{gradient}, 10))}},
  };
  const QRegion parts = QRegion(0, 0, 160, 130) + QRegion(200, 90, 250, 60);
  SceneRenderer qt_blends{text};
  qt_blends.painter().set_blends_translucent_fills(false);
  for (float scale : {1.0f, 1.5f, 2.0f}) {
    for (const Case& c : cases) {
      Scene scene{under};
      scene.primitives.insert(scene.primitives.end(), c.over.begin(), c.over.end());
      // The whole frame over an opaque ground, and parts of it over a clear one.
      QImage own = blank(scale), reference = blank(scale);
      QImage own_parts = blank(scale), reference_parts = blank(scale);
      for (auto [image, painter] : {std::pair{&own, &renderer.painter()},
                                    std::pair{&reference, &qt_blends.painter()}}) {
        QPainter p(image);
        painter->paint_on(scene, p, scale, whole().boundingRect(), Qt::white);
      }
      for (auto [image, painter] : {std::pair{&own_parts, &renderer.painter()},
                                    std::pair{&reference_parts, &qt_blends.painter()}}) {
        QPainter p(image);
        painter->paint_within(scene, p, scale, parts, Qt::transparent);
      }
      // An opaque window's store.
      QImage own_opaque = blank(scale).convertToFormat(QImage::Format_RGB32);
      QImage reference_opaque = own_opaque.copy();
      for (auto [image, painter] : {std::pair{&own_opaque, &renderer.painter()},
                                    std::pair{&reference_opaque, &qt_blends.painter()}}) {
        QPainter p(image);
        painter->paint_on(scene, p, scale, whole().boundingRect(), Qt::white);
      }
      EXPECT_TRUE(own == reference) << c.name << " at scale " << scale;
      EXPECT_TRUE(own_parts == reference_parts) << c.name << " in parts at scale " << scale;
      EXPECT_TRUE(own_opaque == reference_opaque) << c.name << " opaque at scale " << scale;
    }
  }
}

// Rounded boxes and rings are filled from the coverage Qt gave the same shape at the same place
// within a pixel, kept from frame to frame and shared by boxes whole pixels apart: each frame must
// give the pixels Qt filling every box itself gives, opaque or not, whole or in parts.
TEST_F(PartialPaint, BoxesFilledFromKeptCoverageGiveThePixelsQtFillingThemGives) {
  const Bounds all{{0, 0}, {480, 260}};
  const auto box = [&](Bounds b, Hsla fill, float radius, float opacity = 1) {
    return Primitive{PaintQuad{b, {radius, radius, radius, radius}, Fill{fill}, {}, {}, {}}, all,
                     {}, opacity};
  };
  const auto ring = [&](Bounds b, Hsla color, Corners<float> radii, Edges<float> widths) {
    return Primitive{PaintQuad{b, radii, std::nullopt, widths, color, {}}, all, {}, 1};
  };
  // `resting` is a hover colour at rest: an opaque one 1/255 translucent.
  const Hsla blue = rgb(0x2563eb), faint = rgba(0x94a3b899), resting = rgba(0x2563ebfe);
  const std::vector<Primitive> boxes{
      box(all, rgb(0xf4f4f5), 0),
      // Four buttons alike, whole pixels apart, and one a fraction further.
      box({{10.25f, 10.5f}, {80.5f, 32}}, blue, 6),
      box({{110.25f, 10.5f}, {80.5f, 32}}, blue, 6),
      box({{10.25f, 60.5f}, {80.5f, 32}}, faint, 6),
      box({{110.25f, 60.5f}, {80.5f, 32}}, resting, 6),
      box({{210.6f, 10.3f}, {80.5f, 32}}, blue, 6),
      box({{300.4f, 20.7f}, {60, 24}}, rgb(0xdc2626), 12, 0.6f),
      // A pill, one round corner, a ring of uneven sides over a box, one of a hairline.
      box({{20.5f, 120.25f}, {150, 28}}, faint, 9999),
      box({{200.3f, 110.6f}, {90.2f, 70.1f}}, rgb(0x16a34a), 0),
      ring({{200.3f, 110.6f}, {90.2f, 70.1f}}, rgba(0x7c2d12b0), {10, 0, 4, 0}, {1, 2, 1, 3}),
      ring({{320.75f, 120.5f}, {120, 80}}, rgb(0x0f172a), {8, 8, 8, 8}, {0.5f, 0.5f, 0.5f, 0.5f}),
      ring({{30.5f, 180.5f}, {100, 40}}, faint, {}, {1, 1, 1, 1}),
  };
  const QRegion parts = QRegion(0, 0, 150, 100) + QRegion(100, 100, 300, 60);
  SceneRenderer qt_fills{text};
  qt_fills.painter().set_blends_translucent_fills(false);
  const Scene scene{boxes};
  for (float scale : {1.0f, 1.5f, 2.0f}) {
    SceneRenderer own{text};
    for (int frame = 0; frame < 2; ++frame) {
      for (QImage::Format format :
           {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32}) {
        const Alike alike =
            paints_alike(scene, own.painter(), qt_fills.painter(), scale, parts, format);
        EXPECT_TRUE(alike.whole) << "frame " << frame << " at scale " << scale;
        EXPECT_TRUE(alike.parts) << "frame " << frame << " in parts at scale " << scale;
      }
    }
    // The four boxes alike share one mask; the one a fraction further and every other shape
    // have their own.
    EXPECT_EQ(own.caches().box_masks, 7u) << "at scale " << scale;
  }
}

// A clip on whole device pixels cuts boxes filled from kept coverage as it cuts Qt's fill: a list's
// edges across the rows scrolled half into view. One on a fractional pixel leaves the box to Qt.
TEST_F(PartialPaint, BoxesCutByAClipGiveThePixelsQtFillingThemGives) {
  const Bounds all{{0, 0}, {480, 260}}, list{{0, 40}, {480, 60}};
  const auto box = [&](Bounds b, Hsla fill, float radius, Bounds clip) {
    return Primitive{PaintQuad{b, {radius, radius, radius, radius}, Fill{fill}, {}, {}, {}}, clip,
                     {}, 1};
  };
  const Hsla blue = rgb(0x2563eb), faint = rgba(0x94a3b899);
  PaintQuad ring{{{210.5f, 85.5f}, {100, 40}}, {8, 8, 8, 8}, std::nullopt, {1, 1, 1, 1},
                 rgb(0x0f172a), {}};
  const Scene scene{{
      box(all, rgb(0xf4f4f5), 0, all),
      box({{10.25f, 90.5f}, {80.5f, 32}}, blue, 6, list),   // cut by the list's bottom
      box({{110.25f, 30.5f}, {80.5f, 32}}, faint, 6, list),  // and by its top
      Primitive{ring, list, {}, 1},
      box({{400.7f, 20.2f}, {60, 30}}, faint, 6, {{0, 0}, {420, 260}}),  // on its side
      box({{320.3f, 90.3f}, {120, 28}}, blue, 9999, {{0, 40}, {480, 60.3f}}),
  }};
  const QRegion parts = QRegion(0, 0, 150, 95) + QRegion(100, 95, 300, 60);
  SceneRenderer qt_fills{text};
  qt_fills.painter().set_blends_translucent_fills(false);
  for (float scale : {1.0f, 1.5f, 2.0f}) {
    SceneRenderer own{text};
    for (QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32}) {
      const Alike alike =
          paints_alike(scene, own.painter(), qt_fills.painter(), scale, parts, format);
      EXPECT_TRUE(alike.whole) << "at scale " << scale;
      EXPECT_TRUE(alike.parts) << "in parts at scale " << scale;
    }
    // The four cut on whole pixels are filled from coverage (the two buttons, whole pixels
    // apart, from one); the pill is Qt's.
    EXPECT_EQ(own.caches().box_masks, 3u) << "at scale " << scale;
  }
}

// Shadows are coloured by the painter's own pass over their blurred masks: the pixels Qt's
// blending of the mask into the colour gives.
TEST_F(PartialPaint, ShadowsGiveThePixelsQtColouringThemGives) {
  const auto shadow = [](Bounds b, float radius, BoxShadow look) {
    return Primitive{PaintShadow{b, {radius, radius, radius, radius}, look},
                     {{0, 0}, {480, 260}}, {}, 1};
  };
  const std::vector<Primitive> shadows{
      Primitive{PaintQuad{{{0, 0}, {480, 260}}, {}, Fill{rgb(0xf4f4f5)}, {}, {}, {}},
                {{0, 0}, {480, 260}}, {}, 1},
      shadow({{40.3f, 30.6f}, {180.4f, 120.2f}}, 12, BoxShadow{{0, 12}, 30, 0, rgba(0x00000050)}),
      shadow({{260.5f, 20}, {150, 90}}, 8, BoxShadow{{3, -2}, 6, 4, rgba(0x1e3a8ab0)}),
      shadow({{250, 140.25f}, {200, 100}}, 10, BoxShadow{{2, 3}, 9, 2, rgba(0xdc2626c0), true}),
      shadow({{30, 180}, {120, 60}}, 0, BoxShadow{{0, 0}, 0, 1, rgba(0xe2e8f0ff)}),
  };
  SceneRenderer qt_colours{text};
  qt_colours.painter().set_blends_translucent_fills(false);
  for (float scale : {1.0f, 1.5f, 2.0f}) {
    const Scene scene{shadows};
    QImage own = blank(scale), reference = blank(scale);
    for (auto [image, painter] : {std::pair{&own, &renderer.painter()},
                                  std::pair{&reference, &qt_colours.painter()}}) {
      QPainter p(image);
      painter->paint_on(scene, p, scale, whole().boundingRect(), Qt::white);
    }
    EXPECT_TRUE(own == reference) << "at scale " << scale;
  }
}

// Small upright pictures, a glyph's raster or a ring's, are laid over the device by the painter's
// own blending: the pixels Qt laying them gives, over grounds of every alpha, opaque or not.
TEST_F(PartialPaint, SmallPicturesLaidHereGiveThePixelsQtLayingThemGives) {
  const Bounds all{{0, 0}, {480, 260}};
  const auto at = [&](auto kind) { return Primitive{std::move(kind), all, {}, 1}; };
  const std::vector<Primitive> pictures{
      at(PaintQuad{{{0, 0}, {300, 260}}, {}, Fill{rgb(0xf4f4f5)}, {}, {}, {}}),
      at(PaintQuad{{{250.5f, 40}, {200, 60}}, {}, Fill{rgba(0xdc262640)}, {}, {}, {}}),
      at(PaintSvg{{{20.3f, 20.6f}, {20, 20}}, kIcon, rgb(0x2563eb)}),
      at(PaintSvg{{{260.7f, 50.2f}, {16, 16}}, kIcon, rgb(0x18181b)}),
      at(PaintSvg{{{60.5f, 20.5f}, {24, 24}}, kIcon, rgba(0x2563eb80)}),
      at(PaintSvg{{{470, 250}, {20, 20}}, kIcon, rgb(0x16a34a)}),  // past the device's edge
      at(PaintShadow{{{100.25f, 20.5f}, {80.5f, 32}},
                     {6, 6, 6, 6},
                     BoxShadow{{0, 0}, 0, 1, rgba(0x2563ebff), true}}),
      at(PaintShadow{
          {{300.6f, 120.3f}, {60, 24}}, {4, 4, 4, 4}, BoxShadow{{0, 2}, 4, 0, rgba(0x00000040)}}),
  };
  SceneRenderer qt_lays{text};
  qt_lays.painter().set_blends_translucent_fills(false);
  const Scene scene{pictures};
  for (float scale : {1.0f, 1.5f, 2.0f}) {
    for (QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32}) {
      QImage mine = blank(scale).convertToFormat(format), reference = mine.copy();
      // Over the device's clear ground where no box lies.
      for (auto [image, painter] :
           {std::pair{&mine, &renderer.painter()}, std::pair{&reference, &qt_lays.painter()}}) {
        QPainter p(image);
        painter->paint(scene, p, scale);
      }
      EXPECT_TRUE(mine == reference) << "format " << format << " at scale " << scale;
    }
  }
}

// Pictures made for their boxes are copied onto an unscaled device with its antialiasing left on,
// and a clip on whole pixels that holds what a picture covers is not set: the pixels Qt copying
// them with antialiasing off, each in its clip, gives within a region of one rectangle or of
// several, translucent ones over what lies under them.
TEST_F(PartialPaint, PicturesCopiedOntoAnUnscaledDeviceGiveThePixelsQtCopyingThemGives) {
  const auto in = [](Bounds box, Bounds clip, std::uint8_t alpha = 255) {
    return Primitive{picture(box, 1, alpha), clip, {}, 1};
  };
  const Bounds all{{0, 0}, {480, 260}};
  const std::vector<Primitive> pictures{
      in({{10.3f, 12.6f}, {120, 90}}, all),
      // Inside a frame's clip by a pixel, as a card's cover; and one its clip cuts.
      in({{100, 60}, {90, 70}}, {{99, 59}, {92, 72}}, 128),
      in({{250.7f, 30.2f}, {64, 48}}, {{249, 29}, {67, 51}}, 0),
      in({{300.4f, 150.8f}, {150, 100}}, {{320, 160}, {100, 60}}),
  };
  const Scene scene{pictures};
  const QRegion one(0, 0, 480, 260);
  const QRegion several = QRegion(0, 0, 200, 120) + QRegion(150, 100, 300, 140);
  for (const QRegion& region : {one, several}) {
    QImage mine = blank(1), reference = mine.copy();
    paint(mine, scene, region, 1);
    QPainter p(&reference);
    p.setClipRegion(region);
    p.fillRect(reference.rect(), Qt::white);
    for (const Primitive& prim : pictures) {
      const auto& im = std::get<PaintImage>(prim.kind);
      const auto& image = *im.image;
      const QImage view(image.frames[0].bgra.data(), static_cast<int>(image.width),
                        static_cast<int>(image.height), static_cast<qsizetype>(image.width) * 4,
                        QImage::Format_ARGB32_Premultiplied);
      p.save();
      p.setClipRect(QRectF(prim.clip.origin.x, prim.clip.origin.y, prim.clip.size.width,
                           prim.clip.size.height),
                    Qt::IntersectClip);
      p.drawImage(QPointF(std::floor(im.bounds.origin.x + 0.5f),
                          std::floor(im.bounds.origin.y + 0.5f)),
                  view);
      p.restore();
    }
    p.end();
    EXPECT_TRUE(mine == reference) << region.rectCount() << " rectangles";
  }
}

// Fills and pictures of many rows are painted in bands of rows; each band must give the pixels
// painting the primitive in one piece gives: no row left out, none blended twice.
// A text drawn again at the same device place over a ground of the same colour is copied from
// the pixels Qt blended the last time: every frame must give the pixels Qt drawing it gives, also
// when the ground under a label changes, a label moves, or its ground is not of one colour.
TEST_F(PartialPaint, TextsDrawnFromKeptPixelsGiveThePixelsQtDrawingThemGives) {
  const Bounds all{{0, 0}, {480, 260}};
  const auto at = [&](auto kind, float opacity = 1) {
    return Primitive{std::move(kind), all, {}, opacity};
  };
  const auto box = [](Bounds b, Fill fill, float radius) {
    return PaintQuad{b, {radius, radius, radius, radius}, std::move(fill), {}, {}, {}};
  };
  const auto label = [](Point origin, const char* words, Hsla color, float size = 14) {
    TextStyle style;
    style.color = color;
    style.font_weight = 500;
    return PaintText{{origin, {140, size + 6}}, words, style, size, size + 6};
  };
  // `resting` is a hover colour at rest: an opaque one 1/255 translucent.
  const Hsla blue = rgb(0x2563eb), resting = rgba(0xfafafafe), ink = rgb(0x18181b);
  LinearGradient gradient{90, {rgb(0x0ea5e9), 0}, {rgb(0x1e3a8a), 1}};
  const auto frame = [&](Hsla first_ground, float shift) {
    return Scene{{
        at(box(all, Fill{rgb(0xf4f4f5)}, 0)),
        at(box({{10.25f, 10.5f}, {160, 32}}, Fill{first_ground}, 6)),
        at(label({20.25f, 16.5f}, "Save changes", resting)),
        at(label({200.6f + shift, 16.3f}, "Action 12", ink)),
        at(label({200.6f, 60.8f}, "Faded", ink, 12), 0.6f),
        // Over a gradient, and across the edge of a box: grounds of more than one colour.
        at(box({{10, 80}, {160, 40}}, Fill{gradient}, 0)),
        at(label({20.5f, 88.25f}, "Over a gradient", rgb(0xffffff))),
        at(box({{200, 120}, {60, 40}}, Fill{blue}, 0)),
        at(label({230.4f, 130.5f}, "Half over", ink)),
    }};
  };
  const Scene frames[] = {frame(blue, 0), frame(blue, 0), frame(rgb(0xdc2626), 3), frame(blue, 0)};
  for (float scale : {1.0f, 1.5f, 2.0f}) {
    SceneRenderer own{text};
    for (std::size_t i = 0; i < std::size(frames); ++i) {
      QImage mine = blank(scale), reference = blank(scale);
      SceneRenderer fresh{text};
      for (auto [image, painter] :
           {std::pair{&mine, &own.painter()}, std::pair{&reference, &fresh.painter()}}) {
        QPainter p(image);
        painter->paint_on(frames[i], p, scale, whole().boundingRect(), Qt::white);
      }
      EXPECT_TRUE(mine == reference) << "frame " << i << " at scale " << scale;
    }
    // The last frame's three labels over one colour are held, the two over more than one not.
    EXPECT_EQ(own.caches().text_pixels, 3u) << "at scale " << scale;
  }
}

// Painting a region, a text is passed over when its laid-out rows do not reach the region, though
// its clip runs far past them. Rows that run past the text's box (wrapped below it, a word wider
// than it, an italic or an accent past a tight line) must still be painted where they reach.
TEST_F(PartialPaint, TextsPaintedInStripsWhereTheirRowsReachGiveTheWholeFrame) {
  const Bounds all{{0, 0}, {480, 260}};
  const auto label = [](Bounds box, const char* words, float size, float line_height,
                        TextAlign align = TextAlign::Start, bool rtl = false) {
    TextStyle style;
    style.color = rgb(0x18181b);
    style.align = align;
    return PaintText{box, words, style, size, line_height, {}, rtl};
  };
  PaintText italic = label({{300.5f, 20.25f}, {150, 9}}, "Ångström ÉÎ fjord", 18, 9);
  italic.style.font_style = FontStyle::Italic;
  const auto at = [&](auto kind) { return Primitive{std::move(kind), all, {}, 1}; };
  const Scene scene{{
      at(PaintQuad{all, {}, Fill{rgb(0xf4f4f5)}, {}, {}, {}}),
      // Wrapped into rows below a box one row tall.
      at(label({{10.25f, 10.5f}, {120, 16}},
               "The long road home runs over many rows of a narrow box", 13, 16)),
      // One word wider than its box, centred over both its sides.
      at(label({{200.5f, 90.75f}, {40, 18}}, "Overhanging", 14, 18, TextAlign::Center)),
      // Right to left, from the box's end past its start.
      at(label({{420.25f, 150.5f}, {30, 18}}, "Continuing", 14, 18, TextAlign::Start, true)),
      // Glyphs above and below a line tighter than their font.
      at(italic),
  }};
  for (float scale : {1.0f, 1.5f}) {
    QImage whole_frame = blank(scale);
    paint(whole_frame, scene, whole(), scale);
    for (const auto& [step, across] : {std::pair{6, true}, std::pair{7, false}}) {
      QImage in_strips = blank(scale);
      const int length = static_cast<int>(across ? kSize.height : kSize.width);
      for (int from = 0; from < length; from += step) {
        const QRegion strip = across ? QRegion(0, from, static_cast<int>(kSize.width), step)
                                     : QRegion(from, 0, step, static_cast<int>(kSize.height));
        paint(in_strips, scene, strip, scale);
      }
      EXPECT_TRUE(whole_frame == in_strips)
          << (across ? "strips across" : "strips down") << " at scale " << scale;
    }
  }
}

// Rows that start at their box's left edge, moved by whole pixels, blend alike: the same label on
// several rows of a list is blended once and copied to the others, in a region painted as in a
// whole frame. Each copy must give the pixels Qt drawing it there gives.
TEST_F(PartialPaint, ALabelMovedByWholePixelsIsCopiedWithThePixelsQtDrawingItGives) {
  const Bounds all{{0, 0}, {480, 260}};
  const auto at = [&](auto kind) { return Primitive{std::move(kind), all, {}, 1}; };
  const auto label = [](Point origin, TextAlign align = TextAlign::Start, bool rtl = false) {
    TextStyle style;
    style.color = rgb(0x18181b);
    style.align = align;
    return PaintText{{origin, {90, 20}}, "Continue", style, 14, 20, {}, rtl};
  };
  const Scene scene{{
      at(PaintQuad{all, {}, Fill{rgb(0xf4f4f5)}, {}, {}, {}}),
      // Three at one place within a pixel, one at another.
      at(label({20.25f, 10.5f})),
      at(label({160.25f, 40.5f})),
      at(label({20.25f, 190.5f})),
      at(label({300.6f, 100.3f})),
      // Right to left and ending at the box's left edge: alike too, one more kept.
      at(label({20.25f, 130.5f}, TextAlign::End, true)),
      at(label({160.25f, 160.5f}, TextAlign::End, true)),
      // Centred: each row's place depends on its width, so these are kept where they are, and not
      // while a region is painted.
      at(label({300.25f, 10.5f}, TextAlign::Center)),
      at(label({300.25f, 210.5f}, TextAlign::Center)),
  }};
  struct Case {
    const char* name;
    QRegion region;  // none: the whole frame
    std::size_t kept;
    std::size_t kept_at_one_and_a_half;
  };
  const Case cases[] = {
      {"whole frame", QRegion(), 5, 5},
      // At 1.5 the second piece, from 127 px, does not lie on whole device pixels: what it holds
      // is drawn by Qt, within it.
      {"a region of two pieces holding them", QRegion(0, 0, 480, 124) + QRegion(0, 127, 480, 133),
       3, 2},
      // Those the region cuts are drawn by Qt, within it.
      {"a region cutting some", QRegion(0, 0, 480, 50) + QRegion(0, 200, 480, 60), 1, 1},
  };
  for (float scale : {1.0f, 1.5f, 2.0f}) {
    for (const Case& c : cases) {
      SceneRenderer own{text}, fresh{text};
      QImage mine = blank(scale), reference = blank(scale);
      {
        QPainter p(&reference);
        fresh.painter().paint_on(scene, p, scale, whole().boundingRect(), Qt::white);
      }
      if (!c.region.isEmpty()) {
        // What lies outside the region is the frame's already.
        mine = reference.copy();
        QPainter clear(&mine);
        clear.setClipRegion(c.region);
        clear.fillRect(whole().boundingRect(), Qt::magenta);
      }
      {
        QPainter p(&mine);
        if (c.region.isEmpty()) {
          own.painter().paint_on(scene, p, scale, whole().boundingRect(), Qt::white);
        } else {
          own.painter().paint_within(scene, p, scale, c.region, Qt::white);
        }
      }
      EXPECT_TRUE(mine == reference) << c.name << " at scale " << scale;
      EXPECT_EQ(own.caches().text_pixels, scale == 1.5f ? c.kept_at_one_and_a_half : c.kept)
          << c.name << " at scale " << scale;
    }
    // Both frames above copy the labels alike: each must also give, where it lies, the pixels of
    // Qt drawing it alone there.
    SceneRenderer own{text};
    QImage mine = blank(scale);
    {
      QPainter p(&mine);
      own.painter().paint_on(scene, p, scale, whole().boundingRect(), Qt::white);
    }
    for (std::size_t k = 1; k < scene.primitives.size(); ++k) {
      SceneRenderer fresh{text};
      QImage alone = blank(scale);
      {
        QPainter p(&alone);
        fresh.painter().paint_on(Scene{{scene.primitives[0], scene.primitives[k]}}, p, scale,
                                 whole().boundingRect(), Qt::white);
      }
      const Bounds& box = std::get<PaintText>(scene.primitives[k].kind).bounds;
      const QRect around = QRectF(box.left() * scale, box.top() * scale, box.size.width * scale,
                                  box.size.height * scale)
                               .toAlignedRect()
                               .adjusted(-4, -4, 4, 4);
      EXPECT_TRUE(mine.copy(around) == alone.copy(around))
          << "label " << k << " at scale " << scale;
    }
  }
}

// Texts of a view drawn below the window, blended ahead over the grounds they will lie on (the
// page's, an opaque chip's, a tint's over the page), are laid from those pixels by the region
// that shows them once a scroll by whole pixels brings them in; the frame must give the pixels
// Qt drawing it whole gives. A text over a ground not of one colour, or centred, is blended then.
TEST_F(PartialPaint, TextsBlendedAheadAreLaidWhereTheScrollBringsThem) {
  using Kind = decltype(Primitive::kind);
  const Bounds all{{0, 0}, {480, 260}};
  const auto label = [](Point origin, const char* words, TextAlign align = TextAlign::Start) {
    TextStyle style;
    style.color = rgb(0x18181b);
    style.align = align;
    return PaintText{{origin, {120, 20}}, words, style, 14, 20};
  };
  const auto chip = [](Bounds b, Fill fill) {
    return PaintQuad{b, {6, 6, 6, 6}, std::move(fill), {}, {}, {}};
  };
  const Hsla page = rgb(0xf4f4f5);
  const auto row = [&](float top) {
    return std::vector<Kind>{
        label({20.25f, top + 4.5f}, "Chronicles of the road"),
        chip({{200, top}, {90, 28}}, Fill{rgb(0xdbeafe)}),
        label({208.5f, top + 4.5f}, "mangadex"),
        chip({{300, top}, {90, 28}}, Fill{rgba(0x2563eb1a)}),
        label({308.5f, top + 4.5f}, "Reading"),
        chip({{20, top + 32}, {160, 28}},
             Fill{LinearGradient{90, {rgb(0x0ea5e9), 0}, {rgb(0x1e3a8a), 1}}}),
        label({28.5f, top + 36.5f}, "Over a gradient"),
        label({300.25f, top + 36.5f}, "Centred", TextAlign::Center),
    };
  };
  // The frame shows the page with a label on it; the row is drawn ahead 300 px further down.
  const auto at = [&](Kind kind, Bounds clip) { return Primitive{std::move(kind), clip, {}, 1}; };
  Scene before{{at(PaintQuad{all, {}, Fill{page}, {}, {}, {}}, all),
                at(label({20.25f, 10.5f}, "Library"), all)}};
  std::vector<Primitive> ahead;
  std::vector<Bounds> own_clips;
  for (Kind& kind : row(460)) {
    // In the frame it is cut by the window's edge; its own clip is the page.
    ahead.push_back(at(std::move(kind), {}));
    own_clips.push_back({{0, 0}, {480, 1000}});
  }
  Scene after = before;
  for (Kind& kind : row(160)) after.primitives.push_back(at(std::move(kind), all));
  const QRegion shown(0, 150, 480, 110);
  for (float scale : {1.0f, 1.5f, 2.0f}) {
    SceneRenderer own{text}, fresh{text};
    QImage mine = blank(scale), reference = blank(scale);
    {
      QPainter p(&reference);
      fresh.painter().paint_on(after, p, scale, whole().boundingRect(), Qt::white);
    }
    {
      QPainter p(&mine);
      own.painter().paint_on(before, p, scale, whole().boundingRect(), Qt::white);
    }
    own.painter().warm_texts(ahead, own_clips, scale);
    const auto blended = own.caches().texts_blended;
    {
      QPainter p(&mine);
      own.painter().paint_within(after, p, scale, shown, Qt::white);
    }
    EXPECT_TRUE(mine == reference) << "at scale " << scale;
    EXPECT_EQ(own.caches().texts_blended - blended, 2u) << "at scale " << scale;
  }
}

TEST_F(PartialPaint, TallPrimitivesPaintedInBandsGiveThePixelsOfOnePiece) {
  const Bounds all{{0, 0}, {480, 260}};
  const auto at = [&](auto kind, float opacity = 1, Transform t = {}) {
    return Primitive{std::move(kind), all, t, opacity};
  };
  const auto stretched = [](PaintImage im, Bounds to) {
    im.bounds = to;
    return im;
  };
  for (float scale : {1.0f, 1.5f}) {
    PaintQuad panel{{{10.5f, 3.25f}, {200, 250.5f}}, {12, 12, 12, 12}, Fill{rgba(0x2563eb80)},
                    {}, {}, {}};
    panel.border_widths = {2, 2, 2, 2};
    panel.border_color = rgba(0x0f172ac0);
    Scene scene{{
        at(PaintQuad{{{0, 0}, {480, 260}}, {}, Fill{rgb(0xf4f4f5)}, {}, {}, {}}),
        at(PaintShadow{{{30, 20}, {150, 220}}, {8, 8, 8, 8}, BoxShadow{{0, 6}, 16, 0,
                                                                       rgba(0x00000070)}}),
        at(panel),
        // A page fading in, one stretched while its own size is made, one scaled up.
        at(picture({{220.5f, 10.25f}, {120, 240}}, scale), 0.55f),
        at(stretched(picture({{20, 20}, {40, 100}}, scale), {{40, 12.5f}, {100, 230}}), 0.7f),
        at(picture({{160, 20}, {40, 100}}, scale), 1, Transform::scale(1.8f, 1.8f)),
        at(PaintQuad{{{350.25f, 0}, {60, 260}}, {}, Fill{rgba(0xdc262640)}, {}, {}, {}}),
    }};
    QImage whole_frame = blank(scale), in_strips = blank(scale);
    paint(whole_frame, scene, whole(), scale);
    // Strips of 40 px are fewer rows than are ever banded, at either scale.
    for (int top = 0; top < static_cast<int>(kSize.height); top += 40) {
      paint(in_strips, scene, QRegion(0, top, static_cast<int>(kSize.width), 40), scale);
    }
    EXPECT_TRUE(whole_frame == in_strips) << "at scale " << scale;
    // A scroll's damage: a few rows near the top and many far below them, with the bands between
    // the two passed over. Its rows lie on whole device pixels at either scale.
    const int width = static_cast<int>(kSize.width);
    QImage damaged = blank(scale), expected = blank(scale);
    paint(damaged, scene, QRegion(0, 4, width, 4) + QRegion(0, 150, width, 100), scale);
    for (auto [from, to] : {std::pair{4, 8}, std::pair{150, 250}}) {
      for (int y = static_cast<int>(from * scale); y < static_cast<int>(to * scale); ++y) {
        std::memcpy(expected.scanLine(y), whole_frame.constScanLine(y),
                    static_cast<std::size_t>(expected.bytesPerLine()));
      }
    }
    EXPECT_TRUE(damaged == expected) << "at scale " << scale;
  }
}

}  // namespace
}  // namespace fw::platform
