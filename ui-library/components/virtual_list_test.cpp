/*
 * Checks a virtual list that keeps views just for the rows in view, first through its plain range
 * and height functions, then as a rendered list in a test window. The rendered tests share a
 * fixture whose draw callback rebuilds the list from the fixture's fields, so a test changes a
 * field or the scroll position, refreshes, and reads which keys the cache still holds. Rows are 20
 * high in a 200-high window, so ten views are expected when the scroll position sits on a row
 * boundary.
 */
#include "ui-library/components/virtual_list.h"

#include <gtest/gtest.h>

#include "framework/app/test_app.h"
#include "framework/window/testing/test_window.h"
#include "ui-library/components/scroll_spring.h"

namespace vorl::components {
namespace {

using namespace std::chrono_literals;
using fw::testing::TestWindow;

TEST(VirtualScrollArea, VisibleItemsTable) {
  struct Case {
    const char* name;
    std::size_t count;
    std::optional<float> first;
    float position, viewport;
    // Half-open, and counted in items, so a header is item 0 and is included in `count`. With a
    // 50-high header and position 60, the view covers 60 to 160; item 1 spans 50 to 70 and item 6
    // starts at 150, which gives {1, 7}.
    ItemRange range;
  } cases[] = {
      {"top", 100, std::nullopt, 0, 100, {0, 5}},
      {"part rows at both edges", 100, std::nullopt, 10, 100, {0, 6}},
      {"near the end", 100, std::nullopt, 1950, 100, {97, 100}},
      {"header shows first", 100, 50.0f, 0, 100, {0, 4}},
      {"header scrolled away", 100, 50.0f, 60, 100, {1, 7}},
      {"nothing", 0, 50.0f, 0, 100, {}},
      {"only the header", 1, 50.0f, 0, 100, {0, 1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(visible_items(c.count, 20, c.first, c.position, c.viewport), c.range) << c.name;
  }
}

TEST(VirtualScrollArea, AHeaderHasItsOwnHeightAndEveryOtherItemTheRowHeight) {
  const auto sizes = virtual_list_item_height(40, 28);
  for (const std::size_t i : {1u, 2u, 1000u}) EXPECT_EQ((*sizes)(i, 0), 28) << i;
  EXPECT_EQ((*sizes)(0, 0), 40);
  // A header height of zero is kept as zero and does not fall back to the row height.
  EXPECT_EQ((*virtual_list_item_height(0, 28))(0, 0), 0);
}

// A row view that counts how many were made.
struct Row {
  std::size_t index = 0;
  fw::AnyElement render(fw::Window&, fw::Context<Row>&) {
    fw::Div d;
    d.id(fw::ElementId("row", static_cast<std::int64_t>(index)));
    d.style().height = fw::layout::px(20);
    return d;
  }
};

struct Fixture {
  fw::TestApp t;
  // Shared with the list on each render, so the tests can see which views the last frame kept.
  std::shared_ptr<RowCache<std::size_t, Row>> cache =
      std::make_shared<RowCache<std::size_t, Row>>();
  std::size_t count = 1000;
  bool with_header = false;
  std::size_t key_base = 0;
  int made = 0;
  ScrollAreaHandle area;
  // Initialised from `area`, so it must stay declared after it.
  fw::ScrollHandle handle = area.scroll_handle();
  // Declared last so that it is destroyed first: its draw callback captures `this` and reads the
  // members above.
  std::optional<TestWindow> win;
  Fixture(std::size_t n = 1000, bool header = false) : count(n), with_header(header) {
    win.emplace(t, fw::Size{300, 200}, [this](fw::Window& w, fw::App& a) -> fw::AnyElement {
      VirtualList<std::size_t, Row> list;
      list.id = "list";
      list.style.width = fw::layout::px(300);
      list.style.height = fw::layout::px(200);
      list.cache = cache;
      list.count = count;
      list.row_height = 20;
      list.scroll_handle = area;
      // Read again on each render and captured by value, so a new `key_base` takes effect at the
      // next refresh.
      std::size_t base = key_base;
      list.key = std::make_shared<std::function<std::size_t(std::size_t)>>(
          [base](std::size_t r) { return r + base; });
      list.row = std::make_shared<std::function<Row(std::size_t, fw::Context<Row>&)>>(
          [this](std::size_t r, fw::Context<Row>&) {
            ++made;
            return Row{r};
          });
      if (with_header) {
        list.header = std::pair(50.0f, std::make_shared<std::function<fw::AnyElement()>>([] {
                                  fw::Div h;
                                  h.id("header");
                                  h.style().height = fw::layout::px(50);
                                  return fw::AnyElement(std::move(h));
                                }));
      }
      return std::move(list).render(w, a);
    });
    win->draw();
    win->window().refresh();
    win->draw();  // the area's bounds are known from the first layout
  }
  fw::Entity<Row> view_of(std::size_t key) { return cache->views.at(key); }
};

TEST(VirtualList, RowsLiveWhileInView) {
  Fixture f;
  EXPECT_EQ(f.cache->views.size(), 10u);
  auto first = f.view_of(3);
  f.win->refresh();
  EXPECT_EQ(f.view_of(3).id(), first.id());  // same object across re-renders
  // One row of scrolling builds at most one view and drops at most one.
  int made = f.made;
  // One row down: rows 1 to 10 are now in view, so row 0 leaves and row 10 enters.
  set_scroll_position(f.handle, 0, 20);
  f.win->refresh();
  EXPECT_LE(f.made - made, 1);
  EXPECT_FALSE(f.cache->views.contains(0));
  EXPECT_EQ(f.cache->views.size(), 10u);
  // Scrolled far away and back: row 3 is built afresh.
  set_scroll_position(f.handle, 0, 5000);
  // Position 5000 puts rows 250 to 259 in view, far from row 3.
  f.win->refresh();
  EXPECT_FALSE(f.cache->views.contains(3));
  set_scroll_position(f.handle, 0, 0);
  f.win->refresh();
  EXPECT_NE(f.view_of(3).id(), first.id());
}

TEST(VirtualList, HeaderComesFirstAtItsOwnHeight) {
  Fixture f(1000, true);
  auto header = f.win->find("header");
  ASSERT_TRUE(header);
  EXPECT_EQ(header->size.height, 50);
  auto row0 = f.win->find(fw::ElementId("row", 0));
  ASSERT_TRUE(row0);
  EXPECT_EQ(row0->origin.y, header->origin.y + 50);
  // A header without rows must still be drawn, and must not put a view in the row cache.
  Fixture empty(0, true);
  EXPECT_TRUE(empty.win->find("header"));
  EXPECT_TRUE(empty.cache->views.empty());
}

TEST(VirtualList, NewKeysReplaceEveryVisibleViewInOneFrame) {
  Fixture f;
  auto old = f.view_of(0);
  f.key_base = 10000;
  f.win->refresh();
  // Ten views, with no key below 10000, means the old ones left in the same frame that built the
  // new ones.
  EXPECT_EQ(f.cache->views.size(), 10u);
  for (const auto& [key, view] : f.cache->views) EXPECT_GE(key, 10000u);
}

TEST(VirtualList, WheelScrollsTheList) {
  Fixture f;
  f.win->scroll({100, 100}, {fw::ScrollDelta::Kind::Lines, {0, -3}});
  // Steps the clock by 100 frames of 16 ms, 1.6 seconds in all, so that an animated scroll has
  // time to move past row 0.
  for (int i = 0; i < 100; ++i) f.win->advance_clock(16ms);
  EXPECT_GT(scroll_position(f.handle, 0), 0);
  EXPECT_FALSE(f.cache->views.contains(0));
}

// The list is a scroll area: Tab reaches it, and the keys scroll it from there.
TEST(VirtualList, TabReachesTheListAndTheKeysScrollIt) {
  Fixture f;
  f.win->keystroke("tab");
  f.win->keystroke("pagedown");
  for (int i = 0; i < 100; ++i) f.win->advance_clock(16ms);
  EXPECT_GT(scroll_position(f.handle, 0), 0);
  EXPECT_FALSE(f.cache->views.contains(0));
}

TEST(VirtualListDeathTest, NeedsARowBuilder) {
  // This style runs the death test in a freshly started process instead of carrying on from a bare
  // fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  fw::TestApp t;
  fw::Window w(t.app());
  VirtualList<std::size_t, Row> list;
  list.id = "list";
  // The id and cache are set, so the missing `row` is what the expected message reports.
  list.cache = std::make_shared<RowCache<std::size_t, Row>>();
  EXPECT_DEATH((void)std::move(list).render(w, t.app()), "VirtualList needs `row`");
}

}  // namespace
}  // namespace vorl::components
