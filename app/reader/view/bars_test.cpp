/*
 * Drives the bottom bar and the auto-scroll bar in a test window and checks what was drawn. A test
 * first calls show with a chapter address and bars_both as the render function, then alters the
 * Reader inside change, and afterwards reads element ids, bounds or accessible names back. Both
 * bars share one root, so starting auto-scroll from one bar can be seen to bring up the other.
 * Time passes through advance_clock, which lets the fade and the hide delay be checked on either
 * side of their limits. Stepping the auto-scroll speed is checked apart, as a plain function
 * without a window.
 */
#include "app/reader/view/bars.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "app/reader/actions.h"
#include "app/reader/timers.h"
#include "app/reader/view/floating_bar.h"
#include "app/reader/view/testing/view_fixture.h"
#include "ui-library/components/layout/breakpoints.h"

namespace velpra::ui::testing {
namespace {

using reader::ReaderSettings;
using velpra::settings::ReaderMode;
using velpra::settings::ReadingDirection;
using velpra::settings::SpreadMode;

// The address counts pages from 1 while current_page counts from 0, so page=7 opens at index 6,
// the number the tests below set by hand.
constexpr std::string_view kBarsChapter = "/read?source=mangadex&manga=m1&chapter=c1&page=7";

// Both bars, as the root lays them out.
fw::AnyElement bars_both(Reader& r, const ReaderSettings& s, fw::Window& w,
                         fw::Context<Reader>& cx) {
  // An absent bar adds no child, so a bar that should not show leaves no id behind for has() to
  // find.
  auto root = fw::div().size_full().relative();
  if (auto bottom = reader::render_reader_bottom_bar(r, s, w, cx)) root.child(std::move(*bottom));
  if (auto bar = reader::render_auto_scroll_bar(r, s, w, cx)) root.child(std::move(*bar));
  return fw::AnyElement(std::move(root));
}

class BottomBar : public ::testing::Test, public ReaderViewFixture {
 protected:
  // The floating bar, inside the bar's presence element of the same id.
  float bar_width() {
    // Stays 0 when no path ends in reader-bottom-zone followed by reader-bottom. Matching the last
    // two path parts skips the outer element, whose width need not be the bar's.
    float width = 0;
    for (const auto& [id, bounds] : f.win.window().drawn_elements()) {
      if (id.path.size() >= 2 && id.path.back() == fw::ElementId("reader-bottom") &&
          id.path[id.path.size() - 2] == fw::ElementId("reader-bottom-zone"))
        width = bounds.size.width;
    }
    return width;
  }
  std::string current_count() {
    // Looks the count up by its accessible name, so a bar that is away gives an empty string
    // instead of a null dereference.
    const auto* count = node_named("Go to a page");
    return count ? fw::accessibility::joined_text(tree(), *count) : std::string();
  }
};

TEST_F(BottomBar, CountsThePagesOnScreen) {
  show(kBarsChapter, bars_both);
  EXPECT_EQ(current_count(), "7 / 20");
  // Index 6 shares its spread with index 7, and both are shown counted from 1: 7–8. The spread
  // setting stays on for the next step, which shows that the chapter end takes the place of a
  // spread's range too.
  change([](Reader& r, fw::Context<Reader>& cx) {
    r.settings.update(cx, [](ReaderSettings& s) { s.spread = SpreadMode::Double; });
    r.current_page = 6;
  });
  EXPECT_EQ(current_count(), "7\u20138 / 20");
  change([](Reader& r, fw::Context<Reader>& cx) {
    r.at_chapter_end = true;
    cx.notify();
  });
  EXPECT_EQ(current_count(), "End / 20");
}

TEST_F(BottomBar, SliderOnlyWithTheRailAndTwoPages) {
  show(kBarsChapter, bars_both);
  EXPECT_TRUE(has("reader-page-slider"));
  EXPECT_FLOAT_EQ(bar_width(), 620);
  // Hiding the rail takes the slider out and narrows the bar from 620 to 260, so the width depends
  // on whether the slider is there.
  change([](Reader& r, fw::Context<Reader>& cx) {
    r.page_rail_shown = false;
    cx.notify();
  });
  EXPECT_FALSE(has("reader-page-slider"));
  EXPECT_FLOAT_EQ(bar_width(), 260);
}

TEST_F(BottomBar, OnePageHasNoSlider) {
  // The manifest has to be replaced before show, because show opens the chapter from it. The rail
  // setting is left alone here, so the single page alone is what removes the slider.
  series.manifest.chapters[0] = chapter_of("c1", "1", {{"G", 1}});
  show("/read?source=mangadex&manga=m1&chapter=c1&page=1", bars_both);
  EXPECT_FALSE(has("reader-page-slider"));
  EXPECT_FLOAT_EQ(bar_width(), 260);
  EXPECT_EQ(current_count(), "1 / 1");
}

TEST_F(BottomBar, TurnButtonsSayWhatTheyDo) {
  struct Case {
    ReaderMode mode;
    ReadingDirection direction;
    const char* left_tooltip;
    // Counted from 0 and starting at index 6: the left button goes to 5 when read left to right
    // and to 7 when mirrored. The strip row's value is not compared, since the loop moves on
    // before the click.
    std::uint32_t page_after_left;
  };
  // The tooltips follow the mirrored page row; a strip read right to left keeps them.
  const std::vector<Case> cases = {
      {ReaderMode::Paged, ReadingDirection::LeftToRight, "Previous page", 5},
      {ReaderMode::Paged, ReadingDirection::RightToLeft, "Next page", 7},
      {ReaderMode::Vertical, ReadingDirection::RightToLeft, "Previous page", 7},
  };
  show(kBarsChapter, bars_both);
  for (const Case& c : cases) {
    change([&](Reader& r, fw::Context<Reader>& cx) {
      r.settings.update(cx, [&](ReaderSettings& s) {
        s.mode = c.mode;
        s.direction = c.direction;
      });
      // Put back for each case, because the click in the case before has moved the page.
      r.current_page = 6;
    });
    const auto* left = node_named(c.left_tooltip);
    ASSERT_NE(left, nullptr) << c.left_tooltip;
    // The name alone does not tell the side, as both turn buttons carry one of these tooltips.
    // Comparing origins proves that the named node is the left button.
    EXPECT_EQ(f.win.find(fw::ElementId("reader-turn-left"))->origin, left->bounds.origin);
    if (c.mode != ReaderMode::Paged) continue;  // a strip turns by scrolling its stage
    click("reader-turn-left");
    EXPECT_EQ(with(*shown_reader, [](Reader& r, auto&) { return r.current_page; }),
              c.page_after_left);
  }
}

TEST_F(BottomBar, MirroredSliderRunsFromTheRight) {
  show(kBarsChapter, bars_both);
  change([](Reader& r, fw::Context<Reader>& cx) {
    r.settings.update(cx, [](ReaderSettings& s) { s.direction = ReadingDirection::RightToLeft; });
  });
  const auto track = *f.win.find(fw::ElementId("reader-page-slider"));
  // Two pixels in from the left edge is the far end of a mirrored track, so the click lands on the
  // last of 20 pages, index 19. Without mirroring the same spot would be near the first page.
  f.win.click({track.origin.x + 2, track.origin.y + track.size.height / 2});
  settle();
  EXPECT_EQ(with(*shown_reader, [](Reader& r, auto&) { return r.current_page; }), 19u);
}

TEST_F(BottomBar, AutoScrollStartOnlyInStripsWhileOff) {
  // The chapter opens in the paged layout, where auto-scroll has no start button. Changing the
  // mode is enough to bring it up.
  show(kBarsChapter, bars_both);
  EXPECT_FALSE(has("reader-auto-start"));
  change([](Reader& r, fw::Context<Reader>& cx) {
    r.settings.update(cx, [](ReaderSettings& s) { s.mode = ReaderMode::Webtoon; });
  });
  ASSERT_TRUE(has("reader-auto-start"));
  click("reader-auto-start");
  EXPECT_FALSE(has("reader-auto-start"));
  EXPECT_TRUE(has("reader-auto-scroll"));
}

TEST_F(BottomBar, StaysWhileItLeavesAndNeverShowsDistractionFree) {
  show(kBarsChapter, bars_both);
  change([](Reader& r, fw::Context<Reader>& cx) {
    r.controls_visible = false;
    cx.notify();
  });
  EXPECT_TRUE(has("reader-bottom"));
  // The two steps of 100 ms fall on either side of kBarsPresence, 180 ms: at 100 the bar is still
  // drawn while leaving, at 200 it is gone.
  f.win.advance_clock(std::chrono::milliseconds(100));
  EXPECT_TRUE(has("reader-bottom"));
  f.win.advance_clock(std::chrono::milliseconds(100));
  settle();
  EXPECT_FALSE(has("reader-bottom"));

  // controls_visible is set back to true on purpose, so distraction_free is the one thing left
  // that can keep the bar away.
  change([](Reader& r, fw::Context<Reader>& cx) {
    r.controls_visible = true;
    r.distraction_free = true;
    cx.notify();
  });
  EXPECT_FALSE(has("reader-bottom"));
}

TEST_F(BottomBar, HoveringTheBarKeepsTheControlsExceptUnderTouch) {
  show(kBarsChapter, bars_both);
  auto hovered = [&] {
    return with(*shown_reader, [](Reader& r, auto&) { return r.pointer_over_controls; });
  };
  f.win.move_to(f.win.center_of(fw::ElementId("reader-page-count")));
  settle();
  EXPECT_TRUE(hovered());
  // Leaving the bar clears the flag and also puts the pointer outside it, so the later move is a
  // new entry and not a move within the bar.
  f.win.move_to({5, 5});
  settle();
  EXPECT_FALSE(hovered());

  // The layout is a global of the app, so the window is refreshed to draw the bar again under it
  // before the pointer moves.
  f.t.update([](fw::App& app) { app.set_global(vorl::components::ResponsiveLayout{1}); });
  f.win.refresh();
  f.win.move_to(f.win.center_of(fw::ElementId("reader-page-count")));
  settle();
  EXPECT_FALSE(hovered());
}

// Resting on the bar keeps the controls past the hide delay; leaving it gives them the whole
// delay again, counted from the leaving.
TEST_F(BottomBar, LeavingTheBarRestartsTheHideDelay) {
  show(kBarsChapter, bars_both);
  auto shown = [&] {
    return with(*shown_reader, [](Reader& r, auto&) { return r.controls_visible; });
  };
  f.win.move_to(f.win.center_of(fw::ElementId("reader-page-count")));
  settle();
  f.win.advance_clock(reader::kControlsHideDelay * 2);
  settle();
  ASSERT_TRUE(shown()) << "the pointer rests on the bar";
  f.win.move_to({5, 5});
  settle();
  // Had the delay counted from the pointer's arrival on the bar, almost three delays would have
  // passed by now and the controls would be gone. The last 200 ms carry the time to 100 ms past
  // the delay since leaving.
  f.win.advance_clock(reader::kControlsHideDelay - std::chrono::milliseconds(100));
  settle();
  EXPECT_TRUE(shown()) << "the delay starts when the pointer leaves";
  f.win.advance_clock(std::chrono::milliseconds(200));
  settle();
  EXPECT_FALSE(shown());
}

TEST(AutoScrollSpeed, StepsByAQuarterOnMultiplesOfFive) {
  struct Case {
    std::uint16_t speed;
    int steps;
    std::uint16_t expected;
  };
  // The first two rows hold the limits, 20 and 1500. Going up multiplies by 1.25, so 33 gives
  // 41.25 and lands on 40; going down undoes that step, 125 back to 100, where taking a quarter
  // off would give 93.75.
  for (const Case& c : std::vector<Case>{{20, -1, 20},
                                         {1500, 1, 1500},
                                         {100, 1, 125},
                                         {125, -1, 100},
                                         {33, 1, 40}}) {
    EXPECT_EQ(reader::stepped_auto_scroll_speed(c.speed, c.steps), c.expected)
        << c.speed << " " << c.steps;
  }
}

class AutoScrollBar : public ::testing::Test, public ReaderViewFixture {};

TEST_F(AutoScrollBar, ShowsTheSpeedAndStopsFromPause) {
  show(kBarsChapter, bars_both);
  change([](Reader& r, fw::Context<Reader>& cx) {
    r.settings.update(cx, [](ReaderSettings& s) {
      s.mode = ReaderMode::Webtoon;
      s.auto_scroll_speed = 33;
    });
    r.auto_scroll = 0;
  });
  EXPECT_TRUE(shows_text("33 px/s"));
  click("reader-auto-faster");
  EXPECT_TRUE(shows_text("40 px/s"));
  // The step is read back from the default settings, so a speed changed on the bar is stored
  // beyond the open title.
  EXPECT_EQ(with(*shown_reader,
                 [](Reader& r, fw::Context<Reader>& cx) {
                   return r.default_settings.get_untracked(cx).auto_scroll_speed;
                 }),
            40);

  // Stopping has to work from the paused state as well, and must leave the start button in place
  // for the click that follows.
  click("reader-auto-pause");
  EXPECT_NE(node_named("Resume auto-scroll"), nullptr);
  click("reader-auto-stop");
  EXPECT_FALSE(has("reader-auto-scroll"));
  click("reader-auto-start");
  EXPECT_EQ(with(*shown_reader, [](Reader& r, auto&) { return r.auto_scroll; }), 0);
}

TEST_F(AutoScrollBar, SitsLowerWithoutTheControls) {
  show(kBarsChapter, bars_both);
  change([](Reader& r, fw::Context<Reader>& cx) {
    r.settings.update(cx, [](ReaderSettings& s) { s.mode = ReaderMode::Vertical; });
    r.auto_scroll = 1;
  });
  auto gap_below = [&] {
    // Looked up on each call, since the bar moves between the two measurements. The window is 600
    // high, so the result is the space under the bar.
    const auto bar = *f.win.find(fw::ElementId("reader-auto-scroll-zone"));
    return 600.0f - (bar.origin.y + bar.size.height);
  };
  EXPECT_FLOAT_EQ(gap_below(), 76);
  change([](Reader& r, fw::Context<Reader>& cx) {
    r.controls_visible = false;
    cx.notify();
  });
  // Measured before the clock is advanced, so the bar takes its lower place at once, 24 nearer the
  // edge, and does not wait for the controls to finish leaving.
  EXPECT_FLOAT_EQ(gap_below(), 52);
}

}  // namespace
}  // namespace velpra::ui::testing
