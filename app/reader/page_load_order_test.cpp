/*
 * Checks the load order and the typical page size on slot lists made by hand, with no window or
 * app. Tables of named cases put each input beside its expected result, and the name is printed
 * when a case fails. Expected lists are compared whole, so order and duplicates count as much as
 * membership.
 */
#include "app/reader/page_load_order.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "app/reader/typical_page_size.h"

namespace velpra::ui::reader {
namespace {

using List = std::vector<std::uint32_t>;

// Default slots count as not loaded, so a test changes just the slots whose state matters to it.
std::vector<PageSlot> not_loaded(std::size_t n) { return std::vector<PageSlot>(n); }

TEST(PageLoadList, OrdersTheWindowThenTheOverviewThenRetries) {
  // The inputs hold spans over these vectors, so the vectors must outlive the table of cases.
  const auto ten = not_loaded(10);
  const auto twenty = not_loaded(20);
  const auto thirty = not_loaded(30);
  struct Case {
    std::string what;
    PageLoadListInput input;
    List expected;
  };
  // In the first case the range 5 to 6 gives 5, then 6 and 7 ahead, then 4 and 3 behind. Of the
  // pages left, 2 and 8 are three away from page 5, 1 and 9 are four away and 0 is five away, with
  // the earlier page first in each pair. In the spread case two shown pages times 2 ahead gives
  // the four pages 6 to 9.
  const Case cases[] = {
      {"overview open, two ahead",
       {.start = 5, .end = 6, .current = 5, .preload_ahead = 2, .overview_open = true, .slots = ten},
       {5, 6, 7, 4, 3, 2, 8, 1, 9, 0}},
      {"overview open, nothing ahead",
       {.start = 5, .end = 6, .current = 5, .preload_ahead = 0, .overview_open = true, .slots = ten},
       {5, 4, 3, 6, 7, 2, 8, 1, 9, 0}},
      {"overview closed",
       {.start = 5, .end = 6, .current = 5, .preload_ahead = 2, .slots = ten},
       {5, 6, 7, 4, 3}},
      {"a spread preloads twice as far",
       {.start = 4, .end = 6, .current = 4, .preload_ahead = 2, .slots = ten},
       {4, 5, 6, 7, 8, 9, 3, 2}},
      {"a spread with one ahead", {.start = 4, .end = 6, .current = 4, .preload_ahead = 1, .slots = twenty},
       {4, 5, 6, 7, 3, 2}},
      {"single at 5 of 20", {.start = 5, .end = 6, .current = 5, .preload_ahead = 2, .slots = twenty},
       {5, 6, 7, 4, 3}},
      {"first page: nothing behind", {.start = 0, .end = 1, .preload_ahead = 1, .slots = ten}, {0, 1}},
      {"second page: only page 0 behind",
       {.start = 1, .end = 2, .current = 1, .preload_ahead = 1, .slots = ten},
       {1, 2, 0}},
      {"the end of the chapter cuts the ahead pages",
       {.start = 8, .end = 10, .current = 8, .preload_ahead = 255, .slots = ten},
       {8, 9, 7, 6}},
      {"overview at 10 of 30",
       {.start = 10, .end = 11, .current = 10, .preload_ahead = 2, .overview_open = true,
        .slots = thirty},
       {10, 11, 12, 9, 8, 7, 13, 6, 14, 5, 15, 4, 16, 3, 17, 2, 18, 1, 19, 0, 20, 21, 22, 23, 24,
        25, 26, 27, 28, 29}},
      {"no page list", {.start = 0, .end = 0, .preload_ahead = 2, .overview_open = true}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(page_load_list(c.input), c.expected) << c.what;
}

TEST(PageLoadList, AppendsRetriedPagesOnceWhileTheyAreNotLoaded) {
  auto slots = not_loaded(10);
  slots[0].state = PageSlot::Loading{};
  slots[1].state = PageSlot::Failed{"gone"};
  slots[9].state = PageSlot::Ready{};
  // Pages 5, 6, 4 and 3 come from the window. Of the retries, 0 is loading and is added once, 1
  // has failed, 9 is ready, 8 is not loaded and is added, 6 is already listed and 42 is past the
  // end.
  const List retry{0, 1, 9, 0, 8, 6, 42};
  EXPECT_EQ(page_load_list({.start = 5, .end = 6, .current = 5, .preload_ahead = 1,
                            .retry = retry, .slots = slots}),
            (List{5, 6, 4, 3, 0, 8}));
}

TEST(PageLoadList, AheadSaturatesAtTheEndOfTheIndexRange) {
  // In 32 bits, end + 255 would wrap to 254. The three pages are the visible one and two behind,
  // as nothing lies ahead of the last page.
  EXPECT_EQ(preload_window(std::numeric_limits<std::uint32_t>::max() - 1,
                           std::numeric_limits<std::uint32_t>::max(),
                           std::numeric_limits<std::uint32_t>::max(), 255)
                .size(),
            3u);
  // Pages 4 and 5 are all that the huge `ahead` can reach in a chapter of six.
  EXPECT_EQ(preload_window(3, 4, 6, std::numeric_limits<std::uint32_t>::max()),
            (List{3, 4, 5, 2, 1}));
}

PageSlot ready_of(float w, float h) {
  DecodedPage page;
  page.size = {w, h};
  return PageSlot{PageSlot::Ready{page}};
}

TEST(TypicalPageSize, TakesTheMedianWidthOfNarrowPagesAndTheMedianRatio) {
  // The narrow pages are 800 and 900 wide, and the upper middle is 900. The ratios are 1.5, 1.44
  // and 0.5, with 1.44 in the middle. The page of width 0 has to be left out: counted as narrow,
  // it would pull the width down to 800.
  const std::vector<PageSlot> mixed{ready_of(800, 1200), PageSlot{}, ready_of(900, 1300),
                                    ready_of(2000, 1000), ready_of(0, 500),
                                    PageSlot{PageSlot::Failed{"x"}}};
  const auto size = typical_page_size(std::span<const PageSlot>(mixed));
  EXPECT_EQ(size[0], 900.0f);
  // Repeats the calculation in floats for an exact comparison; the next check allows for rounding
  // against the plain 1300.
  EXPECT_EQ(size[1], 900.0f * (1300.0f / 900.0f));
  EXPECT_NEAR(size[1], 1300.0f, 0.001f);

  const std::vector<PageSlot> nothing_loaded(3);
  EXPECT_EQ(typical_page_size(std::span<const PageSlot>(nothing_loaded)),
            (std::array<float, 2>{1000.0f, 1420.0f}));
  EXPECT_EQ(typical_page_size(std::nullopt), (std::array<float, 2>{1000.0f, 1420.0f}));

  // Only wide pages: the width falls back, their ratio still counts.
  const std::vector<PageSlot> spreads{ready_of(2000, 1000)};
  EXPECT_EQ(typical_page_size(std::span<const PageSlot>(spreads)),
            (std::array<float, 2>{1000.0f, 500.0f}));
}

TEST(TypicalPageSize, TheUpperMiddleAndTheWideLine) {
  struct Case {
    std::string what;
    std::vector<std::array<float, 2>> pages;
    std::array<float, 2> size;
  };
  // Width and ratio are chosen separately, so the first result matches neither page: width 1000
  // from one, ratio 1.5 from the other, giving height 1500. In the last case the spread supplies
  // no width, so 1000 is used with its ratio, for a height of about 908.
  const Case cases[] = {
      {"two pages take the upper middle of both", {{800, 1200}, {1000, 1400}}, {1000, 1500}},
      {"1.1 times as wide as high still counts as portrait", {{1100, 1000}}, {1100, 1000}},
      {"a little wider is a spread", {{1101, 1000}}, {1000, 1000 * (1000.0f / 1101.0f)}},
  };
  for (const Case& c : cases) {
    std::vector<PageSlot> slots;
    for (const auto& [w, h] : c.pages) slots.push_back(ready_of(w, h));
    const auto size = typical_page_size(std::span<const PageSlot>(slots));
    EXPECT_FLOAT_EQ(size[0], c.size[0]) << c.what;
    EXPECT_FLOAT_EQ(size[1], c.size[1]) << c.what;
  }
}

}  // namespace
}  // namespace velpra::ui::reader
