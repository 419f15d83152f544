/*
 * Runs a whole reader in a simulated window and checks what its stage draws, how pages are sized
 * and paired, and how keys, wheel and clock move them. A test opens a chapter with show, changes
 * settings through set or the reader's own state through with, and supplies pages by answering the
 * held loads or by writing slots directly. It then looks elements up by id or reads the reader's
 * state back. After a change, set refreshes the window itself, while set_slot only notifies. Page
 * indices count from 0, spreads are half-open page ranges, and scroll offsets grow negative
 * downwards.
 */
#include "app/reader/view/stage.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <tuple>

#include "app/reader/labels.h"
#include "app/reader/loads.h"
#include "app/reader/store/page_analysis_cache.h"
#include "app/reader/view/pairing.h"
#include "app/reader/view/spread.h"
#include "app/reader/view/stage_input.h"
#include "app/reader/view/testing/view_fixture.h"
#include "base/url/url.h"
#include "framework/asset/image_asset.h"
#include "ui-library/components/scroll_spring.h"

namespace velpra::ui::reader {
namespace {

using namespace std::chrono_literals;
using fw::accessibility::Role;
using velpra::settings::ReaderMode;
using velpra::settings::ReadingDirection;
using velpra::settings::PageFit;
using velpra::settings::SpreadMode;

// The address counts pages from 1 and the reader from 0, so this opens at index 0. The chapter has
// 20 pages.
constexpr std::string_view kStageChapter = "/read?source=mangadex&manga=m1&chapter=c1&page=1";

// Adds to the shared view fixture the steps these tests repeat: changing settings with a redraw,
// and giving pages a size, a state or sampled edges.
class ReaderStageTest : public ::testing::Test, protected testing::ReaderViewFixture {
 protected:
  // The refresh at the end lets a test look for elements right after the change, without drawing a
  // frame of its own.
  void set(const fw::Entity<Reader>& reader, std::function<void(ReaderSettings&)> change) {
    with(reader, [&](Reader& r, fw::Context<Reader>& cx) {
      r.settings.update(cx, change);
      return 0;
    });
    f.win.refresh();
  }
  // Every running load answered with a `w` × `h` picture.
  void answer_all(float w, float h) {
    // One 8 × 8 file serves for every page here: the layout goes by the size given to ready_page,
    // not by the file's pixels.
    const auto file = picture("page", 8, 8, 0x3366cc);
    // An answered load can make the next frame ask for more pages, so the rounds go on until none
    // is held; 50 bounds the loop should loads keep coming.
    for (int round = 0; round < 50 && !loads.live().empty(); ++round) {
      for (const auto& held : loads.live()) loads.answer(held.index, ready_page(file, w, h));
      f.t.run_until_parked();
      f.win.refresh();
    }
  }
  // Puts a slot into a state directly, past the loader, then notifies so that the change is drawn.
  // The chapter must be open with its page list in place, and the index must lie within it.
  void set_slot(const fw::Entity<Reader>& reader, std::uint32_t index, PageSlot slot) {
    with(reader, [&](Reader& r, fw::Context<Reader>& cx) {
      r.open->page_list->slots[index] = std::move(slot);
      cx.notify();
      return 0;
    });
  }
  // A ready 800 × 1200 page whose edges were sampled as `edges`.
  PageSlot edged(PageEdges edges) {
    DecodedPage page = ready_page(picture("p", 8, 8, 0x808080), 800, 1200);
    page.edges = edges;
    return PageSlot{PageSlot::Ready{page}};
  }
  int count_found(std::string_view name, std::uint32_t n) {
    int found = 0;
    // Looks under ids 0 to n − 1, so n has to cover the chapter or the pages past it go uncounted.
    for (std::uint32_t i = 0; i < n; ++i) found += f.win.find(fw::ElementId(name, i)) ? 1 : 0;
    return found;
  }
};

TEST_F(ReaderStageTest, PagedShowsTheCurrentSpreadAndHoldsItsNeighboursOutOfSight) {
  auto reader = show(kStageChapter);
  set(reader, [](ReaderSettings& s) { s.spread = SpreadMode::Double; });
  with(reader, [](Reader& r, fw::Context<Reader>&) {
    // With pairs counted from page 0, index 4 shows pages 4 and 5; the hidden spreads are 2 and 3,
    // and 6 and 7, which gives the six pictures counted below.
    r.current_page = 4;
    return 0;
  });
  f.win.refresh();
  answer_all(800, 1200);
  EXPECT_EQ(names_of(Role::Image), (std::vector<std::string>{"Page 5", "Page 6"}))
      << "the hidden neighbours are out of the accessibility tree";
  EXPECT_EQ(names_of(Role::Group), (std::vector<std::string>{"Pages"}));
  // Six pictures exist: the shown spread and the two hidden ones.
  EXPECT_EQ(count_found("page-picture", 20), 6);
  EXPECT_TRUE(f.win.find(fw::ElementId("page-picture", 2)));
  // Page 8 belongs to the spread after the next, too far away to be built.
  EXPECT_FALSE(f.win.find(fw::ElementId("page-picture", 8)));
  // The key is twice the spread's index plus the half shown: 2 × 2 + 0 = 4.
  EXPECT_TRUE(f.win.find(fw::ElementId("reader-spread", 4))) << "the motion key of spread 2";

  with(reader, [](Reader& r, fw::Context<Reader>&) {
    // An index past the 20 pages resolves to the last pair, 18 and 19.
    r.current_page = 50;
    return 0;
  });
  f.win.refresh();
  answer_all(800, 1200);
  EXPECT_EQ(names_of(Role::Image), (std::vector<std::string>{"Page 19", "Page 20"}))
      << "beyond the last spread the last shows";
}

// The hidden neighbours' placeholders are drawn whole, save the failed pages' buttons, which
// would lie unseen over the page on screen.
TEST_F(ReaderStageTest, HiddenNeighboursDrawTheirPlaceholdersButOfferNoButtons) {
  // Opens at index 4 with one page a spread, so pages 3 and 5 are the hidden neighbours.
  auto reader = show("/read?source=mangadex&manga=m1&chapter=c1&page=5");
  EXPECT_TRUE(f.win.find(fw::ElementId("page-loading", 4)));
  EXPECT_TRUE(f.win.find(fw::ElementId("page-loading", 3))) << "the previous spread's loader";
  EXPECT_TRUE(f.win.find(fw::ElementId("page-loading", 5))) << "the next spread's loader";
  // All three fail alike, so a button missing on 3 or 5 comes from their being hidden and not from
  // their state.
  for (std::uint32_t i : {3u, 4u, 5u}) set_slot(reader, i, {PageSlot::Failed{"gone"}});
  f.win.refresh();
  EXPECT_TRUE(f.win.find(fw::ElementId("page-retry", 4)));
  EXPECT_FALSE(f.win.find(fw::ElementId("page-retry", 3)));
  EXPECT_FALSE(f.win.find(fw::ElementId("page-retry-all", 5)));
  const auto retry = f.win.center_of(fw::ElementId("page-retry", 4));
  f.win.click(retry);
  f.t.run_until_parked();
  // A retry takes the slot out of its failed state, so finding another state there shows that the
  // click reached the button.
  EXPECT_FALSE(std::holds_alternative<PageSlot::Failed>(with(reader, [](Reader& r,
                                                                        fw::Context<Reader>&) {
    return r.open->page_list->slots[4].state;
  }))) << "the shown page's retry takes the click";
}

// One way of forming spreads, with the pages expected on screen and those expected hidden when the
// chapter opens at index 4.
struct NeighbourCase {
  std::string what;
  SpreadMode spread;
  std::vector<std::uint32_t> shown;
  std::vector<std::uint32_t> neighbours;
  std::uint32_t after_turn = 0;  // a page the turn shows
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failures instead of
// the struct's raw bytes.
void PrintTo(const NeighbourCase& c, std::ostream* os) { *os << c.what; }

// Runs the decoding-order test once for each kind of spread and draws single frames by hand, since
// the order of requests shows from one frame to the next.
class ReaderNeighbourPictures : public ReaderStageTest,
                                public ::testing::WithParamInterface<NeighbourCase> {
 protected:
  // One frame, without the background work the test window's draw runs between frames.
  void one_frame() { f.win.window().draw(f.t.app()); }
  // Counts a picture that is still waiting as well, since its element exists before the decode is
  // done.
  int pictures_of(const std::vector<std::uint32_t>& pages) {
    int found = 0;
    for (std::uint32_t i : pages) found += f.win.find(fw::ElementId("page-image", i)) ? 1 : 0;
    return found;
  }
};

// Opened at a page, its pictures decode before the hidden neighbours ask for theirs; once they
// are in the neighbours ask, and a turn then shows a picture made before it.
TEST_P(ReaderNeighbourPictures, TheShownSpreadDecodesBeforeItsNeighboursAskForPictures) {
  const NeighbourCase& c = GetParam();
  auto reader = show("/read?source=mangadex&manga=m1&chapter=c1&page=5");
  set(reader, [&](ReaderSettings& s) { s.spread = c.spread; });
  // Every wanted page loaded, each its own picture, before a frame asks for any.
  for (int round = 0; round < 50 && !loads.live().empty(); ++round) {
    for (const auto& held : loads.live()) {
      // A file of its own for each page keeps the requests apart, so the count can rise by one for
      // each picture.
      const auto file = picture(fmt::format("p{}", held.index), 8, 8, 0x3366cc);
      loads.answer(held.index, ready_page(file, 800, 1200));
    }
    f.t.run_until_parked();
  }
  const auto asked = [&] {
    // Started and waiting loads are added up, so the number does not depend on how many may run at
    // once.
    const fw::QueuedLoadCounts counts =
        f.t.update([](fw::App& app) { return fw::queued_load_counts(app); });
    return counts.started + counts.waiting;
  };
  // Taken before the first frame, so whatever was queued by opening the reader drops out of the
  // differences below.
  const auto before = asked();
  const auto shown = c.shown.size();
  const auto neighbours = c.neighbours.size();
  one_frame();
  EXPECT_EQ(pictures_of(c.shown), static_cast<int>(shown));
  EXPECT_EQ(pictures_of(c.neighbours), static_cast<int>(neighbours))
      << "the neighbours' pictures are drawn, waiting";
  // With two pages a spread the count rises by 2 here and stands at 6 after the second frame; with
  // one page it is 1, then 3.
  EXPECT_EQ(asked() - before, shown) << "the neighbours wait for the shown pictures";
  // The shown pictures finish here, and the next frame can then ask for the neighbours'.
  f.t.run_until_parked();
  one_frame();
  EXPECT_FALSE(f.win.find(fw::ElementId("page-decoding", c.shown.front() + 1)));
  EXPECT_EQ(asked() - before, shown + neighbours) << "the shown pictures are in";
  // Now the neighbours' pictures finish as well, before the turn brings one of them on screen.
  f.t.run_until_parked();
  f.win.draw();
  f.win.keystroke("right");
  EXPECT_TRUE(f.win.find(fw::ElementId("page-image", c.after_turn)));
  EXPECT_FALSE(f.win.find(fw::ElementId("page-decoding", c.after_turn + 1)))
      << "the turn shows a picture made before it";
}

// Opening at index 4 gives {4} between 3 and 5, or {4, 5} between {2, 3} and {6, 7}. The last
// argument names each test after its case, so the names must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Spreads, ReaderNeighbourPictures,
    ::testing::Values(NeighbourCase{"single", SpreadMode::Single, {4}, {3, 5}, 5},
                      NeighbourCase{"double", SpreadMode::Double, {4, 5}, {2, 3, 6, 7}, 6}),
    [](const auto& info) { return info.param.what; });

// The element's key decides whether the entry motion plays again. It is twice the spread's index
// plus the half, so a turn or a change of half alters it and a redraw does not: for spread 1 it is
// 2, then 3.
TEST_F(ReaderStageTest, TheSpreadsEntryReplaysOnATurnOrTheOtherHalfOnly) {
  auto reader = show(kStageChapter);
  const auto file = picture("wide", 8, 8, 0xffffff);
  // At 2000 × 1400 the page is wide enough to be split, so page 1 has two halves to go through.
  set_slot(reader, 1, {PageSlot::Ready{ready_page(file, 2000, 1400)}});
  set(reader, [](ReaderSettings& s) { s.split_wide = true; });
  EXPECT_TRUE(f.win.find(fw::ElementId("reader-spread", 0)));
  f.win.refresh();
  EXPECT_TRUE(f.win.find(fw::ElementId("reader-spread", 0))) << "a redraw keeps the key";
  f.win.keystroke("right");
  EXPECT_TRUE(f.win.find(fw::ElementId("reader-spread", 2))) << "spread 1, first half";
  f.win.advance_clock(500ms);
  f.win.keystroke("right");
  EXPECT_TRUE(f.win.find(fw::ElementId("reader-spread", 3))) << "spread 1, second half";
  // Both halves belong to page 1, so the second press moves the view but not the current page.
  EXPECT_EQ(with(reader, [](Reader& r, fw::Context<Reader>&) { return r.current_page; }), 1u);
}

TEST_F(ReaderStageTest, SpreadPageSizesHalveWidePagesAndFollowTheDirection) {
  auto reader = show(kStageChapter);
  const auto file = picture("wide", 8, 8, 0xffffff);
  set_slot(reader, 0, {PageSlot::Ready{ready_page(file, 2000, 1400)}});
  set_slot(reader, 1, {PageSlot::Ready{ready_page(file, 1500, 1400)}});
  // One call's spread, settings and half, with the size and crop expected for each page. A crop
  // gives left, top, right and bottom as fractions of the page, so {0.5, 0, 1, 1} is the right
  // half.
  struct Case {
    std::string what;
    Spread spread;
    bool split;
    bool rtl;
    bool second;
    float zoom;
    std::vector<ReaderSize> sizes;
    std::vector<VisiblePart> crops;
  };
  // 2000 × 1400, a ratio of about 1.43, is halved to 1000 × 1400; 1500 × 1400, about 1.07, stays
  // whole. Page 2 has no size of its own yet and is expected at 1500 × 1400. Zoom multiplies both
  // sides: 1500 × 1.5 = 2250 and 1400 × 1.5 = 2100.
  const Case cases[] = {
      {"a wide page halved", {0, 1}, true, false, false, 1, {{1000, 1400}}, {{0, 0, 0.5f, 1}}},
      {"its second half", {0, 1}, true, false, true, 1, {{1000, 1400}}, {{0.5f, 0, 1, 1}}},
      {"right to left starts on the right", {0, 1}, true, true, false, 1, {{1000, 1400}},
       {{0.5f, 0, 1, 1}}},
      {"not wide enough to halve", {1, 2}, true, false, false, 1, {{1500, 1400}}, {kWholePage}},
      {"unknown size: the default, never halved", {2, 3}, true, false, false, 1,
       {{1500, 1400}}, {kWholePage}},
      {"zoom", {1, 2}, false, false, false, 1.5f, {{2250, 2100}}, {kWholePage}},
  };
  for (const Case& c : cases) {
    with(reader, [&](Reader& r, fw::Context<Reader>& cx) {
      // A local copy: the changes steer this one call and leave the reader's stored settings as
      // they were.
      ReaderSettings s = r.settings.get_untracked(cx);
      // The original fit on a stage of 4000 × 4000 leaves the pages unscaled, so the expected
      // numbers come straight from the pictures.
      s.fit = PageFit::Original;
      s.spread = SpreadMode::Single;
      s.split_wide = c.split;
      s.direction = c.rtl ? ReadingDirection::RightToLeft : ReadingDirection::LeftToRight;
      r.zoom.zoom = c.zoom;
      const auto pages = spread_page_sizes(r, s, c.spread, {4000, 4000}, c.second);
      EXPECT_EQ(pages.size(), c.sizes.size()) << c.what;
      // The lambda returns a value, where GoogleTest's ASSERT macros do not compile. A wrong count
      // is therefore only recorded, and the loop ends with the shorter list.
      for (std::size_t i = 0; i < pages.size() && i < c.sizes.size(); ++i) {
        EXPECT_FLOAT_EQ(pages[i].size.width, c.sizes[i].width) << c.what;
        EXPECT_FLOAT_EQ(pages[i].size.height, c.sizes[i].height) << c.what;
        EXPECT_EQ(pages[i].crop, c.crops[i]) << c.what;
      }
      // Zoom lives in the reader and not in the copied settings, so it has to be put back by hand.
      r.zoom.zoom = 1;
      return 0;
    });
  }
}

TEST_F(ReaderStageTest, ASpreadOfTwoHalvesWidePagesOnlyOnATallResponsiveStage) {
  auto reader = show(kStageChapter);
  const auto file = picture("wide", 8, 8, 0xffffff);
  set_slot(reader, 0, {PageSlot::Ready{ready_page(file, 2000, 1400)}});
  // Halving is expected when three things come together: a responsive reader, the setting for
  // pairs on wide stages, and a stage taller than it is wide. Each of the last three cases takes
  // one of them away.
  struct Case {
    std::string what;
    bool responsive, when_wide;
    ReaderSize stage;
    bool halved;
  };
  const Case cases[] = {
      {"tall responsive stage", true, true, {3000, 4000}, true},
      {"wide stage", true, true, {4000, 3000}, false},
      {"not responsive", false, true, {3000, 4000}, false},
      {"single pages when wide off", true, false, {3000, 4000}, false},
  };
  for (const Case& c : cases) {
    with(reader, [&](Reader& r, fw::Context<Reader>& cx) {
      ReaderSettings s = r.settings.get_untracked(cx);
      s.fit = PageFit::Original;
      s.spread = SpreadMode::Double;
      s.split_wide = true;
      s.spread_when_wide = c.when_wide;
      // These two are the reader's own state, so they are saved here and restored before the early
      // return further down can leave the lambda.
      const bool responsive = r.responsive;
      const ReaderSize viewport = r.viewport.viewport_size;
      r.responsive = c.responsive;
      r.viewport.viewport_size = c.stage;
      const auto pages = spread_page_sizes(r, s, {0, 1}, c.stage, false);
      r.responsive = responsive;
      r.viewport.viewport_size = viewport;
      EXPECT_EQ(pages.size(), 1U) << c.what;
      // The expectation above does not stop the lambda, so this keeps pages[0] from being read in
      // an empty list.
      if (pages.empty()) return 0;
      EXPECT_FLOAT_EQ(pages[0].size.width, c.halved ? 1000 : 2000) << c.what;
      EXPECT_EQ(pages[0].crop, (c.halved ? VisiblePart{0, 0, 0.5f, 1} : kWholePage)) << c.what;
      return 0;
    });
  }
}

TEST_F(ReaderStageTest, RightToLeftPutsTheLowerPageOnTheRight) {
  auto reader = show(kStageChapter);
  set(reader, [](ReaderSettings& s) {
    s.spread = SpreadMode::Double;
    s.direction = ReadingDirection::RightToLeft;
  });
  answer_all(800, 1200);
  const auto first = f.win.find(fw::ElementId("page-picture", 0));
  const auto second = f.win.find(fw::ElementId("page-picture", 1));
  // Both pictures have to exist before their origins are read, or an empty optional would be
  // dereferenced.
  ASSERT_TRUE(first && second);
  EXPECT_GT(first->origin.x, second->origin.x);
}

TEST_F(ReaderStageTest, PageLoadsAreScheduledOnlyWhenWhatTheyDependOnChanged) {
  auto reader = show(kStageChapter);
  // The call both reports and records: it returns whether loads were scheduled, and having taken
  // in the current inputs it returns false when repeated at once.
  const auto triggered = [&] {
    return with(reader, [](Reader& r, fw::Context<Reader>& cx) {
      return trigger_page_loads(r, r.settings.get_untracked(cx), cx);
    });
  };
  for (int frame = 0; frame < 100; ++frame) {
    f.win.refresh();
    // ASSERT stops at the first bad frame instead of reporting the same failure up to 100 times.
    ASSERT_FALSE(triggered()) << "frame " << frame;
  }
  // One change for each input tried: the current page, the margin trimming, the way of pairing and
  // the open overview. They pile up, since none is undone before the next.
  const std::function<void(Reader&, fw::Context<Reader>&)> changes[] = {
      [](Reader& r, fw::Context<Reader>&) { r.current_page = 9; },
      [](Reader& r, fw::Context<Reader>& cx) {
        r.settings.update(cx, [](ReaderSettings& s) { s.trim_margins = true; });
      },
      [](Reader& r, fw::Context<Reader>& cx) {
        r.settings.update(cx, [](ReaderSettings& s) { s.spread = SpreadMode::Auto; });
      },
      [](Reader& r, fw::Context<Reader>& cx) { r.overview_open.set(true, cx); },
  };
  for (const auto& change : changes) {
    with(reader, [&](Reader& r, fw::Context<Reader>& cx) {
      change(r, cx);
      return 0;
    });
    // No refresh is asked for between the change and this call, so that the call itself is the one
    // to notice it.
    EXPECT_TRUE(triggered());
    EXPECT_FALSE(triggered()) << "once";
  }
}

TEST_F(ReaderStageTest, WarmthDimAndTheTurnChevron) {
  auto reader = show(kStageChapter);
  EXPECT_FALSE(f.win.find("reader-warmth"));
  EXPECT_FALSE(f.win.find("reader-dim"));
  set(reader, [](ReaderSettings& s) {
    s.warmth = 100;
    s.dim = 100;
  });
  // At a setting of 100 the warmth element has an opacity of 0.5 and the dim element 1.0, so the
  // two do not share a scale.
  EXPECT_FLOAT_EQ(f.win.style_of("reader-warmth")->opacity, 0.5f);
  EXPECT_FLOAT_EQ(f.win.style_of("reader-dim")->opacity, 1.0f);

  struct Case {
    std::string what;
    ReaderMode mode;
    bool rtl;
    // Counted in reading order: 0 goes back, 1 is the middle, 2 goes on. The side on screen
    // follows from the direction, so zone 2 points left when reading right to left.
    std::uint8_t zone;
    bool distraction_free;
    int side;  // 0 none, -1 left, 1 right
  };
  const Case cases[] = {
      {"previous, left to right", ReaderMode::Paged, false, 0, false, -1},
      {"next, left to right", ReaderMode::Paged, false, 2, false, 1},
      {"next, right to left", ReaderMode::Paged, true, 2, false, -1},
      {"previous, right to left", ReaderMode::Paged, true, 0, false, 1},
      {"the middle", ReaderMode::Paged, false, 1, false, 0},
      {"a strip", ReaderMode::Vertical, false, 0, false, 0},
      {"distraction-free", ReaderMode::Paged, false, 0, true, 0},
  };
  for (const Case& c : cases) {
    with(reader, [&](Reader& r, fw::Context<Reader>& cx) {
      r.settings.update(cx, [&](ReaderSettings& s) {
        s.mode = c.mode;
        s.direction = c.rtl ? ReadingDirection::RightToLeft : ReadingDirection::LeftToRight;
      });
      r.hovered_zone = c.zone;
      r.distraction_free = c.distraction_free;
      cx.notify();
      return 0;
    });
    f.win.refresh();
    const auto chevron = f.win.find("reader-turn-hint");
    EXPECT_EQ(chevron.has_value(), c.side != 0) << c.what;
    if (chevron && c.side != 0) {
      // 400 is the middle of the 800 px wide stage.
      EXPECT_EQ(chevron->origin.x < 400, c.side < 0) << c.what;
    }
  }
}

TEST_F(ReaderStageTest, AutoScrollStopsWhereItCannotRunAndPausingKeepsItOn) {
  auto reader = show(kStageChapter);
  // 0 runs, 1 is paused and 2 is off. The value alone does not show whether the strip is being
  // moved, so the spring's velocity is read as well.
  const auto state = [&] {
    return with(reader, [](Reader& r, fw::Context<Reader>&) { return r.auto_scroll; });
  };
  const auto velocity = [&] {
    return f.t.update([&](fw::App& app) {
      const auto& spring = vorl::components::scroll_animations(app).spring;
      // Gives no value both when there is no spring and when the spring has no automatic motion.
      return spring ? spring->auto_velocity : std::nullopt;
    });
  };
  with(reader, [](Reader& r, fw::Context<Reader>& cx) {
    r.auto_scroll = 0;
    cx.notify();
    return 0;
  });
  // Drawing the frame is what puts the state back to 2, since nothing else here touches it.
  f.win.refresh();
  EXPECT_EQ(state(), 2) << "not in the paged layout";

  set(reader, [](ReaderSettings& s) { s.mode = ReaderMode::Webtoon; });
  with(reader, [](Reader& r, fw::Context<Reader>& cx) {
    r.auto_scroll = 0;
    cx.notify();
    return 0;
  });
  f.win.refresh();
  EXPECT_EQ(velocity(), std::optional<float>(120.0f));
  with(reader, [](Reader& r, fw::Context<Reader>& cx) {
    r.auto_scroll = 1;
    cx.notify();
    return 0;
  });
  f.win.refresh();
  // Pausing takes the velocity away but keeps state 1, so a paused strip can be told from one
  // switched off.
  EXPECT_EQ(state(), 1);
  EXPECT_EQ(velocity(), std::nullopt);

  with(reader, [](Reader& r, fw::Context<Reader>& cx) {
    r.auto_scroll = 0;
    // Asks for a place 400 px beyond the strip's full height, past the last page whatever the
    // pages measure.
    r.scroll.set_offset({0, -(r.strip_height + 400)});
    cx.notify();
    return 0;
  });
  f.win.refresh();
  f.win.refresh();
  EXPECT_EQ(state(), 2) << "past the last page";
}

TEST_F(ReaderStageTest, TheStripKeepsThePlaceWhenAPageAboveGrows) {
  auto reader = show(kStageChapter);
  set(reader, [](ReaderSettings& s) { s.mode = ReaderMode::Webtoon; });
  // The place is how far down page 12 the top of the view lies, as a share of the page's height. A
  // share stays comparable even if that height changes.
  const auto place = [&] {
    return with(reader, [](Reader& r, fw::Context<Reader>&) {
      const float scrolled = -r.scroll.offset().y;
      return (scrolled - r.zoom.page_tops[12]) / r.zoom.page_heights[12];
    });
  };
  with(reader, [](Reader& r, fw::Context<Reader>& cx) {
    r.scroll.set_offset({0, -(r.zoom.page_tops[12] + 0.4f * r.zoom.page_heights[12])});
    cx.notify();
    return 0;
  });
  f.win.refresh();
  EXPECT_NEAR(place(), 0.4f, 0.001f);
  const auto file = picture("tall", 8, 8, 0x000000);
  // Page 5 becomes 4000 px tall at the stage's width, which moves the top of page 12; the offset
  // has to move with it for the share to stay 0.4.
  set_slot(reader, 5, {PageSlot::Ready{ready_page(file, 800, 4000)}});
  f.win.refresh();
  EXPECT_NEAR(place(), 0.4f, 0.001f) << "still 40 % down page 12";

  // The user's own scrolling is never fought: an equal layout writes nothing.
  with(reader, [](Reader& r, fw::Context<Reader>& cx) {
    r.scroll.set_offset({0, -1234});
    cx.notify();
    return 0;
  });
  // Nothing in the layout changes over these frames, so the offset must stay exactly -1234 and not
  // be pulled back to the place kept before.
  for (int frame = 0; frame < 100; ++frame) f.win.refresh();
  EXPECT_EQ(with(reader, [](Reader& r, fw::Context<Reader>&) { return r.scroll.offset().y; }),
            -1234);
}

TEST_F(ReaderStageTest, ALongStripBuildsOnlyThePagesNearTheView) {
  // The chapter has to be in the manifest before show opens it.
  series.manifest.chapters.push_back(testing::chapter_of("c9", "9", {{"G", 500}}));
  auto reader = show("/read?source=mangadex&manga=m1&chapter=c9&page=1");
  set(reader, [](ReaderSettings& s) { s.mode = ReaderMode::Webtoon; });
  // Pages 800 × 1136 on an 800 × 600 stage: one stage above, two below the top of the view.
  EXPECT_EQ(count_found("page-loading", 500), 2);
  with(reader, [](Reader& r, fw::Context<Reader>& cx) {
    r.scroll.set_offset({0, -(r.zoom.page_tops[250])});
    cx.notify();
    return 0;
  });
  f.win.refresh();
  f.win.refresh();
  // From the top T of page 250 the range runs from T − 600 to T + 1200: page 249 ends at T, 250
  // ends at T + 1136 where 251 starts, and 252 starts at T + 2272, out of range. At the strip's
  // start only tops 0 and 1136 lie within 1200, hence two pages there.
  const int built = count_found("page-loading", 500);
  EXPECT_EQ(built, 3) << "pages 249, 250 and 251";
  EXPECT_TRUE(f.win.find(fw::ElementId("page-loading", 249)));
  EXPECT_TRUE(f.win.find(fw::ElementId("page-loading", 251)));
}

// A long smooth jump builds no more pages than a still strip: only those within one stage above
// and two below the top of the view, frame after frame, while the picture where it lands is
// asked for from its start.
TEST_F(ReaderStageTest, AJumpAlongALongStripBuildsOnlyThePagesNearTheView) {
  series.manifest.chapters.push_back(testing::chapter_of("c9", "9", {{"G", 500}}));
  auto reader = show("/read?source=mangadex&manga=m1&chapter=c9&page=1");
  set(reader, [](ReaderSettings& s) { s.mode = ReaderMode::Webtoon; });
  const auto landing = picture("landing", 8, 8, 0xcc3333);
  // The landing page is ready while the others are still loading, and at 800 × 1136 it is as tall
  // as they are, so it does not shift the strip.
  set_slot(reader, 400, {PageSlot::Ready{ready_page(landing, 800, 1136)}});
  f.win.refresh();
  const fw::ImageSource source{fw::ImageSource::Kind::File, landing.string()};
  // Asks for the picture by file, size in device pixels and fit, as it is drawn across the full
  // stage, so a copy made at another size does not count.
  const auto landing_loaded = [&] {
    return f.t.update([&](fw::App& app) {
      const float scale = f.win.window().scale_factor();
      return fw::image_loaded(f.win.window(), app, source,
                              {fw::device_pixels(800, scale), fw::device_pixels(1136, scale),
                               fw::ObjectFit::Fill, false, std::nullopt});
    });
  };
  with(reader, [&](Reader& r, fw::Context<Reader>& cx) {
    // This starts the motion; the frames below carry the offset towards page 400.
    vorl::components::spring_scroll_to(f.win.window(), cx, r.scroll,
                                       vorl::components::kVerticalAxis, r.zoom.page_tops[400],
                                       std::nullopt);
    return 0;
  });
  bool landing_asked_early = false;
  // 120 frames of 16 ms allow about 1.9 s for the jump, and the loop ends sooner once the landing
  // page is built.
  for (int frame = 0; frame < 120; ++frame) {
    f.win.advance_clock(16ms);
    f.t.run_until_parked();
    const auto [scrolled, tops, heights] = with(reader, [](Reader& r, fw::Context<Reader>&) {
      // std::tuple copies the tops and heights, so they stay usable after the callback returns.
      return std::tuple(-r.scroll.offset().y, r.zoom.page_tops, r.zoom.page_heights);
    });
    for (std::uint32_t i = 0; i < 500; ++i) {
      // Loading pages and the ready one carry different ids, so both are tried.
      const bool built = f.win.find(fw::ElementId("page-loading", i)).has_value() ||
                         f.win.find(fw::ElementId("page-picture", i)).has_value();
      // Measured with the 600 px stage: a page may begin at most 1200 px below the top of the view
      // and end at most 600 px above it.
      const bool inside = tops[i] <= scrolled + 2 * 600 && tops[i] + heights[i] >= scrolled - 600;
      EXPECT_TRUE(!built || inside) << "page " << i << " built at " << scrolled;
    }
    const bool landing_built = f.win.find(fw::ElementId("page-picture", 400)).has_value();
    // Checked while page 400 is still unbuilt and before the break, so a picture first asked for
    // by the built page cannot set the flag.
    if (!landing_built && landing_loaded()) landing_asked_early = true;
    if (landing_built) break;
  }
  EXPECT_TRUE(f.win.find(fw::ElementId("page-picture", 400))) << "the jump lands";
  EXPECT_TRUE(landing_asked_early) << "the landing picture was made before its page was built";
}

// At rest, a strip makes small stand-ins of the tiles a jump would cross, so that a tile crossed
// before it is decoded at its size shows its stand-in stretched (a jump showed empty boxes for
// 80 ms); the tile itself is asked for only once it comes near.
TEST_F(ReaderStageTest, AStripAtRestMakesStandInsOfTheTilesAJumpCrosses) {
  series.manifest.chapters.push_back(testing::chapter_of("c7", "7", {{"G", 2}}));
  auto reader = show("/read?source=mangadex&manga=m1&chapter=c7&page=1");
  set(reader, [](ReaderSettings& s) { s.mode = ReaderMode::Webtoon; });
  DecodedPage tall = ready_page(picture("tall", 8, 8, 0x336699), 800, 12000);
  for (const char* name : {"tile0", "tile1", "tile2"}) {
    tall.tiles.push_back(picture(name, 8, 8, 0x336699));
  }
  set_slot(reader, 0, {PageSlot::Ready{tall}});
  // The last of the three spans gives the height to expect for the third tile, so the test does
  // not repeat how a page is divided.
  const TileSpan last = page_tile_spans(12000, 3, 12000).back();
  const auto made = [&](float width, float height) {
    return f.t.update([&](fw::App& app) {
      const float scale = f.win.window().scale_factor();
      return fw::image_loaded(f.win.window(), app,
                              {fw::ImageSource::Kind::File, tall.tiles[2].string()},
                              {fw::device_pixels(width, scale), fw::device_pixels(height, scale),
                               fw::ObjectFit::Fill, false, std::nullopt});
    });
  };
  for (int frame = 0; frame < 60 && !made(200, last.height / 4); ++frame) {
    f.win.advance_clock(16ms);
    f.t.run_until_parked();
  }
  EXPECT_TRUE(made(200, last.height / 4)) << "the last tile's stand-in, a quarter each way";
  EXPECT_FALSE(made(800, last.height)) << "the last tile at its size, far below the view";
}

// A failed page of a webtoon keeps its "Try again" clear of the corner pill that shows the page
// number while the controls are away: the tall box's centre sat under the pill.
TEST_F(ReaderStageTest, AFailedPagesTryAgainIsNotCoveredByTheCornerPill) {
  series.manifest.chapters.push_back(testing::chapter_of("c8", "8", {{"G", 2}}));
  auto reader = show("/read?source=mangadex&manga=m1&chapter=c8&page=1");
  set(reader, [](ReaderSettings& s) {
    s.mode = ReaderMode::Webtoon;
    s.show_page_number = true;
  });
  // The same failed page is tried at three places, because the part of its box that is in view
  // differs with the scrolling.
  for (const float scrolled : {0.0f, 300.0f, 700.0f}) {
    SCOPED_TRACE(scrolled);
    with(reader, [&](Reader& r, fw::Context<Reader>& cx) {
      r.open->page_list->slots[0] = {PageSlot::Failed{"The page could not be loaded: gone"}};
      r.controls_visible = false;
      r.scroll.set_offset({0, -scrolled});
      cx.notify();
      return 0;
    });
    f.win.refresh();
    f.win.refresh();
    // Confirms that the pill shows its page count; without it there would be nothing for the
    // button to keep clear of.
    ASSERT_TRUE(shows_text("1 / 2"));
    const auto pill = f.win.find(fw::ElementId("reader-corner"));
    const auto retry = f.win.find(fw::ElementId("page-retry", 0));
    ASSERT_TRUE(pill && retry);
    EXPECT_LE(retry->bottom(), pill->top()) << "the button reaches below the pill's top";
    EXPECT_GE(retry->top(), 0.0f) << "the button is above the view";
  }
}

TEST_F(ReaderStageTest, TheWheelZoomsInStepsWithCtrl) {
  auto reader = show(kStageChapter);
  const auto zoom = [&] {
    return with(reader, [](Reader& r, fw::Context<Reader>&) {
      return std::pair(r.zoom.zoom, r.zoom_wheel_accumulator);
    });
  };
  const fw::Modifiers ctrl{.control = true};
  f.win.scroll({400, 300}, fw::line_delta(0, 1), ctrl);
  // One line adds 40 to the accumulator, short of a step; the second makes 80, which takes one
  // step of 0.25 and empties it.
  EXPECT_EQ(zoom(), std::pair(1.0f, 40.0f));
  f.win.scroll({400, 300}, fw::line_delta(0, 1), ctrl);
  EXPECT_EQ(zoom(), std::pair(1.25f, 0.0f));
  struct Case {
    float from;
    float lines;
    float to;
  };
  // 3.0 and 0.5 are the ends of the range and hold. 1.1 lies between steps: two lines take it up
  // to 1.5 or down to 1.0, one step of 0.25 either side of 1.25.
  for (const Case c : {Case{3.0f, 2, 3.0f}, Case{0.5f, -2, 0.5f}, Case{1.1f, 2, 1.5f},
                       Case{1.1f, -2, 1.0f}}) {
    with(reader, [&](Reader& r, fw::Context<Reader>& cx) {
      r.zoom.zoom = c.from;
      cx.notify();
      return 0;
    });
    f.win.refresh();
    f.win.scroll({400, 300}, fw::line_delta(0, c.lines), ctrl);
    EXPECT_FLOAT_EQ(zoom().first, c.to) << c.from << " by " << c.lines;
  }
}

TEST_F(ReaderStageTest, TheWheelScrollsSmoothlyAndNotAlsoByTheStagesOwnScrolling) {
  auto reader = show(kStageChapter);
  set(reader, [](ReaderSettings& s) { s.mode = ReaderMode::Webtoon; });
  const auto offset = [&] {
    return with(reader, [](Reader& r, fw::Context<Reader>&) { return r.scroll.offset().y; });
  };
  f.win.scroll({400, 300}, fw::line_delta(0, -1));
  // A scroll by the stage itself would move the offset at once, while the smooth motion has barely
  // begun at this moment.
  EXPECT_GT(offset(), -5) << "the stage's own scrolling did not move it by a line";
  // 120 frames of 16 ms, about 1.9 s, let the spring come to rest.
  for (int frame = 0; frame < 120; ++frame) f.win.advance_clock(16ms);
  EXPECT_NEAR(offset(), -40, 0.5f) << "wheel_step 120: 40 px a line";
}

TEST_F(ReaderStageTest, ThePagedWheelTurnsAfterPushingPastTheEdge) {
  auto reader = show(kStageChapter);
  const auto page = [&] {
    return with(reader, [](Reader& r, fw::Context<Reader>&) { return r.current_page; });
  };
  f.win.advance_clock(1s);
  // Three lines of 40 px make 120, below the 140 needed. The next 120, only 100 ms later, brings
  // the sum to 240 and turns the page.
  f.win.scroll({400, 300}, fw::line_delta(0, -3));
  EXPECT_EQ(page(), 0u) << "120 px is not yet 140";
  f.win.advance_clock(100ms);
  f.win.scroll({400, 300}, fw::line_delta(0, -3));
  EXPECT_EQ(page(), 1u);
  f.win.advance_clock(100ms);
  // Another 240 px would be enough for a turn, yet it comes 100 ms after the last one and so falls
  // into the quiet time.
  f.win.scroll({400, 300}, fw::line_delta(0, -3));
  f.win.scroll({400, 300}, fw::line_delta(0, -3));
  EXPECT_EQ(page(), 1u) << "quiet for 0.45 s after a turn";
}

// Wheeling quickly down a tall page: the wheel gathers at the bottom the smooth scroll is
// heading for, not only once the page is drawn there.
TEST_F(ReaderStageTest, ThePagedWheelGathersFromWhereTheSmoothScrollIsHeading) {
  auto reader = show(kStageChapter);
  set(reader, [](ReaderSettings& s) { s.fit = PageFit::LimitWidth; });
  // Fitted to the width, an 800 × 3000 page is far taller than the 600 px stage, so there is a
  // distance to scroll before an edge is reached.
  answer_all(800, 3000);
  f.win.advance_clock(1s);
  with(reader, [](Reader& r, fw::Context<Reader>& cx) {
    // 100 px short of the bottom is less than one push of 120, so the first push already has the
    // bottom as its target.
    r.scroll.set_offset({0, -(r.scroll.max_offset().height - 100)});
    cx.notify();
    return 0;
  });
  f.win.refresh();
  const auto page = [&] {
    return with(reader, [](Reader& r, fw::Context<Reader>&) { return r.current_page; });
  };
  // 120 px a wheel: the first heads for the bottom, the next two push past it.
  for (int i = 0; i < 3; ++i) f.win.scroll({400, 300}, fw::line_delta(0, -3));
  // The clock is not advanced between the pushes, so the drawn offset has not arrived yet. The
  // second and third push make 240 px, past the 140 needed, if they count from the target.
  EXPECT_EQ(page(), 1u);
}

// A pause over 0.3 s starts the count afresh; a turn back by the wheel shows the previous page
// from its bottom, where the wheel was heading.
TEST_F(ReaderStageTest, AWheelPauseRestartsTheCountAndAWheelTurnBackLandsAtTheBottom) {
  auto reader = show(kStageChapter);
  set(reader, [](ReaderSettings& s) { s.fit = PageFit::LimitWidth; });
  answer_all(800, 3000);
  f.win.advance_clock(1s);
  with(reader, [](Reader& r, fw::Context<Reader>& cx) {
    // Starting at the very bottom, a push down counts towards a turn at once.
    r.scroll.set_offset({0, -r.scroll.max_offset().height});
    cx.notify();
    return 0;
  });
  f.win.refresh();
  const auto at = [&] {
    return with(reader, [](Reader& r, fw::Context<Reader>&) {
      return std::tuple(r.current_page, -r.scroll.offset().y, r.scroll.max_offset().height);
    });
  };
  f.win.scroll({400, 300}, fw::line_delta(0, -3));
  // 400 ms exceeds the 0.3 s limit, so the first 120 is forgotten.
  f.win.advance_clock(400ms);
  f.win.scroll({400, 300}, fw::line_delta(0, -3));
  EXPECT_EQ(std::get<0>(at()), 0u) << "120 px, a pause, 120 px: never 140 together";
  // No pause comes before this line, so its 40 joins the second 120: 160 passes 140 and turns the
  // page.
  f.win.scroll({400, 300}, fw::line_delta(0, -1));
  ASSERT_EQ(std::get<0>(at()), 1u);
  EXPECT_EQ(std::get<1>(at()), 0) << "the next page starts at its top";

  // A full second outlasts both the 0.45 s of quiet after the turn and the 0.3 s that keep a count
  // alive.
  f.win.advance_clock(1s);
  // Page 1 stands at its top, so upward pushes count towards going back: 120 + 40 = 160.
  f.win.scroll({400, 300}, fw::line_delta(0, 3));
  f.win.scroll({400, 300}, fw::line_delta(0, 1));
  f.win.refresh();
  const auto [page, position, largest] = at();
  EXPECT_EQ(page, 0u);
  // Guards the next check: on a page with nothing to scroll, position and largest would both be 0
  // and prove nothing.
  EXPECT_GT(largest, 0);
  EXPECT_FLOAT_EQ(position, largest) << "back by the wheel: the page shows from its bottom";
}

// A page taller than the stage is read down with Page Down before the next one comes.
TEST_F(ReaderStageTest, PageDownScrollsATallPageBeforeItTurns) {
  auto reader = show(kStageChapter);
  set(reader, [](ReaderSettings& s) { s.fit = PageFit::LimitWidth; });
  answer_all(800, 3000);
  const auto at = [&] {
    return with(reader, [](Reader& r, fw::Context<Reader>&) {
      return std::pair(r.current_page, -r.scroll.offset().y);
    });
  };
  const auto page_down = [&] {
    ASSERT_TRUE(f.win.key_down("pagedown"));
    f.win.key_up("pagedown");
    // 90 frames of 16 ms, about 1.4 s, let the scroll settle, so the next press starts from rest.
    for (int frame = 0; frame < 90; ++frame) f.win.advance_clock(16ms);
  };
  page_down();
  EXPECT_EQ(at().first, 0u) << "scrolled, not turned";
  EXPECT_GT(at().second, 0);
  // How many presses the page takes is left open; 20 only bounds the loop.
  for (int k = 0; k < 20 && at().first == 0; ++k) page_down();
  EXPECT_EQ(at().first, 1u) << "turned at the page's end";
  EXPECT_EQ(at().second, 0) << "the next page from its top";
}

TEST_F(ReaderStageTest, TheStripsCurrentPageFollowsTheReadingLine) {
  auto reader = show(kStageChapter);
  set(reader, [](ReaderSettings& s) { s.mode = ReaderMode::Webtoon; });
  const auto current = with(reader, [](Reader& r, fw::Context<Reader>& cx) {
    // The geometry is planted by hand, and both calls run inside one callback with no refresh
    // between them that could lay the strip out again.
    r.zoom.page_tops = {0, 1000, 1400, 1600};
    r.viewport.viewport_size = {800, 900};
    r.scroll.set_offset({0, -1200});
    // The reading line lies a third of the stage below its top: 1200 + 900 / 3 = 1500, between the
    // tops 1400 and 1600, hence page 2.
    stage_geometry_changed(r, false, true, cx);
    const std::uint32_t moved = r.current_page;
    // At the new offset the line is at 1500 + 300 = 1800, beyond the top of page 3, yet the
    // current page is left alone because the anchor is set.
    r.zoom.page_anchor = PageAnchor{0, 0};
    r.scroll.set_offset({0, -1500});
    stage_geometry_changed(r, false, true, cx);
    return std::pair(moved, r.current_page);
  });
  EXPECT_EQ(current.first, 2u) << "the reading line at 1500";
  EXPECT_EQ(current.second, 2u) << "nothing moves while an anchor waits";
}

// Builds a page's sampled edges: the first kEdgeBands values describe the left edge, the next ones
// the right. A plain edge repeats one value; a textured one climbs by 5 a band, so two textured
// edges match band for band and read as one picture running across the seam.
PageEdges seam_edges(std::uint8_t left, bool left_textured, std::uint8_t right,
                     bool right_textured) {
  PageEdges edges{};
  for (std::size_t i = 0; i < images::kEdgeBands; ++i) {
    edges[i] = left_textured ? static_cast<std::uint8_t>(i * 5) : left;
    edges[images::kEdgeBands + i] = right_textured ? static_cast<std::uint8_t>(i * 5) : right;
  }
  return edges;
}

TEST_F(ReaderStageTest, AutomaticPairingVotesByTheFacingEdges) {
  series.manifest.chapters.push_back(testing::chapter_of("c4", "4", {{"G", 4}}));
  auto reader = show("/read?source=mangadex&manga=m1&chapter=c4&page=1");
  // Seam 0–1 and 2–3 differ, 1–2 continues: page 0 stands alone.
  set_slot(reader, 0, edged(seam_edges(255, false, 255, false)));
  // Reading left to right, a page's right edge faces the next one's left: 255 meets 0 at seams 0–1
  // and 2–3, and two textured edges meet at 1–2.
  set_slot(reader, 1, edged(seam_edges(0, false, 0, true)));
  set_slot(reader, 2, edged(seam_edges(0, true, 255, false)));
  set_slot(reader, 3, edged(seam_edges(0, false, 0, false)));
  // Nothing on screen to keep together: the vote alone decides.
  with(reader, [](Reader& r, fw::Context<Reader>&) {
    r.at_chapter_end = true;
    return 0;
  });
  set(reader, [](ReaderSettings& s) { s.spread = SpreadMode::Auto; });
  const auto spreads = [&] {
    return with(reader, [](Reader& r, fw::Context<Reader>& cx) {
      return compute_spreads(r, r.settings.get_untracked(cx));
    });
  };
  // Spreads are half-open: {0, 1} is page 0 alone and {1, 3} is pages 1 and 2 together, which
  // keeps the continuing seam inside a spread.
  EXPECT_EQ(spreads(), (std::vector<Spread>{{0, 1}, {1, 3}, {3, 4}}));
  EXPECT_FALSE(with(reader, [](Reader& r, fw::Context<Reader>& cx) {
    return update_spread_pairing(r, r.settings.get_untracked(cx));
  })) << "nothing it depends on changed";
  set(reader, [](ReaderSettings& s) { s.direction = ReadingDirection::RightToLeft; });
  // Now a page's left edge faces the next one's right, so the textured edges of pages 1 and 2 no
  // longer meet.
  EXPECT_NE(spreads(), (std::vector<Spread>{{0, 1}, {1, 3}, {3, 4}}))
      << "the other direction faces the other edges";
}

// A wide page splits the chapter into runs, each voting from its own first page: the second run
// starts on an odd page, so counting seams by their place in the chapter would pair it the
// other way.
TEST_F(ReaderStageTest, AWidePageSplitsThePairingIntoRunsVotedApart) {
  series.manifest.chapters.push_back(testing::chapter_of("c10", "10", {{"G", 10}}));
  auto reader = show("/read?source=mangadex&manga=m1&chapter=c10&page=1");
  with(reader, [](Reader& r, fw::Context<Reader>&) {
    // Wide by its file name, before its size is known.
    r.open->page_list->pages[4].image.value =
        records::PageImage::Remote{*url::parse("https://x.example/c10/05_w.jpg")};
    r.at_chapter_end = true;
    return 0;
  });
  // In the run 5..9: seams 5–6 and 7–8 differ, 6–7 continues, 8–9 is undecided.
  set_slot(reader, 5, edged(seam_edges(255, false, 255, false)));
  set_slot(reader, 6, edged(seam_edges(0, false, 0, true)));
  set_slot(reader, 7, edged(seam_edges(0, true, 255, false)));
  set_slot(reader, 8, edged(seam_edges(0, false, 0, false)));
  // Plain 0 against plain 0 gives no verdict, as equal flat edges fit side by side whether or not
  // the pages belong together.
  set_slot(reader, 9, edged(seam_edges(0, false, 0, false)));
  set(reader, [](ReaderSettings& s) {
    s.spread = SpreadMode::Auto;
    s.detect_wide_pages = true;
  });
  const auto spreads = [&] {
    return with(reader, [](Reader& r, fw::Context<Reader>& cx) {
      return compute_spreads(r, r.settings.get_untracked(cx));
    });
  };
  // Pages 0 to 3 have no edges and pair from the first; wide page 4 stands alone. In the last run
  // page 5 stands alone so that 6 and 7 share a spread, and 8 and 9 follow.
  EXPECT_EQ(spreads(),
            (std::vector<Spread>{{0, 2}, {2, 4}, {4, 5}, {5, 6}, {6, 8}, {8, 10}}));
}

// The seams are compared when a page's edges arrive or the direction changes, never on a frame
// that changed neither: a chapter of hundreds of pages would compare them all every frame.
TEST_F(ReaderStageTest, AutomaticPairingComparesSeamsOnlyWhenItsInputsChange) {
  series.manifest.chapters.push_back(testing::chapter_of("c4", "4", {{"G", 4}}));
  auto reader = show("/read?source=mangadex&manga=m1&chapter=c4&page=1");
  // Page 3 is left without edges for now, so that their arrival can be tried as a step below.
  for (std::uint32_t i : {0u, 1u, 2u})
    set_slot(reader, i, edged(seam_edges(128, false, 128, false)));
  set(reader, [](ReaderSettings& s) { s.spread = SpreadMode::Auto; });
  const auto idle_frames = [&] {
    // The counter takes no reader as an argument and may already hold earlier comparisons, so it
    // is read as a difference.
    const std::uint64_t before = pair_verdict_count();
    for (int i = 0; i < 100; ++i) {
      // The notification makes the reader due for a redraw each time; a frame with nothing to
      // redraw would not test the claim.
      change([](Reader&, fw::Context<Reader>& cx) { cx.notify(); });
      f.win.advance_clock(16ms);
    }
    return pair_verdict_count() - before;
  };
  // A count of zero would also come from a stage that was not drawn, so its presence is checked
  // first.
  ASSERT_TRUE(f.win.find(fw::ElementId("reader-stage")));
  EXPECT_EQ(idle_frames(), 0u);

  // One event and the number of seam comparisons it should cost.
  struct Step {
    const char* what;
    std::function<void()> change;
    std::uint64_t compared;
  };
  // Four pages have three seams, and a change of edges or direction compares all three again; a
  // page turn changes neither.
  const Step steps[] = {
      {"the last page's edges arrive",
       [&] { set_slot(reader, 3, edged(seam_edges(128, false, 128, false))); }, 3},
      {"the direction changes",
       [&] { set(reader, [](ReaderSettings& s) { s.direction = ReadingDirection::RightToLeft; }); },
       3},
      {"a page turn", [&] { f.win.keystroke("right"); }, 0},
  };
  for (const Step& step : steps) {
    const std::uint64_t before = pair_verdict_count();
    step.change();
    settle();
    EXPECT_EQ(pair_verdict_count() - before, step.compared) << step.what;
    EXPECT_EQ(idle_frames(), 0u) << "after " << step.what;
  }
}

TEST_F(ReaderStageTest, TheSpreadOnScreenIsNotSplitByALatePage) {
  auto reader = show(kStageChapter);
  const PageEdges plain = seam_edges(128, false, 128, false);
  for (std::uint32_t i : {4u, 7u, 8u, 9u}) set_slot(reader, i, edged(plain));
  // Page 6 has a textured left edge, but page 5 has no edges yet, so there is nothing for it to
  // continue.
  set_slot(reader, 6, edged(seam_edges(0, true, 128, false)));
  with(reader, [](Reader& r, fw::Context<Reader>&) {
    r.current_page = 6;
    return 0;
  });
  set(reader, [](ReaderSettings& s) { s.spread = SpreadMode::Auto; });
  const auto spreads = [&] {
    return with(reader, [](Reader& r, fw::Context<Reader>& cx) {
      return compute_spreads(r, r.settings.get_untracked(cx));
    });
  };
  // Index 3 is {6, 8} because the pairs run from page 0: {0, 2}, {2, 4}, {4, 6}, {6, 8}.
  ASSERT_EQ(spreads()[3], (Spread{6, 8}));
  // Page 5 arrives and continues into page 6: pairing from 5 would split 6 and 7.
  set_slot(reader, 5, edged(seam_edges(128, false, 0, true)));
  f.win.refresh();
  const auto now = spreads();
  // Looked up by value, since the spreads before it may be regrouped and its index may shift.
  EXPECT_NE(std::find(now.begin(), now.end(), Spread{6, 8}), now.end());
}

TEST_F(ReaderStageTest, AutomaticPairingWithoutVerdictsPairsFromTheFirstPage) {
  series.manifest.chapters.push_back(testing::chapter_of("c4", "4", {{"G", 4}}));
  auto reader = show("/read?source=mangadex&manga=m1&chapter=c4&page=1");
  set(reader, [](ReaderSettings& s) { s.spread = SpreadMode::Auto; });
  // No slot has edges here, so no vote moves the pairs off the first page.
  EXPECT_EQ(with(reader,
                 [](Reader& r, fw::Context<Reader>& cx) {
                   return compute_spreads(r, r.settings.get_untracked(cx));
                 }),
            (std::vector<Spread>{{0, 2}, {2, 4}}));
}

}  // namespace
}  // namespace velpra::ui::reader
