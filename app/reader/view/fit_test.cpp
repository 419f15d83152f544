/*
 * Checks the sizes of paged rows and the layout of the continuous strip with small numbers that
 * can be worked out by hand. The row cases run `fit_page_row` from a table, while the strip cases
 * call `layout_strip` and `strip_fit`. The first strip test changes one settings object step by
 * step, so its blocks depend on their order.
 */
#include "app/reader/view/fit.h"

#include <gtest/gtest.h>

#include "app/reader/view/strip.h"

namespace velpra::ui::reader {
namespace {

using velpra::settings::ReaderMode;

void expect_sizes(const std::vector<ReaderSize>& got, const std::vector<ReaderSize>& want,
                  const std::string& what) {
  // Stops this helper when the counts differ, so the loop never indexes past the shorter list. The
  // caller still goes on to its next case.
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].width, want[i].width, 0.01f) << what << " page " << i;
    EXPECT_NEAR(got[i].height, want[i].height, 0.01f) << what << " page " << i;
  }
}

TEST(FitPageRow, FitsOnePageOrARowByThePageSizeChoice) {
  struct Case {
    std::string what;
    std::vector<ReaderSize> pages;
    ReaderSize stage;
    PageFit fit;
    float share;
    std::vector<ReaderSize> shown;
  };
  // A 1000x2000 page on an 800x1000 stage has scales 0.8 and 0.5: fit screen takes the smaller,
  // giving 500x1000, and fit width takes 0.8, giving 800x1600. In the row with a raised page,
  // 800x1000 grows to the height 1200 and so to the width 960. Stages with a zero side stand for
  // ones not yet measured.
  const Case cases[] = {
      {"tall, fit screen", {{1000, 2000}}, {800, 1000}, PageFit::LimitAll, 1, {{500, 1000}}},
      {"tall, fit width", {{1000, 2000}}, {800, 1000}, PageFit::LimitWidth, 1, {{800, 1600}}},
      {"tall, original", {{1000, 2000}}, {800, 1000}, PageFit::Original, 1, {{1000, 2000}}},
      {"tall, stretch height", {{1000, 2000}}, {800, 1000}, PageFit::StretchHeight, 1,
       {{500, 1000}}},
      {"small, fit screen never enlarges", {{400, 500}}, {800, 1000}, PageFit::LimitAll, 1,
       {{400, 500}}},
      {"small, stretch to screen", {{400, 500}}, {800, 1000}, PageFit::StretchAll, 1,
       {{800, 1000}}},
      {"half the width", {{1000, 1000}}, {800, 1000}, PageFit::LimitWidth, 0.5f, {{400, 400}}},
      {"a share below 0.1 acts as 0.1", {{1000, 1000}}, {800, 1000}, PageFit::LimitWidth, 0,
       {{80, 80}}},
      {"two pages at the taller one's height",
       {{1000, 1500}, {1000, 1000}},
       {1250, 3000},
       PageFit::LimitAll,
       1,
       {{500, 750}, {750, 750}}},
      {"a shorter page is raised first",
       {{800, 1200}, {800, 1000}},
       {4000, 4000},
       PageFit::Original,
       1,
       {{800, 1200}, {960, 1200}}},
      {"a page of width 0 counts as a square", {{0, 500}, {1000, 1000}}, {0, 0},
       PageFit::LimitAll, 1, {{1000, 1000}, {1000, 1000}}},
      {"an unmeasured stage keeps one page", {{1000, 2000}}, {0, 1000}, PageFit::LimitAll, 1,
       {{1000, 2000}}},
      {"an unmeasured stage keeps a row at its height", {{1000, 1500}, {1000, 1000}}, {0, 1000},
       PageFit::LimitAll, 1, {{1000, 1500}, {1500, 1500}}},
      {"no pages", {}, {800, 1000}, PageFit::LimitAll, 1, {}},
  };
  for (const Case& c : cases) {
    expect_sizes(fit_page_row(c.pages, c.stage.width, c.stage.height, c.fit, c.share), c.shown,
                 c.what);
  }
}

TEST(StripLayout, FitsPagesToTheStageWidthAndStacksThem) {
  ReaderSettings settings;
  settings.mode = ReaderMode::Vertical;
  settings.fit = PageFit::LimitWidth;
  settings.page_gap = 16;
  const std::vector<ReaderSize> three{{100, 100}, {100, 100}, {100, 100}};
  // Three pages of 100 with two gaps of 16 come to 332, so no gap follows the last page. The pages
  // stay at 100 because this fit does not enlarge, while the strip itself reports the stage's
  // width of 1000.
  StripLayout stacked = layout_strip(three, {1000, 1420}, {1000, 800}, settings, 1);
  EXPECT_EQ(stacked.tops, (std::vector<float>{0, 116, 232}));
  EXPECT_EQ(stacked.total, 332);
  EXPECT_EQ(stacked.width, 1000);

  // The gap of 16 is still set, yet the tops are 100 apart, so this mode ignores it.
  settings.mode = ReaderMode::Webtoon;
  StripLayout touching = layout_strip(three, {1000, 1420}, {1000, 800}, settings, 1);
  EXPECT_EQ(touching.tops, (std::vector<float>{0, 100, 200})) << "webtoon pages touch";

  settings.mode = ReaderMode::Vertical;
  const std::vector<ReaderSize> wide{{2000, 1000}, {500, 500}};
  // The 2000 wide page is brought down to the stage's 1000; the 500 wide one already fits and is
  // left alone.
  StripLayout limited = layout_strip(wide, {1000, 1420}, {1000, 800}, settings, 1);
  EXPECT_EQ(limited.widths, (std::vector<float>{1000, 500}));
  settings.fit = PageFit::Original;
  // Zoom 1.5 is applied after the fit, so 2000 becomes 3000 and may exceed the stage.
  StripLayout original = layout_strip(wide, {1000, 1420}, {1000, 800}, settings, 1.5f);
  EXPECT_EQ(original.widths, (std::vector<float>{3000, 750})) << "zoom multiplies the fit";

  // With the fit still at original and zoom back at 1, the provisional height of 1420 comes
  // through unchanged.
  const std::vector<ReaderSize> unknown{{0, 0}};
  EXPECT_EQ(layout_strip(unknown, {1000, 1420}, {1000, 800}, settings, 1).heights,
            (std::vector<float>{1420}))
      << "a page not loaded takes the provisional size";
}

TEST(StripLayout, WidthLimitAndFitsOfAnUnboundedHeight) {
  ReaderSettings settings;
  settings.mode = ReaderMode::Vertical;
  settings.fit = PageFit::LimitWidth;
  const std::vector<ReaderSize> page{{2000, 1000}};
  struct Case {
    std::uint8_t percent;
    float width;
  };
  // Percentages are held within 10 to 100: 0 and 5 both give 100 of the 1000 wide stage, and 150
  // gives the full 1000.
  for (const Case c : {Case{0, 100}, Case{5, 100}, Case{50, 500}, Case{150, 1000}}) {
    settings.max_width_percent = c.percent;
    EXPECT_EQ(layout_strip(page, {}, {1000, 800}, settings, 1).widths.front(), c.width)
        << "max width " << int(c.percent);
  }
  struct FitCase {
    PageFit fit;
    ReaderMode mode;
    PageFit effective;
  };
  // The fits to the whole screen fall back to their width counterparts, as a strip has no height
  // to fit as a whole. Height fits are kept in the vertical mode but turn into width fits in the
  // webtoon mode. Original stays as it is.
  const FitCase fits[] = {
      {PageFit::LimitAll, ReaderMode::Vertical, PageFit::LimitWidth},
      {PageFit::StretchAll, ReaderMode::Webtoon, PageFit::StretchWidth},
      {PageFit::LimitHeight, ReaderMode::Vertical, PageFit::LimitHeight},
      {PageFit::LimitHeight, ReaderMode::Webtoon, PageFit::LimitWidth},
      {PageFit::StretchHeight, ReaderMode::Vertical, PageFit::StretchHeight},
      {PageFit::StretchHeight, ReaderMode::Webtoon, PageFit::StretchWidth},
      {PageFit::Original, ReaderMode::Webtoon, PageFit::Original},
  };
  for (const FitCase& c : fits) {
    EXPECT_EQ(strip_fit(c.fit, c.mode), c.effective) << int(c.fit) << " in " << int(c.mode);
  }
}

}  // namespace
}  // namespace velpra::ui::reader
