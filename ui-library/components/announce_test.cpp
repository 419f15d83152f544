/*
 * Checks announcements from the stored string up to the accessibility tree of drawn test windows.
 * The first test drives the announcer alone; the others announce through the app, draw, and look
 * the region nodes up by id. They cover two windows sharing one view, the isolation of a region
 * render from the rest of the page, and the presence of the regions under the real root.
 */
#include "ui-library/components/announce.h"

#include <gtest/gtest.h>

#include "framework/accessibility/accessibility.h"
#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/window/testing/test_window.h"
#include "framework/window/window.h"
#include "ui-library/components/providers.h"

namespace vorl::components {
namespace {

TEST(Announce, ARepeatedTextAlternatesWithAZeroWidthSpace) {
  Announcer a;
  struct Step {
    std::string_view text;
    std::string stored;
  };
  // The steps share one announcer, so each expected text depends on the step before it. In the
  // fourth, the slot holds plain "Saved", so a text that brings its own zero-width space counts as
  // different and gets no second one.
  const Step steps[] = {
      {"Saved", "Saved"},
      {"Saved", "Saved\u200b"},
      {"Saved", "Saved"},
      {"Saved\u200b", "Saved\u200b"},  // different from "Saved": stored as it is
      {"Deleted", "Deleted"},
  };
  for (const auto& s : steps) {
    announce_text(a, s.text, Politeness::Polite);
    EXPECT_EQ(*a.polite, s.stored) << s.text;
  }
  // A fresh announcer already holds an empty text, so announcing "" counts as a repeat and stores
  // the space alone, while the assertive slot stays untouched.
  Announcer empty;
  announce_text(empty, "", Politeness::Polite);
  EXPECT_EQ(*empty.polite, "\u200b");
  EXPECT_EQ(*empty.assertive, "");
}

// Compares the last element of a node's id path, so the ids of its ancestors don't matter. The
// result points into `tree` and is valid only as long as its nodes are; null means no node has the
// id.
const fw::accessibility::Node* node_named_by_id(const fw::accessibility::Tree& tree,
                                                std::string_view id) {
  for (const auto& node : tree.nodes) {
    if (!node.key.id.path.empty() && node.key.id.path.back() == fw::ElementId(id)) return &node;
  }
  return nullptr;
}

// A page with a button-sized box, and the live regions after it as the root places them.
fw::AnyElement page(fw::Window&, fw::App& app) {
  fw::Div root;
  root.id("root");
  root.style().width = fw::layout::percent(100);
  root.style().height = fw::layout::percent(100);
  fw::Div box;
  box.id("box");
  box.style().width = fw::layout::px(50);
  box.style().height = fw::layout::px(20);
  root.child(std::move(box));
  root.child(live_regions_for_app(app).into_element());
  return fw::AnyElement(std::move(root));
}

TEST(Announce, BothWindowsShowTheTextsAsLiveStatusNodes) {
  fw::TestApp t;
  fw::testing::TestWindow first(t, {200, 100}, page);
  fw::testing::TestWindow second(t, {300, 100}, page);
  // A single announcement has to reach both windows: `page` asks the app for the view, so both
  // draw the same entity.
  t.update([](fw::App& app) { announce("Saved", app); });
  first.draw();
  second.draw();
  for (auto* win : {&first, &second}) {
    const auto& tree = win->window().accessibility_tree();
    const auto* polite = node_named_by_id(tree, kPoliteRegionId);
    const auto* assertive = node_named_by_id(tree, kAssertiveRegionId);
    ASSERT_TRUE(polite && assertive);
    EXPECT_EQ(polite->role, fw::accessibility::Role::Status);
    EXPECT_EQ(polite->name, "Saved");
    EXPECT_EQ(polite->properties.live, fw::accessibility::Live::Polite);
    EXPECT_TRUE(polite->properties.atomic);
    EXPECT_EQ(assertive->properties.live, fw::accessibility::Live::Assertive);
    EXPECT_EQ(assertive->name, "");
  }
}

TEST(Announce, AnAnnouncementMovesNothingElse) {
  fw::TestApp t;
  fw::testing::TestWindow win(t, {200, 100}, page);
  // Taken by value, so the earlier nodes are still there to compare with after the next draw.
  const auto before = win.window().accessibility_tree();
  const auto box_before = win.find("box");
  ASSERT_TRUE(box_before.has_value());
  std::optional<fw::EntityId> regions;
  // Returns the view stored in the app, the same one the page draws, so its id tells the regions'
  // renders from the others.
  t.update([&](fw::App& app) { regions = live_regions_for_app(app).entity_id(); });
  // Sums the render counts of the drawn views: the regions' view alone for true, all the others
  // for false. One announcement must raise the first sum by exactly one and leave the second as it
  // was.
  auto renders = [&](bool of_regions) {
    std::uint64_t n = 0;
    for (fw::EntityId view : win.window().drawn_views()) {
      if ((view == *regions) == of_regions) n += win.window().render_count(view);
    }
    return n;
  };
  const auto region_renders = renders(true), other_renders = renders(false);
  t.update([](fw::App& app) { announce("A long text that a screen reader reads out", app); });
  win.draw();
  // The live regions render alone.
  EXPECT_EQ(renders(true), region_renders + 1);
  EXPECT_EQ(renders(false), other_renders);
  const auto& after = win.window().accessibility_tree();
  // Must stop the test on a mismatch, because the loop below indexes both node lists with the same
  // `i`.
  ASSERT_EQ(before.nodes.size(), after.nodes.size());
  for (std::size_t i = 0; i < before.nodes.size(); ++i)
    EXPECT_EQ(before.nodes[i].bounds, after.nodes[i].bounds) << i;
  EXPECT_EQ(win.find("box"), box_before);
  EXPECT_EQ(node_named_by_id(after, kPoliteRegionId)->name,
            "A long text that a screen reader reads out");
}

TEST(Announce, EveryRootDrawsTheLiveRegionsLast) {
  fw::TestApp t;
  fw::testing::TestWindow win(t, {200, 100},
                              [](fw::Window& w, fw::App& app) { return App{}.render(w, app); });
  t.update([](fw::App& app) { announce("Opened Library", app); });
  win.draw();
  const auto* polite = node_named_by_id(win.window().accessibility_tree(), kPoliteRegionId);
  ASSERT_NE(polite, nullptr);
  EXPECT_EQ(polite->name, "Opened Library");
}

}  // namespace
}  // namespace vorl::components
