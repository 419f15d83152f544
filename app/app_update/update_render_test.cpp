// The settings page's update section with a release available and the update dialog while the
// build downloads, light and dark, against the committed pictures tests/data/render/update-*.png;
// VELPRA_UPDATE_RENDER_REFERENCES writes them instead (check them by eye then).

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/app_update/app_update.h"
#include "app/app_update/testing/release_files.h"
#include "app/app_update/update_views.h"
#include "app/assets/icons.h"
#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/platform/qt/scene_renderer.h"
#include "framework/platform/qt/testing/offscreen.h"
#include "framework/platform/qt/testing/reference_picture.h"
#include "framework/window/view.h"
#include "ui-library/components/icon_collection.h"
#include "ui-library/theme/design.h"
#include "ui-library/use/storage.h"

namespace velpra::ui::app_update {
namespace {

namespace fs = std::filesystem;
using Kind = UpdateState::Kind;

// The settings section alone, on the pages' panel as the About section places it.
struct SectionHost {
  // The colours come from the resolved theme, so one host serves the light and the dark picture.
  fw::AnyElement render(fw::Window& window, fw::Context<SectionHost>& cx) {
    const auto& th = vorl::theme::current_resolved_theme(cx.app());
    return fw::AnyElement(fw::div().size_full().bg(th.surface).text_color(th.text_body).p(fw::px(24)).child(
        app_update_settings_section(window, cx.app())));
  }
};

// The dialog over an empty window, as the main window's root adds it.
struct DialogHost {
  // The service is itself a view: AppUpdate::render draws the dialog, so the host only has to
  // place it.
  fw::Entity<AppUpdate> update;
  fw::AnyElement render(fw::Window&, fw::Context<DialogHost>&) {
    return fw::AnyElement(fw::div().size_full().child(fw::AnyView(update)));
  }
};

// The heading and list make the dialog picture cover drawn markdown. The build is keyed linux-x64
// and its 10,485,760 bytes read as "10 MB" in the dialog's meta line.
SharedRelease drawn_release() {
  Release release{.version = "0.4.0",
                  .date = "2025-07-01",
                  .notes = "## Faster\n\n- Pages open sooner.\n- The reader keeps its place."};
  release.builds.emplace("linux-x64",
                         Build{*url::parse("https://releases.example.org/velpra"), 10'485'760, "s"});
  return std::make_shared<const Release>(std::move(release));
}

class UpdateRender : public ::testing::TestWithParam<bool> {
 protected:
  // The process id keeps test processes that run side by side out of each other's folder.
  fs::path dir = fs::temp_directory_path() / ("velpra-update-render-" + std::to_string(::getpid()));
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }

  // Draws `root` over the app update service in `state`, with the dialog open or closed.
  template <class Make>
  void expect_picture(fw::Size size, UpdateState state, bool dialog_open, Make make,
                      const std::string& name) {
    const bool dark = GetParam();
    // Static, so the bundled fonts are loaded once and shared by the pictures drawn in this
    // process.
    static std::shared_ptr<fw::TextSystem> text = fw::testing::bundled_text_system();
    fw::TestApp t;
    // A fixed clock keeps anything worked out from the present time the same on each run.
    t.set_wall_clock(fw::WallTime(std::chrono::seconds(1'800'000'000)));
    fw::Window w(t.app(), fw::WindowOptions{size, 16, 1, fw::layout::Direction::Ltr, text});
    auto root = t.update([&](fw::App& app) {
      // Comes before the service is installed, so that stored settings belong to this test's
      // folder from the start.
      vorl::use::set_storage_folder(app, dir / "settings");
      static_cast<void>(
          vorl::components::register_icon_collection(app, assets::app_icon_collection()));
      vorl::theme::swap_resolved_theme(
          app, vorl::theme::resolve_theme(vorl::theme::default_theme(), dark));
      std::string key = testing::minisign_file("test.pub.line");
      // The file is read whole, with its closing line break; this takes the break off and leaves
      // the bare key line.
      key.pop_back();
      AppUpdateBackEnd back_end;
      // With a feed present the section shows neither the "No release feed yet" badge nor the
      // fixed no-feed text.
      back_end.feed = release_feed_from("https://releases.example.org/latest.json", key);
      back_end.running_version = "0.3.1";
      install_app_update(app, false, std::move(back_end));
      const auto update = *global_update(app);
      // Written straight into the signals after the install, so the picture shows this state
      // without a check or a download having to lead up to it.
      update.read(app).state.set(state, app);
      update.read(app).dialog_open.set(dialog_open, app);
      // The root is made in the same update, once the theme, icons and service it draws from are
      // in place.
      return make(app, update);
    });
    t.run_until_parked();
    w.set_root(fw::AnyView(root));
    t.update([&](fw::App& app) { w.draw(app); });
    t.update([&](fw::App& app) { w.draw(app); });
    fw::platform::SceneRenderer renderer(text);
    auto img = fw::platform::render_window(w, renderer);
    ASSERT_TRUE(img);
    // The theme is part of the picture's name, for example "update-section-available-dark", so
    // each run has its own reference.
    fw::testing::expect_matches_reference(*img, name + (dark ? "-dark" : "-light"));
    t.quit();
  }
};

TEST_P(UpdateRender, TheSettingsSectionOffersTheAvailableRelease) {
  expect_picture({720, 190}, UpdateState::of(Kind::Available, drawn_release()), false,
                 [](fw::App& app, const fw::Entity<AppUpdate>&) {
                   return app.new_entity<SectionHost>(SectionHost{});
                 },
                 "update-section-available");
}

TEST_P(UpdateRender, TheDialogShowsTheDownloadsProgress) {
  // 5,242,880 of 10,485,760 bytes puts the bar at 50 percent, with the text "5 of 10 MB".
  expect_picture({720, 560}, UpdateState::downloading(drawn_release(), 5'242'880, 10'485'760), true,
                 [](fw::App& app, const fw::Entity<AppUpdate>& update) {
                   return app.new_entity<DialogHost>(DialogHost{update});
                 },
                 "update-dialog-downloading");
}

// Bool() runs each test with false and then true, which the name function turns into Light and
// Dark.
INSTANTIATE_TEST_SUITE_P(LightAndDark, UpdateRender, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

}  // namespace
}  // namespace velpra::ui::app_update
