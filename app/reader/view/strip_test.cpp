/*
 * Runs a reader in the strip modes inside a test window and checks where it scrolls, which page it
 * counts as current and what it stores. The tests change the reader through `with`, refresh the
 * window so that the strip is laid out and drawn, and then read the offset and the stored layout
 * back. Smooth scrolls and delayed saves depend on the test clock, which has to be advanced by
 * hand, and background work is finished with run_until_parked. Expected positions come from the
 * reader's own page tops, so they hold whatever sizes the fixture's pages have.
 */
#include "app/reader/view/strip.h"

#include <gtest/gtest.h>

#include "app/data/fetchers.h"
#include "app/reader/keys.h"
#include "app/reader/navigation.h"
#include "app/reader/view/testing/view_fixture.h"
#include "src/storage/library.h"
#include "ui-library/components/scroll_spring.h"
#include "ui-library/router/router.h"

namespace velpra::ui::reader {
namespace {

using namespace std::chrono_literals;
using velpra::settings::ReaderMode;
using velpra::settings::ReadingDirection;

// The database checks below look up m1 and c1, and the Enter test expects c2 to follow, so these
// ids have to agree with them.
constexpr std::string_view kStripChapter = "/read?source=mangadex&manga=m1&chapter=c1&page=1";

class ReaderStripTest : public ::testing::Test, protected testing::ReaderViewFixture {
 protected:
  // The mode is changed after the reader is shown, so the refresh is needed before a test reads
  // page tops: until then they may belong to another layout.
  fw::Entity<Reader> show_strip(ReaderMode mode) {
    auto reader = show(kStripChapter);
    with(reader, [&](Reader& r, fw::Context<Reader>& cx) {
      r.settings.update(cx, [&](ReaderSettings& s) { s.mode = mode; });
      return 0;
    });
    f.win.refresh();
    return reader;
  }
  // Scrolls the strip to `y` and draws it, so that the stage measured that offset.
  void scroll_drawn(const fw::Entity<Reader>& reader, float y) {
    with(reader, [&](Reader& r, fw::Context<Reader>& cx) {
      // `y` is the raw offset, so a strip scrolled down by 3000 px is asked for as -3000.
      r.scroll.set_offset({0, y});
      cx.notify();
      return 0;
    });
    f.win.refresh();
    f.win.refresh();
  }
};

// Compares the place under the pointer as a page and a fraction of its height, since pixel
// positions in the strip change with the zoom while these two must not.
TEST_F(ReaderStripTest, ZoomingAboutThePointerKeepsThePointUnderIt) {
  auto reader = show_strip(ReaderMode::Webtoon);
  scroll_drawn(reader, -3000);
  const fw::Point pointer{400, 200};
  const auto content_at_pointer = [&] {
    return with(reader, [&](Reader& r, fw::Context<Reader>&) {
      // The pointer's place in the content: 200 px down the stage at offset -3000 is 3200 px down
      // the strip.
      const float y = pointer.y - r.scroll.offset().y;
      std::size_t page = 0;
      while (page + 1 < r.zoom.page_tops.size() && r.zoom.page_tops[page + 1] <= y) ++page;
      return std::pair(page, (y - r.zoom.page_tops[page]) / r.zoom.page_heights[page]);
    });
  };
  const auto before = content_at_pointer();
  // Two wheel notches with control held, one after the other without a refresh between them, bring
  // the zoom to 1.25.
  f.win.scroll(pointer, fw::line_delta(0, 1), {.control = true});
  f.win.scroll(pointer, fw::line_delta(0, 1), {.control = true});
  f.win.refresh();
  EXPECT_FLOAT_EQ(with(reader, [](Reader& r, fw::Context<Reader>&) { return r.zoom.zoom; }), 1.25f);
  const auto after = content_at_pointer();
  EXPECT_EQ(after.first, before.first);
  // The tolerance is a share of the page's height, so 0.002 is 2 px on a page 1000 px high.
  EXPECT_NEAR(after.second, before.second, 0.002f);
}

// A zoom key reads the offset as it is, also when a scroll has not been drawn yet.
TEST_F(ReaderStripTest, AZoomKeyAnchorsThePageAtTheTopAsScrolledNow) {
  auto reader = show_strip(ReaderMode::Vertical);
  scroll_drawn(reader, -3000);
  const auto [anchor, top, height] = with(reader, [](Reader& r, fw::Context<Reader>& cx) {
    // No refresh follows, so the last drawn offset is still -3000 when the zoom is set in the same
    // update.
    r.scroll.set_offset({0, -(r.zoom.page_tops[6] + 10)});
    set_reader_zoom(r, 1.25f, cx);
    return std::tuple(r.zoom.page_anchor, r.zoom.page_tops[6], r.zoom.page_heights[6]);
  });
  // Makes sure that page 6 does not start at the drawn offset, where an anchor taken from the old
  // position would name the same page.
  ASSERT_NE(top, 3000.0f);
  ASSERT_TRUE(anchor);
  EXPECT_EQ(anchor->page, 6u);
  // The view was put 10 px below the page's top, and the fraction is measured against the height
  // before the zoom.
  EXPECT_FLOAT_EQ(anchor->fraction, 10 / height);
}

// Sets an anchor by hand while a wheel scroll is running. The next draw has to take the anchor,
// stop the spring and leave the strip exactly at the page's top.
TEST_F(ReaderStripTest, AJumpCancelsASmoothScrollAndTheStripHasRoomForTheEndCard) {
  auto reader = show_strip(ReaderMode::Vertical);
  const auto spring_running = [&] {
    return f.t.update([](fw::App& app) {
      return vorl::components::scroll_animations(app).spring.has_value();
    });
  };
  f.win.scroll({400, 300}, fw::line_delta(0, -3));
  // One frame, enough to have the spring running but not finished; the assertion below keeps the
  // test from passing with nothing to cancel.
  f.win.advance_clock(16ms);
  ASSERT_TRUE(spring_running());
  with(reader, [](Reader& r, fw::Context<Reader>& cx) {
    r.zoom.page_anchor = PageAnchor{10, 0};
    cx.notify();
    return 0;
  });
  f.win.refresh();
  EXPECT_FALSE(spring_running()) << "a waiting anchor cancels the smooth scroll";
  with(reader, [](Reader& r, fw::Context<Reader>&) {
    // With fraction 0 the position is the page's top itself, so exact equality holds as long as
    // the end of the strip does not clamp it.
    EXPECT_EQ(-r.scroll.offset().y, r.zoom.page_tops[10]);
    EXPECT_FALSE(r.zoom.page_anchor) << "taken by the layout";
    // On a stage 600 high the furthest scroll is the strip's height + 400 - 600, that is 200 less
    // than the height of the pages.
    EXPECT_EQ(r.scroll.max_offset().height, r.strip_height + kStripEndRoom - 600);
    return 0;
  });
}

// Enter at the end card opens the next chapter as soon as a smooth scroll is heading there.
TEST_F(ReaderStripTest, EnterOpensTheNextChapterWhileTheScrollIsOnItsWayToTheEnd) {
  auto reader = show_strip(ReaderMode::Vertical);
  with(reader, [](Reader& r, fw::Context<Reader>& cx) {
    // Stops 600 px short of the end. The bottom of the view is then at strip_height - 200, still
    // on the pages.
    r.scroll.set_offset({0, -(r.scroll.max_offset().height - 600)});
    cx.notify();
    return 0;
  });
  f.win.refresh();
  with(reader, [&](Reader& r, fw::Context<Reader>& cx) {
    EXPECT_LT(r.viewport.viewport_size.height - r.scroll.offset().y,
              r.strip_height + kEndCardRoom)
        << "the card is not in view where the strip is drawn";
    // Only starts the scroll. The clock is not advanced before Enter is pressed, so the key has to
    // act on the scroll's target and not on the drawn position.
    vorl::components::spring_scroll_to(f.win.window(), cx, r.scroll,
                                       vorl::components::kVerticalAxis,
                                       r.scroll.max_offset().height, cx.entity_id());
    return 0;
  });
  ASSERT_TRUE(f.t.update(
      [](fw::App& app) { return vorl::components::scroll_animations(app).spring.has_value(); }));
  f.win.keystroke("enter");
  EXPECT_NE(vorl::router::fmt_location(router->location()).find("chapter=c2"), std::string::npos)
      << vorl::router::fmt_location(router->location());
}

// The end of the strip counts as finishing the chapter: on a chapter opened at its last page,
// the scroll that reaches the end marks it read, two pixels short of it does not, and the page
// stays the last one.
TEST_F(ReaderStripTest, ScrollingToTheVeryEndMarksTheChapterReadWithoutAPageChange) {
  auto reader = show_strip(ReaderMode::Vertical);
  const auto scroll_to = [&](float scrolled) {
    with(reader, [&](Reader& r, fw::Context<Reader>& cx) {
      r.scroll.set_offset({0, -scrolled});
      cx.notify();
      return 0;
    });
    f.win.refresh();
    f.win.refresh();
    // Lets background work finish, so that a mark written because of this scroll is in the
    // database before `read` looks.
    f.t.run_until_parked();
  };
  const auto read = [&] {
    const auto state = data::fetch_series_state(
        *f.database, {records::SourceId{"mangadex"}, records::MangaId{"m1"}}, 0);
    // A series with no stored state counts as unread.
    return state && state->read.contains(records::ChapterId{"c1"});
  };
  const auto [end, last] = with(reader, [](Reader& r, fw::Context<Reader>&) {
    return std::pair(r.scroll.max_offset().height,
                     static_cast<std::uint32_t>(r.zoom.page_tops.size() - 1));
  });
  // Keeps end - 2 a real position below the top of the strip.
  ASSERT_GT(end, 2.0f);
  with(reader, [&](Reader& r, fw::Context<Reader>&) {
    // Set directly so that reaching the end changes no page; the mark can then come only from the
    // end of the strip.
    r.current_page = last;  // as a chapter opened at its last page
    return 0;
  });
  scroll_to(end - 2);
  const auto page = [&] {
    return with(reader, [](Reader& r, fw::Context<Reader>&) { return r.current_page; });
  };
  ASSERT_EQ(page(), last) << "the reading line stays on the last page";
  EXPECT_FALSE(read()) << "two pixels short of the end";
  // The same page as before, two pixels further: the difference between the two results is the end
  // itself.
  scroll_to(end);
  EXPECT_EQ(page(), last);
  EXPECT_TRUE(read());
}

// The end-of-chapter card stands in the 400 px below the last page, across the stage's width,
// centred both ways.
TEST_F(ReaderStripTest, TheEndCardStandsCentredBelowTheLastPage) {
  auto reader = show_strip(ReaderMode::Webtoon);
  with(reader, [](Reader& r, fw::Context<Reader>& cx) {
    // The furthest offset brings the whole end area into view, as its 400 px fit on the stage.
    r.scroll.set_offset({0, -r.scroll.max_offset().height});
    cx.notify();
    return 0;
  });
  f.win.refresh();
  f.win.refresh();
  const auto strip = f.win.find("reader-strip");
  const auto area = f.win.find("reader-end-area");
  const auto card = f.win.find("end-card");
  ASSERT_TRUE(strip && area && card);
  const float total = with(reader, [](Reader& r, fw::Context<Reader>&) { return r.strip_height; });
  // Both origins move with the scroll, so their difference is the area's place inside the strip.
  EXPECT_FLOAT_EQ(area->origin.y - strip->origin.y, total);
  EXPECT_FLOAT_EQ(area->origin.x, strip->origin.x);
  EXPECT_EQ(area->size, (fw::Size{f.win.window().viewport_size().width, kStripEndRoom}));
  // Half a pixel is allowed because centring an odd remainder may be rounded.
  EXPECT_NEAR(card->center().x, area->center().x, 0.5f);
  EXPECT_NEAR(card->center().y, area->center().y, 0.5f);
}

TEST_F(ReaderStripTest, ScrollingToAPageSavesItAfterTheDelay) {
  auto reader = show_strip(ReaderMode::Vertical);
  with(reader, [](Reader& r, fw::Context<Reader>& cx) {
    // The reading line a third down the stage lands on page 7.
    r.scroll.set_offset({0, -(r.zoom.page_tops[6] + 10)});
    cx.notify();
    return 0;
  });
  f.win.refresh();
  f.win.refresh();
  // Indexes count from 0, so 6 is the seventh page.
  EXPECT_EQ(with(reader, [](Reader& r, fw::Context<Reader>&) { return r.current_page; }), 6u);
  // Moves the clock past the save delay, then lets the write finish before the database is read.
  f.win.advance_clock(1600ms);
  f.t.run_until_parked();
  auto saved = storage::get_reading_progress(
      *f.database, {records::SourceId{"mangadex"}, records::MangaId{"m1"}});
  // Two layers: the outer value says that the query worked, the inner one that progress was stored
  // for this manga.
  ASSERT_TRUE(saved.has_value() && saved->has_value());
  EXPECT_EQ((*saved)->page_index, 6u);
}

// Reports page 0 as ready with a path at which the test never creates a file, so its picture
// cannot be made. The first failure must start one new load; a second failure must not start
// another, or a missing file would be loaded without end.
TEST_F(ReaderStripTest, APictureThatCannotBeMadeLoadsItsPageAgainOnce) {
  auto reader = show_strip(ReaderMode::Webtoon);
  const auto gone = f.folder.path() / "pruned.png";
  const auto load_of_page_0 = [&] {
    // Counts the loads started for page 0, answered or not.
    return std::count(loads.started.begin(), loads.started.end(), 0u);
  };
  for (const auto& held : loads.live()) {
    if (held.index == 0) loads.answer(0, ready_page(gone, 800, 1200));
  }
  // Counted after the first answer and before any drawing, so that later loads show up as a
  // difference.
  const auto first = load_of_page_0();
  // Several rounds, because the failure has to come back from background work and be seen by a
  // draw before a new load can start.
  for (int i = 0; i < 5; ++i) {
    f.t.run_until_parked();
    f.win.refresh();
  }
  EXPECT_EQ(load_of_page_0(), first + 1) << "loaded again";
  // The new load gets the same missing path, so the picture fails a second time.
  loads.answer(0, ready_page(gone, 800, 1200));
  for (int i = 0; i < 5; ++i) {
    f.t.run_until_parked();
    f.win.refresh();
  }
  EXPECT_EQ(load_of_page_0(), first + 1) << "only once";
}

}  // namespace
}  // namespace velpra::ui::reader

namespace velpra::ui::reader {
namespace {

// The turn buttons and the paging keys move the strip down and up, a page or a screen at a time.
TEST_F(ReaderStripTest, TheTurnButtonsAndPagingKeysScrollTheStrip) {
  // The whole sequence runs in both modes, whose page tops differ by the gap and the fit.
  for (const ReaderMode mode : {ReaderMode::Webtoon, ReaderMode::Vertical}) {
    SCOPED_TRACE(mode == ReaderMode::Webtoon ? "webtoon" : "vertical");
    auto reader = show_strip(mode);
    with(reader, [](Reader& r, fw::Context<Reader>& cx) {
      // Keeps the turn buttons shown, so that they can be clicked after the long waits.
      r.settings.update(cx, [](ReaderSettings& s) { s.auto_hide_controls = false; });
      return 0;
    });
    const auto position = [&] {
      return with(reader, [](Reader& r, fw::Context<Reader>&) { return -r.scroll.offset().y; });
    };
    const auto top_of = [&](std::size_t page) {
      return with(reader, [&](Reader& r, fw::Context<Reader>&) { return r.zoom.page_tops[page]; });
    };
    const auto wait = [&] {
      // 90 frames of 16 ms are 1440 ms, time for a smooth scroll to settle before the position is
      // read.
      for (int frame = 0; frame < 90; ++frame) f.win.advance_clock(16ms);
    };
    click("reader-turn-right");
    wait();
    EXPECT_FLOAT_EQ(position(), top_of(1)) << "Next page";
    EXPECT_EQ(with(reader, [](Reader& r, fw::Context<Reader>&) { return r.current_page; }), 1u);
    click("reader-turn-right");
    wait();
    EXPECT_FLOAT_EQ(position(), top_of(2));
    click("reader-turn-left");
    wait();
    EXPECT_FLOAT_EQ(position(), top_of(1)) << "Previous page";
    const float before = position();
    const float screen = with(
        reader, [](Reader& r, fw::Context<Reader>&) { return r.viewport.viewport_size.height; });
    ASSERT_TRUE(f.win.key_down("pagedown"));
    f.win.key_up("pagedown");
    wait();
    // A held key goes on scrolling until it is let go: a frame of that at most.
    const float slack = 0.05f * screen;
    // Paging moves by a share of the screen and not to a page's top, so the goal is worked out
    // from the position before the key.
    EXPECT_NEAR(position(), before + kPageScrollFraction * screen, slack) << "Page Down";
    ASSERT_TRUE(f.win.key_down("pageup"));
    f.win.key_up("pageup");
    wait();
    EXPECT_NEAR(position(), before, slack) << "Page Up";
    // Read right to left, the left button turns forward in a strip too.
    with(reader, [](Reader& r, fw::Context<Reader>& cx) {
      r.settings.update(cx, [](ReaderSettings& s) { s.direction = ReadingDirection::RightToLeft; });
      return 0;
    });
    const float at = position();
    click("reader-turn-left");
    wait();
    // Only the direction matters here: the button that went back a moment ago must now move the
    // strip down.
    EXPECT_GT(position(), at + 1) << "right to left";
    // Put back because the next mode's run expects the right button to go forward.
    with(reader, [](Reader& r, fw::Context<Reader>& cx) {
      r.settings.update(cx, [](ReaderSettings& s) { s.direction = ReadingDirection::LeftToRight; });
      return 0;
    });
  }
}

// Back in a strip goes to the top of the page being read when more than 2 % of it is above the
// stage, and to the previous page's top otherwise.
TEST_F(ReaderStripTest, BackReturnsToThePagesTopBeforeThePreviousPage) {
  auto reader = show_strip(ReaderMode::Vertical);
  with(reader, [](Reader& r, fw::Context<Reader>& cx) {
    r.settings.update(cx, [](ReaderSettings& s) { s.auto_hide_controls = false; });
    return 0;
  });
  const auto page_box = [&](std::size_t page) {
    return with(reader, [&](Reader& r, fw::Context<Reader>&) {
      return std::pair(r.zoom.page_tops[page], r.zoom.page_heights[page]);
    });
  };
  const auto position = [&] {
    return with(reader, [](Reader& r, fw::Context<Reader>&) { return -r.scroll.offset().y; });
  };
  struct Case {
    const char* what;
    float above;  // the part of page 2 above the stage
    std::size_t lands_on;
  };
  // The cases lie on either side of the 2 % limit. On a page 1200 px high the limit is 24 px: 400
  // px above the stage returns to page 2's own top, 12 px goes on to the top of page 1.
  for (const Case& c : {Case{"a third above: its own top", 1.0f / 3, 2},
                        Case{"1 % above: the previous page", 0.01f, 1}}) {
    SCOPED_TRACE(c.what);
    const auto [top, height] = page_box(2);
    with(reader, [&](Reader& r, fw::Context<Reader>& cx) {
      // Puts the wanted share of page 2 above the stage by scrolling that far past its top.
      r.scroll.set_offset({0, -(top + c.above * height)});
      cx.notify();
      return 0;
    });
    f.win.refresh();
    click("reader-turn-left");
    for (int frame = 0; frame < 90; ++frame) f.win.advance_clock(16ms);
    EXPECT_FLOAT_EQ(position(), page_box(c.lands_on).first);
  }
}

}  // namespace
}  // namespace velpra::ui::reader
