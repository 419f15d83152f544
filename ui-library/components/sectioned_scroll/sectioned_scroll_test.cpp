#include "ui-library/components/sectioned_scroll/sectioned_scroll.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/element/text.h"
#include "framework/window/testing/test_window.h"
#include "ui-library/components/scrolling.h"
#include "ui-library/testing/frames.h"

namespace vorl::components {
namespace {

// Text typed into a field of a section: kept in keyed state, as a field keeps its text.
struct TypedText {
  std::string text;
};

// One section: a block of `height` px with a focusable field that takes typed letters and an
// inner scroller.
struct Section {
  std::int64_t index = 0;
  float height = 300;
  fw::FocusHandle field_focus;
  fw::ScrollHandle inner;
  std::optional<fw::EntityId> typed_id;  // the field's kept state, as last drawn
  fw::AnyElement render(fw::Window& window, fw::Context<Section>& cx) {
    auto typed =
        window.with_keyed_state<TypedText>(fw::ElementId("typed", index), cx.app(), TypedText{});
    typed_id = typed.id();
    auto field = fw::div()
                     .id(fw::ElementId("field", index))
                     .h(fw::px(20))
                     .track_focus(field_focus)
                     .on_key_down([typed](const fw::KeyDownEvent& e, fw::Window&, fw::App& app) {
                       if (!e.keystroke.key_char) return;
                       typed.update(app, [&](TypedText& t, fw::Context<TypedText>& c) {
                         t.text += *e.keystroke.key_char;
                         c.notify();
                       });
                     })
                     .child(fw::text(typed.read(cx.app()).text));
    fw::Div scroller =
        make_scrollable(fw::Div(fw::div()
                                    .id(fw::ElementId("inner", index))
                                    .h(fw::px(60))
                                    .child(fw::AnyElement(fw::div().h(fw::px(400))))),
                        0, window, &inner);
    return fw::AnyElement(fw::div()
                              .id(fw::ElementId("sec", index))
                              .h(fw::px(height))
                              .flex_col()
                              .child(fw::AnyElement(std::move(field)))
                              .child(fw::AnyElement(std::move(scroller))));
  }
};

struct PageFixture {
  fw::TestApp t;
  std::vector<fw::Entity<Section>> sections;
  std::optional<float> gap;
  float overscan = 100;
  ScrollAreaHandle handle;
  bool own_handle = false;  // leave the handle to the sectioned scroll
  std::vector<std::optional<float>> widths_seen;
  bool shown = true;
  std::optional<fw::testing::TestWindow> win;

  explicit PageFixture(std::size_t n = 10, float height = 300) {
    for (std::size_t i = 0; i < n; ++i) {
      sections.push_back(
          t.app().new_entity<Section>(Section{static_cast<std::int64_t>(i), height}));
    }
  }
  // With `one_frame`, the page comes into a shown window and only its first frame is drawn.
  void open(bool accessibility = false, bool one_frame = false) {
    shown = !one_frame;
    win.emplace(t, fw::Size{400, 300}, [this](fw::Window&, fw::App&) -> fw::AnyElement {
      if (!shown) return fw::AnyElement(fw::div());
      SectionedScroll scroll("home-sections");
      scroll.style.width = fw::layout::percent(100);
      scroll.style.height = fw::layout::percent(100);
      scroll.gap = gap;
      scroll.overscan = overscan;
      if (!own_handle) scroll.handle = handle;
      scroll.sections = std::make_shared<const SectionsBuilder>(
          [this](const fw::ElementId&, std::optional<float> width, fw::Window&, fw::App&) {
            widths_seen.push_back(width);
            std::vector<fw::AnyView> views;
            for (const auto& s : sections) views.emplace_back(s);
            return views;
          });
      return fw::AnyElement(fw::div().size_full().child(fw::AnyElement(std::move(scroll))));
    });
    if (accessibility) {
      win->window().set_accessibility_active(true);
      win->draw();
    }
    if (one_frame) {
      shown = true;
      win->window().refresh();
      win->window().draw(t.app());
      return;
    }
    settle();
  }
  void settle() { ASSERT_TRUE(vorl::testing::frames_until_quiescent(*win)); }
  // Wheel steps of `dy` px down the page (up when negative), as a user scrolls: unlike
  // `scroll_to`, no refresh draws everything anew.
  void wheel(float dy, int steps = 1) {
    for (int k = 0; k < steps; ++k) {
      win->scroll({200, 150}, fw::ScrollDelta{fw::ScrollDelta::Kind::Pixels, {0, -dy}});
      settle();
    }
  }
  void scroll_to(float y) {
    handle.scroll_handle().set_offset({0, -y});
    win->refresh();
    settle();
  }
  // The section blocks drawn (built or placeholders), top to bottom.
  std::vector<fw::Bounds> blocks() {
    std::vector<fw::Bounds> out;
    for (const auto& [id, bounds] : win->window().drawn_elements()) {
      const auto* named = std::get_if<fw::ElementId::Named>(&id.path.back().value());
      if (named && named->name == "section") out.push_back(bounds);
    }
    std::sort(out.begin(), out.end(),
              [](const fw::Bounds& a, const fw::Bounds& b) { return a.origin.y < b.origin.y; });
    return out;
  }
  void set_height(std::size_t i, float height) {
    sections[i].update(t.app(), [&](Section& s, fw::Context<Section>& cx) {
      s.height = height;
      cx.notify();
    });
    settle();
  }
  // Whether the last frame painted the text.
  bool shows(const std::string& text) {
    for (const auto& p : win->window().scene().primitives) {
      if (const auto* t = std::get_if<fw::PaintText>(&p.kind); t && t->text == text) return true;
    }
    return false;
  }
  std::set<std::int64_t> built() {
    std::set<std::int64_t> out;
    for (const auto& [id, bounds] : win->window().drawn_elements()) {
      const auto* named = std::get_if<fw::ElementId::Named>(&id.path.back().value());
      if (named && named->name == "sec") out.insert(named->key);
    }
    return out;
  }
};

std::set<std::int64_t> span(std::int64_t a, std::int64_t b) {
  std::set<std::int64_t> out;
  for (auto i = a; i <= b; ++i) out.insert(i);
  return out;
}

TEST(SectionedScroll, FirstFrameBuildsEverySectionThenOnlyThoseNearTheViewport) {
  PageFixture f;
  f.open();
  for (const auto& s : f.sections) EXPECT_GE(f.win->window().render_count(s.id()), 1u);
  // 300 px sections, a 300 px viewport and 100 px of overscan: sections 0 and 1.
  EXPECT_EQ(f.built(), span(0, 1));
  // Placeholders keep the full extent.
  EXPECT_EQ(f.handle.scroll_handle().max_offset().height, 10 * 300.0f - 300);
  f.scroll_to(1500);
  EXPECT_EQ(f.built(), span(4, 6));
}

// Before the scroll area is laid out its viewport is 0: the first frame builds every section,
// whatever the overscan, and the frames after it only those in reach.
TEST(SectionedScroll, TheFirstFrameBuildsEverySectionWhateverTheOverscan) {
  for (const float overscan : {0.0f, 100.0f}) {
    PageFixture f(40, 100);
    f.overscan = overscan;
    f.open(false, true);
    EXPECT_EQ(f.built(), span(0, 39)) << overscan;
    f.settle();
    EXPECT_EQ(f.built(), span(0, overscan > 0 ? 4 : 3)) << overscan;
    EXPECT_EQ(f.handle.scroll_handle().max_offset().height, 40 * 100.0f - 300);
  }
}

TEST(SectionedScroll, AccessibilityBuildsEverySection) {
  PageFixture f;
  f.open(true);
  EXPECT_EQ(f.built(), span(0, 9));
}

TEST(SectionedScroll, TheFocusedSectionAndItsNeighboursStayBuiltOthersKeepTheirHeights) {
  PageFixture f;
  // Section i is 200 + 20 i px high and starts at 200 i + 10 i (i - 1).
  for (std::size_t i = 0; i < f.sections.size(); ++i) {
    f.sections[i].update(f.t.app(), [&](Section& s, fw::Context<Section>&) {
      s.height = 200 + 20 * static_cast<float>(i);
    });
  }
  f.open();
  f.scroll_to(1200);
  ASSERT_EQ(f.built(), span(4, 6));
  f.sections[5].read(f.t.app()).field_focus.focus(f.win->window());
  f.settle();
  f.scroll_to(2600);  // the end: 8 and 9 are near the viewport
  EXPECT_EQ(f.built(), (std::set<std::int64_t>{4, 5, 6, 8, 9}));
  // Built or not, every block keeps its section's measured height.
  const auto blocks = f.blocks();
  ASSERT_EQ(blocks.size(), 10u);
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    EXPECT_EQ(blocks[i].size.height, 200 + 20 * static_cast<float>(i)) << i;
  }
}

TEST(SectionedScroll, AMeasuredSectionThatChangesHeightMovesTheOnesAfterIt) {
  PageFixture f;
  f.open();
  for (float h : {500.0f, 100.0f}) {
    f.set_height(1, h);
    const auto blocks = f.blocks();
    EXPECT_EQ(blocks[1].size.height, h);
    EXPECT_EQ(blocks[2].origin.y - blocks[1].origin.y, h);
    EXPECT_EQ(f.handle.scroll_handle().max_offset().height, 9 * 300.0f + h - 300);
  }
}

TEST(SectionedScroll, WheelScrollingWithItsOwnHandleBuildsTheSectionsScrolledTo) {
  PageFixture f;
  f.own_handle = true;
  f.open();
  ASSERT_EQ(f.built(), span(0, 1));
  for (int step = 0; step < 13; ++step) {
    f.win->scroll({200, 150}, fw::ScrollDelta{fw::ScrollDelta::Kind::Pixels, {0, -120}});
  }
  f.win->advance_clock(std::chrono::seconds(2));
  f.settle();
  const auto built = f.built();
  // The wheel took the page some 1000 px down: the first sections are placeholders now.
  EXPECT_FALSE(built.contains(0));
  EXPECT_FALSE(built.contains(1));
  // Every block in view is its section drawn in full, not a placeholder.
  const auto blocks = f.blocks();
  int in_view = 0;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (blocks[i].origin.y < 300 && blocks[i].origin.y + blocks[i].size.height > 0) {
      ++in_view;
      EXPECT_TRUE(built.contains(static_cast<std::int64_t>(i))) << i;
    }
  }
  EXPECT_GE(in_view, 1);
}

// A press inside a section where nothing takes the focus focuses the scroll area, so its keys
// act, Space too; a press on a field keeps the focus there, and Space with it.
TEST(SectionedScroll, APressInASectionHandsTheAreaItsKeys) {
  PageFixture f;
  f.open();
  const auto offset = [&] {
    for (int i = 0; i < 200; ++i) f.win->advance_clock(std::chrono::milliseconds(16));
    f.settle();
    return f.handle.scroll_handle().offset().y;
  };
  const struct Step {
    const char* key;
    float offset;  // after the key, from 0
  } steps[] = {{"pagedown", -255}, {"space", -510},   {"shift-space", -255},
               {"end", -2700},     {"pageup", -2445}, {"home", 0}};
  f.win->click({200, 200});  // below the field and the inner scroller of section 0
  for (const Step& step : steps) {
    f.win->keystroke(step.key);
    EXPECT_NEAR(offset(), step.offset, 0.5f) << step.key;
  }
  f.win->click(f.win->center_of(fw::ElementId("field", 0)));
  f.win->keystroke("space");
  EXPECT_NEAR(offset(), 0, 0.5f) << "the field keeps Space";
  f.win->keystroke("end");
  EXPECT_NEAR(offset(), -2700, 0.5f);
}

TEST(SectionedScroll, GapsCountInTheOffsets) {
  struct Case {
    std::optional<float> gap;
    float extent;
    std::set<std::int64_t> built_at_1500;
  } cases[] = {{std::nullopt, 3000, {4, 5, 6}}, {0.0f, 3000, {4, 5, 6}}, {16.0f, 3144, {4, 5, 6}}};
  for (const auto& c : cases) {
    PageFixture f;
    f.gap = c.gap;
    f.open();
    EXPECT_EQ(f.handle.scroll_handle().max_offset().height, c.extent - 300) << c.gap.value_or(-1);
    f.scroll_to(1500);
    EXPECT_EQ(f.built(), c.built_at_1500) << c.gap.value_or(-1);
  }
  // With 16 px gaps section 5 starts at 5 × 316: just past a window that ends at 1579.
  PageFixture f;
  f.gap = 16;
  f.overscan = 0;
  f.open();
  f.scroll_to(1279);
  EXPECT_EQ(f.built(), span(4, 4));
}

TEST(SectionedScroll, TypedTextAndInnerScrollSurviveBeingScrolledAway) {
  PageFixture f;
  f.open();
  f.scroll_to(600);
  ASSERT_TRUE(f.built().contains(2));
  f.sections[2].read(f.t.app()).field_focus.focus(f.win->window());
  f.win->type_text("kept");
  f.win->scroll(f.win->center_of(fw::ElementId("inner", 2)),
                fw::ScrollDelta{fw::ScrollDelta::Kind::Pixels, {0, -120}});
  f.win->advance_clock(std::chrono::seconds(2));
  const float inner_offset = f.sections[2].read(f.t.app()).inner.offset().y;
  ASSERT_LT(inner_offset, 0.0f);
  f.win->window().focus(fw::FocusHandle());  // focus elsewhere, so the section may go
  f.scroll_to(2700);
  ASSERT_FALSE(f.built().contains(2));
  f.scroll_to(600);
  ASSERT_TRUE(f.built().contains(2));
  EXPECT_EQ(f.sections[2].read(f.t.app()).inner.offset().y, inner_offset);
  EXPECT_TRUE(f.shows("kept"));
}

TEST(SectionedScroll, ANewViewDropsTheOldStashAndIsBuiltUntilMeasured) {
  PageFixture f;
  f.open();
  f.scroll_to(600);
  f.sections[2].read(f.t.app()).field_focus.focus(f.win->window());
  f.win->type_text("old");
  f.win->window().focus(fw::FocusHandle());
  const auto old_typed = *f.sections[2].read(f.t.app()).typed_id;
  f.scroll_to(1500);
  ASSERT_EQ(f.built(), span(4, 6));
  f.t.run_until_parked();
  ASSERT_TRUE(f.t.app().entity_alive(old_typed));  // kept in the stash
  // A new view at index 2, far from the viewport: its slot forgets the height, so the next frame
  // builds it in full and measures it; from then on it is a placeholder of its own height.
  f.sections[2] = f.t.app().new_entity<Section>(Section{2, 200});
  f.win->window().refresh();
  f.t.update([&](fw::App& app) { f.win->window().draw(app); });  // one frame only
  EXPECT_TRUE(f.built().contains(2));
  EXPECT_EQ(f.win->window().render_count(f.sections[2].id()), 1u);
  for (const auto& p : f.win->window().scene().primitives) {
    if (const auto* text = std::get_if<fw::PaintText>(&p.kind)) {
      EXPECT_NE(text->text, "old");
    }
  }
  f.settle();
  EXPECT_FALSE(f.built().contains(2));
  EXPECT_EQ(f.handle.scroll_handle().max_offset().height, 9 * 300.0f + 200 - 300);
  f.t.run_until_parked();
  EXPECT_FALSE(f.t.app().entity_alive(old_typed));
}

TEST(SectionedScroll, SlotsFollowTheirViews) {
  PageFixture f(5);
  f.open();
  f.scroll_to(1200);
  ASSERT_EQ(f.built(), span(3, 4));
  // A new view at index 3, in view: built though not measured yet, then measured at its own
  // height.
  f.sections[3] = f.t.app().new_entity<Section>(Section{3, 200});
  f.win->refresh();
  EXPECT_GE(f.win->window().render_count(f.sections[3].id()), 1u);
  f.settle();
  EXPECT_EQ(f.handle.scroll_handle().max_offset().height, 4 * 300.0f + 200 - 300);
  // Shrinking to three sections drops the last slots; the extent follows.
  f.sections.erase(f.sections.begin() + 3, f.sections.end());
  f.win->refresh();
  f.settle();
  EXPECT_EQ(f.handle.scroll_handle().max_offset().height, 3 * 300.0f - 300);
}

// A page of a thousand parts whose count grows at once (a large library once its width is
// known): the frame after builds every new section to measure it, the next only those in reach.
TEST(SectionedScroll, AThousandNewSectionsAreBuiltOnceThenOnlyThoseInReach) {
  PageFixture f(1, 0);
  f.open();
  for (std::int64_t i = 1; i < 1000; ++i) {
    f.sections.push_back(f.t.app().new_entity<Section>(Section{i, 300}));
  }
  f.sections[0].update(f.t.app(), [](Section& s, fw::Context<Section>& cx) {
    s.height = 300;
    cx.notify();
  });
  f.win->window().refresh();
  f.win->window().draw(f.t.app());
  EXPECT_EQ(f.built(), span(0, 999));
  f.settle();
  EXPECT_EQ(f.built(), span(0, 1));
  EXPECT_EQ(f.handle.scroll_handle().max_offset().height, 1000 * 300.0f - 300);
  f.scroll_to(150'000);
  EXPECT_EQ(f.built(), span(499, 501));
}

TEST(SectionedScroll, TheBuilderSeesTheWidthFromTheSecondFrameAndAStablePageSettles) {
  PageFixture f;
  f.open();
  ASSERT_GE(f.widths_seen.size(), 2u);
  EXPECT_FALSE(f.widths_seen.front());
  EXPECT_EQ(f.widths_seen.back(), 400.0f);
  const auto frames = vorl::testing::frames_until_quiescent(*f.win);
  EXPECT_EQ(frames, 1);
}

// Not rendered for a frame, the scroll's state goes: shown again it starts as a new one, with no
// width for the builder and every section built on its first frame.
TEST(SectionedScroll, ShownAgainTheScrollStartsAfresh) {
  PageFixture f(40);
  f.open();
  f.shown = false;
  f.win->refresh();
  f.widths_seen.clear();
  f.shown = true;
  f.win->window().refresh();
  f.win->window().draw(f.t.app());
  ASSERT_FALSE(f.widths_seen.empty());
  EXPECT_EQ(f.widths_seen.front(), std::nullopt);
  EXPECT_EQ(f.built(), span(0, 39));
  f.settle();
  EXPECT_EQ(f.widths_seen.back(), 400.0f);
  EXPECT_EQ(f.built(), span(0, 1));
}

// Gone from the frame, the scroll lets go of all it kept: the states stashed for sections
// scrolled away (a field's keyed text among them) and the window's states under it.
TEST(SectionedScroll, NotRenderedItLetsGoOfItsSectionsAndTheirStashedStates) {
  PageFixture f;
  f.shown = false;
  f.open();
  const std::size_t states_without = f.win->window().element_state_count();
  f.shown = true;
  f.win->refresh();
  f.settle();
  f.scroll_to(600);
  f.sections[2].read(f.t.app()).field_focus.focus(f.win->window());
  f.win->type_text("kept");
  f.win->window().focus(fw::FocusHandle());
  const auto typed = *f.sections[2].read(f.t.app()).typed_id;
  f.scroll_to(2700);
  ASSERT_FALSE(f.built().contains(2));
  f.t.run_until_parked();
  ASSERT_TRUE(f.t.app().entity_alive(typed));  // stashed
  f.shown = false;
  f.win->refresh();
  f.settle();
  f.t.run_until_parked();
  EXPECT_FALSE(f.t.app().entity_alive(typed));
  EXPECT_LE(f.win->window().element_state_count(), states_without);
}

TEST(SectionedScroll, SmallCallbacks) {
  auto cell = std::make_shared<float>(-1.0f);
  capture_first_child_height({}, cell);
  EXPECT_EQ(*cell, -1.0f);
  capture_first_child_height({{{0, 0}, {10, 24}}, {{0, 24}, {10, 8}}}, cell);
  EXPECT_EQ(*cell, 24.0f);

  struct Case {
    const char* query;
    bool folders_only;
    const char* name;
    EntryKind kind;
    bool passes;
  } cases[] = {
      {"", false, "a.txt", EntryKind::File, true},
      {"", true, "a.txt", EntryKind::File, false},
      {"zzz", true, "Sub", EntryKind::Dir, true},
      {"chap", false, "CHAPTER 1.cbz", EntryKind::File, true},
      {"ärger", false, "ÄRGER.txt", EntryKind::File, true},
      {"Chap", false, "chapter.cbz", EntryKind::File, false},  // the query is used as given
      {"z", false, "a.txt", EntryKind::File, false},
  };
  for (const auto& c : cases) {
    DirEntry e;
    e.name = c.name;
    e.kind = c.kind;
    EXPECT_EQ(explorer_entry_filter(c.query, c.folders_only)(e), c.passes) << c.name;
  }
}

}  // namespace
}  // namespace vorl::components

namespace vorl::components {
namespace {

// A section as tall as its rows.
struct RowsOnly {
  int rows = 10;
  fw::AnyElement render(fw::Window&, fw::Context<RowsOnly>&) {
    fw::Div column = fw::div().flex_col();
    for (int r = 0; r < rows; ++r) {
      column = fw::Div(std::move(column).child(fw::AnyElement(fw::div().h(fw::px(20)))));
    }
    return fw::AnyElement(std::move(column));
  }
};

TEST(SectionedScroll, SectionsTakeTheHeightOfTheirContent) {
  fw::TestApp t;
  ScrollAreaHandle handle;
  std::vector<fw::AnyView> views;
  for (int i = 0; i < 5; ++i) views.emplace_back(t.app().new_entity<RowsOnly>(RowsOnly{}));
  fw::testing::TestWindow win(t, {300, 300}, [&](fw::Window&, fw::App&) -> fw::AnyElement {
    SectionedScroll scroll("page-sections");
    scroll.style.width = fw::layout::percent(100);
    scroll.style.height = fw::layout::percent(100);
    scroll.handle = handle;
    return fw::AnyElement(std::move(scroll).views(views));
  });
  ASSERT_TRUE(vorl::testing::frames_until_quiescent(win));
  EXPECT_EQ(handle.scroll_handle().max_offset().height, 5 * 200.0f - 300);
}

// The view a page's sectioned scroll is drawn in, counting its renders.
struct AroundScroll {
  std::vector<fw::AnyView> views;
  int renders = 0;
  fw::AnyElement render(fw::Window&, fw::Context<AroundScroll>&) {
    ++renders;
    SectionedScroll scroll("page-sections");
    scroll.style.width = fw::layout::percent(100);
    scroll.style.height = fw::layout::percent(100);
    scroll.overscan = 0;
    return fw::AnyElement(fw::div().size_full().child(std::move(scroll).views(views)));
  }
};

TEST(SectionedScroll, TheHostRendersWithItsOwnerOnAWheelStepAndTakesNewSectionsFromIt) {
  fw::TestApp t;
  std::vector<fw::AnyView> views;
  for (int i = 0; i < 10; ++i) {
    views.emplace_back(t.app().new_entity<Section>(Section{i, 300}));
  }
  auto around = t.app().new_entity<AroundScroll>(AroundScroll{views});
  fw::testing::TestWindow win(t, {400, 300}, [&](fw::Window&, fw::App&) -> fw::AnyElement {
    return fw::AnyView(around).into_element();
  });
  ASSERT_TRUE(vorl::testing::frames_until_quiescent(win));
  const auto built = [&] {
    std::set<std::int64_t> out;
    for (const auto& [id, bounds] : win.window().drawn_elements()) {
      const auto* named = std::get_if<fw::ElementId::Named>(&id.path.back().value());
      if (named && named->name == "sec") out.insert(named->key);
    }
    return out;
  };
  ASSERT_TRUE(built().contains(0));
  ASSERT_FALSE(built().contains(3));
  const int renders = around.read(t.app()).renders;
  for (int step = 0; step < 3; ++step) {
    win.scroll({200, 150}, fw::ScrollDelta{fw::ScrollDelta::Kind::Pixels, {0, -350}});
    win.advance_clock(std::chrono::milliseconds(16));
  }
  ASSERT_TRUE(vorl::testing::frames_until_quiescent(win));
  EXPECT_EQ(built(), span(3, 4));
  // The host is state of its owner, drawn plainly: a scroll that re-renders it re-renders the
  // owner in the same frame.
  EXPECT_GT(around.read(t.app()).renders, renders);
  // The parent renders with fewer sections: the scroll takes them.
  around.update(t.app(), [](AroundScroll& a, fw::Context<AroundScroll>& cx) {
    a.views.erase(a.views.begin() + 5, a.views.end());
    cx.notify();
  });
  ASSERT_TRUE(vorl::testing::frames_until_quiescent(win));
  std::size_t blocks = 0;  // built sections and placeholders
  for (const auto& [id, bounds] : win.window().drawn_elements()) {
    const auto* named = std::get_if<fw::ElementId::Named>(&id.path.back().value());
    if (named && named->name == "section") ++blocks;
  }
  EXPECT_EQ(blocks, 5u);
  EXPECT_EQ(built(), span(3, 4));
}

}  // namespace
}  // namespace vorl::components
