/*
 * Checks the resize arithmetic, the callbacks it reaches and the collapse forwarding. Functions
 * that return a `ResizeOutcome` are compared by value; those that act run inside `t.update`, where
 * the recording callbacks from `panel` turn each report into a string, so that both order and
 * silence can be tested. Nothing writes a reported size back into the control, so a test sets
 * `effective_size` and `collapsed` by hand to play the element's part between two calls.
 */
#include "ui-library/components/dashboard/resize_actions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/window/testing/test_window.h"

namespace vorl::components {
namespace {

class ResizeActions : public ::testing::Test {
 protected:
  // A panel measured at `measured` px whose callbacks record what they are told.
  ResizeControl panel(float measured) {
    ResizeControl c{.state = t.app().new_entity<ResizeState>(ResizeState{.measured_width = measured})};
    c.on_collapse = std::make_shared<const CollapseCallback>(
        [this](bool v, fw::Window&, fw::App&) { calls.push_back(v ? "collapse" : "expand"); });
    // `std::to_string` prints six decimals, so a size of 390 is recorded as "resize 390.000000".
    c.on_resize = std::make_shared<const ResizeCallback>(
        [this](float v, fw::Window&, fw::App&) { calls.push_back("resize " + std::to_string(v)); });
    // Not a number switches a limit off. Left at its default of 0, the maximum would be a real
    // limit and pull sizes down to 0.
    c.min_size = std::nanf("");
    c.max_size = std::nanf("");
    c.unit = DashboardSizeUnit::Pixels;
    return c;
  }

  fw::TestApp t;
  fw::testing::TestWindow w{
      t, {100, 100}, [](fw::Window&, fw::App&) { return fw::AnyElement(fw::div()); }};
  std::vector<std::string> calls;
};

TEST_F(ResizeActions, OneStepPerUnitFollowsTheReversalFlags) {
  // 320 px is 320 / 16 = 20 rem, and 25 percent of a 1280 px container. A step is 16 in pixels but
  // 1 in rem or percent.
  struct Case {
    DashboardSizeUnit unit;
    float current;  // in the unit, equal to 320 px measured
    float container;
    float step;  // one step in the unit
  } units[] = {
      {DashboardSizeUnit::Pixels, 320, 0, 16},
      {DashboardSizeUnit::Rem, 20, 0, 1},
      {DashboardSizeUnit::Percent, 25, 1280, 1},
  };
  for (const auto& u : units) {
    // 0 sets neither flag, 1 right-to-left alone, 2 both. Two reversals cancel, so only 1 makes a
    // step of +1 shrink the element, such as 320 - 16 = 304 px.
    for (int flags = 0; flags < 3; ++flags) {
      ResizeControl c = panel(320);
      c.unit = u.unit;
      c.effective_size = u.current;
      c.container_width = u.container;
      c.right_to_left = flags >= 1;
      c.mirrored = flags >= 2;
      const float sign = flags == 1 ? -1 : 1;
      ResizeOutcome out = panel_step_outcome(c, 320, +1);
      ASSERT_TRUE(out.size) << int(u.unit) << " flags " << flags;
      EXPECT_FLOAT_EQ(*out.size, u.current + sign * u.step) << int(u.unit) << " flags " << flags;
      EXPECT_FALSE(out.collapse);
    }
  }
}

TEST_F(ResizeActions, StepBelowCollapsedSizePlusFourCollapsesAndReportsNoSize) {
  ResizeControl c = panel(70);
  c.collapsible = true;
  // Puts the collapse threshold at 50 + 4 = 54; only a size strictly below it collapses.
  c.collapsed_size = 50;
  c.effective_size = 70;
  // 70 - 16 = 54 < 54 is false; a second step goes below.
  EXPECT_EQ(panel_step_outcome(c, 70, -1), (ResizeOutcome{.size = 54}));
  // 70 - 32 = 38 is below 54. The outcome holds the collapse alone, so 38 is not reported as a
  // size.
  EXPECT_EQ(panel_step_outcome(c, 70, -2), (ResizeOutcome{.collapse = true}));
  c.collapsed = true;  // already collapsed: nothing at all
  // A step down gives 50 - 16 = 34, still under 54, and the element is collapsed already. The step
  // up gives 66, which is over it.
  c.effective_size = 50;
  EXPECT_EQ(panel_step_outcome(c, 50, -1), ResizeOutcome{});
  // Stepping up from collapsed expands and sizes from the collapsed size.
  EXPECT_EQ(panel_step_outcome(c, 50, +1), (ResizeOutcome{.collapse = false, .size = 66}));
}

TEST_F(ResizeActions, ClampedStepEndingAtTheCurrentSizeCallsNothing) {
  ResizeControl c = panel(400);
  c.effective_size = 400;
  c.max_size = 400;
  // 400 + 16 = 416 is cut to the maximum of 400, which is the current size, so there is nothing to
  // report.
  t.update([&](fw::App& app) { step_panel_resize(c, +1, w.window(), app); });
  EXPECT_TRUE(calls.empty());
  c.min_size = 390;
  t.update([&](fw::App& app) { step_panel_resize(c, -1, w.window(), app); });
  EXPECT_EQ(calls, std::vector<std::string>{"resize 390.000000"});
}

TEST_F(ResizeActions, BaseThatIsNotANumberStartsFromTheMeasuredSize) {
  ResizeControl c = panel(300);
  c.collapsible = true;
  c.collapsed = true;
  // While collapsed, a step starts from the collapsed size. As that is not a number here, it
  // starts from the measured 300 px and gives 316; `effective_size` would have given 216.
  c.collapsed_size = std::nanf("");
  c.effective_size = 200;
  EXPECT_EQ(panel_step_outcome(c, 300, +1), (ResizeOutcome{.collapse = false, .size = 316}));
}

TEST_F(ResizeActions, ResetExpandsAndResizesOnlyWhenTheDefaultDiffers) {
  ResizeControl c = panel(50);
  c.collapsible = true;
  c.collapsed = true;
  c.effective_size = 300;
  c.default_size = 320;
  t.update([&](fw::App& app) { reset_panel_size(c, w.window(), app); });
  EXPECT_EQ(calls, (std::vector<std::string>{"expand", "resize 320.000000"}));
  calls.clear();
  c.collapsed = false;
  c.effective_size = 320 + 1.0e-7f;  // within the 32-bit epsilon
  t.update([&](fw::App& app) { reset_panel_size(c, w.window(), app); });
  EXPECT_TRUE(calls.empty());
}

TEST_F(ResizeActions, PressStartsADragOnlyOnceMeasured) {
  // A measured width of 0 means not laid out yet, so a drag would have no start width to count
  // from.
  ResizeControl unmeasured = panel(0);
  ResizeControl measured = panel(280);
  t.update([&](fw::App& app) {
    auto start = build_resize_handle(unmeasured, "h", "Resize panel", app).on_pointer_down;
    (*start)(fw::MouseDownEvent{.position = {12, 5}}, w.window(), app);
    start = build_resize_handle(measured, "h", "Resize panel", app).on_pointer_down;
    (*start)(fw::MouseDownEvent{.position = {12, 5}}, w.window(), app);
  });
  EXPECT_FALSE(unmeasured.state.read(t.app()).drag_start);
  const ResizeState& s = measured.state.read(t.app());
  ASSERT_TRUE(s.drag_start);
  EXPECT_FLOAT_EQ(s.drag_start->first, 12);
  EXPECT_FLOAT_EQ(s.drag_start->second, 280);
  // `active` is worked out when a handle is built, so the handle is built again after the press to
  // see the drag.
  t.update([&](fw::App& app) {
    EXPECT_TRUE(build_resize_handle(measured, "h", "Resize panel", app).active);
  });
}

TEST_F(ResizeActions, HandleValueIsTheCollapsedSizeWhileCollapsed) {
  ResizeControl c = panel(60);
  c.collapsible = true;
  c.collapsed = true;
  c.collapsed_size = 60;
  c.effective_size = 300;
  t.update([&](fw::App& app) {
    EXPECT_FLOAT_EQ(build_resize_handle(c, "h", "Resize sidebar", app).value_range->value, 60);
    c.collapsible = false;
    EXPECT_FLOAT_EQ(build_resize_handle(c, "h", "Resize sidebar", app).value_range->value, 300);
  });
}

TEST_F(ResizeActions, CollapseForwardingCallsInOrderAndSkipsTheSetterWhenControlled) {
  std::vector<std::string> told;
  CollapseForwarding f;
  f.on_collapse = std::make_shared<const CollapseCallback>(
      [&](bool v, fw::Window&, fw::App&) { told.push_back(v ? "own true" : "own false"); });
  f.set_collapsed = std::make_shared<const std::function<void(bool)>>(
      [&](bool v) { told.push_back(v ? "state true" : "state false"); });
  t.update([&](fw::App& app) {
    forward_collapse_change(f, true, w.window(), app);
    forward_collapse_change(f, true, w.window(), app);  // the same report is passed on again
    f.controlled = true;
    forward_collapse_change(f, false, w.window(), app);
    f.controlled = false;
    // A missing own callback is skipped and the dashboard's state is still told, which gives the
    // lone "state false" at the end.
    f.on_collapse.reset();
    forward_collapse_change(f, false, w.window(), app);
  });
  EXPECT_EQ(told, (std::vector<std::string>{"own true", "state true", "own true", "state true",
                                            "own false", "state false"}));
}

TEST_F(ResizeActions, DragConvertsThePointerDeltaIntoTheUnitAndFollowsTheEdge) {
  // The new width is the start width plus the delta, or minus it when exactly one of `rtl` and
  // `mirrored` is set, then converted and clamped. 200 + 40 = 240 px of 800 is 30 percent; 256 +
  // 32 = 288 px is 18 rem. A container under 1 px counts as 1 px, so 2 px is 200 percent. With
  // limits 80 and 60, a width of 50 ends at 60.
  struct Case {
    const char* name;
    DashboardSizeUnit unit;
    float container;
    float start_width;
    float delta;  // pointer x movement
    bool rtl, mirrored;
    float min_size, max_size;
    std::optional<float> size;
  } cases[] = {
      {"percent", DashboardSizeUnit::Percent, 800, 200, 40, false, false, NAN, NAN, 30},
      {"rem", DashboardSizeUnit::Rem, 0, 256, 32, false, false, NAN, NAN, 18},
      {"pixels", DashboardSizeUnit::Pixels, 0, 256, -6, false, false, NAN, NAN, 250},
      {"container under 1 px", DashboardSizeUnit::Percent, 0, 2, 0, false, false, NAN, NAN, 200},
      {"mirrored grows leftwards", DashboardSizeUnit::Pixels, 0, 200, -10, false, true, NAN, NAN,
       210},
      {"rtl grows leftwards", DashboardSizeUnit::Pixels, 0, 200, -10, true, false, NAN, NAN, 210},
      {"mirrored in rtl grows rightwards", DashboardSizeUnit::Pixels, 0, 200, 10, true, true, NAN,
       NAN, 210},
      {"clamped to the maximum", DashboardSizeUnit::Percent, 100, 120, 0, false, false, 15, 100,
       100},
      {"clamped to the minimum", DashboardSizeUnit::Percent, 100, 5, 0, false, false, 15, 100,
       15},
      {"maximum wins over the minimum", DashboardSizeUnit::Pixels, 0, 50, 0, false, false, 80,
       60, 60},
      {"NaN limits ignored", DashboardSizeUnit::Pixels, 0, 5000, 0, false, false, NAN, NAN, 5000},
      {"within 2^-23 of the size", DashboardSizeUnit::Pixels, 0, 320, 1.0e-7f, false, false, NAN,
       NAN, std::nullopt},
  };
  for (const Case& c : cases) {
    ResizeControl control = panel(c.start_width);
    control.unit = c.unit;
    control.container_width = c.container;
    // No row but the last ends at 320, so the others must each report a size.
    control.effective_size = 320;
    control.right_to_left = c.rtl;
    control.mirrored = c.mirrored;
    control.min_size = c.min_size;
    control.max_size = c.max_size;
    const ResizeOutcome out = drag_outcome(control, 100, c.start_width, 100 + c.delta);
    EXPECT_FALSE(out.collapse) << c.name;
    ASSERT_EQ(out.size.has_value(), c.size.has_value()) << c.name;
    if (c.size) { EXPECT_NEAR(*out.size, *c.size, 1e-4) << c.name; }
  }
}

TEST_F(ResizeActions, DragBelowTheThresholdCollapsesOnceAndBackAboveExpandsAndResizes) {
  ResizeControl control = panel(100);
  control.collapsible = true;
  control.collapsed_size = 50;
  control.effective_size = 100;
  EXPECT_EQ(drag_outcome(control, 0, 100, -47), (ResizeOutcome{.collapse = true}));  // 53 < 54
  EXPECT_EQ(drag_outcome(control, 0, 100, -46), (ResizeOutcome{.size = 54}));
  control.collapsed = true;
  // A drag counts from the width at the press also while collapsed: 100 - 60 = 40 stays below 54,
  // and 100 - 40 = 60 expands. A keyboard step would count from the collapsed 50.
  EXPECT_EQ(drag_outcome(control, 0, 100, -60), ResizeOutcome{});
  EXPECT_EQ(drag_outcome(control, 0, 100, -40), (ResizeOutcome{.collapse = false, .size = 60}));
}

}  // namespace
}  // namespace vorl::components
