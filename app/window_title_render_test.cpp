// The title bar with a series' chapter as the page title, light and dark, over the window frame
// that lies behind it in a window, against the committed pictures
// tests/data/render/shell-titlebar-light.png and shell-titlebar-dark.png;
// VELPRA_UPDATE_RENDER_REFERENCES writes them instead (check them by eye then).

#include <gtest/gtest.h>

#include <memory>

#include "app/assets/icons.h"
#include "app/pages/testing/page_fixture.h"
#include "app/window_title.h"
#include "framework/app/test_app.h"
#include "framework/platform/qt/scene_renderer.h"
#include "framework/platform/qt/testing/offscreen.h"
#include "framework/platform/qt/testing/reference_picture.h"
#include "framework/window/view.h"
#include "ui-library/components/icon_collection.h"
#include "ui-library/components/window.h"
#include "ui-library/router/location.h"
#include "ui-library/router/outlet.h"
#include "ui-library/router/router.h"
#include "ui-library/theme/design.h"

namespace velpra::ui {
namespace {

// The bar leaves its background to what lies behind it: in a window, the frame.
struct FramedTitle {
  fw::Entity<WindowTitle> title;
  fw::AnyElement render(fw::Window& window, fw::Context<FramedTitle>& cx) {
    return vorl::components::WindowFrame{}
        .child(fw::AnyView(title).into_element())
        .render(window, cx.app());
  }
};

TEST(WindowTitleRender, TitleBarMatchesTheReferences) {
  for (const bool dark : {false, true}) {
    static std::shared_ptr<fw::TextSystem> text = fw::testing::bundled_text_system();
    fw::TestApp t;
    fw::Window w(t.app(), fw::WindowOptions{{640, 40}, 16, 1, fw::layout::Direction::Ltr, text});
    auto title = t.update([&](fw::App& app) {
      static_cast<void>(
          vorl::components::register_icon_collection(app, assets::app_icon_collection()));
      vorl::theme::swap_resolved_theme(
          app, vorl::theme::resolve_theme(vorl::theme::default_theme(), dark));
      vorl::router::RouterOptions options;
      options.routes = std::make_shared<testing::AnyPathRoutes>("Frieren \xE2\x80\x93 Chapter 12");
      options.initial = vorl::router::parse_path_location("/series");
      auto router = *vorl::router::create_router_state(std::move(options), app);
      auto bar =
          app.new_entity<WindowTitle>(WindowTitle{vorl::router::new_router_view(router, app)});
      return app.new_entity<FramedTitle>(FramedTitle{bar});
    });
    t.run_until_parked();
    w.set_root(fw::AnyView(title));
    t.update([&](fw::App& app) { w.draw(app); });
    t.update([&](fw::App& app) { w.draw(app); });
    fw::platform::SceneRenderer renderer(text);
    auto img = fw::platform::render_window(w, renderer);
    ASSERT_TRUE(img);
    fw::testing::expect_matches_reference(*img,
                                          dark ? "shell-titlebar-dark" : "shell-titlebar-light");
  }
}

}  // namespace
}  // namespace velpra::ui
