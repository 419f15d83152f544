// The stage under the pointer, with real presses, moves and scrolls in the test window: side
// clicks turn, the middle toggles the controls a moment later, a double click zooms about the
// pointer, a press that moves pans, touch swipes and Ctrl with a precise scroll, and the pointer
// bringing hidden controls back.

#include <gtest/gtest.h>

#include "app/reader/pointer.h"
#include "app/reader/timers.h"
#include "app/reader/view/stage.h"
#include "app/reader/view/testing/view_fixture.h"

namespace velpra::ui::reader {
namespace {

using namespace std::chrono_literals;
using velpra::settings::ReaderMode;
using velpra::settings::ReadingDirection;

// The address counts pages from 1, the reader from 0: page=6 opens at current_page 5.
constexpr std::string_view kPointerChapter = "/read?source=mangadex&manga=m1&chapter=c1&page=6";

fw::HeldButtons held_left() {
  fw::HeldButtons held;
  held.set(fw::MouseButton::Left, true);
  return held;
}

// Drives the reader through the window's own events and reads the results from the shown reader.
// Changes made directly to the reader are followed by a redraw, so that the next event meets the
// new layout.
class ReaderPointerTest : public ::testing::Test, protected testing::ReaderViewFixture {
 protected:
  fw::Entity<Reader> open() {
    auto reader = show(kPointerChapter);
    // Past the window's double-click interval, so each test's first press counts once.
    f.win.advance_clock(1s);
    return reader;
  }
  void set(std::function<void(Reader&, fw::Context<Reader>&)> change) {
    with(*shown_reader, [&](Reader& r, fw::Context<Reader>& cx) {
      change(r, cx);
      cx.notify();
      return 0;
    });
    f.win.refresh();
  }
  void set_settings(std::function<void(ReaderSettings&)> change) {
    set([&](Reader& r, fw::Context<Reader>& cx) { r.settings.update(cx, change); });
  }
  std::uint32_t page() {
    return with(*shown_reader, [](Reader& r, fw::Context<Reader>&) { return r.current_page; });
  }
  bool controls() {
    return with(*shown_reader, [](Reader& r, fw::Context<Reader>&) { return r.controls_visible; });
  }
  float zoom() {
    return with(*shown_reader, [](Reader& r, fw::Context<Reader>&) { return r.zoom.zoom; });
  }
  fw::Point offset() {
    return with(*shown_reader, [](Reader& r, fw::Context<Reader>&) { return r.scroll.offset(); });
  }
  fw::Size largest() {
    return with(*shown_reader,
                [](Reader& r, fw::Context<Reader>&) { return r.scroll.max_offset(); });
  }
  // Presses at `from`, moves with the button held to `to`, releases there.
  void drag(fw::Point from, fw::Point to) {
    f.win.move_to(from);
    f.win.press(from);
    // The move has to report the left button held, or it would end the press.
    f.win.move_to(to, held_left());
    f.win.release(to);
    settle();
  }
  // Touchpad input: pixel deltas at the middle of the stage. The phase marks where a gesture
  // starts and ends.
  void precise(fw::Point delta, fw::TouchPhase phase, fw::Modifiers modifiers = {}) {
    f.win.draw();
    f.win.window().dispatch_event(
        fw::ScrollWheelEvent{{400, 300}, fw::pixel_delta(delta.x, delta.y), modifiers, phase},
        f.win.app());
    settle();
  }
  // Every running load answered with a `w` × `h` picture.
  void answer_all(float w, float h) {
    const auto file = picture("pointer-page", 8, 8, 0x3366cc);
    // Answering a load can start others, hence the rounds; the limit makes a test whose loads
    // never run dry go on to its assertions instead of hanging. The file is 8 × 8, while the page
    // is reported as w × h.
    for (int round = 0; round < 50 && !loads.live().empty(); ++round) {
      for (const auto& held : loads.live()) loads.answer(held.index, ready_page(file, w, h));
      settle();
      f.win.refresh();
    }
  }
};

// Clicks at 240 and 560 of 800 px, in both directions: the same side turns the other way right to
// left. No time passes between a click and reading the page, as a side click does not wait for a
// second one.
TEST_F(ReaderPointerTest, SideClicksTurnAtOnceAndTheSidesSwapRightToLeft) {
  auto reader = open();
  ASSERT_EQ(page(), 5u);
  struct Case {
    std::string what;
    bool rtl;
    float x;
    std::uint32_t page;
  };
  const Case cases[] = {
      {"30 % left to right: back", false, 240, 4},
      {"70 % left to right: forward", false, 560, 6},
      {"30 % right to left: forward", true, 240, 6},
      {"70 % right to left: back", true, 560, 4},
  };
  for (const Case& c : cases) {
    set_settings([&](ReaderSettings& s) {
      s.direction = c.rtl ? ReadingDirection::RightToLeft : ReadingDirection::LeftToRight;
    });
    set([](Reader& r, fw::Context<Reader>&) { r.current_page = 5; });
    // Keeps a case's click from pairing with the previous case's into a double click.
    f.win.advance_clock(1s);
    f.win.click({c.x, 300});
    EXPECT_EQ(page(), c.page) << c.what;
  }
}

TEST_F(ReaderPointerTest, TheMiddleTogglesTheControlsAQuarterSecondLaterAndADoubleClickDoesNot) {
  auto reader = open();
  ASSERT_TRUE(controls());
  f.win.click({400, 300});
  // 240 ms and then 10 more end exactly at the 250 ms of the toggle.
  f.win.advance_clock(240ms);
  EXPECT_TRUE(controls()) << "not yet";
  f.win.advance_clock(10ms);
  EXPECT_FALSE(controls()) << "0.25 s after the click";
  EXPECT_EQ(page(), 5u);

  // The controls are hidden by now, so a toggle that survived the double click would show them.
  f.win.advance_clock(1s);
  f.win.click({400, 300});
  f.win.click({400, 300});
  f.win.advance_clock(1s);
  EXPECT_FALSE(controls()) << "a double click cancels the pending toggle";

  // In a strip a click anywhere toggles, the sides included.
  set_settings([](ReaderSettings& s) { s.mode = ReaderMode::Webtoon; });
  // At x = 100 the paged layout would turn, so an unchanged page shows that a strip has no turning
  // sides.
  const std::uint32_t before = page();
  f.win.click({100, 300});
  f.win.advance_clock(250ms);
  EXPECT_TRUE(controls());
  EXPECT_EQ(page(), before);
}

TEST_F(ReaderPointerTest, ADoubleClickZoomsToTwoAboutThePointerAndTheNextBackToOne) {
  auto reader = open();
  answer_all(1200, 1200);
  // 1200 × 1200 fits the 800 × 600 stage at 600 × 600.
  const auto before = f.win.find(fw::ElementId("page-picture", 5));
  ASSERT_TRUE(before);
  // Not the picture's centre at (400, 300), so zooming about the centre would fail below. The
  // picture starts at (100, 0), which makes fx 280 / 600 = 0.467 and fy 200 / 600 = 0.333; at 1200
  // px it has to start at (-180, -200).
  const fw::Point at{380, 200};
  const float fx = (at.x - before->origin.x) / before->size.width;
  const float fy = (at.y - before->origin.y) / before->size.height;
  f.win.click(at);
  f.win.click(at);
  settle();
  f.win.refresh();
  EXPECT_FLOAT_EQ(zoom(), 2.0f);
  const auto after = f.win.find(fw::ElementId("page-picture", 5));
  ASSERT_TRUE(after);
  EXPECT_NEAR(after->size.width, 1200, 0.5f);
  EXPECT_NEAR((at.x - after->origin.x) / after->size.width, fx, 0.002f) << "the same spot";
  EXPECT_NEAR((at.y - after->origin.y) / after->size.height, fy, 0.002f);

  f.win.advance_clock(1s);
  f.win.click(at);
  f.win.click(at);
  EXPECT_FLOAT_EQ(zoom(), 1.0f);
  f.win.advance_clock(1s);
  EXPECT_TRUE(controls()) << "no toggle from either double click";
}

TEST_F(ReaderPointerTest, APressMovingMoreThanTwentyPixelsPansWithinTheRangeAndTurnsNothing) {
  auto reader = open();
  set_settings([](ReaderSettings& s) { s.auto_hide_controls = false; });
  answer_all(1200, 1200);
  set([](Reader& r, fw::Context<Reader>&) {
    // Doubling 600 × 600 gives 1200 × 1200 on the 800 × 600 stage: 400 px of room sideways and 600
    // down.
    r.zoom.zoom = 2.0f;
    r.scroll.set_offset({0, 0});
  });
  f.win.refresh();
  ASSERT_GT(largest().width, 100);
  ASSERT_GT(largest().height, 100);

  // 20 px is still a click: on the right side it turns.
  drag({560, 300}, {540, 300});
  EXPECT_EQ(page(), 6u);
  EXPECT_EQ(offset().x, 0);

  set([](Reader& r, fw::Context<Reader>&) {
    r.current_page = 5;
    r.scroll.set_offset({0, 0});
  });
  f.win.advance_clock(1s);
  drag({560, 300}, {539, 300});
  EXPECT_EQ(page(), 5u) << "21 px is a drag: the release turns nothing";
  // Once over the limit the whole 21 px is panned, not just the part beyond 20.
  EXPECT_EQ(offset().x, -21);
  f.win.advance_clock(1s);
  EXPECT_TRUE(controls());

  // The content follows the pointer only as far as the scroll range goes.
  f.win.advance_clock(1s);
  // From x -21 a move of -560 would pass the range of 400 and stops there; the 300 px upwards fit
  // within 600 and are kept whole.
  drag({560, 300}, {0, 0});
  EXPECT_EQ(offset().x, -largest().width) << "stopped at the right edge";
  EXPECT_EQ(offset().y, -300);
  f.win.advance_clock(1s);
  drag({100, 100}, {700, 500});
  EXPECT_EQ(offset().x, 0);
  EXPECT_EQ(offset().y, 0) << "stopped at the top";
  EXPECT_EQ(page(), 5u);

  // A move reporting no button ends the press: the release outside never came.
  f.win.advance_clock(1s);
  f.win.press({400, 300});
  f.win.move_to({300, 300});
  // A drag of 200 px to the left had room, so an offset still at 0 means the press is over.
  f.win.move_to({200, 200}, held_left());
  EXPECT_EQ(offset().x, 0) << "no drag without a press";
}

TEST_F(ReaderPointerTest, CtrlWithAPreciseScrollZoomsOneStepPerSixtyPixels) {
  auto reader = open();
  const fw::Modifiers ctrl{.control = true};
  precise({0, 59}, fw::TouchPhase::None, ctrl);
  EXPECT_FLOAT_EQ(zoom(), 1.0f) << "+59 is not yet a step";
  set([](Reader& r, fw::Context<Reader>&) { r.zoom_wheel_accumulator = 0; });
  precise({0, 30}, fw::TouchPhase::None, ctrl);
  EXPECT_FLOAT_EQ(zoom(), 1.0f);
  // 30 + 30 reaches the step only because the sum is kept between events.
  precise({0, 30}, fw::TouchPhase::None, ctrl);
  EXPECT_FLOAT_EQ(zoom(), 1.25f);
  precise({0, -60}, fw::TouchPhase::None, ctrl);
  EXPECT_FLOAT_EQ(zoom(), 1.0f);
  // Line deltas are the wheel's: forty pixels a line, not one.
  f.win.scroll({400, 300}, fw::line_delta(0, 1), ctrl);
  // One line is 40, below the step of 60, so it stays in the sum. The exact 40 also shows that the
  // steps before left no remainder.
  EXPECT_EQ(with(reader, [](Reader& r, fw::Context<Reader>&) { return r.zoom_wheel_accumulator; }),
            40.0f);
}

TEST_F(ReaderPointerTest, ATouchSwipeTurnsOncePerGestureAndAZoomedPagePansToItsEdgeFirst) {
  auto reader = open();
  answer_all(1200, 1200);
  precise({-30, 0}, fw::TouchPhase::Started);
  precise({-25, 0}, fw::TouchPhase::Moved);
  EXPECT_EQ(page(), 5u) << "55 px";
  precise({-1, 0}, fw::TouchPhase::Moved);
  EXPECT_EQ(page(), 6u) << "56 px turns forward";
  // Each of these 80 px moves would be enough for a turn of its own in a new gesture.
  precise({-80, 0}, fw::TouchPhase::Moved);
  precise({-80, 0}, fw::TouchPhase::Ended);
  EXPECT_EQ(page(), 6u) << "once per gesture";
  precise({60, 0}, fw::TouchPhase::Started);
  EXPECT_EQ(page(), 5u) << "the next gesture, rightwards: back";

  set_settings([](ReaderSettings& s) { s.direction = ReadingDirection::RightToLeft; });
  precise({-60, 0}, fw::TouchPhase::Started);
  EXPECT_EQ(page(), 4u) << "right to left, leftwards is back";
  set_settings([](ReaderSettings& s) { s.direction = ReadingDirection::LeftToRight; });

  // Mostly upwards is the wheel's push: 140 px past the edge, once the turn's quiet is over.
  f.win.advance_clock(500ms);
  // 500 ms is past the 450 ms quiet. 100 + 40 meets the 140 px exactly, which counts as reached,
  // and the 10 px sideways do not make it a swipe.
  precise({10, -100}, fw::TouchPhase::Started);
  EXPECT_EQ(page(), 4u);
  precise({10, -40}, fw::TouchPhase::Moved);
  EXPECT_EQ(page(), 5u);

  set([](Reader& r, fw::Context<Reader>&) {
    r.current_page = 5;
    r.zoom.zoom = 2.0f;
    r.scroll.set_offset({0, 0});
  });
  f.win.refresh();
  // The range follows the layout, so it is read only after the doubled page is laid out.
  const float room = largest().width;
  ASSERT_GT(room, 100);
  precise({-60, 0}, fw::TouchPhase::Started);
  EXPECT_EQ(page(), 5u) << "a zoomed page pans first";
  EXPECT_EQ(offset().x, -60);
  // Steps of 60 reach 360 and then stop at 400; the count ends the loop if the edge is never
  // reached.
  for (int i = 0; i < 20 && offset().x > -room; ++i) precise({-60, 0}, fw::TouchPhase::Moved);
  EXPECT_EQ(offset().x, -room);
  EXPECT_EQ(page(), 5u);
  // Still the same gesture: panning has not used up its turn, and the 60 px are past the 56
  // needed.
  precise({-60, 0}, fw::TouchPhase::Moved);
  EXPECT_EQ(page(), 6u) << "at the edge the swipe counts";
}

TEST_F(ReaderPointerTest, ThePointerNearTheTopOrBottomBringsHiddenControlsBack) {
  auto reader = open();
  const auto hide = [&](bool distraction_free) {
    set([&](Reader& r, fw::Context<Reader>&) {
      r.controls_visible = false;
      r.distraction_free = distraction_free;
    });
    // The bars' exit ends.
    f.win.advance_clock(300ms);
  };
  struct Case {
    std::string what;
    float y;
    bool distraction_free;
    bool shown;
  };
  const Case cases[] = {
      {"95 px from the bottom", 505, false, true}, {"96 px from the bottom", 504, false, false},
      {"95 px from the top", 95, false, true},     {"the centre", 300, false, false},
      {"distraction-free", 505, true, false},
  };
  for (const Case& c : cases) {
    hide(c.distraction_free);
    // Back to the middle first, so that each case enters its height from outside the bands.
    f.win.move_to({400, 250});
    f.win.move_to({400, c.y});
    EXPECT_EQ(controls(), c.shown) << c.what;
  }
  // Shown by the pointer, they hide again after a pause away from them.
  set([](Reader& r, fw::Context<Reader>&) { r.distraction_free = false; });
  hide(false);
  f.win.move_to({400, 505});
  ASSERT_TRUE(controls());
  f.win.move_to({400, 300});
  f.win.advance_clock(kControlsHideDelay);
  EXPECT_FALSE(controls());

  // x = 100 is on the left side, zone 0, the previous page left to right; the hint also needs
  // distraction-free off, as set above.
  f.win.move_to({100, 300});
  EXPECT_EQ(with(reader, [](Reader& r, fw::Context<Reader>&) { return r.hovered_zone; }), 0);
  EXPECT_TRUE(f.win.find("reader-turn-hint")) << "the hovered side's hint";
}

TEST_F(ReaderPointerTest, ClickTurnsHideTheControlsOnlyWhileAutoHidingIsOn) {
  auto reader = open();
  set_settings([](ReaderSettings& s) { s.auto_hide_controls = false; });
  // The second between them keeps the two clicks single, so they turn twice, from 5 to 7.
  f.win.click({560, 300});
  f.win.advance_clock(1s);
  f.win.click({560, 300});
  EXPECT_EQ(page(), 7u);
  f.win.advance_clock(5s);
  EXPECT_TRUE(controls());
  set_settings([](ReaderSettings& s) { s.auto_hide_controls = true; });
  f.win.advance_clock(1s);
  f.win.click({560, 300});
  // Read with no time passed since the click: the turn itself hides them, not a timer.
  EXPECT_FALSE(controls());
}

TEST_F(ReaderPointerTest, APressOnTheControlsIsNotTheStagesClick) {
  auto reader = open();
  ASSERT_TRUE(has("reader-turn-right"));
  click("reader-turn-right");
  EXPECT_EQ(page(), 6u) << "one turn, by the button alone";
  // Well past the 250 ms after which a click on the stage would toggle.
  f.win.advance_clock(1s);
  EXPECT_TRUE(controls()) << "no toggle from the stage beneath";
  // No press was kept, so a later move cannot pan the stage either.
  EXPECT_TRUE(with(reader, [](Reader& r, fw::Context<Reader>&) { return !r.press; }));
}

}  // namespace
}  // namespace velpra::ui::reader
