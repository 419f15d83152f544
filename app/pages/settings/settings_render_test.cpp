// The Sync, Storage, Backup, Library folders and reader reference sections at 1180 px, light and
// dark, against the committed pictures
// tests/data/render/settings-{sync,storage,backup,library-folders,reader-keys}-{light,dark}.png;
// VELPRA_UPDATE_RENDER_REFERENCES writes them instead (check them by eye then).

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "app/appearance/fonts.h"
#include "app/assets/icons.h"
#include "app/pages/settings/settings.h"
#include "app/pages/testing/routed_page_fixture.h"
#include "app/settings/persisted.h"
#include "framework/element/div.h"
#include "framework/platform/qt/scene_renderer.h"
#include "framework/platform/qt/testing/offscreen.h"
#include "framework/platform/qt/testing/reference_picture.h"
#include "framework/window/testing/test_window.h"
#include "framework/window/window_host.h"
#include "src/storage/devices.h"
#include "ui-library/components/icon_collection.h"
#include "ui-library/theme/design.h"

namespace velpra::ui::pages::settings {
namespace {

TEST(SettingsRender, SectionsMatchTheReferences) {
  static std::shared_ptr<fw::TextSystem> text = [] {
    auto made = fw::testing::bundled_text_system();
    // The app's own faces, so that the sections show in the look's font.
    EXPECT_TRUE(made->add_fonts(appearance::look_font_files()));
    return made;
  }();
  ui::testing::RoutedPageFixture f;
  // A data folder at a fixed place, as the sections print its path.
  const std::filesystem::path data = "/tmp/velpra-settings-pictures";
  std::filesystem::remove_all(data);
  std::filesystem::create_directories(data);
  ui::testing::install_services_without_network(f.t, f.db, data);
  // A stored device name, so that the picture does not show this machine's host name.
  ASSERT_TRUE(storage::set_device_name(*f.db, "Reading room"));
  f.t.update([](fw::App& app) {
    static_cast<void>(
        vorl::components::register_icon_collection(app, assets::app_icon_collection()));
    fw::set_reduced_motion(app, true);
    ui::settings::persisted_backup_prefs(app).set({.automatic = true, .last_at = 0}, app);
    ui::settings::persisted_library_folders(app).set({"/srv/comics", "/srv/manga"}, app);
  });
  auto page = f.t.update([&](fw::App& app) { return new_settings_page(f.route(), app); });
  f.settle();

  struct Case {
    std::size_t index;
    const char* name;
  };
  for (const Case c :
       {Case{section::kSync, "sync"}, Case{section::kStorage, "storage"},
        Case{section::kBackup, "backup"}, Case{section::kLibraryFolders, "library-folders"},
        Case{section::kReaderKeys, "reader-keys"}}) {
    for (const bool dark : {false, true}) {
      f.t.update([&](fw::App& app) {
        vorl::theme::swap_resolved_theme(
            app, vorl::theme::resolve_theme(vorl::theme::default_theme(), dark));
      });
      fw::testing::TestWindow win(
          f.t, {1180, 900},
          [&](fw::Window& window, fw::App& app) {
            // As the page lays it out: the page's margins around the section.
            return fw::AnyElement(
                fw::div()
                    .size_full()
                    .px_(fw::px(24))
                    .py(fw::px(24))
                    .bg(fw::Fill(vorl::theme::current_resolved_theme(app).surface))
                    .child(page.update(app, [&](Settings& s, fw::Context<Settings>& cx) {
                      return render_settings_section(s, c.index, true, 1132, window, cx);
                    })));
          },
          1, text);
      win.draw();
      f.settle();
      win.draw();
      const auto frame = win.find(fw::ElementId("settings-section-" + std::to_string(c.index)));
      ASSERT_TRUE(frame) << c.name;
      fw::platform::SceneRenderer renderer(text);
      auto img = fw::platform::render_window(win.window(), renderer);
      ASSERT_TRUE(img);
      const auto height = static_cast<std::uint32_t>(frame->origin.y + frame->size.height + 24.5f);
      fw::testing::expect_matches_reference(
          fw::testing::crop_to(
              *img, {{0, 0}, {static_cast<float>(img->width), static_cast<float>(height)}}),
          std::string("settings-") + c.name + (dark ? "-dark" : "-light"));
    }
  }
  f.settle();
  std::filesystem::remove_all(data);
}

}  // namespace
}  // namespace velpra::ui::pages::settings
