#include "ui-library/use/window_hook.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "framework/app/test_app.h"
#include "ui-library/testing/fake_windows.h"
#include "ui-library/testing/scratch.h"
#include "ui-library/use/effect.h"
#include "ui-library/use/storage.h"
#include "ui-library/use/window_placement.h"

namespace vorl::use {
namespace {

using namespace std::chrono_literals;
using vorl::testing::read_file;

Bounds B(float x, float y, float w, float h) { return {{x, y}, {w, h}}; }

constexpr WindowId kMain = 7;
constexpr WindowId kOther = 8;
const std::array<std::uint8_t, 16> kUuidA = {0xa0, 1, 2,  3,  4,  5,  6,  7,
                                             8,    9, 10, 11, 12, 13, 14, 15};
const std::array<std::uint8_t, 16> kUuidB = {0xb0, 1, 2,  3,  4,  5,  6,  7,
                                             8,    9, 10, 11, 12, 13, 14, 15};

struct HookFixture {
  vorl::testing::ScratchFolder folder;
  fw::TestApp t;
  std::shared_ptr<vorl::testing::FakeWindows> windows =
      std::make_shared<vorl::testing::FakeWindows>();
  int recordings = 0;
  EffectDisposer counter;

  HookFixture() {
    windows->display_list = {
        Display{1, kUuidA, B(0, 0, 1920, 1080), B(0, 0, 1920, 1040)},
        Display{2, kUuidB, B(1920, 0, 1920, 1080), B(1920, 0, 1920, 1040)},
    };
    windows->primary = 1;
    windows->window_map[kMain] = {{WindowMode::Windowed, B(100, 100, 1180, 760)}, 1};
    windows->window_map[kOther] = {{WindowMode::Windowed, B(0, 0, 400, 300)}, 1};
    t.update([&](fw::App& app) {
      set_storage_folder(app, folder.path());
      set_window_system(app, windows);
    });
  }

  Signal<WindowBoundsState> open_main_window() {
    auto state = t.update([](fw::App& app) { return create_main_window_setting(kMain, app); });
    counter = t.update([&](fw::App& app) {
      return watch(
          window_placement_signal(kMainWindowKey, app),
          [this](const StoredForm&, fw::App&) { ++recordings; }, app);
    });
    return state;
  }
  void move_main(Bounds bounds, WindowMode mode = WindowMode::Windowed, DisplayId display = 1) {
    windows->change(t.app(), kMain, {mode, bounds}, display);
  }
  StoredForm form() {
    return t.update([](fw::App& app) {
      return window_placement_signal(kMainWindowKey, app).get_untracked(app);
    });
  }
  std::optional<std::string> file() { return read_file(folder / "main-window.json"); }
};

TEST(WindowHook, AFirstStartRecordsTheWindowAtOnceAndWritesItLater) {
  HookFixture h;
  h.open_main_window();
  EXPECT_EQ(h.form().last->bounds, B(100, 100, 1180, 760));
  h.t.advance_clock(249ms);
  EXPECT_EQ(h.file(), std::nullopt);
  h.t.advance_clock(1ms);
  EXPECT_EQ(h.file(), velpra::json::write_indented(h.form()));
}

TEST(WindowHook, ADragRecordsOnce300msAfterItEndsAndTheFileFollows250msLater) {
  HookFixture h;
  auto state = h.open_main_window();
  h.t.advance_clock(1s);
  const auto written_at_start = h.file();
  for (int step = 1; step <= 100; ++step) {
    h.move_main(B(100 + static_cast<float>(step), 100, 1180, 760));
    h.t.advance_clock(20ms);
  }
  EXPECT_EQ(state.get_untracked(h.t.app()).bounds, B(200, 100, 1180, 760));
  EXPECT_EQ(h.recordings, 0);
  h.t.advance_clock(279ms);
  EXPECT_EQ(h.recordings, 0);
  h.t.advance_clock(1ms);
  EXPECT_EQ(h.recordings, 1);
  EXPECT_EQ(h.form().last->bounds, B(200, 100, 1180, 760));
  h.t.advance_clock(249ms);
  EXPECT_EQ(h.file(), written_at_start);
  h.t.advance_clock(1ms);
  EXPECT_EQ(h.file(), velpra::json::write_indented(h.form()));
  EXPECT_EQ(h.recordings, 1);
}

TEST(WindowHook, ClosingWithinTheDelayRecordsTheLastMoveAndWritesAtOnce) {
  HookFixture h;
  h.open_main_window();
  h.t.advance_clock(1s);

  h.move_main(B(2000, 50, 1000, 700), WindowMode::Maximized, 2);
  h.t.advance_clock(100ms);
  h.windows->close(h.t.app(), kOther);
  EXPECT_EQ(h.recordings, 0) << "another window closing leaves the pending placement alone";
  h.windows->window_map[kMain].display = 1;  // the window system already moved it back
  h.windows->close(h.t.app(), kMain);
  EXPECT_EQ(h.recordings, 1);
  const auto last = *h.form().last;
  EXPECT_EQ(last, (Placement{B(2000, 50, 1000, 700), true, false, uuid_text(kUuidB),
                             B(1920, 0, 1920, 1040)}))
      << "the display seen at the last move, maximized with its normal bounds";
  EXPECT_EQ(h.file(), velpra::json::write_indented(h.form())) << "written synchronously";
  h.t.advance_clock(1s);
  EXPECT_EQ(h.recordings, 1) << "the waiting recording finds no window";
}

TEST(WindowHook, ClosingAfterTheDelayRecordsNothingMoreAndLeavesTheWriteToTheStore) {
  HookFixture h;
  h.open_main_window();
  h.t.advance_clock(1s);
  const auto written_at_start = h.file();
  h.move_main(B(300, 100, 1180, 760));
  h.t.advance_clock(kPlacementRecordDelay);
  ASSERT_EQ(h.recordings, 1);
  h.windows->close(h.t.app(), kMain);
  EXPECT_EQ(h.recordings, 1);
  EXPECT_EQ(h.file(), written_at_start) << "nothing is written at close";
  h.t.advance_clock(250ms);
  EXPECT_EQ(h.file(), velpra::json::write_indented(h.form())) << "the store's own save";
}

TEST(WindowHook, AStoredPlacementIsAppliedToTheNewWindow) {
  HookFixture h;
  StoredForm stored;
  stored.last =
      Placement{B(300, 200, 800, 600), true, false, uuid_text(kUuidA), B(0, 0, 1920, 1040)};
  vorl::testing::write_file(h.folder / "main-window.json", velpra::json::write_indented(stored));
  auto state = h.open_main_window();
  EXPECT_THAT(h.windows->requests,
              ::testing::ElementsAre("move 300,200", "resize 800x600", "maximize"));
  EXPECT_EQ(state.get_untracked(h.t.app()),
            (WindowBoundsState{WindowMode::Maximized, B(300, 200, 800, 600)}));
  h.t.advance_clock(1s);
  EXPECT_EQ(h.file(), velpra::json::write_indented(stored)) << "restoring records nothing";
}

}  // namespace
}  // namespace vorl::use
