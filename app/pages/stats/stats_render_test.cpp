// The statistics page at 1,200 px (tiles, the reading calendar and the weekly chart), light and
// dark, against the committed pictures tests/data/render/stats-page-{light,dark}.png;
// VELPRA_UPDATE_RENDER_REFERENCES writes them instead (check them by eye then).

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "app/assets/icons.h"
#include "app/pages/stats/stats.h"
#include "app/pages/testing/routed_page_fixture.h"
#include "app/pages/testing/themed_frame.h"
#include "framework/platform/qt/scene_renderer.h"
#include "framework/platform/qt/testing/offscreen.h"
#include "framework/platform/qt/testing/reference_picture.h"
#include "framework/window/window_host.h"
#include "src/storage/devices.h"
#include "src/storage/manifests.h"
#include "ui-library/components/icon_collection.h"
#include "ui-library/theme/design.h"

namespace velpra::ui::pages::stats {
namespace {

constexpr std::int64_t kToday = 20'000 * 86'400;  // a Friday, 00:00:00 UTC

TEST(StatsRender, TilesCalendarAndChartMatchTheReferences) {
  static std::shared_ptr<fw::TextSystem> text = fw::testing::bundled_text_system();
  testing::RoutedPageFixture f;
  f.t.set_wall_clock(fw::WallTime(std::chrono::seconds(kToday + 3'600)));
  f.t.update([](fw::App& app) {
    static_cast<void>(
        vorl::components::register_icon_collection(app, assets::app_icon_collection()));
    fw::set_reduced_motion(app, true);
  });
  // Named here, so the picture does not depend on the machine's host name.
  ASSERT_TRUE(storage::set_device_name(*f.db, "Desk"));
  for (const char* id : {"a", "b"}) {
    auto stored = storage::testing::manifest("md", id, {{"c1", "1"}});
    stored.manga.title = fmt::format("Series {}", id);
    ASSERT_TRUE(storage::save_series_manifest(*f.db, stored, 100));
  }
  // A pattern over four months on two devices, so cells of every shade and chart bars show.
  const std::int64_t day = kToday / 86'400;
  for (int ago = 0; ago < 120; ++ago) {
    if (ago % 7 == 5 || ago % 11 == 3) continue;
    const int seconds = 300 + (ago * 733) % 3'300;
    storage::testing::exec(
        *f.db, fmt::format("INSERT INTO reading_time VALUES ('md', '{}', {}, {}, 3, {}, '{}')",
                           ago % 3 == 0 ? "b" : "a", day - ago, seconds, 1 + ago % 4,
                           ago % 2 == 0 ? "" : "phone"));
  }
  for (const bool dark : {false, true}) {
    fw::Window w(f.t.app(),
                 fw::WindowOptions{{1'200, 820}, 16, 1, fw::layout::Direction::Ltr, text});
    auto page = f.t.update([&](fw::App& app) {
      vorl::theme::swap_resolved_theme(
          app, vorl::theme::resolve_theme(vorl::theme::default_theme(), dark));
      return testing::themed_frame(stats_route_handler(f.route(), w, app), app);
    });
    w.set_root(page);
    for (int i = 0; i < 3; ++i) {
      f.settle();
      f.t.update([&](fw::App& app) { w.draw(app); });
    }
    fw::platform::SceneRenderer renderer(text);
    auto img = fw::platform::render_window(w, renderer);
    ASSERT_TRUE(img);
    fw::testing::expect_matches_reference(*img, dark ? "stats-page-dark" : "stats-page-light");
  }
}

}  // namespace
}  // namespace velpra::ui::pages::stats
