// Key caps of 0 and O drawn by the Qt renderer in the shipped sans-serif faces: the two must not
// look alike.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/testing/testdata_dir.h"
#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/platform/qt/scene_renderer.h"
#include "framework/platform/qt/testing/offscreen.h"
#include "framework/window/view.h"
#include "framework/window/window_host.h"
#include "ui-library/components/action/kbd.h"
#include "ui-library/theme/design.h"
#include "ui-library/theme/fonts.h"

namespace vorl::components {
namespace {

struct TwoCaps {
  fw::AnyElement render(fw::Window& window, fw::Context<TwoCaps>& cx) {
    const theme::ResolvedTheme& th = theme::current_resolved_theme(cx);
    return fw::AnyElement(fw::div()
                              .size_full()
                              .bg(th.surface)
                              .flex()
                              .items_start()
                              .gap(fw::px(16))
                              .p(fw::px(8))
                              .child(Kbd("0").size(KbdSize::Xl).render(window, cx))
                              .child(Kbd("o").size(KbdSize::Xl).render(window, cx)));
  }
};

// Whether the pixel at (x, y) is darker than the cap's light background: ink of the label.
bool inked(const fw::RgbaImage& img, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = &img.pixels[(y * img.width + x) * 4];
  return p[0] + p[1] + p[2] < 3 * 160;
}

// Whether the label inside the cap at [x0, x0 + w) × [y0, y0 + h) has ink around the middle of its
// own extent: a zero's slash or dot, nothing for an O.
bool ink_at_centre(const fw::RgbaImage& img, std::uint32_t x0, std::uint32_t y0, std::uint32_t w,
                   std::uint32_t h) {
  std::uint32_t left = x0 + w, right = x0, top = y0 + h, bottom = y0;
  // Two pixels in from the cap's edges: past its inner outline.
  for (std::uint32_t y = y0 + 2; y + 2 < y0 + h; ++y) {
    for (std::uint32_t x = x0 + 2; x + 2 < x0 + w; ++x) {
      if (!inked(img, x, y)) continue;
      left = std::min(left, x), right = std::max(right, x);
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  if (left > right) return false;
  const std::uint32_t cx = (left + right) / 2, cy = (top + bottom) / 2;
  for (std::uint32_t y = cy - 1; y <= cy + 1; ++y) {
    for (std::uint32_t x = cx - 1; x <= cx + 1; ++x) {
      if (inked(img, x, y)) return true;
    }
  }
  return false;
}

TEST(KbdRender, ZeroAndLetterOAreToldApartInTheShippedSansFaces) {
  static std::shared_ptr<fw::TextSystem> text = fw::testing::bundled_text_system();
  // Titillium Web, the application's default face, registered from the project's own assets.
  static const std::vector<char> titillium = [] {
    std::ifstream in(std::string(velpra_testdata_dir()) +
                         "/../../assets/fonts/TitilliumWeb/TitilliumWeb_600SemiBold.ttf",
                     std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
  }();
  ASSERT_FALSE(titillium.empty());
  const std::span<const std::uint8_t> face(reinterpret_cast<const std::uint8_t*>(titillium.data()),
                                           titillium.size());
  ASSERT_TRUE(text->add_fonts(std::span(&face, 1)));

  for (const char* family : {"Public Sans", "Titillium Web"}) {
    fw::TestApp t;
    fw::install_window_platform(t.app(), {}, text);
    fw::Window w(t.app(), fw::WindowOptions{{120, 40}, 16, 1, fw::layout::Direction::Ltr, text});
    auto page = t.update([&](fw::App& app) {
      theme::install_builtin_fonts(app);
      theme::ThemeSettings settings = theme::default_theme();
      settings.sans_font = family;
      theme::swap_resolved_theme(app, theme::resolve_theme(settings, false));
      return app.new_entity<TwoCaps>(TwoCaps{});
    });
    w.set_root(fw::AnyView(page));
    t.update([&](fw::App& app) { w.draw(app); });
    fw::platform::SceneRenderer renderer(text);
    auto img = fw::platform::render_window(w, renderer);
    ASSERT_TRUE(img) << family;
    std::vector<fw::Bounds> caps;
    for (const auto& p : w.scene().primitives) {
      if (const auto* q = std::get_if<fw::PaintQuad>(&p.kind);
          q && q->bounds.size.height == 24) {
        caps.push_back(q->bounds);
      }
    }
    ASSERT_EQ(caps.size(), 2u) << family;
    auto has_mark = [&](const fw::Bounds& b) {
      return ink_at_centre(*img, static_cast<std::uint32_t>(b.origin.x),
                           static_cast<std::uint32_t>(b.origin.y),
                           static_cast<std::uint32_t>(b.size.width),
                           static_cast<std::uint32_t>(b.size.height));
    };
    EXPECT_TRUE(has_mark(caps[0])) << family << ": the 0 has no mark inside";
    EXPECT_FALSE(has_mark(caps[1])) << family << ": the O is not hollow";
  }
}

}  // namespace
}  // namespace vorl::components
