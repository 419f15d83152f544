#include "ui-library/components/dashboard/resize_actions.h"

#include <gtest/gtest.h>

#include <cmath>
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
  ResizeConfig panel(float measured) {
    ResizeConfig c{.state = t.app().new_entity<ResizeState>(ResizeState{.measured_px = measured})};
    c.on_collapse = std::make_shared<const CollapseCallback>(
        [this](bool v, fw::Window&, fw::App&) { calls.push_back(v ? "collapse" : "expand"); });
    c.on_resize = std::make_shared<const ResizeCallback>(
        [this](float v, fw::Window&, fw::App&) { calls.push_back("resize " + std::to_string(v)); });
    c.min_size = std::nanf("");
    c.max_size = std::nanf("");
    return c;
  }

  fw::TestApp t;
  fw::testing::TestWindow w{
      t, {100, 100}, [](fw::Window&, fw::App&) { return fw::AnyElement(fw::div()); }};
  std::vector<std::string> calls;
};

TEST_F(ResizeActions, OneStepPerUnitFollowsTheReversalFlags) {
  struct Case {
    ResizeUnit unit;
    float current;  // in the unit, equal to 320 px measured
    float container;
    float step;  // one step in the unit
  } units[] = {
      {ResizeUnit::Pixels, 320, 0, 16},
      {ResizeUnit::Rem, 20, 0, 1},
      {ResizeUnit::Percent, 25, 1280, 1},
  };
  for (const auto& u : units) {
    for (int flags = 0; flags < 3; ++flags) {
      ResizeConfig c = panel(320);
      c.unit = u.unit;
      c.current_size = u.current;
      c.container_px = u.container;
      c.reverse_a = flags >= 1;
      c.reverse_b = flags >= 2;
      const float sign = flags == 1 ? -1 : 1;
      ResizeOutcome out = panel_step_outcome(c, 320, +1);
      ASSERT_TRUE(out.size) << int(u.unit) << " flags " << flags;
      EXPECT_FLOAT_EQ(*out.size, u.current + sign * u.step) << int(u.unit) << " flags " << flags;
      EXPECT_FALSE(out.collapse);
    }
  }
}

TEST_F(ResizeActions, StepBelowCollapsedSizePlusFourCollapsesAndReportsNoSize) {
  ResizeConfig c = panel(70);
  c.collapsible = true;
  c.collapsed_size = 50;
  c.current_size = 70;
  // 70 - 16 = 54 < 54 is false; a second step goes below.
  EXPECT_EQ(panel_step_outcome(c, 70, -1), (ResizeOutcome{.size = 54}));
  EXPECT_EQ(panel_step_outcome(c, 70, -2), (ResizeOutcome{.collapse = true}));
  c.collapsed = true;  // already collapsed: nothing at all
  c.current_size = 50;
  EXPECT_EQ(panel_step_outcome(c, 50, -1), ResizeOutcome{});
  // Stepping up from collapsed expands and sizes from the collapsed size.
  EXPECT_EQ(panel_step_outcome(c, 50, +1), (ResizeOutcome{.collapse = false, .size = 66}));
}

TEST_F(ResizeActions, ClampedStepEndingAtTheCurrentSizeCallsNothing) {
  ResizeConfig c = panel(400);
  c.current_size = 400;
  c.max_size = 400;
  t.update([&](fw::App& app) { step_panel_resize(c, +1, w.window(), app); });
  EXPECT_TRUE(calls.empty());
  c.min_size = 390;
  t.update([&](fw::App& app) { step_panel_resize(c, -1, w.window(), app); });
  EXPECT_EQ(calls, std::vector<std::string>{"resize 390.000000"});
}

TEST_F(ResizeActions, BaseThatIsNotANumberStartsFromTheMeasuredSize) {
  ResizeConfig c = panel(300);
  c.collapsible = true;
  c.collapsed = true;
  c.collapsed_size = std::nanf("");
  c.current_size = 200;
  EXPECT_EQ(panel_step_outcome(c, 300, +1), (ResizeOutcome{.collapse = false, .size = 316}));
}

TEST_F(ResizeActions, ResetExpandsAndResizesOnlyWhenTheDefaultDiffers) {
  ResizeConfig c = panel(50);
  c.collapsible = true;
  c.collapsed = true;
  c.current_size = 300;
  c.default_size = 320;
  t.update([&](fw::App& app) { reset_panel_size(c, w.window(), app); });
  EXPECT_EQ(calls, (std::vector<std::string>{"expand", "resize 320.000000"}));
  calls.clear();
  c.collapsed = false;
  c.current_size = 320 + 1.0e-7f;  // within the 32-bit epsilon
  t.update([&](fw::App& app) { reset_panel_size(c, w.window(), app); });
  EXPECT_TRUE(calls.empty());
}

TEST_F(ResizeActions, PressStartsADragOnlyOnceMeasured) {
  ResizeConfig unmeasured = panel(0);
  ResizeConfig measured = panel(280);
  t.update([&](fw::App& app) {
    auto start = build_resize_handle(unmeasured, "h", "Resize panel", app).start;
    (*start)(fw::MouseDownEvent{.position = {12, 5}}, w.window(), app);
    start = build_resize_handle(measured, "h", "Resize panel", app).start;
    (*start)(fw::MouseDownEvent{.position = {12, 5}}, w.window(), app);
  });
  EXPECT_FALSE(unmeasured.state.read(t.app()).dragging);
  const ResizeState& s = measured.state.read(t.app());
  EXPECT_TRUE(s.dragging);
  EXPECT_FLOAT_EQ(s.drag_start_x, 12);
  EXPECT_FLOAT_EQ(s.drag_start_size, 280);
  t.update([&](fw::App& app) {
    EXPECT_TRUE(build_resize_handle(measured, "h", "Resize panel", app).dragging);
  });
}

TEST_F(ResizeActions, HandleValueIsTheCollapsedSizeWhileCollapsed) {
  ResizeConfig c = panel(60);
  c.collapsible = true;
  c.collapsed = true;
  c.collapsed_size = 60;
  c.current_size = 300;
  t.update([&](fw::App& app) {
    EXPECT_FLOAT_EQ(build_resize_handle(c, "h", "Resize sidebar", app).value, 60);
    c.collapsible = false;
    EXPECT_FLOAT_EQ(build_resize_handle(c, "h", "Resize sidebar", app).value, 300);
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
    f.on_collapse.reset();
    forward_collapse_change(f, false, w.window(), app);
  });
  EXPECT_EQ(told, (std::vector<std::string>{"own true", "state true", "own true", "state true",
                                            "own false", "state false"}));
}

}  // namespace
}  // namespace vorl::components
