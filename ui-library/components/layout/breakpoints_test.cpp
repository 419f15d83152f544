/*
 * Draws a cached probe view in test windows of chosen widths and checks what the width queries
 * return, which band they leave with the window and when the view renders again. The query runs
 * inside the probe's render, so results reach the tests through captured variables. Globals are
 * installed after the window has drawn once, so those tests refresh and draw again before they
 * compare.
 */
#include "ui-library/components/layout/breakpoints.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/window/testing/test_window.h"
#include "framework/window/view.h"
#include "ui-library/testing/alloc_count.h"

namespace vorl::components {
namespace {

// Upper end of the band above 1536 px, and also of the (0, infinity) band that a window reports
// when no query has recorded one.
constexpr float kInf = std::numeric_limits<float>::infinity();

// A fixed-size cached view that runs a query when it renders and counts its renders.
struct BreakpointProbe {
  std::function<void(fw::Window&, fw::App&)> query;
  int renders = 0;
  fw::AnyElement render(fw::Window& window, fw::Context<BreakpointProbe>& cx) {
    ++renders;
    query(window, cx.app());
    return fw::AnyElement(fw::div().size_full());
  }
};

// The order of the members matters: the app creates the probe and the window draws it, so the
// window is destroyed first and the app last. The root builder captures `this`, so the fixture
// must not move once built.
struct ProbeWindow {
  fw::TestApp t;
  fw::Entity<BreakpointProbe> probe;
  std::optional<fw::testing::TestWindow> win;

  ProbeWindow(float width, std::function<void(fw::Window&, fw::App&)> query)
      : probe(t.app().new_entity<BreakpointProbe>(BreakpointProbe{std::move(query)})) {
    fw::StyleRefinement box;
    box.width = fw::px(20);
    box.height = fw::px(20);
    win.emplace(t, fw::Size{width, 300}, [this, box](fw::Window&, fw::App&) -> fw::AnyElement {
      // Inside a clipping box the view's clip does not change with the window.
      return fw::AnyElement(fw::div()
                                .w(fw::px(100))
                                .h(fw::px(100))
                                .overflow_hidden()
                                .child(fw::AnyElement(fw::AnyView(probe).cached(box))));
    });
  }
  int renders() { return probe.read(t.app()).renders; }
  void resize(float width) { win->resize({width, 300}); }
};

// A band includes its lower end and excludes its upper one: 639.9 is still in 0 to 640, while 640
// opens 640 to 768. A negative width falls in the first band.
TEST(Breakpoints, ReachedWidthAndItsBand) {
  struct Case {
    float width, reached, lower, upper;
  } cases[] = {
      {0, 0, 0, 640},           {639.9f, 0, 0, 640},       {640, 640, 640, 768},
      {768, 768, 768, 1024},    {1023.9f, 768, 768, 1024}, {1280, 1280, 1280, 1536},
      {2000, 1536, 1536, kInf}, {-5, 0, 0, 640},
  };
  for (const auto& c : cases) {
    // No case expects -1, so a query that never ran would fail the comparison.
    float reached = -1;
    ProbeWindow pw(c.width,
                   [&](fw::Window& w, fw::App&) { reached = reached_breakpoint_width(w); });
    EXPECT_EQ(reached, c.reached) << c.width;
    EXPECT_EQ(pw.win->window().width_band(), (std::pair<float, float>(c.lower, c.upper)))
        << c.width;
  }
}

// 3000 and 1536 stay in the top band, so the first render serves them. 1535.5 enters 1280 to 1536,
// 1279 enters 1024 to 1280, and 1290 goes back up. That return renders again too, although its
// band was drawn before.
TEST(Breakpoints, ResizingRedrawsOnlyAcrossABreakpoint) {
  ProbeWindow pw(2000, [](fw::Window& w, fw::App&) { reached_breakpoint_width(w); });
  ASSERT_EQ(pw.renders(), 1);
  struct Step {
    float width;
    int renders;
  } steps[] = {{3000, 1}, {1536, 1}, {1535.5f, 2}, {1300, 2}, {1279, 3}, {1290, 4}};
  for (const auto& s : steps) {
    pw.resize(s.width);
    EXPECT_EQ(pw.renders(), s.renders) << s.width;
  }
}

// The sheet width is compared with the reached breakpoint, not with the viewport. A sheet width of
// 900 therefore still counts as above at 1023 px, where 768 is reached, and stops at 1024 px.
TEST(Breakpoints, MenuSheetWidthFollowsTheReachedBreakpoint) {
  struct Case {
    std::optional<float> sheet;
    float width;
    bool below;
  } cases[] = {
      {768, 767, true},           {768, 768, false},
      {768, 1500, false},         {900, 1023, true},
      {900, 1024, false},         {0, 300, false},
      {-10, 300, false},          {std::nanf(""), 300, false},
      {std::nullopt, 300, false}, {std::nullopt, 2000, false},
  };
  for (const auto& c : cases) {
    // Starting from the opposite of the expected answer makes a query that never ran fail.
    bool below = !c.below;
    ProbeWindow pw(c.width,
                   [&](fw::Window& w, fw::App& app) { below = viewport_below_menu_width(w, app); });
    if (c.sheet) {
      pw.t.app().set_global(MenuSheetWidth{*c.sheet});
      pw.win->window().refresh();
      pw.win->draw();
    }
    EXPECT_EQ(below, c.below) << c.sheet.value_or(-1) << " at " << c.width;
    // Absent: no band is recorded.
    if (!c.sheet) {
      EXPECT_EQ(pw.win->window().width_band(), (std::pair<float, float>(0, kInf)));
    }
  }
}

// A layout value of 2 behaves like 0 or no global at all: class 2 even at 700 px, with no band
// recorded.
TEST(Breakpoints, WidthClassOnlyWithTheResponsiveLayoutOn) {
  struct Case {
    std::optional<std::uint8_t> layout;
    float width;
    std::uint8_t width_class;
  } cases[] = {
      {1, 700, 0},  {1, 639, 0}, {1, 768, 1}, {1, 1023, 1},           {1, 1024, 2},
      {1, 3000, 2}, {0, 700, 2}, {2, 700, 2}, {std::nullopt, 700, 2}, {std::nullopt, 1023, 2},
  };
  for (const auto& c : cases) {
    // 9 is no width class, so it shows that the query did not run.
    std::uint8_t got = 9;
    ProbeWindow pw(c.width,
                   [&](fw::Window& w, fw::App& app) { got = viewport_width_class(w, app); });
    if (c.layout) {
      pw.t.app().set_global(ResponsiveLayout{*c.layout});
      pw.win->window().refresh();
      pw.win->draw();
    }
    EXPECT_EQ(got, c.width_class) << int(c.layout.value_or(9)) << " at " << c.width;
    EXPECT_EQ(touch_layout(pw.t.app()), c.layout == 1);
    if (c.layout != 1) {
      EXPECT_EQ(pw.win->window().width_band(), (std::pair<float, float>(0, kInf)));
    }
  }
}

// On the first draw the layout global is absent and one query records the band. After the refresh
// both do, with the same table, and the result is the single band around 900 px.
TEST(Breakpoints, TwoQueriesInOneFrameShareTheBand) {
  ProbeWindow pw(900, [](fw::Window& w, fw::App& app) {
    reached_breakpoint_width(w);
    viewport_width_class(w, app);
  });
  pw.t.app().set_global(ResponsiveLayout{1});
  pw.win->window().refresh();
  pw.win->draw();
  EXPECT_EQ(pw.win->window().width_band(), (std::pair<float, float>(768, 1024)));
}

// Both globals are installed before the later frames, so none of the three queries returns early
// in the measured one.
TEST(Breakpoints, QueriesAllocateNothingInASteadyFrame) {
  std::size_t allocations = 99;
  int frame = 0;
  ProbeWindow pw(900, [&](fw::Window& w, fw::App& app) {
    auto queries = [&] {
      reached_breakpoint_width(w);
      viewport_below_menu_width(w, app);
      viewport_width_class(w, app);
    };
    // From the third frame on both frame records have kept their capacity.
    if (++frame < 3) {
      queries();
      return;
    }
    allocations = vorl::testing::allocations_during(queries);
  });
  pw.t.app().set_global(ResponsiveLayout{1});
  pw.t.app().set_global(MenuSheetWidth{768});
  for (int i = 0; i < 2; ++i) {
    pw.win->window().refresh();
    pw.win->draw();
  }
  // The constructor draws the first frame and the loop at least two more; without a third,
  // `allocations` would still be 99.
  ASSERT_GE(frame, 3);
  EXPECT_EQ(allocations, 0u);
}

}  // namespace
}  // namespace vorl::components
