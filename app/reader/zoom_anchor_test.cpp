/*
 * Checks which anchors a zoom change records, in the scrolling column and in paged mode, and that
 * pinches stay within the limits. The scrolling cases share a column of four pages, each 1000 high
 * and of differing widths, so page numbers and fractions can be read straight off the scroll
 * offset.
 */
#include "app/reader/zoom_anchor.h"

#include <gtest/gtest.h>

namespace velpra::ui::reader {
namespace {

ReaderZoom vertical_reader() {
  ReaderZoom r;
  r.scrolling = true;
  r.page_tops = {0, 1000, 2000, 3000};
  r.page_heights = {1000, 1000, 1000, 1000};
  r.page_widths = {800, 900, 850, 800};
  return r;
}

TEST(ZoomAnchor, TinyChangeDoesNothing) {
  ReaderZoom r = vertical_reader();
  const ReaderZoom before = r;
  // The change of 0.0004 is under the 0.001 threshold, so even a given anchor must not be
  // recorded.
  EXPECT_FALSE(relayout_reader_for_scale(r, {}, 1.0004f, ReaderPoint{10, 10}));
  EXPECT_EQ(r.zoom, 1.0f);
  EXPECT_FALSE(r.zoom_anchor.present);
  EXPECT_EQ(r.page_anchor.has_value(), before.page_anchor.has_value());
}

TEST(ZoomAnchor, ScrollingModeAnchorsThePageUnderThePointerOrAtTheTop) {
  ReaderZoom r = vertical_reader();
  const ReaderScroll scroll{{100, 50}, {1000, 800}, {0, -2000}};
  // The pointer is 500, 500 within the viewport; with 2000 scrolled away that is 2500 down the
  // column, halfway through page 2.
  ASSERT_TRUE(relayout_reader_for_scale(r, scroll, 1.5f, ReaderPoint{600, 550}));
  EXPECT_EQ(r.zoom, 1.5f);
  ASSERT_TRUE(r.page_anchor);
  EXPECT_EQ(r.page_anchor->page, 2u);
  EXPECT_FLOAT_EQ(r.page_anchor->fraction, 0.5f);
  EXPECT_TRUE(r.zoom_anchor.present);
  EXPECT_FLOAT_EQ(r.zoom_anchor.x, 500);
  EXPECT_FLOAT_EQ(r.zoom_anchor.y, 500);
  // Widest page 900 centred in 1000: its left edge is at 50.
  EXPECT_FLOAT_EQ(r.zoom_anchor.fx, (500 - 50) / 900.0f);

  // Without a pointer the viewport's top edge counts: 3250 is a quarter into page 3. Successive
  // calls use different zooms, since a repeated one would return false before updating the
  // anchors.
  ASSERT_TRUE(relayout_reader_for_scale(r, {{0, 0}, {1000, 800}, {0, -3250}}, 2.0f, std::nullopt));
  EXPECT_FALSE(r.zoom_anchor.present);
  EXPECT_EQ(r.page_anchor->page, 3u);
  EXPECT_FLOAT_EQ(r.page_anchor->fraction, 0.25f);

  // Above all pages, past the last one, and with no pages at all.
  ASSERT_TRUE(relayout_reader_for_scale(r, {{0, 0}, {1000, 800}, {0, 100}}, 1.0f, std::nullopt));
  EXPECT_EQ(r.page_anchor->page, 0u);
  EXPECT_FLOAT_EQ(r.page_anchor->fraction, 0.0f);
  ASSERT_TRUE(relayout_reader_for_scale(r, {{0, 0}, {1000, 800}, {0, -9000}}, 2.0f, std::nullopt));
  EXPECT_EQ(r.page_anchor->page, 3u);
  EXPECT_FLOAT_EQ(r.page_anchor->fraction, 1.0f);
  r.page_tops.clear();
  // The anchor still held page 3, so reading 0 shows that an empty column overwrites it.
  ASSERT_TRUE(relayout_reader_for_scale(r, {}, 1.0f, std::nullopt));
  EXPECT_EQ(r.page_anchor->page, 0u);
}

TEST(ZoomAnchor, PagedModeUsesTheSpreadAndLeavesThePageAnchor) {
  ReaderZoom r;
  r.spread_size = {600, 800};
  // Page 7 is an arbitrary mark that paged mode must leave untouched.
  r.page_anchor = PageAnchor{7, 0.25f};
  // Spread 600 wide centred in 1000: its left edge is at 200.
  ASSERT_TRUE(
      relayout_reader_for_scale(r, {{0, 0}, {1000, 800}, {0, 0}}, 2.0f, ReaderPoint{200, 400}));
  EXPECT_FLOAT_EQ(r.zoom_anchor.fx, 0.0f);
  EXPECT_FLOAT_EQ(r.zoom_anchor.fy, 0.5f);
  EXPECT_EQ(r.page_anchor->page, 7u);
}

TEST(ZoomAnchor, PinchClampsTheZoom) {
  struct Case {
    // 2.8 * 1.2 = 3.36 is cut to 3.0, and 1.0 * 0.1 = 0.1 is raised to 0.5; the last case stays
    // within the limits.
    float zoom, delta, expected;
  } cases[] = {{2.8f, 0.2f, 3.0f}, {1.0f, -0.9f, 0.5f}, {1.0f, 0.5f, 1.5f}};
  for (const Case& c : cases) {
    ReaderZoom r = vertical_reader();
    r.zoom = c.zoom;
    EXPECT_TRUE(pinch_zoom_reader(r, {}, c.delta, {0, 0}));
    EXPECT_FLOAT_EQ(r.zoom, c.expected);
    EXPECT_TRUE(r.zoom_anchor.present);
  }
}

}  // namespace
}  // namespace velpra::ui::reader
