// A series card's cover as the painter puts it on screen.
#include "app/widgets/series_link.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "base/images/png.h"
#include "framework/app/test_app.h"
#include "framework/asset/image_asset.h"
#include "framework/element/div.h"
#include "framework/platform/qt/scene_renderer.h"
#include "framework/platform/qt/testing/offscreen.h"
#include "framework/window/testing/test_window.h"
#include "ui-library/components/icon_collection.h"
#include "ui-library/theme/design.h"

namespace velpra::ui::widgets {
namespace {

// The cover fills its box under the ring: it is made for that box (150 × 225 of a 2:3 picture)
// and copied pixel for pixel, not the key's larger picture stretched on the fly.
TEST(SeriesCard, TheCoverIsCopiedAsMadeForItsBox) {
  static std::shared_ptr<fw::TextSystem> text = fw::testing::bundled_text_system();
  // Stripes and gradients, where a stretched or shifted picture shows.
  velpra::images::RgbaImage source{300, 450, std::vector<std::uint8_t>(300 * 450 * 4)};
  for (std::uint32_t y = 0; y < source.height; ++y) {
    for (std::uint32_t x = 0; x < source.width; ++x) {
      std::uint8_t* p = &source.pixels[(std::size_t(y) * source.width + x) * 4];
      p[0] = static_cast<std::uint8_t>((x / 15) % 2 ? 230 : 20);
      p[1] = static_cast<std::uint8_t>(y * 255 / source.height);
      p[2] = static_cast<std::uint8_t>(x * 255 / source.width);
      p[3] = 255;
    }
  }
  const auto png = *velpra::images::encode_png(source);
  const auto file = std::filesystem::temp_directory_path() /
                    ("velpra-series-card-" + std::to_string(::getpid()) + ".png");
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));

  fw::TestApp t;
  t.update([](fw::App& app) {
    vorl::components::install_builtin_icons(app);
    vorl::theme::swap_resolved_theme(
        app, vorl::theme::resolve_theme(vorl::theme::default_theme(), false));
  });
  SeriesLinkData series{.source_id = "local", .series_id = "s1", .title = "Kestrel Bay"};
  series.cover = vorl::components::FilePath{file};
  fw::testing::TestWindow win(
      t, fw::Size{200, 320},
      [&](fw::Window& w, fw::App& app) {
        return fw::AnyElement(
            fw::div().p(fw::px(10)).child(series_card_frame(series, std::nullopt, 150, w, app)));
      },
      1, text);
  for (int i = 0; i < 4; ++i) {
    win.refresh();
    t.run_until_parked();
  }
  fw::platform::SceneRenderer renderer(text);
  auto shown = fw::platform::render_window(win.window(), renderer);
  std::filesystem::remove(file);
  ASSERT_TRUE(shown);

  std::shared_ptr<const fw::RenderImage> drawn;
  for (const auto& p : win.window().scene().primitives) {
    if (const auto* image = std::get_if<fw::PaintImage>(&p.kind)) drawn = image->image;
  }
  ASSERT_TRUE(drawn);
  EXPECT_TRUE(drawn->drawn_size);
  EXPECT_EQ(drawn->width, 150u);
  EXPECT_EQ(drawn->height, 225u);
  // The picture as its bytes would make it for the box directly, for how it looks.
  auto direct = fw::prepare_image(png, {150, 225, fw::ObjectFit::Contain});
  ASSERT_TRUE(direct);
  // At (10, 10); the ring along the edges and the rounded corners are left out.
  int largest = 0;
  double off = 0;
  std::size_t count = 0;
  for (std::uint32_t y = 6; y < 219; ++y) {
    for (std::uint32_t x = 6; x < 144; ++x) {
      const std::size_t at = (std::size_t(y) * 150 + x) * 4;
      const std::uint8_t* got = &shown->pixels[(std::size_t(y + 10) * shown->width + x + 10) * 4];
      for (int c = 0; c < 3; ++c) {
        largest = std::max(largest, std::abs(got[c] - drawn->frames[0].bgra[at + 2 - c]));
        off += std::abs(got[c] - (*direct)->frames[0].bgra[at + 2 - c]);
        ++count;
      }
    }
  }
  EXPECT_LE(largest, 1) << "copied as it is";
  EXPECT_LT(off / double(count), 4.0) << "the picture, made smaller";
}

// The progress lies along the cover's bottom edge, clamped to the card's width; none, no bar.
TEST(SeriesCard, TheProgressBarIsClampedToTheCover) {
  static std::shared_ptr<fw::TextSystem> text = fw::testing::bundled_text_system();
  fw::TestApp t;
  t.update([](fw::App& app) {
    vorl::components::install_builtin_icons(app);
    vorl::theme::swap_resolved_theme(
        app, vorl::theme::resolve_theme(vorl::theme::default_theme(), false));
  });
  const SeriesLinkData series{.source_id = "local", .series_id = "s1", .title = "Kestrel Bay"};
  struct Case {
    std::optional<float> progress;
    std::optional<float> width;  // of the fill; none: no bar
  };
  for (const Case c : {Case{1.7f, 150.0f}, Case{-0.2f, 0.0f}, Case{0.5f, 75.0f},
                       Case{std::nullopt, std::nullopt}}) {
    SCOPED_TRACE(c.progress ? std::to_string(*c.progress) : "none");
    fw::testing::TestWindow win(
        t, fw::Size{200, 320},
        [&](fw::Window& w, fw::App& app) {
          return fw::AnyElement(fw::div().p(fw::px(10)).child(
              series_card_frame(series, "Reading", 150, w, app, c.progress)));
        },
        1, text);
    win.refresh();
    t.run_until_parked();
    const auto fill = win.find(fw::ElementId("series-card-progress"));
    ASSERT_EQ(fill.has_value(), c.width.has_value());
    if (!fill) continue;
    EXPECT_FLOAT_EQ(fill->size.width, *c.width);
    EXPECT_FLOAT_EQ(fill->size.height, 3);
    EXPECT_FLOAT_EQ(fill->origin.y + 3, 10 + 225) << "on the cover's bottom edge";
  }
}

// The title stops at two lines; the line under it wraps rather than being cut.
TEST(SeriesCard, TheCaptionClampsTheTitleAndWrapsTheSecondLine) {
  static std::shared_ptr<fw::TextSystem> text = fw::testing::bundled_text_system();
  fw::TestApp t;
  t.update([](fw::App& app) {
    vorl::components::install_builtin_icons(app);
    vorl::theme::swap_resolved_theme(
        app, vorl::theme::resolve_theme(vorl::theme::default_theme(), false));
  });
  const std::string long_title = "The Long Voyage of the Kestrel Across the Northern Bay";
  const std::string long_line = "Written and drawn by Annemarie Vanderbilt-Oyelaran";
  struct Case {
    std::string title;
    std::optional<std::string> line;
    float caption;  // px under the cover and its 8 px gap; a line of the title is 20, of the line 16
    bool at_least;  // the caption is at least this high (a wrapped line's count is the font's)
  };
  const Case cases[] = {
      {"Kestrel Bay", std::nullopt, 20, false},
      {long_title, std::nullopt, 40, false},
      {"Kestrel Bay", "Reading", 20 + 2 + 16, false},
      {"Kestrel Bay", long_line, 20 + 2 + 32, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title + " / " + c.line.value_or("none"));
    const SeriesLinkData series{.source_id = "local", .series_id = "s1", .title = c.title};
    fw::testing::TestWindow win(
        t, fw::Size{200, 400},
        [&](fw::Window& w, fw::App& app) {
          return fw::AnyElement(
              fw::div().p(fw::px(10)).child(series_card_frame(series, c.line, 150, w, app)));
        },
        1, text);
    win.refresh();
    t.run_until_parked();
    const auto card = win.find(fw::ElementId("series-card"));
    ASSERT_TRUE(card);
    const float caption = card->size.height - 225 - 8;
    if (c.at_least) {
      EXPECT_GE(caption, c.caption);
    } else {
      EXPECT_FLOAT_EQ(caption, c.caption);
    }
  }
}

}  // namespace
}  // namespace velpra::ui::widgets
