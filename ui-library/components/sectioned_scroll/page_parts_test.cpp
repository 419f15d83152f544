#include "ui-library/components/sectioned_scroll/page_parts.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/element/text.h"
#include "framework/window/testing/test_window.h"
#include "ui-library/testing/frames.h"

namespace vorl::components {
namespace {

// What one part keeps for itself.
struct PartOwnState {
  int value = 0;
};

// A page of `parts` parts of 100 px; each part shows the page's version and keeps a state of its
// own.
struct CountingPage {
  std::size_t parts = 3;
  int version = 0;
  float header_height = 30;
  std::vector<std::optional<float>>* widths_rendered = nullptr;
  std::map<std::size_t, fw::EntityId> own_states;

  std::size_t part_count(std::optional<float>, fw::Context<CountingPage>&) const { return parts; }
  fw::AnyElement render_part(std::size_t index, std::optional<float> width, fw::Window& window,
                             fw::Context<CountingPage>& cx) {
    if (widths_rendered) widths_rendered->push_back(width);
    own_states[index] =
        window
            .with_keyed_state<PartOwnState>(fw::ElementId("own", static_cast<std::int64_t>(index)),
                                            cx.app(), PartOwnState{})
            .id();
    return fw::AnyElement(fw::div()
                              .id(fw::ElementId("part", static_cast<std::int64_t>(index)))
                              .h(fw::px(100))
                              .child(fw::text("v" + std::to_string(version))));
  }
};
static_assert(SectionedPage<CountingPage>);

struct PageWindow {
  fw::TestApp t;
  fw::Entity<CountingPage> page = t.app().new_entity<CountingPage>(CountingPage{});
  std::vector<fw::EntityId> last_views;
  std::vector<std::optional<float>> header_widths;
  float width = 400;
  std::optional<fw::testing::TestWindow> win;

  PageWindow() {
    win.emplace(t, fw::Size{width, 300}, [this](fw::Window& w, fw::App& app) -> fw::AnyElement {
      auto builder = page_sections(page);
      SectionedScroll scroll("home-sections");
      scroll.style.width = fw::layout::percent(100);
      scroll.style.height = fw::px(250);
      scroll.sections = std::make_shared<const SectionsBuilder>(
          [this, builder](const fw::ElementId& id, std::optional<float> wd, fw::Window& win_,
                          fw::App& a) {
            auto views = builder(id, wd, win_, a);
            last_views.clear();
            for (const auto& v : views) last_views.push_back(v.entity_id());
            return views;
          });
      auto header_render = std::make_shared<const std::function<fw::AnyElement(
          CountingPage&, std::optional<float>, fw::Window&, fw::Context<CountingPage>&)>>(
          [this](CountingPage& p, std::optional<float> wd, fw::Window&,
                 fw::Context<CountingPage>&) {
            header_widths.push_back(wd);
            return fw::AnyElement(fw::div().id("header-body").h(fw::px(p.header_height)));
          });
      (void)w;
      (void)app;
      return fw::AnyElement(
          fw::div()
              .size_full()
              .flex_col()
              .child(fw::AnyElement(PagePart<CountingPage>{"home-header", page, header_render}))
              .child(fw::AnyElement(std::move(scroll))));
    });
    settle();
  }
  void settle() { ASSERT_TRUE(vorl::testing::frames_until_quiescent(*win)); }
  std::uint64_t renders(std::size_t part) { return win->window().render_count(last_views[part]); }
};

TEST(PageParts, PartViewsKeepTheirEntitiesAsTheCountChanges) {
  PageWindow pw;
  ASSERT_EQ(pw.last_views.size(), 3u);
  const auto first = pw.last_views;
  pw.page.update(pw.t.app(), [](CountingPage& p, fw::Context<CountingPage>& cx) {
    p.parts = 5;
    cx.notify();
  });
  pw.settle();
  ASSERT_EQ(pw.last_views.size(), 5u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(pw.last_views[i], first[i]) << i;
  const auto grown = pw.last_views;
  pw.page.update(pw.t.app(), [](CountingPage& p, fw::Context<CountingPage>& cx) {
    p.parts = 3;
    cx.notify();
  });
  pw.settle();
  EXPECT_EQ(pw.last_views, first);
  EXPECT_FALSE(pw.t.app().entity_alive(grown[4]));
  // A page with nothing to show: an empty list, every part view let go.
  pw.page.update(pw.t.app(), [](CountingPage& p, fw::Context<CountingPage>& cx) {
    p.parts = 0;
    cx.notify();
  });
  pw.settle();
  EXPECT_TRUE(pw.last_views.empty());
  pw.t.run_until_parked();
  for (const auto id : first) EXPECT_FALSE(pw.t.app().entity_alive(id));
}

TEST(PageParts, WidthChangesRedrawEachPartOnceAndThePageRedrawsVisibleParts) {
  PageWindow pw;
  const auto before0 = pw.renders(0);
  // A page notification redraws the visible parts, which read the page.
  pw.page.update(pw.t.app(), [](CountingPage& p, fw::Context<CountingPage>& cx) {
    p.version = 7;
    cx.notify();
  });
  pw.settle();
  EXPECT_EQ(pw.renders(0), before0 + 1);
  bool shows_new = false;
  for (const auto& p : pw.win->window().scene().primitives) {
    if (const auto* text = std::get_if<fw::PaintText>(&p.kind)) shows_new |= text->text == "v7";
  }
  EXPECT_TRUE(shows_new);

  // A new content width updates each part view once; the same width again updates none.
  std::map<fw::EntityId, int> updates;
  auto sub = pw.t.app().observe_notifications([&](fw::EntityId id, fw::App&) { ++updates[id]; });
  pw.win->resize({500, 300});
  pw.settle();
  for (auto id : pw.last_views) EXPECT_EQ(updates[id], 1);
  updates.clear();
  pw.win->resize({500, 310});
  pw.settle();
  for (auto id : pw.last_views) EXPECT_EQ(updates[id], 0);
}

TEST(PageParts, APartsOwnStateRedrawsThatPartAlone) {
  PageWindow pw;
  const auto before = std::vector{pw.renders(0), pw.renders(1), pw.renders(2)};
  pw.t.app().notify(pw.page.read(pw.t.app()).own_states.at(1));
  pw.settle();
  EXPECT_EQ(pw.renders(0), before[0]);
  EXPECT_EQ(pw.renders(1), before[1] + 1);
  EXPECT_EQ(pw.renders(2), before[2]);
}

TEST(PageParts, TheHeaderPartNeverGetsAWidthAndFollowsItsHeight) {
  PageWindow pw;
  ASSERT_FALSE(pw.header_widths.empty());
  for (const auto& w : pw.header_widths) EXPECT_FALSE(w);
  EXPECT_EQ(pw.win->find("home-header")->size.height, 30.0f);
  // A taller header reports its height and the page lays it out anew; an equal one settles.
  pw.page.update(pw.t.app(), [](CountingPage& p, fw::Context<CountingPage>& cx) {
    p.header_height = 50;
    cx.notify();
  });
  pw.settle();
  EXPECT_EQ(pw.win->find("home-header")->size.height, 50.0f);
  EXPECT_EQ(pw.win->find(fw::ElementId("part", 0))->origin.y, 50.0f);
  for (const auto& w : pw.header_widths) EXPECT_FALSE(w);
}

TEST(PageParts, APartWhosePageIsGoneRendersAnEmptyBlock) {
  fw::TestApp t;
  std::optional<fw::Entity<CountingPage>> page = t.app().new_entity<CountingPage>(CountingPage{});
  auto renderer = std::make_shared<const std::function<fw::AnyElement(
      CountingPage&, std::optional<float>, fw::Window&, fw::Context<CountingPage>&)>>(
      [](CountingPage& p, std::optional<float> w, fw::Window& win, fw::Context<CountingPage>& cx) {
        return p.render_part(0, w, win, cx);
      });
  auto part = t.app().new_entity<PartView<CountingPage>>(
      PartView<CountingPage>{std::nullopt, page->downgrade(), renderer});
  fw::testing::TestWindow win(t, {200, 200}, [&](fw::Window&, fw::App&) -> fw::AnyElement {
    return fw::AnyView(part).into_element();
  });
  EXPECT_TRUE(win.find(fw::ElementId("part", 0)));
  page.reset();
  t.run_until_parked();
  win.refresh();
  EXPECT_FALSE(win.find(fw::ElementId("part", 0)));
}

TEST(PageParts, APageSwappedForANewInstanceDrawsTheNewOnesHeaderAndParts) {
  PageWindow pw;
  const auto old_views = pw.last_views;
  // The route opened again: a new page under the same ids, the old one released in that frame.
  pw.page = pw.t.app().new_entity<CountingPage>(CountingPage{.version = 9, .header_height = 44});
  pw.t.run_until_parked();
  pw.win->refresh();
  pw.settle();
  ASSERT_EQ(pw.last_views.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_NE(pw.last_views[i], old_views[i]) << i;
  EXPECT_TRUE(pw.win->find(fw::ElementId("part", 0)));
  EXPECT_EQ(pw.win->find("home-header")->size.height, 44.0f);
  bool shows_new = false;
  for (const auto& p : pw.win->window().scene().primitives) {
    if (const auto* text = std::get_if<fw::PaintText>(&p.kind)) shows_new |= text->text == "v9";
  }
  EXPECT_TRUE(shows_new);
}

TEST(PageParts, PartHeightReports) {
  std::optional<float> cell;
  EXPECT_TRUE(record_measured_extent(cell, 40));
  EXPECT_FALSE(record_measured_extent(cell, 40));
  EXPECT_TRUE(record_measured_extent(cell, 40.5f));
  EXPECT_EQ(cell, 40.5f);
}

}  // namespace
}  // namespace vorl::components

namespace vorl::components {
namespace {

// The view of a window showing `page`'s parts in a scroll 250 px high with 100 px of overscan.
// While `*shown` is false (when given) the window shows nothing.
template <class P>
auto scrolled_parts(const char* id, const fw::Entity<P>& page, ScrollAreaHandle& handle,
                    const bool* shown = nullptr) {
  return [id, page, &handle, shown](fw::Window& w, fw::App& app) {
    if (shown && !*shown) return fw::AnyElement(fw::div());
    SectionedScroll scroll(id);
    scroll.style.width = fw::layout::percent(100);
    scroll.style.height = fw::px(250);
    scroll.overscan = 100;
    return std::move(scroll)
        .with_handle(handle)
        .builder(page_sections(page))
        .render(w, app);
  };
}

// A page of thousands of parts: only the parts near the viewport render, every other part is an
// empty block of its own height, and the scroll extent still counts every part.
TEST(PageParts, ALongPageRendersAndLaysOutOnlyWhatIsNearTheViewport) {
  fw::TestApp t;
  fw::Entity<CountingPage> page = t.app().new_entity<CountingPage>(CountingPage{});
  ScrollAreaHandle handle;
  fw::testing::TestWindow win(t, fw::Size{400, 300}, scrolled_parts("long-sections", page, handle));
  const auto blocks = [&] {
    std::size_t n = 0;
    for (const auto& [id, bounds] : win.window().drawn_elements()) n += id.path.size() > 0;
    return n;
  };
  ASSERT_TRUE(vorl::testing::frames_until_quiescent(win));
  page.update(t.app(), [](CountingPage& p, fw::Context<CountingPage>& cx) {
    p.parts = 5000;
    p.own_states.clear();
    cx.notify();
  });
  ASSERT_TRUE(vorl::testing::frames_until_quiescent(win));
  const auto rendered = [&] { return page.read(t.app()).own_states.size(); };
  // Not measured yet, every new part is built once to be measured; the frames after build only
  // those in reach.
  EXPECT_EQ(rendered(), 5000u);
  EXPECT_FLOAT_EQ(handle.scroll_handle().max_offset().height, 5000 * 100.0f - 250);
  const std::size_t drawn_at_top = blocks();
  page.update(t.app(), [](CountingPage& p, fw::Context<CountingPage>&) { p.own_states.clear(); });
  handle.scroll_handle().set_offset({0, -250'000});
  win.refresh();
  ASSERT_TRUE(vorl::testing::frames_until_quiescent(win));
  EXPECT_TRUE(win.find(fw::ElementId("part", 2500)).has_value());
  EXPECT_FALSE(win.find(fw::ElementId("part", 100)).has_value());
  // The parts drawn in the middle are the few in view, not the 2,500 scrolled past.
  EXPECT_LE(rendered(), 32u);
  EXPECT_LE(blocks(), drawn_at_top + 64);
}

}  // namespace
}  // namespace vorl::components
