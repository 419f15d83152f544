// A window paints only what changed since the frame it shows. What it shows must then be, pixel
// for pixel, what painting the whole frame gives.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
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
};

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

}  // namespace
}  // namespace fw::platform
