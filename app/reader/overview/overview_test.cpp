/*
 * Draws the page overview alone through the reader view fixture and checks the result in scroll
 * state, focus, painted primitives and named nodes. A test shows a chapter, changes the reader
 * inside an update, opens the overview on a page and lets the frames settle before it looks.
 * Slots, `current_page` and the `reader-overview-page` ids count from 0, while the URL, the node
 * names and the `overview-loading` ids count from 1, so cell 4 is "Page 5".
 */
#include "app/reader/overview/overview.h"

#include <gtest/gtest.h>

#include <fstream>
#include <variant>
#include <vector>

#include "app/reader/actions.h"
#include "app/reader/loads.h"
#include "app/reader/marks.h"
#include "app/data/observed_queries.h"
#include "app/reader/view/testing/view_fixture.h"
#include "base/images/png.h"
#include "ui-library/theme/design.h"

namespace velpra::ui::testing {
namespace {

using reader::PageSlot;
using reader::ReaderSettings;

// Passed to `show` as the view to draw. The full-size box gives the modal the whole window to lay
// itself out in, without the rest of the reader.
fw::AnyElement overview_only(Reader& r, const ReaderSettings& s, fw::Window& w,
                        fw::Context<Reader>& cx) {
  return fw::AnyElement(fw::div().size_full().child(reader::render_page_overview(r, s, w, cx)));
}

// Six cells of 132 take 792 and seven would take 924, so 6 columns at width 1000 shows that space
// around the cells counts too. At width 0 just the lower limit of two is left.
TEST(OverviewColumns, TakeWhatFitsAndAtLeastTwo) {
  EXPECT_EQ(reader::overview_columns(1000), 6u);
  EXPECT_EQ(reader::overview_columns(300), 2u);
  EXPECT_EQ(reader::overview_columns(0), 2u);
}

class PageOverview : public ::testing::Test, public ReaderViewFixture {
 protected:
  // A small picture on disk, for the cells to show.
  std::filesystem::path picture(const std::string& name) {
    // Four bytes a pixel: 4 × 6 × 4 = 96 bytes, which must agree with the width and height given
    // before them.
    images::RgbaImage image{4, 6, std::vector<std::uint8_t>(4 * 6 * 4, 200)};
    const auto png = images::encode_png(image, images::PngCompression::Fast);
    const auto path = f.folder.path() / name;
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a cell can read it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
    return path;
  }
  // Width and page are set before the call because opening scrolls to the current page and focuses
  // it. A width of 1000 gives the rows of six that several tests count on.
  void open_overview(std::uint32_t page, float width = 800) {
    change([&](Reader& r, fw::Context<Reader>& cx) {
      r.viewport.viewport_size.width = width;
      r.current_page = page;
      reader::open_page_overview(r, f.win.window(), cx);
    });
    settle();
  }
  // The pointers lead into the window's current scene, so they must be used before another frame
  // is drawn.
  std::vector<const fw::PaintImage*> images() {
    std::vector<const fw::PaintImage*> out;
    for (const auto& p : f.win.window().scene().primitives)
      if (const auto* image = std::get_if<fw::PaintImage>(&p.kind)) out.push_back(image);
    return out;
  }
};

TEST_F(PageOverview, OpensOnTheRowOfTheCurrentPageAndLoadsEveryPage) {
  // Thirteen pages in rows of six fill two rows and put page 12 alone on the third.
  series.manifest.chapters[0] = chapter_of("c1", "1", {{"G", 13}});
  show("/read?source=mangadex&manga=m1&chapter=c1&page=1", overview_only);
  open_overview(12, 1000);
  const auto state = with(*shown_reader, [](Reader& r, fw::Context<Reader>&) {
    return std::pair(r.overview_scroll.state().content_height, pages(r).wanted.size());
  });
  EXPECT_FLOAT_EQ(state.first, 3 * reader::kOverviewRowHeight);  // 13 pages in 6 columns
  // All 13 pages are wanted. The ordinary window at page 12, the last one, would hold it and the
  // two pages behind.
  EXPECT_EQ(state.second, 13u);
  EXPECT_TRUE(shows_text("13 pages. Pick one to read from there."));
  EXPECT_TRUE(has("reader-overview-rows"));
}

TEST_F(PageOverview, OpensWithTheCurrentPagesRowInTheMiddle) {
  series.manifest.chapters[0] = chapter_of("c1", "1", {{"G", 60}});
  show("/read?source=mangadex&manga=m1&chapter=c1&page=1", overview_only);
  open_overview(36, 1000);  // row 6 of ten rows of six
  const auto scroll = with(*shown_reader, [](Reader& r, fw::Context<Reader>&) {
    return r.overview_scroll.state();
  });
  // These bounds make sure the centred offset meets neither end. Row 6 has its middle at 6.5 × 226
  // = 1469 of 2260, which leaves 791 below it, and half a viewport of less than 904 is under 452.
  ASSERT_GT(scroll.viewport_height, 0);
  ASSERT_LT(scroll.viewport_height, 4 * reader::kOverviewRowHeight);
  // The middle of the row less half the viewport: with a viewport of 600 the offset would be 1469
  // − 300 = 1169.
  EXPECT_FLOAT_EQ(scroll.offset, 6.5f * reader::kOverviewRowHeight - scroll.viewport_height / 2);
  EXPECT_TRUE(f.win.find(fw::ElementId("reader-overview-page", 36)));
}

// The keyboard reaches every page: the page being read has the focus on opening, the arrows move
// by cells and rows, and Enter reads from the focused page.
TEST_F(PageOverview, TheArrowsMoveThroughThePagesAndEnterOpensOne) {
  series.manifest.chapters[0] = chapter_of("c1", "1", {{"G", 13}});
  show("/read?source=mangadex&manga=m1&chapter=c1&page=1", overview_only);
  open_overview(12, 1000);
  // Asks the focus handle of each page in turn and gives nothing when the focus is elsewhere. The
  // count of 13 must match the chapter set above.
  const auto focused_page = [&]() -> std::optional<std::int64_t> {
    for (std::int64_t i = 0; i < 13; ++i) {
      const auto handle = with(*shown_reader, [&](Reader& r, fw::Context<Reader>& cx) {
        return vorl::components::roving_item_handle(r.overview_focus, std::size_t(i), 13, cx);
      });
      if (handle.is_focused(f.win.window())) return i;
    }
    return std::nullopt;
  };
  EXPECT_EQ(focused_page(), 12);
  f.win.keystroke("up");
  settle();
  EXPECT_EQ(focused_page(), 6) << "a row of six up";
  // Page 6 begins the second row, so moving left has to cross to the end of the first.
  f.win.keystroke("left");
  settle();
  EXPECT_EQ(focused_page(), 5);
  f.win.keystroke("enter");
  settle();
  EXPECT_FALSE(with(*shown_reader, [](Reader& r, fw::Context<Reader>& cx) {
    return r.overview_open.get_untracked(cx);
  }));
  EXPECT_EQ(with(*shown_reader, [](Reader& r, fw::Context<Reader>&) { return r.current_page; }),
            5u);
}

TEST_F(PageOverview, TheFocusReachesRowsOutOfView) {
  series.manifest.chapters[0] = chapter_of("c1", "1", {{"G", 60}});
  show("/read?source=mangadex&manga=m1&chapter=c1&page=1", overview_only);
  open_overview(0, 1000);
  // If every row fitted, the last cell would exist from the start and the test would show nothing.
  ASSERT_FALSE(f.win.find(fw::ElementId("reader-overview-page", 59))) << "ten rows do not fit";
  // Page 59 has no cell yet when the key arrives. The list has to scroll to its row before the
  // cell can be found.
  f.win.keystroke("end");
  settle();
  settle();
  const auto last = f.win.find(fw::ElementId("reader-overview-page", 59));
  ASSERT_TRUE(last.has_value()) << "the last row is built";
  const auto handle = with(*shown_reader, [&](Reader& r, fw::Context<Reader>& cx) {
    return vorl::components::roving_item_handle(r.overview_focus, 59, 60, cx);
  });
  EXPECT_TRUE(handle.is_focused(f.win.window()));
}

TEST_F(PageOverview, CellsShowWhatEachPageHas) {
  show("/read?source=mangadex&manga=m1&chapter=c1&page=1", overview_only);
  const auto tile = picture("tile0.png");
  const auto whole = picture("whole.png");
  change([&](Reader& r, fw::Context<Reader>& cx) {
    auto cut = decoded(800, 9000);
    cut.file = whole;
    // The second tile is the whole-page file on purpose: a cell that used either the full file or
    // the wrong tile would paint `whole`, which the loop below rejects.
    cut.tiles = {tile, whole};
    pages(r).slots[0] = PageSlot{PageSlot::Ready{cut}};
    pages(r).slots[1] = PageSlot{PageSlot::Failed{"gone"}};
    pages(r).slots[2] = PageSlot{PageSlot::Loading{}};
    r.settings.update(cx, [](ReaderSettings& s) { s.filter.grayscale = true; });
  });
  open_overview(0);
  // Several rounds, because the tile has to be read from its file before it can be painted.
  for (int i = 0; i < 5; ++i) settle();
  // The cut page shows its first tile, grey like the pages.
  const fw::PaintImage* first_tile = nullptr;
  for (const auto* image : images()) {
    EXPECT_NE(image->source.location, whole.string());
    if (image->source.location == tile.string()) first_tile = image;
  }
  ASSERT_NE(first_tile, nullptr);
  // The matrix comes from the grayscale setting switched on above.
  EXPECT_TRUE(first_tile->color_matrix.has_value());
  EXPECT_EQ(first_tile->fit, fw::ObjectFit::Cover);
  // Inside the thumbnail's 2 px border, which stays visible around it.
  EXPECT_FLOAT_EQ(first_tile->bounds.size.width, reader::kOverviewCellWidth - 4);
  EXPECT_FLOAT_EQ(first_tile->bounds.size.height, reader::kOverviewThumbHeight - 4);
  // These ids count from 1: 2 is `slots[1]`, the failed page, and 3 is `slots[2]`, the loading
  // one.
  EXPECT_FALSE(f.win.find(fw::ElementId("overview-loading", 2)).has_value());  // failed: image-off
  EXPECT_TRUE(f.win.find(fw::ElementId("overview-loading", 3)).has_value());

  // After "fetch all" the failed page waits for its load.
  change([](Reader& r, fw::Context<Reader>& cx) { reader::retry_failed_pages(r, cx); });
  EXPECT_TRUE(f.win.find(fw::ElementId("overview-loading", 2)).has_value());
}

TEST_F(PageOverview, MarksThisChaptersBookmarksAndThePagesOnScreen) {
  show("/read?source=mangadex&manga=m1&chapter=c1&page=5", overview_only);
  change([](Reader& r, fw::Context<Reader>& cx) { reader::toggle_page_bookmark(r, cx); });
  // Makes the observed database queries run again, so that the new bookmark reaches the overview.
  f.t.update([](fw::App& app) { data::invalidate_db_queries(app); });
  for (int i = 0; i < 5; ++i) settle();
  // With a rem of 20 the expected radius is 7.5 px, so a radius fixed in pixels for another rem
  // size would be noticed.
  f.win.window().set_rem_size(20);
  open_overview(4);
  EXPECT_NE(node_named("Page 5, bookmarked"), nullptr);
  EXPECT_NE(node_named("Page 4"), nullptr);
  const auto on_screen = f.win.style_of(fw::ElementId("reader-overview-page", 4));
  ASSERT_TRUE(on_screen.has_value());
  // Only the page behind the overview has a visible border; every box is rounded 0.375 rem.
  const vorl::theme::ResolvedTheme& theme =
      f.t.update([](fw::App& app) { return vorl::theme::current_resolved_theme(app); });
  std::vector<fw::Bounds> bordered;
  int boxes = 0;
  for (const auto& p : f.win.window().scene().primitives) {
    const auto* quad = std::get_if<fw::PaintQuad>(&p.kind);
    // A thumbnail box is recognised by its 2 px border and its width of 132; other quads in the
    // scene are passed over.
    if (!quad || quad->border_widths.top != 2 ||
        quad->bounds.size.width != reader::kOverviewCellWidth) {
      continue;
    }
    ++boxes;
    EXPECT_FLOAT_EQ(quad->corner_radii.top_left, 0.375f * 20);
    // Boxes of pages not on screen have the same border width with a fully transparent colour, so
    // alpha tells them apart.
    if (quad->border_color.a > 0) {
      EXPECT_EQ(quad->border_color, theme.primary);
      bordered.push_back(quad->bounds);
    }
  }
  // More than one box must match, or the single visible border below would say nothing about the
  // other pages.
  EXPECT_GT(boxes, 1);
  ASSERT_EQ(bordered.size(), 1u);
  const auto cell = f.win.find(fw::ElementId("reader-overview-page", 4));
  ASSERT_TRUE(cell.has_value());
  // Ties the border to cell 4. The centre is tested because it does not depend on how the edges
  // line up.
  EXPECT_TRUE(cell->contains(bordered[0].center()));

  // Another chapter of the series has no badge on the same page.
  navigate("/read?source=mangadex&manga=m1&chapter=c3&page=5");
  render(*shown_reader);
  settle();
  EXPECT_EQ(node_named("Page 5, bookmarked"), nullptr);
}

TEST_F(PageOverview, PickingACellGoesThereAndCloses) {
  show("/read?source=mangadex&manga=m1&chapter=c1&page=1", overview_only);
  open_overview(0);
  // Cell 3 is the fourth page, and `current_page` takes the same zero-based number.
  f.win.click(f.win.center_of(fw::ElementId("reader-overview-page", 3)));
  settle();
  const auto after = with(*shown_reader, [](Reader& r, fw::Context<Reader>& cx) {
    return std::pair(r.current_page, r.overview_open.get_untracked(cx));
  });
  EXPECT_EQ(after.first, 3u);
  EXPECT_FALSE(after.second);
}

}  // namespace
}  // namespace velpra::ui::testing
