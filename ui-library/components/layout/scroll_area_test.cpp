/*
 * Checks the scroll area at two levels. The ScrollAreaLayout tests call the pure functions
 * virtual_layout and scroll_request_position with plain numbers, without a window. The ScrollArea
 * tests render a real area in a test window, steer it through its ScrollAreaHandle or the
 * keyboard, and read back the drawn elements, the handle's offsets and the painted scene.
 * AreaFixture serves most of the virtualised cases: its fields are read again on each render, so
 * they are set before open(), and a later change shows after a refresh. Positions count forward
 * from the content's start, while vertical offsets on the handle are their negatives.
 */
#include "ui-library/components/layout/scroll_area.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <set>
#include <variant>

#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/window/testing/test_window.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

using namespace std::chrono_literals;

// Turns a scroll position and a viewport length into the start and end edges that built() takes.
ItemRange built_at(const VirtualLayout& layout, float position, float viewport,
                   std::uint32_t overscan) {
  return layout.built(position, position + viewport, overscan);
}

TEST(ScrollAreaLayout, FixedLayoutBuildsTheVisibleRunAndTheOverscan) {
  VirtualizeOptions o;
  o.estimate_size = 20;
  o.overscan = 2;
  VirtualLayout layout = virtual_layout(1000, o, nullptr, 300);
  ASSERT_TRUE(layout.fixed);
  EXPECT_TRUE(layout.placements.empty());
  EXPECT_EQ(layout.total, 20000.0f);
  struct Case {
    // Ranges are half-open. At 195 the view covers 195 to 295, which touches rows 9 to 14; two
    // more on each side give {7, 17}. At 19900 the end is cut at the 1000 items. At 30000, beyond
    // the content, the run falls back to the first two rows.
    float position;
    ItemRange built;
  } cases[] = {{0, {0, 7}}, {195, {7, 17}}, {19900, {993, 1000}}, {30000, {0, 2}}};
  for (const auto& c : cases)
    EXPECT_EQ(built_at(layout, c.position, 100, 2), c.built) << c.position;

  // No items: nothing built, the content is the padding alone.
  o.padding_start = 8;
  o.padding_end = 12;
  VirtualLayout empty = virtual_layout(0, o, nullptr, 300);
  EXPECT_EQ(empty.total, 20.0f);
  EXPECT_EQ(built_at(empty, 0, 100, 2), (ItemRange{0, 0}));
}

TEST(ScrollAreaLayout, LanesTakeItemsInTurnWhateverTheirSizes) {
  VirtualizeOptions o;
  o.estimate_size = 10;
  o.gap = 4;
  o.lanes = 3;
  // Item 1 is far larger than its estimate. Lanes are still dealt by the estimate, so its lane is
  // not skipped in the next round.
  ItemSizeFn sizes = [](std::size_t i, float) { return i == 1 ? 500.0f : 10.0f; };
  VirtualLayout layout = virtual_layout(7, o, &sizes, 308);
  EXPECT_FALSE(layout.fixed);
  EXPECT_EQ(layout.lane_cross, 100.0f);  // (308 − 2 gaps) / 3
  std::vector<std::uint32_t> lanes;
  for (const auto& p : layout.placements) lanes.push_back(p.lane);
  EXPECT_EQ(lanes, (std::vector<std::uint32_t>{0, 1, 2, 0, 1, 2, 0}));
  // Lane 1 holds items 1 and 4: 500 plus the gap of 4 gives 504, and item 4 ends at 514, which is
  // also the total.
  EXPECT_EQ(layout.placements[4].start, 504.0f);  // after the 500 px item of lane 1
  EXPECT_EQ(layout.total, 514.0f);

  // A negative gap makes the first lane's estimated end the smallest from item 3 on.
  o.gap = -20;
  VirtualLayout crowded = virtual_layout(6, o, nullptr, 300);
  for (std::size_t i = 3; i < 6; ++i) EXPECT_EQ(crowded.placements[i].lane, 0u) << i;

  // Zero lanes act as one; negative, NaN and negative-sized items reach layout as 0.
  struct Case {
    const char* name;
    std::uint32_t lanes;
    float estimate;
    std::optional<float> item;
  } cases[] = {{"lanes 0", 0, 10, std::nullopt},
               {"negative estimate", 1, -5, std::nullopt},
               {"NaN estimate", 1, std::nanf(""), std::nullopt},
               {"negative item", 1, 10, -3.0f},
               {"NaN item", 1, 10, std::nanf("")}};
  for (const auto& c : cases) {
    VirtualizeOptions v;
    v.lanes = c.lanes;
    v.estimate_size = c.estimate;
    // Dereferences c.item, so the function is handed to virtual_layout just for the cases that
    // hold an item size.
    ItemSizeFn f = [&](std::size_t, float) { return *c.item; };
    VirtualLayout l = virtual_layout(3, v, c.item ? &f : nullptr, 100);
    EXPECT_EQ(l.lanes, 1u) << c.name;
    for (std::size_t i = 0; i < 3; ++i) {
      // Read through placement(i), because a fixed layout leaves the placements vector empty.
      EXPECT_GE(l.placement(i).size, 0.0f) << c.name;
      EXPECT_FALSE(std::isnan(l.placement(i).size)) << c.name;
    }
    EXPECT_GE(l.total, 0.0f) << c.name;
  }
}

TEST(ScrollAreaLayout, RequestPositions) {
  // 1000 items of 20 px, viewport 100, content 20000.
  const float max = 20000 - 100;
  // start is the item's leading edge and position the scroll position before the request. Each
  // item is 20 px long. Results are clamped to 0..max: End on the first item would be 20 − 100 =
  // −80 and becomes 0, and Center on 19980 would be 19940 and becomes 19900. Auto below the view
  // aligns the item's end: 420 − 100 = 320.
  struct Case {
    const char* name;
    float start;
    ScrollAlign align;
    float position, expected;
  } cases[] = {
      {"auto, visible: no move", 220, ScrollAlign::Auto, 200, 200},
      {"auto, above: to the start", 100, ScrollAlign::Auto, 200, 100},
      {"auto, below: to the end", 400, ScrollAlign::Auto, 200, 320},
      {"end of the first item", 0, ScrollAlign::End, 500, 0},
      {"centre near the end", 19980, ScrollAlign::Center, 0, max},
      {"start", 400, ScrollAlign::Start, 0, 400},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scroll_request_position(c.start, 20, c.align, c.position, 100, 0, max), c.expected)
        << c.name;
  }
  // The sixth argument shifts the target: 100 + 30 = 130.
  EXPECT_EQ(scroll_request_position(100, 20, ScrollAlign::Start, 0, 100, 30, 1000), 130.0f);
}

// A window with one area whose items are 20 px rows with ids ("row", i).
struct AreaFixture {
  // Declared before the window, so it is destroyed after it.
  fw::TestApp t;
  ScrollAreaHandle handle;
  std::size_t count = 1000;
  bool horizontal = false;
  bool fades = false;
  fw::layout::Direction direction = fw::layout::Direction::Ltr;
  std::optional<fw::testing::TestWindow> win;
  // The items each render asked for.
  std::vector<std::set<std::int64_t>> asked;

  // The render callback captures this, so the fixture must stay where it is while the window
  // lives. The area is fixed at 200 × 100 whatever the window's size, which lets a test tell the
  // two sizes apart.
  void open(fw::Size size = {200, 100}) {
    win.emplace(t, size, [this](fw::Window& w, fw::App&) -> fw::AnyElement {
      w.set_layout_direction(direction);
      // One set per render, added before the area is built, so that the item callback has a back()
      // to insert into.
      asked.emplace_back();
      VirtualizeOptions o;
      o.estimate_size = 20;
      o.overscan = 2;
      ScrollArea area("area");
      if (horizontal) area.vertical = false;
      area.style.width = fw::px(200);
      area.style.height = fw::px(100);
      return fw::AnyElement(
          std::move(area)
              .items(count,
                     [this](std::size_t i, fw::Window&, fw::App&) -> std::optional<fw::AnyElement> {
                       asked.back().insert(static_cast<std::int64_t>(i));
                       return fw::AnyElement(
                           fw::div()
                               .id(fw::ElementId("row", static_cast<std::int64_t>(i)))
                               .size_full());
                     })
              .virtualized(o)
              .with_handle(handle)
              .fades(fades));
    });
  }
  // Collects the keys of the drawn elements whose innermost id is a named "row". Unlike asked, it
  // shows the last drawn frame, not what a render requested.
  std::set<std::int64_t> built_rows() {
    std::set<std::int64_t> out;
    for (const auto& [id, bounds] : win->window().drawn_elements()) {
      const auto* named = std::get_if<fw::ElementId::Named>(&id.path.back().value());
      if (named && named->name == "row") out.insert(named->key);
    }
    return out;
  }
  // The request waits in the handle until a virtualised render takes it. The first draw gives it
  // that render, and the second lets a follow-up frame settle before the caller reads offsets or
  // rows.
  void request(std::size_t index, ScrollAlign align) {
    handle.scroll_to_item(index, align, win->window());
    win->draw();
    win->draw();
  }
};

// Both ends are included, unlike ItemRange: run(0, 6) matches the range {0, 7}.
std::set<std::int64_t> run(std::int64_t a, std::int64_t b) {
  std::set<std::int64_t> out;
  for (auto i = a; i <= b; ++i) out.insert(i);
  return out;
}

TEST(ScrollArea, BuildsOnlyTheRowsNearTheViewport) {
  AreaFixture f;
  f.open();
  // Rows 0 to 4 fill the 100 px, and the overscan adds 5 and 6.
  EXPECT_EQ(f.built_rows(), run(0, 6));
  // Scrolling down makes the offset negative. Position 195 touches rows 9 to 14, so 7 to 16 are
  // built.
  f.handle.scroll_handle().set_offset({0, -195});
  f.win->refresh();
  EXPECT_EQ(f.built_rows(), run(7, 16));
}

// The first render finds no laid-out size: it builds what the window's height could show and
// asks once for another frame, which builds from the area's own size. A long-lived handle asks
// no more.
TEST(ScrollArea, AnUnsizedFirstRenderUsesTheWindowsHeightAndAsksForOneMoreFrame) {
  AreaFixture f;
  EXPECT_FALSE(f.handle.frame_requested());
  f.open({200, 300});
  ASSERT_GE(f.asked.size(), 2u);
  EXPECT_EQ(f.asked.front(), run(0, 16));  // rows 0 to 14 in 300 px, and 2 of overscan
  EXPECT_EQ(f.asked.back(), run(0, 6));
  EXPECT_TRUE(f.handle.frame_requested());
  const std::size_t renders = f.asked.size();
  // A further draw must not render again, since the area asked for one extra frame and no more.
  f.win->draw();
  EXPECT_EQ(f.asked.size(), renders);
  EXPECT_EQ(f.built_rows(), run(0, 6));
}

TEST(ScrollArea, RequestsMoveThePositionOrAreDropped) {
  AreaFixture f;
  f.open();
  f.request(50, ScrollAlign::Start);
  // Row 50 starts at 50 × 20 = 1000. Rows 50 to 54 are then in view, and the overscan widens that
  // to 48 to 56.
  EXPECT_EQ(f.handle.scroll_handle().offset().y, -1000.0f);
  EXPECT_FALSE(f.handle.pending_scroll());
  EXPECT_EQ(f.built_rows(), run(48, 56));
  f.request(1000, ScrollAlign::Start);  // beyond the items: dropped
  EXPECT_EQ(f.handle.scroll_handle().offset().y, -1000.0f);
  EXPECT_FALSE(f.handle.pending_scroll());
  // Centring the last row would need 19980 + 10 − 50 = 19940, so the position stops at the maximum
  // of 19900.
  f.request(999, ScrollAlign::Center);
  EXPECT_EQ(f.handle.scroll_handle().offset().y, -19900.0f);
}

TEST(ScrollArea, RightToLeftHorizontalAreaScrollsToPositiveOffsets) {
  AreaFixture f;
  f.horizontal = true;
  f.direction = fw::layout::Direction::Rtl;
  f.open();
  auto first = f.win->find(fw::ElementId("row", 0));
  ASSERT_TRUE(first);
  // The first row sits against the right edge of the 200 px area: 200 − 20 = 180.
  EXPECT_EQ(first->origin.x, 180.0f);  // from the right edge
  EXPECT_EQ(f.handle.scroll_handle().max_offset().width, 20000.0f - 200);
  f.request(20, ScrollAlign::Start);
  // Row 20 lies 20 × 20 = 400 px from the start. Moving towards it shifts the content to the
  // right, hence the positive sign.
  EXPECT_EQ(f.handle.scroll_handle().offset().x, 400.0f);
}

struct FadeStrip {
  float angle;
  fw::Bounds bounds;
};
// Takes each painted quad with a linear gradient as a fade, in paint order. A test that expects
// several angles therefore depends on that order too.
std::vector<FadeStrip> fades_of(fw::testing::TestWindow& win) {
  std::vector<FadeStrip> out;
  for (const auto& p : win.window().scene().primitives) {
    const auto* q = std::get_if<fw::PaintQuad>(&p.kind);
    if (!q || !q->background) continue;
    if (const auto* g = std::get_if<fw::LinearGradient>(&*q->background)) {
      out.push_back({g->angle_degrees, q->bounds});
    }
  }
  return out;
}

// Angle 0 belongs to the fade at the bottom and 180 to the one at the top. Five rows of 20 px
// exactly fill the 100 px area, so nothing overflows. A hundred rows make 2000 px, which puts the
// end at an offset of −1900.
TEST(ScrollArea, FadesShowWhereContentLiesBeyond) {
  struct Case {
    const char* name;
    std::size_t count;
    float offset;
    std::vector<float> angles;
  } cases[] = {
      {"no overflow", 5, 0, {}},
      {"at the top", 100, 0, {0}},
      {"in the middle", 100, -500, {180, 0}},
      {"at the end", 100, -1900, {180}},
  };
  for (const auto& c : cases) {
    AreaFixture f;
    f.count = c.count;
    f.fades = true;
    f.open();
    f.handle.scroll_handle().set_offset({0, c.offset});
    f.win->refresh();
    f.win->refresh();
    std::vector<float> angles;
    for (const auto& s : fades_of(*f.win)) angles.push_back(s.angle);
    EXPECT_EQ(angles, c.angles) << c.name;
  }
}

TEST(ScrollArea, KeyboardReachesTheAreaAndScrollsIt) {
  AreaFixture f;
  f.open({400, 300});
  // Styles must be recorded before the frame that draws the focus ring, or style_of would have
  // nothing to return.
  f.win->window().set_recording_styles(true);
  f.win->keystroke("tab");
  auto style = f.win->style_of("area");
  ASSERT_TRUE(style);
  ASSERT_EQ(style->box_shadow.size(), 1u);
  EXPECT_EQ(style->box_shadow[0].spread, 3.0f);
  const theme::ResolvedTheme& th = theme::current_resolved_theme(f.t.app());
  EXPECT_FLOAT_EQ(style->box_shadow[0].color.a, th.primary.a * 0.25f);

  // Key scrolling is animated. 200 steps of 16 ms advance the clock by 3.2 s, and the checks allow
  // half a pixel for what remains.
  auto settle = [&] {
    for (int i = 0; i < 200; ++i) f.win->advance_clock(16ms);
  };
  f.win->keystroke("pagedown");
  settle();
  // Page down moves by 85 px, which is 85 % of the 100 px viewport, so some of the previous page
  // stays in view.
  EXPECT_NEAR(f.handle.scroll_handle().offset().y, -85.0f, 0.5f);
  f.win->keystroke("end");
  settle();
  EXPECT_NEAR(f.handle.scroll_handle().offset().y, -19900.0f, 0.5f);
  f.win->keystroke("home");
  settle();
  EXPECT_NEAR(f.handle.scroll_handle().offset().y, 0.0f, 0.5f);
}

TEST(ScrollArea, ChildrenWithoutItemsAndTheOuterScroller) {
  fw::TestApp t;
  fw::ScrollHandle outer;
  fw::testing::TestWindow win(t, {300, 300}, [&](fw::Window&, fw::App&) -> fw::AnyElement {
    ScrollArea area("plain");
    area.outer_scroll_handle = outer;
    area.fade_edges = true;
    area.style.padding.top = fw::rems(1);
    // The hook receives the content element and must hand it back. The id it adds proves below
    // that the hook was applied.
    area.content = [](fw::Div d) { return fw::Div(std::move(d).id("content")); };
    return fw::AnyElement(std::move(area)
                              .child(fw::AnyElement(fw::div().id("a").h(fw::px(40))))
                              .child(fw::AnyElement(fw::div().id("b").h(fw::px(40)))));
  });
  auto a = win.find("a");
  auto b = win.find("b");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->origin.y, 16.0f);  // the rem padding at 16 px, on the scroller
  EXPECT_EQ(b->origin.y, 56.0f);  // a column
  EXPECT_TRUE(win.find("content"));
  win.keystroke("tab");
  win.window().set_recording_styles(true);
  // Recording was switched on after the key press, so another frame is needed to capture the
  // style.
  win.refresh();
  auto style = win.style_of("plain");
  ASSERT_TRUE(style);
  EXPECT_TRUE(style->box_shadow.empty());  // no focus ring with an outer scroller
  EXPECT_TRUE(fades_of(win).empty());
}

// Children of a horizontal area keep their widths in one row, and the area scrolls across them.
TEST(ScrollArea, HorizontalChildrenKeepTheirWidthsAndScroll) {
  fw::TestApp t;
  ScrollAreaHandle handle;
  fw::testing::TestWindow win(t, {300, 300}, [&](fw::Window&, fw::App&) -> fw::AnyElement {
    ScrollArea area("row");
    area.vertical = false;
    area.handle = handle;
    area.style.width = fw::px(200);
    area.style.height = fw::px(50);
    for (const char* id : {"a", "b", "c"}) {
      area.children.push_back(fw::AnyElement(fw::div().id(id).w(fw::px(150)).h(fw::px(20))));
    }
    return fw::AnyElement(std::move(area));
  });
  auto b = win.find("b");
  auto c = win.find("c");
  ASSERT_TRUE(b && c);
  EXPECT_EQ(b->origin.x, 150.0f);
  EXPECT_EQ(c->size.width, 150.0f);
  // Three children of 150 px make 450 px, and 450 − 200 leaves 250 px to scroll. Had they shrunk
  // to fit the area, there would be nothing to scroll.
  EXPECT_EQ(handle.scroll_handle().max_offset().width, 250.0f);
}

// The focus handle lives under the area's id in every mode, so a frame on an outer scroller
// does not give the area a new one.
TEST(ScrollArea, KeepsItsFocusHandleThroughAFrameOnAnOuterScroller) {
  fw::TestApp t;
  ScrollAreaHandle handle;
  fw::ScrollHandle outer;
  // Captured by reference, so flipping it and refreshing switches the same area between its own
  // scroller and the outer one.
  bool on_outer = false;
  fw::testing::TestWindow win(t, {300, 300}, [&](fw::Window&, fw::App&) -> fw::AnyElement {
    ScrollArea area("area");
    area.handle = handle;
    if (on_outer) area.outer_scroll_handle = outer;
    area.style.height = fw::px(100);
    area.children.push_back(fw::AnyElement(fw::div().h(fw::px(400))));
    return fw::AnyElement(std::move(area));
  });
  ASSERT_TRUE(handle.focus());
  // A copy is kept, since later renders may write the shared cell that focus() reads.
  const fw::FocusHandle before = *handle.focus();
  on_outer = true;
  win.refresh();
  on_outer = false;
  win.refresh();
  ASSERT_TRUE(handle.focus());
  EXPECT_EQ(*handle.focus(), before);
}

}  // namespace
}  // namespace vorl::components
