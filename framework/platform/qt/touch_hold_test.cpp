/*
 * Drives the recognizer by hand, calling hold_elapsed() where the window's timer would fire, so no
 * real time passes. One test follows a complete gesture, the other the two ways a hold is lost.
 */
#include "framework/platform/qt/touch_hold.h"

#include <gtest/gtest.h>

namespace fw::platform {
namespace {

using Phase = PointerGestureEvent::Phase;

TEST(TouchHold, AStillHoldBeginsUpdatesAndEndsOnLifting) {
  TouchHoldRecognizer r(10);
  // The move that follows is 6 right and 8 down, exactly 10 px, so it tests the limit itself.
  r.press({100, 100}, {});
  // Within the drag distance the hold still counts, from where the finger now is.
  EXPECT_EQ(r.move({106, 108}, std::nullopt), std::nullopt);
  auto begin = r.hold_elapsed();
  ASSERT_TRUE(begin);
  EXPECT_EQ(begin->phase, Phase::Begin);
  EXPECT_EQ(begin->position, (Point{106, 108}));
  auto update = r.move({140, 100}, Point{200, 200});
  ASSERT_TRUE(update);
  EXPECT_EQ(update->phase, Phase::Update);
  EXPECT_EQ(update->second_position, (Point{200, 200}));
  auto end = r.release({141, 100});
  ASSERT_TRUE(end);
  EXPECT_EQ(end->phase, Phase::End);
  EXPECT_EQ(end->position, (Point{141, 100}));
  EXPECT_FALSE(r.active());
}

TEST(TouchHold, MovingTooFarOrLiftingEarlyMakesNoGesture) {
  TouchHoldRecognizer moved(10);
  moved.press({100, 100}, {});
  moved.move({108, 107}, std::nullopt);  // 10.6 px away
  EXPECT_FALSE(moved.waiting());
  EXPECT_EQ(moved.hold_elapsed(), std::nullopt);
  // Coming back to the start does not revive the dropped hold.
  EXPECT_EQ(moved.move({100, 100}, std::nullopt), std::nullopt);
  EXPECT_EQ(moved.release({100, 100}), std::nullopt);

  TouchHoldRecognizer tapped(10);
  tapped.press({100, 100}, {});
  EXPECT_EQ(tapped.release({100, 100}), std::nullopt);
  // The timer may still fire after the finger has lifted; no gesture may begin then.
  EXPECT_EQ(tapped.hold_elapsed(), std::nullopt);
}

}  // namespace
}  // namespace fw::platform
