// The frame's pixels, painted off-screen: the shadow in the margin around a translucent window's
// content, its rounded corner, and the restore glyph of a maximised window's middle button.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "framework/app/test_app.h"
#include "framework/platform/qt/scene_renderer.h"
#include "framework/platform/qt/testing/offscreen.h"
#include "framework/testing/fake_platform_window.h"
#include "framework/window/view.h"
#include "framework/window/window_host.h"
#include "ui-library/components/window.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

// Default settings for both parts: a resizable frame with an opaque background and a caption bar
// with its three buttons.
struct FramedBar {
  fw::AnyElement render(fw::Window& window, fw::Context<FramedBar>& cx) {
    return WindowFrame{}.child(TitleBar{}.render(window, cx.app())).render(window, cx.app());
  }
};

TEST(WindowFramePicture, ShadowAroundTheContentRoundCornersAndTheRestoreGlyph) {
  fw::testing::offscreen_platform();
  // One text system serves both the fake window, which lays the text out, and the renderer, which
  // paints it.
  auto text = fw::testing::bundled_text_system();
  fw::TestApp t;
  auto platform = fw::testing::install_fake_windows(t.app(), {}, text);
  t.update([](fw::App& app) {
    theme::swap_resolved_theme(app, theme::resolve_theme(theme::default_theme(), false));
  });
  fw::WindowOpenOptions options;
  options.bounds = fw::Bounds{{0, 0}, {300, 120}};
  auto handle = *fw::open_window(t.app(), options, [](fw::Window&, fw::App& app) {
    return fw::AnyView(app.new_entity<FramedBar>(FramedBar{}));
  });
  auto* native = platform->last();
  // Draws the frame; `picture` only paints what the window last drew.
  native->refresh();
  fw::platform::SceneRenderer renderer(text);
  auto picture = [&] {
    return fw::update_window(t.app(), handle,
                             [&](fw::Window& w, fw::PlatformWindow&, fw::App&) {
                               return *fw::platform::render_window(w, renderer);
                             })
        .value();
  };
  auto alpha = [](const fw::RgbaImage& img, int x, int y) {
    // Pixels are four bytes each, row by row, with alpha last. In a 300 px wide image, (150, 80)
    // is read at (80 × 300 + 150) × 4 + 3 = 96603.
    return img.pixels[(static_cast<std::size_t>(y) * img.width + static_cast<std::size_t>(x)) * 4 + 3];
  };
  const fw::RgbaImage windowed = picture();
  ASSERT_EQ(windowed.width, 300u);
  EXPECT_EQ(alpha(windowed, 150, 80), 255) << "the content is opaque";
  // The content ends at 120 - 10 = 110, so y = 113 lies 3 px into the bottom margin.
  EXPECT_GT(alpha(windowed, 150, 113), 0) << "the shadow shows below the content";
  EXPECT_GT(alpha(windowed, 7, 60), 0) << "and beside it";
  EXPECT_LT(alpha(windowed, 7, 60), alpha(windowed, 9, 60)) << "fading outwards";
  EXPECT_EQ(alpha(windowed, 0, 0), 0) << "the far margin is clear";
  // The corner's arc is centred on (18, 18). The pixel at (10, 10) lies about 10.6 px away,
  // outside the 8 px radius; (14, 14) lies about 5 px away, inside it.
  EXPECT_LT(alpha(windowed, 10, 10), 255) << "the 8 px corner is cut";
  EXPECT_EQ(alpha(windowed, 14, 14), 255);

  // The middle button's glyph: two squares once the window is maximised.
  const auto middle = [&](const char* id) {
    // Matches the last part of the element's path. An element that was not drawn gives empty
    // bounds, in which `ink` counts nothing, so the checks on the count fail.
    return fw::update_window(t.app(), handle, [&](fw::Window& w, fw::PlatformWindow&, fw::App&) {
             for (const auto& [gid, bounds] : w.drawn_elements()) {
               if (gid.path.back() == fw::ElementId(id)) return bounds;
             }
             return fw::Bounds{};
           })
        .value();
  };
  // Counts fully opaque pixels whose first channel is below 160, which picks the dark strokes out
  // of the light bar behind them.
  auto ink = [](const fw::RgbaImage& img, const fw::Bounds& b) {
    int dark = 0;
    for (int y = static_cast<int>(b.origin.y); y < static_cast<int>(b.origin.y + b.size.height); ++y) {
      for (int x = static_cast<int>(b.origin.x); x < static_cast<int>(b.origin.x + b.size.width);
           ++x) {
        const auto* p = &img.pixels[(static_cast<std::size_t>(y) * img.width + x) * 4];
        if (p[3] == 255 && p[0] < 160) ++dark;
      }
    }
    return dark;
  };
  const int square = ink(windowed, middle("Maximize"));
  EXPECT_GT(square, 10) << "a square outline";
  native->maximize();
  // Maximising changes only the native state here; the views are then told to render again and the
  // native refresh draws them, before the second picture is taken.
  fw::update_window(t.app(), handle, [](fw::Window& w, fw::PlatformWindow&, fw::App&) {
    w.refresh();
  });
  native->refresh();
  const fw::RgbaImage maximised = picture();
  // The same button is now looked up under its other name, as its id changes with the maximised
  // state.
  const int restore = ink(maximised, middle("Restore"));
  EXPECT_GT(restore, square) << "two offset squares draw more than one";
}

}  // namespace
}  // namespace vorl::components
