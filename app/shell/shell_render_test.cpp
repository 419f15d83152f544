// The shell's sidebar, expanded and collapsed, light and dark, against the committed pictures
// tests/data/render/shell-sidebar-{expanded,collapsed}-{light,dark}.png;
// VELPRA_UPDATE_RENDER_REFERENCES writes them instead (check them by eye then).

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "app/assets/icons.h"
#include "app/pages/testing/page_fixture.h"
#include "app/settings/persisted.h"
#include "app/shell/shell.h"
#include "framework/platform/qt/scene_renderer.h"
#include "framework/platform/qt/testing/offscreen.h"
#include "framework/platform/qt/testing/reference_picture.h"
#include "framework/window/view.h"
#include "framework/window/window_host.h"
#include "ui-library/components/icon_collection.h"
#include "ui-library/router/links.h"
#include "ui-library/theme/design.h"

namespace velpra::ui::shell {
namespace {

// Fills the outlet, so that no real page is drawn or loads data beside the sidebar.
struct BlankPage {
  fw::AnyElement render(fw::Window&, fw::Context<BlankPage>&) { return fw::AnyElement(fw::div()); }
};

class ShellRender : public ::testing::Test, public testing::PageFixture {};

TEST_F(ShellRender, SidebarMatchesTheReferences) {
  static std::shared_ptr<fw::TextSystem> text = fw::testing::bundled_text_system();
  t.update([](fw::App& app) {
    static_cast<void>(
        vorl::components::register_icon_collection(app, assets::app_icon_collection()));
    // Puts the width at its end in the first frame; otherwise a collapsed picture could catch the
    // sidebar halfway.
    fw::set_reduced_motion(app, true);
  });
  auto router = router_at("/library");
  // The library's link is the current page's.
  const vorl::router::WindowId id{0};
  t.update([&](fw::App& app) {
    vorl::router::register_link_navigator(id, router->navigator(), std::span(&id, 1), app);
  });
  for (const bool collapsed : {false, true}) {
    for (const bool dark : {false, true}) {
      // Each picture gets its own window and shell, so no tween or measure carries over. Theme and
      // setting live in the app and are set anew for each.
      fw::Window w(t.app(),
                   fw::WindowOptions{{1024, 560}, 16, 1, fw::layout::Direction::Ltr, text});
      auto shell = t.update([&](fw::App& app) {
        vorl::theme::swap_resolved_theme(
            app, vorl::theme::resolve_theme(vorl::theme::default_theme(), dark));
        // Set before the shell exists, so its first frame already has the wanted state.
        settings::persisted_sidebar_collapsed(app).set(collapsed, app);
        return new_shell(RouteContext{router, {}},
                         fw::AnyView(app.new_entity<BlankPage>(BlankPage{})), w, app);
      });
      t.run_until_parked();
      w.set_root(fw::AnyView(shell));
      t.update([&](fw::App& app) { w.draw(app); });
      t.run_until_parked();
      // The first draw measures the lists and writes their height, which the shell reads; the
      // second shows the result of that.
      t.update([&](fw::App& app) { w.draw(app); });
      fw::platform::SceneRenderer renderer(text);
      auto img = fw::platform::render_window(w, renderer);
      // The crop below dereferences the picture, so a failed rendering has to end the test here.
      ASSERT_TRUE(img);
      const std::string name = std::string("shell-sidebar-") +
                               (collapsed ? "collapsed-" : "expanded-") + (dark ? "dark" : "light");
      // Compares the sidebar's strip alone, over the full height: 64 px collapsed, or 15 rem × 16
      // = 240 px expanded. A change of the default width or of kCollapsedWidth has to be repeated
      // here.
      fw::testing::expect_matches_reference(
          fw::testing::crop_to(
              *img, {{0, 0}, {collapsed ? 64.0f : 240.0f, static_cast<float>(img->height)}}),
          name);
    }
  }
}

}  // namespace
}  // namespace velpra::ui::shell
