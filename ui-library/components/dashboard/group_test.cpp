/*
 * Checks what a group hands to the components inside it: flags and setters, widths, storage and
 * nesting. Probes placed among the children report the context they see, so the assertions look at
 * it just as a real child would. Options take effect when the window builds its content again,
 * hence the `refresh` after they are changed. Setters are taken from the latest context seen and
 * run inside an app update.
 */
#include "ui-library/components/dashboard/group.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/window/testing/test_window.h"
#include "ui-library/components/dashboard/testing_probe.h"

namespace vorl::components {
namespace {

using dashboard_testing::ContextProbe;

// A window holding one group whose options the test sets, with a probe inside.
class DashboardGroupWindow : public ::testing::Test {
 protected:
  // Runs for each rebuild and reads the fixture's members afresh, so a test changes an option by
  // assigning the member and refreshing.
  fw::AnyElement build() {
    DashboardGroup group;
    group.viewport_width = viewport_width;
    group.sidebar_collapsed = sidebar_collapsed;
    group.on_sidebar_collapsed_change = on_collapsed;
    group.on_sidebar_open_change = on_open;
    // Keeps a copy of the context, which the test can use after layout has taken the original off
    // the stack.
    group.child(fw::AnyElement(ContextProbe{[this](const DashboardContext& c) { seen = c; }}));
    return fw::AnyElement(std::move(group));
  }

  fw::TestApp t;
  std::optional<float> viewport_width;
  std::optional<bool> sidebar_collapsed;
  DashboardFlagSetter on_collapsed, on_open;
  std::optional<DashboardContext> seen;
  // Declared last because constructing the window already draws, which calls `build` and so needs
  // the members above. It is also destroyed first, before the members its callback uses.
  fw::testing::TestWindow w{
      t, {1000, 600}, [this](fw::Window&, fw::App&) { return build(); }};
};

TEST_F(DashboardGroupWindow, ControlledFlagsFollowTheOptionsAndCannotChangeWithoutACallback) {
  sidebar_collapsed = true;
  w.refresh();
  ASSERT_TRUE(seen);
  EXPECT_TRUE(seen->sidebar_collapsed);
  ASSERT_TRUE(seen->set_sidebar_collapsed);
  // Without a callback the setter exists but does nothing, so the redraw shows true again.
  t.update([&](fw::App& app) { (*seen->set_sidebar_collapsed)(false, w.window(), app); });
  w.draw();
  EXPECT_TRUE(seen->sidebar_collapsed);

  // With a callback the caller decides; the group's own state keeps its old value.
  std::vector<bool> told;
  on_collapsed =
      std::make_shared<const std::function<void(bool, fw::Window&, fw::App&)>>(
          [&](bool v, fw::Window&, fw::App&) { told.push_back(v); });
  sidebar_collapsed = false;
  w.refresh();
  // Asks for true while the option says false: the callback hears true, and the flag shown stays
  // with the option.
  t.update([&](fw::App& app) { (*seen->set_sidebar_collapsed)(true, w.window(), app); });
  EXPECT_EQ(told, std::vector<bool>{true});
  w.draw();
  EXPECT_FALSE(seen->sidebar_collapsed);  // the caller has not passed it on
  sidebar_collapsed.reset();
  // With the option gone the flag comes from the group's own state, which began as false.
  w.refresh();
  EXPECT_FALSE(seen->sidebar_collapsed);  // the group's own state was never written
}

TEST_F(DashboardGroupWindow, UncontrolledFlagStoresCallsOnceAndRedraws) {
  std::vector<bool> told;
  on_open =
      std::make_shared<const std::function<void(bool, fw::Window&, fw::App&)>>(
          [&](bool v, fw::Window&, fw::App&) { told.push_back(v); });
  w.refresh();
  ASSERT_TRUE(seen);
  EXPECT_FALSE(seen->sidebar_open);
  t.update([&](fw::App& app) { (*seen->set_sidebar_open)(true, w.window(), app); });
  // The setter itself asks for the redraw; the test has not refreshed since calling it.
  EXPECT_TRUE(w.window().needs_draw());
  w.draw();
  EXPECT_TRUE(seen->sidebar_open);
  // Each flag has its own keyed state, so opening the sidebar leaves the search closed.
  EXPECT_FALSE(seen->search_open);
  EXPECT_EQ(told, std::vector<bool>{true});
}

TEST_F(DashboardGroupWindow, WidthIgnoresChangesOfHalfAPixelOrLess) {
  w.draw();
  EXPECT_FLOAT_EQ(seen->width, 1000);
  // 0.4 px away from the stored 1000, so the old width stays.
  w.resize({1000.4f, 600});
  EXPECT_FLOAT_EQ(seen->width, 1000);
  w.resize({1000.6f, 600});
  // The new width is stored in prepaint, after this frame's context was made, so another draw is
  // needed to see it.
  w.draw();
  EXPECT_FLOAT_EQ(seen->width, 1000.6f);

  float kept = 1000;
  // A difference of exactly 0.5 is not a change, while 0.6 on the next line is.
  EXPECT_FALSE(store_group_width(kept, 999.5f));
  EXPECT_TRUE(store_group_width(kept, 999.4f));
  EXPECT_FLOAT_EQ(kept, 999.4f);
}

TEST_F(DashboardGroupWindow, ViewportWidthIsTheBreakpointReachedOrTheOverride) {
  // At 900 px the breakpoint reached is 768, at 2000 px it is 1536, and 600 px reaches none and
  // gives 0. An override of 1024 replaces the 768.
  struct Case {
    float window;
    std::optional<float> override_width;
    float viewport;
  } cases[] = {{900, std::nullopt, 768}, {900, 1024, 1024}, {600, std::nullopt, 0},
               {2000, std::nullopt, 1536}};
  for (const Case& c : cases) {
    viewport_width = c.override_width;
    w.resize({c.window, 600});
    w.refresh();
    EXPECT_FLOAT_EQ(seen->viewport_width, c.viewport) << c.window;
  }
}

TEST(DashboardGroupStorage, PersistentOffDropsAStorageAndTheFirstGroupInstallsAMemoryOne) {
  fw::TestApp t;
  auto given = std::make_shared<MemoryDashboardStorage>();
  std::vector<std::shared_ptr<DashboardStorage>> seen;
  bool persistent = false;
  fw::testing::TestWindow w{t, {800, 600}, [&](fw::Window&, fw::App&) {
                              fw::Div row = fw::div().flex().size_full();
                              for (int i = 0; i < 2; ++i) {
                                DashboardGroup g;
                                // Different ids keep the two groups' keyed states apart.
                                g.id = fw::format_element_id("group", i);
                                // The second group is always persistent and gets no storage of its
                                // own, so it falls back to the application's. The first follows
                                // the flag.
                                g.persistent = persistent || i == 1;
                                if (i == 0) g.storage = given;
                                g.child(fw::AnyElement(ContextProbe{
                                    [&](const DashboardContext& c) { seen.push_back(c.storage); }}));
                                row.child(fw::AnyElement(std::move(g)));
                              }
                              return fw::AnyElement(std::move(row));
                            }};
  // Constructing the window has drawn both groups, and the probes report in child order: index 0
  // is the first group, index 1 the second.
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[0], nullptr);  // the given storage is dropped
  ASSERT_NE(seen[1], nullptr);
  EXPECT_NE(dynamic_cast<MemoryDashboardStorage*>(seen[1].get()), nullptr);
  EXPECT_EQ(seen[1], t.app().global<DashboardStorageGlobal>().storage);
  const auto first = seen[1];
  // Drops the reports of earlier draws, so the indices below refer to the refreshed one.
  seen.clear();
  persistent = true;
  w.refresh();
  EXPECT_EQ(seen[0], given);
  EXPECT_EQ(seen[1], first);  // later groups share the installed one
}

TEST(DashboardGroupNesting, InnerContextReachesItsChildrenOnly) {
  fw::TestApp t;
  std::vector<std::string> keys;
  auto probe = [&](std::string name) {
    return fw::AnyElement(ContextProbe{
        [&, name](const DashboardContext& c) { keys.push_back(name + ":" + c.storage_key); }});
  };
  fw::testing::TestWindow w{t, {800, 600}, [&](fw::Window&, fw::App&) {
                              // Starts the list again on each build, so it holds one pass however
                              // often the window draws.
                              keys.clear();
                              DashboardGroup inner;
                              inner.id = "inner";
                              inner.storage_key = "inner";
                              inner.child(probe("in"));
                              DashboardGroup outer;
                              outer.storage_key = "outer";
                              // The probes on both sides of the inner group show that its context
                              // appears for its own child and is gone again for the next sibling.
                              outer.child(probe("before"))
                                  .child(fw::AnyElement(std::move(inner)))
                                  .child(probe("after"));
                              fw::Div root = fw::div().size_full();
                              root.child(fw::AnyElement(std::move(outer)));
                              // Laid out after the outer group has ended, so it gets the fallback
                              // context, whose storage key is the default "dashboard".
                              root.child(probe("outside"));
                              return fw::AnyElement(std::move(root));
                            }};
  EXPECT_EQ(keys, (std::vector<std::string>{"before:outer", "in:inner", "after:outer",
                                            "outside:dashboard"}));
  EXPECT_TRUE(t.app().global<DashboardContextStack>().entries.empty());
}

}  // namespace
}  // namespace vorl::components
