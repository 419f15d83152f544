// A div that tracks a focus handle reads the focus as it draws, even without a focus look: a
// cached view that holds one renders again when the focus moves, so what it keeps alive for a
// focused field can go.
#include <gtest/gtest.h>

#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/window/testing/test_window.h"
#include "framework/window/view.h"

namespace fw {
namespace {

struct FieldTile {
  int* renders;
  FocusHandle focus;
  AnyElement render(Window&, Context<FieldTile>&) {
    ++*renders;
    return div().id("field").size_full().track_focus(focus);
  }
};

TEST(DivFocusRead, AViewWithAFocusableDivRendersAgainWhenTheFocusMoves) {
  TestApp t;
  int renders = 0;
  auto tile = t.app().new_entity<FieldTile>(FieldTile{&renders, FocusHandle()});
  FocusHandle elsewhere;
  testing::TestWindow tw(t, {200, 100}, [&](Window&, App&) -> AnyElement {
    StyleRefinement box;
    box.width = px(100);
    box.height = px(100);
    return div()
        .flex()
        .flex_row()
        .child(AnyView(tile).cached(box))
        .child(div().id("other").size(px(50)).track_focus(elsewhere));
  });
  tw.draw();
  ASSERT_EQ(renders, 1);
  tw.window().focus(elsewhere);
  tw.draw();
  EXPECT_EQ(renders, 2);
  tw.window().blur();
  tw.draw();
  EXPECT_EQ(renders, 3);
}

}  // namespace
}  // namespace fw
