// The appearance panel at 560 px, light and dark, and the open theme menu, against the committed
// pictures tests/data/render/appearance-{panel-light,panel-dark,menu}.png;
// VELPRA_UPDATE_RENDER_REFERENCES writes them instead (check them by eye then).

#include <gtest/gtest.h>

#include <memory>

#include "app/appearance/fonts.h"
#include "app/appearance/look_service.h"
#include "app/appearance/panel.h"
#include "app/assets/icons.h"
#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/platform/qt/scene_renderer.h"
#include "framework/platform/qt/testing/offscreen.h"
#include "framework/platform/qt/testing/reference_picture.h"
#include "framework/window/testing/test_window.h"
#include "framework/window/window_host.h"
#include "ui-library/components/icon_collection.h"
#include "ui-library/testing/scratch.h"
#include "ui-library/theme/design.h"
#include "ui-library/use/storage.h"

namespace velpra::ui::appearance {
namespace {

// Each test builds a TestWindow over `t` with the shared text system, draws it until nothing is
// pending, and passes it to expect_picture, which renders the window and compares the image with
// the reference of that name.
class AppearanceRender : public ::testing::Test {
 protected:
  AppearanceRender() {
    // The storage folder is set before install_appearance, so that what the service reads and
    // writes stays in the scratch folder.
    vorl::use::set_storage_folder(t.app(), folder.path());
    t.update([](fw::App& app) {
      install_appearance(app);
      static_cast<void>(
          vorl::components::register_icon_collection(app, assets::app_icon_collection()));
      // With motion reduced, a picture does not catch the menu or a control halfway through a
      // transition.
      fw::set_reduced_motion(app, true);
    });
  }
  // Lets queued tasks finish while the members they may use still exist.
  ~AppearanceRender() override { t.run_until_parked(); }

  void expect_picture(fw::testing::TestWindow& win, const std::string& name) {
    fw::platform::SceneRenderer renderer(text);
    auto img = fw::platform::render_window(win.window(), renderer);
    // A failed ASSERT leaves this helper only; the calling test goes on.
    ASSERT_TRUE(img);
    fw::testing::expect_matches_reference(*img, name);
  }
  static fw::AnyElement on_surface(fw::AnyElement content, fw::App& app) {
    return fw::AnyElement(fw::div()
                              .size_full()
                              .p(fw::px(16))
                              .bg(fw::Fill(vorl::theme::current_resolved_theme(app).surface))
                              .child(std::move(content)));
  }

  // The app's own faces beside the framework's, as the panel's font options show in them.
  static std::shared_ptr<fw::TextSystem> shared_text() {
    // Built once per process, so the font files are added a single time however many tests run.
    // EXPECT is used inside because ASSERT cannot stand in a lambda that returns a value.
    static std::shared_ptr<fw::TextSystem> made = [] {
      auto system = fw::testing::bundled_text_system();
      EXPECT_TRUE(system->add_fonts(look_font_files()));
      return system;
    }();
    return made;
  }

  std::shared_ptr<fw::TextSystem> text = shared_text();
  // Declared before `t`, so the folder is destroyed after the app that stores into it.
  vorl::testing::ScratchFolder folder;
  fw::TestApp t;
};

TEST_F(AppearanceRender, ThePanelAtItsNarrowestFourColumnWidth) {
  for (const bool dark : {false, true}) {
    t.update([&](fw::App& app) {
      set_color_mode(app, dark ? velpra::settings::ColorMode::Dark
                               : velpra::settings::ColorMode::Light);
    });
    // 592 is the panel's 560 px plus the 16 px padding on_surface puts on either side. Each mode
    // gets a new window, so no state of the light pass reaches the dark picture.
    fw::testing::TestWindow win(
        t, {592, 420},
        [](fw::Window& window, fw::App& app) {
          return on_surface(appearance_panel("settings-theme", 4, window, app), app);
        },
        1, text);
    win.draw();
    // The first draw may start work; it is run here and the second draw shows its result.
    t.run_until_parked();
    win.draw();
    expect_picture(win, std::string("appearance-panel-") + (dark ? "dark" : "light"));
  }
}

TEST_F(AppearanceRender, TheOpenThemeMenu) {
  fw::testing::TestWindow win(
      t, {420, 640},
      [](fw::Window& window, fw::App& app) {
        return on_surface(fw::AnyElement(fw::div().flex().justify_end().child(
                              theme_menu(window, app))),
                          app);
      },
      1, text);
  win.draw();
  // The click needs the trigger's place, which the draw before it has laid out.
  win.click(win.center_of("theme-menu-trigger"));
  t.run_until_parked();
  win.draw();
  // Away from the trigger, so that its tooltip is not drawn.
  win.move_to({20, 620});
  win.draw();
  ASSERT_TRUE(win.find("theme-menu-mode")) << "the menu did not open";
  // Below the trigger, right edges lined up.
  const auto trigger = win.find("theme-menu-trigger");
  const auto menu = win.find(fw::child_id(fw::ElementId("theme-menu"), "content"));
  ASSERT_TRUE(trigger && menu);
  // A right edge is x plus width; half a pixel is allowed for rounding.
  EXPECT_NEAR(menu->origin.x + menu->size.width, trigger->origin.x + trigger->size.width, 0.5f);
  EXPECT_GT(menu->origin.y, trigger->origin.y + trigger->size.height);
  // The value of kThemeMenuWidth written out, so a change of that constant must be made here and
  // in the picture too.
  EXPECT_EQ(menu->size.width, 340.0f);
  expect_picture(win, "appearance-menu");
}

}  // namespace
}  // namespace velpra::ui::appearance
