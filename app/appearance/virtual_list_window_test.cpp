// A virtual list of 2,000 rows in a real window on an X server (Xvfb), driven by xdotool: wheel
// notches (buttons 4 and 5) move the list over several frames and settle on their summed target;
// dragging the scrollbar's thumb scrolls it, and the drag ends on a release outside the bar.
// Skipped with a message where no X server starts or xdotool is missing, or when other tests run
// in the same process (Qt would stay on this server; ctest gives each test its own).

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>

#include "framework/element/div.h"
#include "framework/element/text.h"
#include "framework/platform/qt/testing/real_window_app.h"
#include "framework/platform/qt/testing/real_window_session.h"
#include "framework/window/window_host.h"
#include "ui-library/components/providers.h"
#include "ui-library/components/scroll_spring.h"
#include "ui-library/components/scrolling.h"
#include "ui-library/components/virtual_list.h"
#include "ui-library/theme/design.h"

namespace velpra::ui {
namespace {

using vorl::components::RowCache;
using vorl::components::VirtualList;

constexpr float kListRowHeight = 24;
constexpr std::size_t kListRows = 2000;

struct ListRow {
  std::size_t index = 0;
  fw::AnyElement render(fw::Window&, fw::Context<ListRow>&) {
    fw::Div d;
    d.style().height = fw::layout::px(kListRowHeight);
    d.style().width = fw::layout::percent(100);
    d.bg(index % 2 ? fw::rgb(0xe8eef8) : fw::rgb(0xffffff));
    return fw::AnyElement(std::move(d).child(fw::text("ListRow " + std::to_string(index))));
  }
};

struct ListPage {
  vorl::components::ScrollAreaHandle handle;
  std::shared_ptr<RowCache<std::size_t, ListRow>> cache =
      std::make_shared<RowCache<std::size_t, ListRow>>();

  fw::AnyElement render(fw::Window& w, fw::Context<ListPage>& cx) {
    VirtualList<std::size_t, ListRow> list;
    list.id = "rows";
    list.style.width = fw::layout::percent(100);
    list.style.height = fw::layout::percent(100);
    list.cache = cache;
    list.count = kListRows;
    list.row_height = kListRowHeight;
    list.scroll_handle = handle;
    list.row = std::make_shared<std::function<ListRow(std::size_t, fw::Context<ListRow>&)>>(
        [](std::size_t r, fw::Context<ListRow>&) { return ListRow{r}; });
    fw::Div page;
    page.style().width = fw::layout::percent(100);
    page.style().height = fw::layout::percent(100);
    return fw::AnyElement(
        vorl::components::App{}.child(std::move(page).child(std::move(list).render(w, cx.app()))));
  }
};

TEST(VirtualListHeader, TheHeaderHasItsOwnHeightAndEveryOtherItemTheRowHeight) {
  using vorl::components::item_top;
  // Header 40, rows 28: items of 40, 28, 28 … start at 0, 40, 68, 96.
  EXPECT_EQ(item_top(0, 28, 40.0f), 0);
  EXPECT_EQ(item_top(1, 28, 40.0f), 40);
  EXPECT_EQ(item_top(2, 28, 40.0f), 68);
  EXPECT_EQ(item_top(3, 28, 40.0f), 96);
  // A header of height 0 takes no room.
  EXPECT_EQ(item_top(1, 28, 0.0f), 0);
  EXPECT_EQ(item_top(2, 28, 0.0f), 28);
  EXPECT_EQ(item_top(2, 28, std::nullopt), 56);
}

TEST(VirtualListWindow, WheelNotchesAndThumbDragsInARealWindow) {
  fw::testing::RealWindowSession session({.xdotool = true});
  if (!session.skip_reason().empty()) GTEST_SKIP() << session.skip_reason();
  auto started = fw::testing::start_real_window_app();
  ASSERT_TRUE(started.app);
  auto platform = started.platform;
  auto app = started.app;
  app->update([](fw::App& a) { vorl::theme::apply_theme(a); });
  const vorl::components::ScrollAreaHandle list_handle;
  fw::ScrollHandle handle = list_handle.scroll_handle();
  auto h = app->update([&](fw::App& a) {
    return fw::open_window(a,
                           {.title = "velpra-virtual-list",
                            .bounds = fw::Bounds{{0, 0}, {400, 300}},
                            .decorations = fw::WindowDecorations::Server},
                           [&](fw::Window&, fw::App& a) {
                             return fw::AnyView(a.new_entity<ListPage>(ListPage{.handle = list_handle}));
                           });
  });
  ASSERT_TRUE(h) << h.error().display();
  auto in_window = [&](auto f) {
    return *fw::update_window(
        *app, *h, [&](fw::Window& w, fw::PlatformWindow&, fw::App& a) { return f(w, a); });
  };
  auto position = [&] { return vorl::components::scroll_position(handle, 0); };
  auto run_until = [&](auto done, std::chrono::seconds limit = std::chrono::seconds(10)) {
    platform->run_until(done, app->now() + limit);
    return done();
  };
  // At rest: no scroll animation asks for frames.
  auto at_rest = [&] {
    const auto& running = vorl::components::scroll_animations(*app);
    return !running.spring_frame_requested && !running.wheel_frame_requested;
  };
  // Until the pointer's last event has come (it is at `x y` with no button held) and nothing
  // moves any more.
  auto settle_at = [&](float x, float y) {
    run_until([&] {
      const auto [pointer, held] = in_window(
          [](fw::Window& w, fw::App&) { return std::pair(w.mouse_position(), w.held_buttons()); });
      return pointer && std::abs(pointer->x - x) <= 1 && std::abs(pointer->y - y) <= 1 &&
             !held.any() && at_rest();
    });
    return position();
  };
  ASSERT_TRUE(run_until([&] { return vorl::components::scroll_max(handle, 0) > 0; }));
  in_window([](fw::Window&, fw::App&) { return 0; });
  const float max = vorl::components::scroll_max(handle, 0);
  EXPECT_EQ(max, kListRows * kListRowHeight - 300);
  const std::string& d = session.display();

  // One notch down settles somewhere below the top.
  ASSERT_TRUE(
      fw::testing::xdotool(d,
                           "search --sync --name velpra-virtual-list mousemove --window %1 150 150 "
                           "click 5"));
  run_until([&] { return position() > 0 && at_rest(); });
  const float one = position();
  ASSERT_GT(one, 0);

  // Three more notches: several distinct frames on the way, then rest on the summed target.
  std::set<float> seen;
  ASSERT_TRUE(fw::testing::xdotool(d, "click --repeat 3 --delay 30 5"));
  run_until([&] {
    seen.insert(position());
    return position() >= 4 * one - 0.5f;
  });
  run_until(at_rest);
  const float four = position();
  EXPECT_NEAR(four, 4 * one, 0.5f);
  EXPECT_NEAR(vorl::components::spring_scroll_target(*app, handle, 0), 4 * one, 0.5f);
  std::size_t between = 0;
  for (float p : seen) between += p > one + 0.5f && p < 4 * one - 0.5f ? 1 : 0;
  EXPECT_GE(between, 3u) << "the wheel jumped instead of moving over several frames";
  // And up again (button 4) to where it started.
  ASSERT_TRUE(fw::testing::xdotool(d, "click --repeat 4 --delay 30 4"));
  run_until([&] { return position() < 0.5f && at_rest(); });
  EXPECT_NEAR(position(), 0, 0.5f);

  // The thumb: pressed at its middle, dragged down 100 px, released left of the bar.
  const auto bar = vorl::components::scrollbar_geometry(handle, 0, false, 10);
  const fw::Bounds area = handle.bounds();
  const float thumb_x = bar.track.origin.x + bar.track.size.width / 2;
  const float thumb_y = bar.track.origin.y + bar.thumb_offset + bar.thumb_length / 2;
  ASSERT_GT(bar.track_length, bar.thumb_length);
  auto at = [](float x, float y) {
    return std::to_string(static_cast<int>(std::lround(x))) + " " +
           std::to_string(static_cast<int>(std::lround(y)));
  };
  ASSERT_TRUE(fw::testing::xdotool(d, "search --name velpra-virtual-list mousemove --window %1 " +
                                          at(thumb_x, thumb_y) +
                                          " sleep 0.2 mousedown 1 sleep 0.1"));
  ASSERT_TRUE(
      fw::testing::xdotool(d, "search --name velpra-virtual-list mousemove --window %1 " +
                                  at(thumb_x, thumb_y + 50) + " sleep 0.1 mousemove --window %1 " +
                                  at(area.origin.x + 100, thumb_y + 100) + " sleep 0.2 mouseup 1"));
  const float expected = 100 * bar.max / (bar.track_length - bar.thumb_length);
  const float dragged = settle_at(area.origin.x + 100, thumb_y + 100);
  EXPECT_NEAR(dragged, expected, expected * 0.05f);
  // The drag is over: moving the pointer scrolls nothing.
  ASSERT_TRUE(fw::testing::xdotool(d, "search --name velpra-virtual-list mousemove --window %1 " +
                                          at(area.origin.x + 100, thumb_y + 180)));
  EXPECT_EQ(settle_at(area.origin.x + 100, thumb_y + 180), dragged);
  app->shutdown();
}

}  // namespace
}  // namespace velpra::ui
