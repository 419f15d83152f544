// An open bottom drawer over a page, light and dark, against the committed pictures
// tests/data/render/drawer-light.png and drawer-dark.png; VELPRA_UPDATE_RENDER_REFERENCES writes
// them instead (check them by eye then).

#include <gtest/gtest.h>

#include <string>

#include "framework/app/test_app.h"
#include "framework/element/text.h"
#include "framework/platform/qt/scene_renderer.h"
#include "framework/platform/qt/testing/offscreen.h"
#include "framework/platform/qt/testing/reference_picture.h"
#include "framework/window/view.h"
#include "ui-library/components/action/button.h"
#include "ui-library/components/icon_collection.h"
#include "ui-library/components/overlay/drawer.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

struct DrawerOverPage {
  fw::AnyElement render(fw::Window& window, fw::Context<DrawerOverPage>& cx) {
    const theme::ResolvedTheme& th = theme::current_resolved_theme(cx);
    fw::Div page = fw::div().size_full().bg(th.surface).text_color(th.text_body).p(fw::px(24));
    for (int i = 0; i < 10; ++i) {
      page.child(fw::div()
                     .h(fw::px(40))
                     .mb(fw::px(12))
                     .rounded(6)
                     .bg(th.surface_emphasis)
                     .child(fw::text("Chapter " + std::to_string(i + 1))));
    }
    Drawer drawer{"render-drawer"};
    drawer.default_open = true;
    drawer.title = "Reading settings";
    drawer.description = "Applies to this series only.";
    for (const char* line : {"Paged, right to left", "Fit to width", "Two-page spreads"}) {
      drawer.body.push_back(fw::AnyElement(fw::div().py(fw::px(6)).child(fw::text(line))));
    }
    drawer.footer = new_button("render-drawer-done", "Done").render(window, cx);
    page.child(std::move(drawer).render(window, cx));
    return fw::AnyElement(std::move(page));
  }
};

TEST(DrawerRender, AnOpenBottomDrawerOverAPageMatchesTheReferences) {
  for (const bool dark : {false, true}) {
    static std::shared_ptr<fw::TextSystem> text = fw::testing::bundled_text_system();
    fw::TestApp t;
    fw::Window w(t.app(), fw::WindowOptions{{800, 600}, 16, 1, fw::layout::Direction::Ltr, text});
    auto page = t.update([&](fw::App& app) {
      install_builtin_icons(app);
      theme::swap_resolved_theme(app, theme::resolve_theme(theme::default_theme(), dark));
      return app.new_entity<DrawerOverPage>(DrawerOverPage{});
    });
    w.set_root(fw::AnyView(page));
    t.update([&](fw::App& app) { w.draw(app); });
    t.update([&](fw::App& app) { w.draw(app); });
    fw::platform::SceneRenderer renderer(text);
    auto img = fw::platform::render_window(w, renderer);
    ASSERT_TRUE(img);
    fw::testing::expect_matches_reference(*img, dark ? "drawer-dark" : "drawer-light");
  }
}

}  // namespace
}  // namespace vorl::components
