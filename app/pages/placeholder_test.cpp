/*
 * Draws the placeholder in a test window and reads the result back from the accessibility tree.
 */
#include "app/pages/placeholder.h"

#include <gtest/gtest.h>

#include "framework/accessibility/accessibility.h"
#include "framework/app/test_app.h"
#include "framework/window/testing/test_window.h"
#include "framework/window/window.h"

namespace velpra::ui::pages {
namespace {

TEST(PlaceholderPage, ShowsItsTitleAsALevelOneHeading) {
  fw::TestApp t;
  fw::testing::TestWindow win(t, {400, 300}, [](fw::Window& w, fw::App& app) {
    return PlaceholderPage{"Library"}.render(w, app);
  });
  // The checks sit inside a loop that skips other roles, so without this flag a page with no
  // heading at all would pass.
  bool found = false;
  for (const auto& node : win.window().accessibility_tree().nodes) {
    if (node.role != fw::accessibility::Role::Heading) continue;
    found = true;
    EXPECT_EQ(node.properties.level, 1);
    EXPECT_EQ(node.name, "Library");
  }
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace velpra::ui::pages
