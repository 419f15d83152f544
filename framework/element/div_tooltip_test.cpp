// The per-element tooltip slot of a div.
#include <gtest/gtest.h>

#include <chrono>

#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/element/text.h"
#include "framework/window/testing/test_window.h"

namespace fw {
namespace {

using namespace std::chrono_literals;

// The outer box covers 100 to 200 on both axes and waits 700 ms; the inner one is a 40 px child
// with a 300 ms wait. So {180, 180} is over the outer box alone, while {110, 110} is over both.
struct TooltipFixture {
  TestApp t;
  int builds = 0;
  testing::TestWindow w{t, {400, 300}, [this](Window&, App&) {
                          Div root = div().size_full();
                          Div outer = div()
                                          .id("outer")
                                          .absolute()
                                          .left(px(100))
                                          .top(px(100))
                                          .size(px(100))
                                          .tooltip(700ms, [this](Window&, App&) {
                                            ++builds;
                                            return AnyElement(
                                                div().id("tip").w(px(60)).h(px(20)).child(
                                                    text("Search")));
                                          });
                          outer.child(div().id("inner").size(px(40)).tooltip(
                              300ms, [](Window&, App&) {
                                return AnyElement(div().id("inner-tip").size(px(10)));
                              }));
                          root.child(std::move(outer));
                          return AnyElement(std::move(root));
                        }};
};

TEST(ElementTooltip, ShowsAfterTheRestBelowTheElementAndGoesOnLeaveAndPress) {
  TooltipFixture f;
  f.w.draw();
  f.w.move_to({180, 180});
  // 600 ms falls short of the 700 ms delay, and the 100 ms added below reaches it exactly, which
  // pins the delay from both sides.
  f.w.advance_clock(600ms);
  EXPECT_FALSE(f.w.find("tip"));
  f.w.advance_clock(100ms);
  f.w.draw();
  auto tip = f.w.find("tip");
  ASSERT_TRUE(tip);
  // Centred under the element, 8 px away.
  EXPECT_FLOAT_EQ(tip->origin.x, 150 - 30);
  // The box's bottom edge is at 100 + 100 = 200, and the 8 px gap makes 208. Across, its centre
  // 150 less half the tip's 60 px width gives 120.
  EXPECT_FLOAT_EQ(tip->origin.y, 208);

  f.w.move_to({350, 20});
  f.w.draw();
  EXPECT_FALSE(f.w.find("tip"));

  // A press hides it until the pointer has left.
  f.w.move_to({180, 180});
  // Leaving ended the earlier wait, so the full 700 ms has to pass again before the press can be
  // tried on a shown tip.
  f.w.advance_clock(800ms);
  f.w.draw();
  ASSERT_TRUE(f.w.find("tip"));
  f.w.press({180, 180});
  f.w.release({180, 180});
  f.w.draw();
  EXPECT_FALSE(f.w.find("tip"));
  // The pointer has not moved since the press, so even a rest far beyond 700 ms must not bring the
  // tip back.
  f.w.advance_clock(2s);
  EXPECT_FALSE(f.w.find("tip"));
}

TEST(ElementTooltip, OnePerWindowTheInnerElementWins) {
  TooltipFixture f;
  f.w.draw();
  f.w.move_to({110, 110});  // over both
  // One second exceeds both delays, so the outer tip is absent because the inner one wins, not
  // because it is still waiting.
  f.w.advance_clock(1s);
  f.w.draw();
  EXPECT_TRUE(f.w.find("inner-tip"));
  EXPECT_FALSE(f.w.find("tip"));
}

}  // namespace
}  // namespace fw
