// The component foundation in a real window on an X server (Xvfb): a window rooted in the root
// component shows a row of icons, an avatar with initials and a picture from an embedded asset;
// its accessibility tree shows the avatar as an image named by its alt text, in the window and
// over AT-SPI as a screen reader reads it; the frame matches a committed reference picture.
// Skipped with a message where no X server (or, for AT-SPI, no session bus or pyatspi) is there,
// or when other tests run in the same process (Qt would stay on this server; ctest gives each
// test its own).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <expected>
#include <fstream>
#include <iterator>

#include "base/images/decode.h"
#include "base/images/png.h"
#include "framework/element/div.h"
#include "framework/platform/qt/scene_renderer.h"
#include "framework/platform/qt/testing/atspi_find.h"
#include "framework/platform/qt/testing/real_window_app.h"
#include "framework/platform/qt/testing/real_window_session.h"
#include "framework/platform/qt/testing/reference_picture.h"
#include "framework/window/window_host.h"
#include "ui-library/components/data_display/avatar.h"
#include "ui-library/components/icon.h"
#include "ui-library/components/icon_collection.h"
#include "ui-library/components/image_loader.h"
#include "ui-library/components/providers.h"
#include "ui-library/theme/design.h"

namespace velpra::ui {
namespace {

using vorl::components::Avatar;
using vorl::components::Icon;

struct Page {
  fw::AnyElement render(fw::Window&, fw::Context<Page>&) {
    auto icons = fw::div().flex().gap(fw::px(8)).items_center();
    for (const char* name : {"i-lucide-house", "i-lucide-search", "i-lucide-settings",
                             "i-lucide-loader-circle", "i-vscode-icons-file-type-cpp"}) {
      icons.child(Icon(name).size(24));
    }
    return fw::AnyElement(vorl::components::App{}.child(
        fw::div()
            .flex()
            .flex_col()
            .gap(fw::px(12))
            .p(fw::px(16))
            .child(std::move(icons))
            .child(fw::div()
                       .flex()
                       .gap(fw::px(12))
                       .child(Avatar{.alt = "Ada Lovelace"})
                       .child(Avatar{.src = "cover.png", .alt = "Cover", .size = 8}))));
  }
};

std::vector<std::uint8_t> cover_png() {
  velpra::images::RgbaImage img{48, 48, std::vector<std::uint8_t>(48 * 48 * 4)};
  for (std::uint32_t y = 0; y < 48; ++y) {
    for (std::uint32_t x = 0; x < 48; ++x) {
      auto* p = &img.pixels[(y * 48 + x) * 4];
      p[0] = static_cast<std::uint8_t>(x * 5);
      p[1] = static_cast<std::uint8_t>(y * 5);
      p[2] = 160;
      p[3] = 255;
    }
  }
  return *velpra::images::encode_png(img);
}

std::size_t pictures_shown(const fw::Scene& scene) {
  std::size_t shown = 0;
  for (const auto& p : scene.primitives) {
    if (const auto* i = std::get_if<fw::PaintImage>(&p.kind); i && i->image) ++shown;
  }
  return shown;
}

// The theme, the icons and the cover installed, and the page in a window.
std::expected<fw::WindowHandle, fw::WindowError> open_page(fw::App& app) {
  static const std::vector<std::uint8_t> kCover = cover_png();
  return app.update([](fw::App& a) {
    vorl::theme::apply_theme(a);
    vorl::components::install_builtin_icons(a);
    vorl::components::register_embedded_assets(a, {{"cover.png", std::span(kCover)}});
    return fw::open_window(
        a, {.title = "foundation", .bounds = fw::Bounds{{20, 20}, {360, 160}}},
        [](fw::Window&, fw::App& a) { return fw::AnyView(a.new_entity<Page>(Page{})); });
  });
}

TEST(FoundationWindow, IconsAvatarAndPictureInARealWindow) {
  fw::testing::RealWindowSession session({});
  if (!session.skip_reason().empty()) GTEST_SKIP() << session.skip_reason();
  auto started = fw::testing::start_real_window_app();
  ASSERT_TRUE(started.app);
  auto platform = started.platform;
  auto app = started.app;
  auto h = open_page(*app);
  ASSERT_TRUE(h) << h.error().display();
  auto query = [&](auto f) {
    return *fw::update_window(*app, *h,
                              [&](fw::Window& w, fw::PlatformWindow&, fw::App&) { return f(w); });
  };
  // Both pictures (the multicolour icon's and the cover) load on their own; under load either may
  // come first, so the frame is compared only once both are drawn.
  const auto both_shown = [&] {
    return query([](fw::Window& w) { return pictures_shown(w.scene()) >= 2; });
  };
  platform->run_until(both_shown, app->now() + std::chrono::seconds(10));
  ASSERT_TRUE(both_shown());

  // The avatar as assistive technology is told of it.
  query([](fw::Window& w) {
    const auto* node = fw::accessibility::find_node(
        w.accessibility_tree(),
        fw::GlobalElementId{{"app", "app-overlay-provider", "avatar-Ada Lovelace-"}});
    EXPECT_TRUE(node);
    if (node) {
      EXPECT_EQ(node->role, fw::accessibility::Role::Image);
      EXPECT_EQ(node->name, "Ada Lovelace");
    }
    return 0;
  });

  // The frame against the committed reference; VELPRA_UPDATE_RENDER_REFERENCES writes it.
  fw::platform::SceneRenderer renderer(fw::installed_text_system(*app));
  auto img = query([&](fw::Window& w) { return fw::platform::render_window(w, renderer); });
  ASSERT_TRUE(img);
  fw::testing::expect_matches_reference(*img, "foundation_window");
  app->shutdown();
}

TEST(FoundationWindow, ScreenReaderSeesTheAvatarAsAnImageNamedByItsAlt) {
  fw::testing::RealWindowSession session({.screen_reader = true});
  if (!session.skip_reason().empty()) GTEST_SKIP() << session.skip_reason();
  auto started = fw::testing::start_real_window_app();
  ASSERT_TRUE(started.app);
  auto app = started.app;
  auto h = open_page(*app);
  ASSERT_TRUE(h) << h.error().display();
  // The event loop keeps turning while the script reads the tree.
  fw::Task<void> tick = app->spawn([](fw::AsyncApp cx) -> fw::Task<void> {
    for (;;) co_await cx.foreground().timer(std::chrono::milliseconds(20));
  });
  auto run_until = [&](const auto& done, int seconds) {
    return fw::testing::run_real_until(started, done, std::chrono::seconds(seconds));
  };
  ASSERT_TRUE(run_until([&] { return fw::testing::frames_drawn(*app, *h) >= 1; }, 10));
  auto seen = [&](const std::string& name) {
    return fw::testing::role_and_name(fw::testing::find_node_over_atspi(name, "20", run_until));
  };
  const auto avatar = seen("Ada Lovelace");
  if (avatar == "no pyatspi") GTEST_SKIP() << "python3-pyatspi is not installed";
  EXPECT_EQ(avatar, "image\tAda Lovelace");
  EXPECT_EQ(seen("Cover"), "image\tCover");
  tick = {};
  app->shutdown();
}

}  // namespace
}  // namespace velpra::ui
