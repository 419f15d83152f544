#include "ui-library/components/overlay/drawer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "framework/accessibility/accessibility.h"
#include "framework/window/window_host.h"
#include "ui-library/components/action/catalog.h"
#include "ui-library/components/focus.h"
#include "ui-library/components/overlay/overlay_testing.h"
#include "ui-library/components/transform.h"
#include "ui-library/use/back.h"

namespace vorl::components {
namespace {

using namespace std::chrono_literals;
using overlay_testing::abs_box;
using overlay_testing::full_root;
using overlay_testing::Harness;

const fw::ElementId kDrawerPanel = fw::child_id("d", "content");
const fw::ElementId kDrawerHandle = fw::child_id("d", "handle-strip");

// A page with a button box at its top and a drawer "d" holding a 300 px row, open from the start
// and keeping its own open flag; the callbacks are counted.
struct DrawerPage {
  Harness h;
  std::function<void(Drawer&)> tweak;
  std::vector<bool> releases;
  std::vector<SnapPoint> snaps_told;
  std::vector<float> progress_told;
  std::vector<bool> open_changes;
  fw::FocusHandle page_focus;
  int prevented = 0, page_presses = 0, row_clicks = 0, after_open = 0, after_close = 0;

  explicit DrawerPage(fw::Size size = {600, 1000}) : h(size) {
    register_library_actions(h.app());
    register_focus_bindings(h.app());
  }

  fw::AnyElement draw(fw::Window& w, fw::App& app) {
    fw::Div root = full_root();
    root.child(abs_box("page-button", 0, 0, 100, 30)
                   .track_focus(page_focus)
                   .on_mouse_down(fw::MouseButton::Left,
                                  [this](const fw::MouseDownEvent&, fw::Window&, fw::App&) {
                                    ++page_presses;
                                  }));
    Drawer d{"d"};
    d.default_open = true;
    d.close_button = std::nullopt;
    d.body.push_back(fw::AnyElement(
        fw::div().id("row").h(fw::px(300)).on_click(
            [this](const fw::ClickEvent&, fw::Window&, fw::App&) { ++row_clicks; })));
    d.on_release = [this](bool open, fw::Window&, fw::App&) { releases.push_back(open); };
    d.on_snap_point_change = [this](const SnapPoint& p, fw::Window&, fw::App&) {
      snaps_told.push_back(p);
    };
    d.on_drag = [this](float p, fw::Window&, fw::App&) { progress_told.push_back(p); };
    d.on_open_change = [this](bool open, fw::Window&, fw::App&) { open_changes.push_back(open); };
    d.on_close_prevented = [this](fw::Window&, fw::App&) { ++prevented; };
    d.on_after_open = [this](fw::Window&, fw::App&) { ++after_open; };
    d.on_after_close = [this](fw::Window&, fw::App&) { ++after_close; };
    if (tweak) tweak(d);
    root.child(std::move(d).render(w, app));
    return root;
  }
  void set(std::function<void(Drawer&)> t) {
    tweak = std::move(t);
    h.set([this](fw::Window& w, fw::App& app) { return draw(w, app); });
  }
  bool shown() { return h.win->find(kDrawerPanel).has_value(); }
  fw::Bounds panel() { return *h.win->find(kDrawerPanel); }
  fw::Point handle() { return h.win->center_of(kDrawerHandle); }
  fw::Point row() { return h.win->center_of("row"); }

  // Presses at `from`, lets `ms` pass, moves by `dy` with the button held; releases unless
  // `hold`. Then lets every animation settle.
  void drag(fw::Point from, float dy, fw::Duration took, bool hold = false) {
    h.win->move_to(from);
    h.win->press(from);
    h.advance(took);
    fw::HeldButtons held;
    held.set(fw::MouseButton::Left, true);
    const fw::Point to{from.x, from.y + dy};
    h.win->move_to(to, held);
    if (hold) return;
    h.win->release(to);
    h.advance(600ms);
  }
  void settle() { h.advance(600ms); }
};

fw::Hsla drawer_backdrop_colour(DrawerPage& p) {
  auto style = p.h.win->style_of(fw::child_id("d", "overlay"));
  if (!style || !style->background) return {};
  const auto* colour = std::get_if<fw::Hsla>(&*style->background);
  return colour ? *colour : fw::Hsla{};
}

// ---- Geometry ----

TEST(DrawerGeometry, DefaultBottomPanelWithHandleStripAndBackdrop) {
  DrawerPage p;
  p.set({});
  const fw::Bounds panel = p.panel();
  EXPECT_FLOAT_EQ(panel.origin.x, 0);
  EXPECT_FLOAT_EQ(panel.size.width, 600);
  // Border, 16 px strip padding, 6 px bar, 16 px padding, the row, 16 px padding, border.
  EXPECT_FLOAT_EQ(panel.size.height, 1 + 16 + 6 + 16 + 300 + 16 + 1);
  EXPECT_FLOAT_EQ(panel.origin.y + panel.size.height, 1000);
  const fw::Bounds bar = *p.h.win->find(fw::child_id("d", "handle"));
  EXPECT_FLOAT_EQ(bar.size.width, 48);
  EXPECT_FLOAT_EQ(bar.size.height, 6);
  EXPECT_FLOAT_EQ(bar.origin.x, 300 - 24);
  EXPECT_FLOAT_EQ(bar.origin.y, panel.origin.y + 1 + 16);
  const fw::Style style = *p.h.win->style_of(kDrawerPanel);
  EXPECT_GT(style.corner_radii.top_left, 0);
  EXPECT_GT(style.corner_radii.top_right, 0);
  EXPECT_EQ(style.corner_radii.bottom_left, 0);
  EXPECT_EQ(style.corner_radii.bottom_right, 0);
  EXPECT_GT(drawer_backdrop_colour(p).a, 0);

  // A tall body stops at 0.96 of the window.
  p.set([](Drawer& d) { d.body.push_back(fw::AnyElement(fw::div().h(fw::px(2000)))); });
  EXPECT_FLOAT_EQ(p.panel().size.height, 960);
}

TEST(DrawerGeometry, InsetKeeps16PxFromThreeEdgesAndRoundsAllCorners) {
  DrawerPage p;
  p.set([](Drawer& d) {
    d.inset = true;
    d.full_size = true;
  });
  const fw::Bounds panel = p.panel();
  EXPECT_FLOAT_EQ(panel.origin.x, 16);
  EXPECT_FLOAT_EQ(panel.size.width, 600 - 32);
  EXPECT_FLOAT_EQ(panel.origin.y + panel.size.height, 1000 - 16);
  EXPECT_FLOAT_EQ(panel.size.height, (1000 - 16) * 0.96f);
  const fw::Style style = *p.h.win->style_of(kDrawerPanel);
  EXPECT_GT(style.corner_radii.bottom_left, 0);
  EXPECT_GT(style.corner_radii.bottom_right, 0);
}

TEST(DrawerGeometry, SidePanelsPutTheHandleOnTheFreeEdgeInBothDirections) {
  struct Case {
    DrawerDirection direction;
    bool rtl;
    fw::layout::FlexDirection flex;
  } cases[] = {
      {DrawerDirection::Left, false, fw::layout::FlexDirection::RowReverse},
      {DrawerDirection::Right, false, fw::layout::FlexDirection::Row},
      {DrawerDirection::Left, true, fw::layout::FlexDirection::Row},
      {DrawerDirection::Right, true, fw::layout::FlexDirection::RowReverse},
      {DrawerDirection::Top, true, fw::layout::FlexDirection::ColumnReverse},
      {DrawerDirection::Bottom, true, fw::layout::FlexDirection::Column},
  };
  for (const Case& c : cases) {
    DrawerPage p;
    p.h.window().set_layout_direction(c.rtl ? fw::layout::Direction::Rtl
                                            : fw::layout::Direction::Ltr);
    p.set([&](Drawer& d) { d.direction = c.direction; });
    EXPECT_EQ(p.h.win->style_of(kDrawerPanel)->layout.flex_direction, c.flex)
        << static_cast<int>(c.direction) << " rtl " << c.rtl;
    const fw::Bounds panel = p.panel();
    if (c.direction == DrawerDirection::Left) { EXPECT_FLOAT_EQ(panel.origin.x, 0); }
    if (c.direction == DrawerDirection::Right) {
      EXPECT_FLOAT_EQ(panel.origin.x + panel.size.width, 600);
    }
    if (c.direction == DrawerDirection::Top) { EXPECT_FLOAT_EQ(panel.origin.y, 0); }
  }
}

TEST(DrawerScroll, TallContentScrollsWithTheWheelAndKeepsItsPlaceFromFrameToFrame) {
  DrawerPage p;
  p.set([](Drawer& d) { d.body.push_back(fw::AnyElement(fw::div().id("tall").h(fw::px(2000)))); });
  p.settle();
  ASSERT_LE(p.panel().size.height, 960);
  const float before = p.h.win->find("tall")->origin.y;
  p.h.win->scroll(p.row(), fw::ScrollDelta{fw::ScrollDelta::Kind::Pixels, {0, -200}});
  p.settle();
  const float scrolled = p.h.win->find("tall")->origin.y;
  EXPECT_LT(scrolled, before);
  p.h.refresh();
  EXPECT_FLOAT_EQ(p.h.win->find("tall")->origin.y, scrolled);
}

// ---- Releases ----

TEST(DrawerRelease, SnapPointsRestAtTheirOffsetsAndTheBackdropShowsOnlyOnTheLast) {
  DrawerPage p;
  std::size_t start = 0;
  p.set([&](Drawer& d) {
    d.snap_points = {snap_fraction(0.25f), snap_fraction(0.5f), snap_fraction(1.0f)};
    d.default_snap_point = d.snap_points[start];
  });
  // With snap points the panel takes its full 960 px; it rests 750, 500 and 0 px down.
  const float offsets[] = {750, 500, 0};
  for (start = 0; start < 3; ++start) {
    p.h.refresh();
    p.settle();
    EXPECT_FLOAT_EQ(p.panel().size.height, 960) << start;
    EXPECT_FLOAT_EQ(p.panel().origin.y, 40 + offsets[start]) << start;
    EXPECT_EQ(drawer_backdrop_colour(p).a > 0, start == 2) << start;
  }
}

TEST(DrawerRelease, TheReleaseTable) {
  enum class From { Handle, Row };
  struct Case {
    const char* name;
    std::size_t start;
    bool dismissible;
    From from;
    float dy;
    fw::Duration took;
    bool open_after;
    std::optional<std::size_t> index_after;  // by the panel's resting place
    std::vector<bool> releases;
    std::size_t snap_calls;
  } cases[] = {
      {"handle tap 0 → 1", 0, true, From::Handle, 1, 100ms, true, 1, {}, 1},
      {"handle tap 1 → 2", 1, true, From::Handle, 1, 100ms, true, 2, {}, 1},
      {"handle tap on the last closes", 2, true, From::Handle, 1, 100ms, false, {}, {false}, 0},
      {"handle tap on the last wraps", 2, false, From::Handle, 1, 100ms, true, 0, {}, 1},
      {"a slow handle press is no tap", 0, true, From::Handle, 1, 300ms, true, 0, {true}, 0},
      {"content tap keeps its point", 1, true, From::Row, 1, 50ms, true, 1, {true}, 0},
      {"flick down closes", 2, true, From::Row, 30, 10ms, false, {}, {false}, 0},
      {"flick down, not dismissible", 2, false, From::Row, 30, 10ms, true, 0, {true}, 1},
      {"fast 300 px closes from 1", 1, true, From::Handle, 300, 100ms, false, {}, {false}, 0},
      {"quick pull up goes to the last", 0, true, From::Handle, -100, 200ms, true, 2, {true}, 1},
      {"quick pull down steps back one", 2, true, From::Row, 100, 200ms, true, 1, {true}, 1},
      {"slow 30 px up stays", 0, true, From::Row, -30, 300ms, true, 0, {true}, 0},
      {"slow pull settles nearest", 2, true, From::Row, 260, 1000ms, true, 1, {true}, 1},
  };
  const float offsets[] = {750, 500, 0};
  for (const Case& c : cases) {
    DrawerPage p;
    p.set([&](Drawer& d) {
      d.snap_points = {snap_fraction(0.25f), snap_fraction(0.5f), snap_fraction(1.0f)};
      d.default_snap_point = d.snap_points[c.start];
      d.dismissible = c.dismissible;
    });
    // The row must lie on screen at every start: move it to the panel's top.
    const fw::Point from = c.from == From::Handle
                               ? p.handle()
                               : fw::Point{300, p.panel().origin.y + 40};
    p.drag(from, c.dy, c.took);
    EXPECT_EQ(p.shown(), c.open_after) << c.name;
    if (c.index_after) {
      EXPECT_FLOAT_EQ(p.panel().origin.y, 40 + offsets[*c.index_after]) << c.name;
    }
    EXPECT_EQ(p.releases, c.releases) << c.name;
    EXPECT_EQ(p.snaps_told.size(), c.snap_calls) << c.name;
  }
}

TEST(DrawerRelease, WithoutSnapPointsAPullClosesPastTheThresholdAndPullingUpIsDamped) {
  struct Case {
    float dy;
    fw::Duration took;
    bool open_after;
  } cases[] = {
      {200, 1000ms, true},   // 20 % of the 1000 px extent, slowly
      {300, 1000ms, false},  // 30 %
      {100, 100ms, false},   // 1 px/ms
      {-50, 100ms, true},
  };
  for (const Case& c : cases) {
    DrawerPage p;
    p.set({});
    p.drag(p.handle(), c.dy, c.took);
    EXPECT_EQ(p.shown(), c.open_after) << c.dy;
    EXPECT_EQ(p.releases, std::vector<bool>{c.open_after}) << c.dy;
  }

  DrawerPage p;
  p.set({});
  const float top = p.panel().origin.y;
  p.drag(p.handle(), -100, 100ms, true);
  EXPECT_NEAR(top - p.panel().origin.y, 20.92f, 0.01f);
  p.h.win->release(p.handle());
  p.settle();
  EXPECT_FLOAT_EQ(p.panel().origin.y, top);
}

TEST(DrawerRelease, OnlyADragOfFourPixelsOrMoreSwallowsTheClick) {
  for (float dy : {3.0f, 4.0f}) {
    DrawerPage p;
    p.set({});
    p.drag(p.row(), dy, 500ms);
    EXPECT_EQ(p.row_clicks, dy < 4 ? 1 : 0) << dy;
    EXPECT_TRUE(p.shown());
  }
}

TEST(DrawerRelease, AReleaseBeforeTheDragFrameEndsTheDragAtTheNextMove) {
  DrawerPage p;
  p.set({});
  const float top = p.panel().origin.y;
  const fw::Point at = p.handle();
  p.h.win->move_to(at);
  // Press and release in one frame: the window-wide listeners of the drag do not exist yet.
  p.h.t.update([&](fw::App& a) {
    p.h.window().dispatch_event(fw::MouseDownEvent{fw::MouseButton::Left, at, {}, 1}, a);
    p.h.window().dispatch_event(fw::MouseUpEvent{fw::MouseButton::Left, at, {}, 1}, a);
  });
  p.h.win->draw();
  // The pointer moves on without a button: the panel must not follow it.
  p.h.win->move_to({at.x, at.y + 200});
  p.h.win->move_to({at.x, at.y + 250});
  p.settle();
  EXPECT_FLOAT_EQ(p.panel().origin.y, top);
  EXPECT_EQ(p.releases, std::vector<bool>{true});
  EXPECT_TRUE(p.shown());
}

TEST(DrawerRelease, AReleaseAfterTheDragEndedInItsFrameIsStillSwallowed) {
  DrawerPage p;
  p.set({});
  const fw::Point from = p.row();
  p.drag(from, 10, 500ms, true);
  const fw::Point to{from.x, from.y + 10};
  // In one frame: a move without the button ends the drag, then the release comes.
  p.h.t.update([&](fw::App& a) {
    p.h.window().dispatch_event(fw::MouseMoveEvent{to, {}, {}}, a);
    p.h.window().dispatch_event(fw::MouseUpEvent{fw::MouseButton::Left, to, {}, 1}, a);
  });
  p.settle();
  EXPECT_EQ(p.row_clicks, 0);
  EXPECT_EQ(p.releases, std::vector<bool>{true});
}

// ---- Progress and the reset report ----

TEST(DrawerProgress, AboveTheFadeIndexClosingReportsNothingAndOpeningZero) {
  DrawerPage p;
  p.set([](Drawer& d) {
    d.snap_points = {snap_fraction(0.25f), snap_fraction(0.5f), snap_fraction(1.0f)};
    d.default_snap_point = d.snap_points[2];
    d.fade_from_index = 1;
  });
  p.drag(p.handle(), 40, 1000ms, true);
  EXPECT_TRUE(p.progress_told.empty());
  p.h.win->release({300, 0});
  p.settle();
  p.drag(p.handle(), -40, 1000ms, true);
  EXPECT_EQ(p.progress_told, std::vector<float>{0});
}

TEST(DrawerProgress, BetweenSnapPointsAndWithoutThem) {
  // From index 1 (fade index 2) down: 1; up by half the gap to index 2: 0.5.
  DrawerPage p;
  p.set([](Drawer& d) {
    d.snap_points = {snap_fraction(0.25f), snap_fraction(0.5f), snap_fraction(1.0f)};
    d.default_snap_point = d.snap_points[1];
  });
  p.drag(p.handle(), 10, 1000ms, true);
  p.h.win->release({300, 0});
  p.settle();
  p.drag(p.handle(), -250, 1000ms, true);
  EXPECT_EQ(p.progress_told, (std::vector<float>{1, 0.5f}));

  // Without snap points: the pulled fraction of the 1000 px extent, nothing when pulled up.
  DrawerPage q;
  q.set({});
  q.drag(q.handle(), -30, 1000ms, true);
  EXPECT_TRUE(q.progress_told.empty());
  q.h.win->release({300, 0});
  q.settle();
  q.drag(q.handle(), 150, 1000ms, true);
  EXPECT_EQ(q.progress_told, std::vector<float>{0.15f});
}

TEST(DrawerProgress, TheResetToTheDefaultPointIsReportedOnceAfterEachClose) {
  DrawerPage p;
  bool open = true;
  p.set([&](Drawer& d) {
    d.snap_points = {snap_fraction(0.25f), snap_fraction(0.5f), snap_fraction(1.0f)};
    d.open = open;
  });
  p.drag(p.handle(), 1, 100ms);  // tap: 0 → 1
  ASSERT_EQ(p.snaps_told.size(), 1u);
  open = false;
  p.h.refresh();
  p.settle();
  p.h.advance(600ms);
  ASSERT_EQ(p.snaps_told.size(), 2u);
  EXPECT_EQ(p.snaps_told.back(), snap_fraction(0.25f));
  // Opening at the default point and closing again reports nothing new.
  open = true;
  p.h.refresh();
  p.settle();
  EXPECT_FLOAT_EQ(p.panel().origin.y, 40 + 750);
  open = false;
  p.h.refresh();
  p.settle();
  EXPECT_EQ(p.snaps_told.size(), 2u);
}

// ---- Dismissal ----

TEST(DrawerDismiss, ModalOverlayAndOutsideInteraction) {
  struct Case {
    bool modal, overlay, outside;
    bool backdrop, page_gets_press;
  } cases[] = {
      {false, true, false, false, true},
      {true, false, false, true, false},
      {true, false, true, false, true},
      {true, true, false, true, false},
  };
  for (const Case& c : cases) {
    DrawerPage p;
    p.set([&](Drawer& d) {
      d.modal = c.modal;
      d.overlay = c.overlay;
      d.allow_outside_interaction = c.outside;
    });
    const std::string name = std::to_string(c.modal) + std::to_string(c.overlay) +
                             std::to_string(c.outside);
    EXPECT_EQ(p.h.win->find(fw::child_id("d", "overlay")).has_value(), c.backdrop) << name;
    if (c.backdrop && !c.overlay) { EXPECT_EQ(drawer_backdrop_colour(p).a, 0) << name; }
    p.h.win->click({50, 15});
    EXPECT_EQ(p.page_presses, c.page_gets_press ? 1 : 0) << name;
    p.settle();
    EXPECT_FALSE(p.shown()) << name;
  }
}

TEST(DrawerDismiss, NotDismissibleRefusesEveryDismissalButTheCloseButtonCloses) {
  DrawerPage p;
  p.set([](Drawer& d) {
    d.dismissible = false;
    d.title = "Filters";
    d.close_button = CloseButtonSpec{};
  });
  const float top = p.panel().origin.y;
  p.drag(p.row(), 300, 1000ms, true);
  EXPECT_FLOAT_EQ(p.panel().origin.y, top);  // no drag started
  p.h.win->release(p.row());
  EXPECT_TRUE(p.releases.empty());
  p.h.win->keystroke("escape");
  p.h.win->click({50, 15});
  EXPECT_EQ(p.prevented, 2);
  EXPECT_TRUE(p.shown());

  bool named = false;
  for (const auto& n : p.h.window().accessibility_tree().nodes) {
    if (n.role == fw::accessibility::Role::Button && n.name == "Close") named = true;
  }
  EXPECT_TRUE(named);
  p.h.win->click(p.h.win->center_of(fw::child_id("d", "close")));
  p.settle();
  EXPECT_FALSE(p.shown());
}

TEST(DrawerDismiss, EscapeClosesAndTheFocusGoesBack) {
  DrawerPage p;
  bool open = false;
  p.set([&](Drawer& d) {
    d.default_open = false;
    d.open = open;
  });
  p.page_focus.focus(p.h.window());
  p.h.win->draw();
  open = true;
  p.h.refresh();
  p.settle();
  EXPECT_FALSE(p.page_focus.is_focused(p.h.window()));
  p.h.win->keystroke("escape");
  EXPECT_EQ(p.open_changes, std::vector<bool>{false});
  open = false;
  p.h.refresh();
  p.settle();
  EXPECT_FALSE(p.shown());
  EXPECT_TRUE(p.page_focus.is_focused(p.h.window()));
}

// ---- Lifecycle ----

TEST(DrawerLifecycle, AQuickCloseRunsNoSettleCallbacksAndTheClaimFollowsTheFlag) {
  DrawerPage p;
  bool open = false;
  p.set([&](Drawer& d) {
    d.default_open = false;
    d.open = open;
  });
  const std::size_t base = open_overlay_count();
  open = true;
  p.h.refresh();
  EXPECT_EQ(open_overlay_count(), base + 1);
  p.h.advance(200ms);
  open = false;
  p.h.refresh();
  EXPECT_EQ(open_overlay_count(), base);  // at once, while the panel still slides
  EXPECT_TRUE(p.shown());
  p.h.advance(1000ms);
  EXPECT_FALSE(p.shown());
  EXPECT_EQ(p.after_open, 0);
  EXPECT_EQ(p.after_close, 0);

  open = true;
  p.h.refresh();
  p.h.advance(600ms);
  EXPECT_EQ(p.after_open, 1);
  open = false;
  p.h.refresh();
  p.h.advance(600ms);
  EXPECT_EQ(p.after_close, 1);
}

TEST(DrawerLifecycle, ReducedMotionClosesInTheSameFrame) {
  DrawerPage p;
  p.h.t.update([](fw::App& a) { fw::set_reduced_motion(a, true); });
  p.set({});
  p.h.win->keystroke("escape");
  EXPECT_FALSE(p.shown());
}

TEST(DrawerLifecycle, TheTransformEntryFollowsTheProgressAndGoesWhenClosed) {
  DrawerPage p;
  bool open = true;
  p.set([&](Drawer& d) {
    d.scale_background = true;
    d.open = open;
  });
  auto entry = [&]() -> std::optional<ElementTransform> {
    if (!p.h.app().has_global<ElementTransformRegistry>()) return std::nullopt;
    for (const auto& [id, v] : p.h.app().global<ElementTransformRegistry>().records) {
      if (id == fw::ElementId("d")) return v;
    }
    return std::nullopt;
  };
  ASSERT_TRUE(entry());
  EXPECT_EQ(*entry(), (ElementTransform{1, 1, 1}));  // fully up, vertical, scaling
  p.drag(p.handle(), 250, 1000ms, true);
  EXPECT_FLOAT_EQ(entry()->amount, 0.75f);
  p.h.win->release(p.handle());
  open = false;
  p.h.refresh();
  p.settle();
  EXPECT_FALSE(entry());
}

// The record holds the progress, then whether the drawer moves vertically, then its flag.
TEST(DrawerLifecycle, TheTransformEntryHoldsTheAxisBeforeTheScaleFlag) {
  struct Case {
    DrawerDirection direction;
    bool scale;
    ElementTransform want;
  };
  for (const Case& c : {Case{DrawerDirection::Bottom, false, {1, 1, 0}},
                        Case{DrawerDirection::Left, true, {1, 0, 1}}}) {
    DrawerPage p;
    p.set([&](Drawer& d) {
      d.direction = c.direction;
      d.scale_background = c.scale;
    });
    p.settle();
    ASSERT_TRUE(p.h.app().has_global<ElementTransformRegistry>());
    const auto& records = p.h.app().global<ElementTransformRegistry>().records;
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records.front().second, c.want) << static_cast<int>(c.direction);
  }
}

TEST(DrawerAccessibility, AModalDialogNamedByItsTitleThatKeepsTab) {
  DrawerPage p;
  p.page_focus.tab_stop(true);
  std::array<fw::FocusHandle, 2> inner;
  for (auto& f : inner) f.tab_stop(true);
  p.set([&](Drawer& d) {
    d.title = "Filters";
    for (std::size_t i = 0; i < inner.size(); ++i) {
      d.body.push_back(fw::AnyElement(fw::div()
                                          .id(fw::ElementId("field", static_cast<std::int64_t>(i)))
                                          .h(fw::px(20))
                                          .track_focus(inner[i])));
    }
  });
  const fw::accessibility::Node* dialog = nullptr;
  for (const auto& n : p.h.window().accessibility_tree().nodes) {
    if (n.role == fw::accessibility::Role::Dialog) dialog = &n;
  }
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->name, "Filters");
  EXPECT_TRUE(dialog->properties.modal);
  for (int step = 0; step < 5; ++step) {
    p.h.win->keystroke("tab");
    EXPECT_FALSE(p.page_focus.is_focused(p.h.window())) << step;
  }
  EXPECT_TRUE(inner[0].is_focused(p.h.window()) || inner[1].is_focused(p.h.window()));
}

TEST(DrawerLifecycle, ATriggerInThePageOpensTheDrawer) {
  DrawerPage p;
  p.set([](Drawer& d) {
    d.default_open = false;
    d.trigger = fw::AnyElement(fw::div().w(fw::px(60)).h(fw::px(20)));
  });
  EXPECT_FALSE(p.shown());
  p.h.win->click(p.h.win->center_of(fw::child_id("d", "trigger")));
  p.settle();
  EXPECT_TRUE(p.shown());
  EXPECT_FLOAT_EQ(p.panel().origin.y + p.panel().size.height, 1000);
  EXPECT_EQ(p.open_changes, std::vector<bool>{true});
}

// ---- Nesting ----

TEST(DrawerNested, AChildOnTopPushesTheParentBack) {
  Harness h({600, 800});
  h.set([&](fw::Window& w, fw::App& app) -> fw::AnyElement {
    Drawer child{"child"};
    child.default_open = true;
    child.nested = true;
    child.close_button = std::nullopt;
    child.body.push_back(fw::AnyElement(fw::div().h(fw::px(100))));
    Drawer parent{"parent"};
    parent.default_open = true;
    parent.close_button = std::nullopt;
    parent.body.push_back(fw::AnyElement(std::move(child)));
    fw::Div root = full_root();
    root.child(std::move(parent).render(w, app));
    return root;
  });
  h.win->draw();
  auto push = h.layer_of(fw::child_id("parent", "push"));
  ASSERT_TRUE(push);
  EXPECT_NEAR(push->scale, 0.98f, 1e-5f);
  EXPECT_NEAR(push->y, -15.68f, 1e-4f);

  // Half way down the 800 px extent the child's progress is 0.5.
  const fw::Point handle = h.win->center_of(fw::child_id("child", "handle-strip"));
  h.win->move_to(handle);
  h.win->press(handle);
  h.advance(1000ms);
  fw::HeldButtons held;
  held.set(fw::MouseButton::Left, true);
  h.win->move_to({handle.x, handle.y + 400}, held);
  h.win->draw();
  push = h.layer_of(fw::child_id("parent", "push"));
  EXPECT_NEAR(push->scale, 0.99f, 1e-5f);
  EXPECT_NEAR(push->y, -7.92f, 1e-4f);

}

TEST(DrawerNested, TheParentIsToldOnlyOfChangesAboveTheFloatEpsilon) {
  fw::TestApp t;
  auto nested = t.app().new_entity<NestedDrawer>(NestedDrawer{});
  int told = 0;
  auto watch = t.app().observe(nested, [&](fw::Entity<NestedDrawer>, fw::App&) { ++told; });
  const struct {
    float value;
    int told;
  } steps[] = {{0.5f, 1}, {0.5f + 1e-7f, 1}, {0.5f + 2e-7f, 2}, {0, 3}, {0, 3}};
  for (const auto& s : steps) {
    t.update([&](fw::App& a) { set_nested_drawer_progress(nested, s.value, a); });
    EXPECT_EQ(told, s.told) << s.value;
  }
}

}  // namespace
}  // namespace vorl::components
