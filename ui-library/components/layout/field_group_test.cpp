/*
 * Draws groups of fixed-size cells and checks the contexts their builders receive, the cells'
 * positions on screen and the accessibility nodes. The builders write into a vector that belongs
 * to the test, and each draw clears it first, so it describes the latest frame. Tests change a
 * captured variable and refresh to get the next layout.
 */
#include "ui-library/components/layout/field_group.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/element/div.h"
#include "ui-library/components/action/testing/button_window.h"

namespace vorl::components {
namespace {

using testing::ActionWindow;
using P = GroupPosition;

// Every cell is 40 by 20 px, so the 1 px overlap gives steps of 39 px in a row and 19 px in a
// column.
fw::AnyElement group_cell(std::string id) {
  return fw::AnyElement(fw::div().id(std::move(id)).w(fw::px(40)).h(fw::px(20)));
}

// A group of `count` builders that record what they were told, ids "i0", "i1"…
FieldGroup field_recording_group(int count, std::vector<FieldGroupContext>& told) {
  FieldGroup g;
  for (int i = 0; i < count; ++i) {
    (void)std::move(g).item([&told, i](const FieldGroupContext& cx) {
      // `told` is held by reference and written when the group renders, not when it is put
      // together, so the vector must outlive the draw.
      told.push_back(cx);
      return group_cell("i" + std::to_string(i));
    });
  }
  return g;
}

std::vector<P> group_positions(const std::vector<FieldGroupContext>& told) {
  std::vector<P> out;
  for (const auto& cx : told) out.push_back(cx.position);
  return out;
}

// Growing from one item to three leaves the first cell where it was. The others follow at 40 - 1 =
// 39 px and 2 * 39 = 78 px.
TEST(FieldGroup, PositionsAndOverlapInARow) {
  std::vector<FieldGroupContext> told;
  int count = 1;
  ActionWindow f([&] {
    told.clear();
    return fw::AnyElement(field_recording_group(count, told).with_size(ComponentSize::Sm));
  });
  EXPECT_EQ(group_positions(told), (std::vector<P>{P::Only}));
  EXPECT_EQ(told[0], (FieldGroupContext{false, P::Only, ComponentSize::Sm}));
  const float x0 = f.win->find("i0")->origin.x;

  count = 3;
  f.refresh();
  EXPECT_EQ(group_positions(told), (std::vector<P>{P::First, P::Middle, P::Last}));
  EXPECT_FLOAT_EQ(f.win->find("i0")->origin.x, x0);
  EXPECT_FLOAT_EQ(f.win->find("i1")->origin.x, x0 + 39);
  EXPECT_FLOAT_EQ(f.win->find("i2")->origin.x, x0 + 78);
}

TEST(FieldGroup, RightToLeftMirrorsRowsOnly) {
  std::vector<FieldGroupContext> told;
  bool vertical = false;
  ActionWindow f([&] {
    told.clear();
    return fw::AnyElement(field_recording_group(3, told).with_vertical(vertical));
  });
  f.window().set_layout_direction(fw::layout::Direction::Rtl);
  f.refresh();
  EXPECT_EQ(group_positions(told), (std::vector<P>{P::Last, P::Middle, P::First}));
  // Laid out from the right, each overlapping the one before it on its start (right) side.
  EXPECT_FLOAT_EQ(f.win->find("i0")->origin.x - f.win->find("i1")->origin.x, 39);

  // The window stays right-to-left here, so the unmirrored positions come from the vertical
  // orientation alone.
  vertical = true;
  f.refresh();
  EXPECT_EQ(group_positions(told), (std::vector<P>{P::First, P::Middle, P::Last}));
  EXPECT_TRUE(told[0].vertical);
  EXPECT_FLOAT_EQ(f.win->find("i1")->origin.y - f.win->find("i0")->origin.y, 19);
}

// Ready elements count towards index and total: the one builder is told `Middle` as item 1 of 3.
// They overlap like built ones, which puts the last cell 78 px from the first.
TEST(FieldGroup, ReadyElementsKeepTheirPlaceWithoutAContext) {
  std::vector<FieldGroupContext> told;
  ActionWindow f([&] {
    told.clear();
    return fw::AnyElement(FieldGroup{}
                              .item(group_cell("ready-a"))
                              .item([&](const FieldGroupContext& cx) {
                                told.push_back(cx);
                                return group_cell("built");
                              })
                              .item(group_cell("ready-b")));
  });
  EXPECT_EQ(group_positions(told), (std::vector<P>{P::Middle}));
  EXPECT_FLOAT_EQ(f.win->find("ready-b")->origin.x - f.win->find("ready-a")->origin.x, 78);
}

// The group itself is still horizontal, so each wrapper after the first has its -1 px margin at
// the start side. In the styled column this moves the second cell 1 px left and leaves the full 20
// px step downwards.
TEST(FieldGroup, AStyleDirectionWinsForTheRootOnly) {
  std::vector<FieldGroupContext> told;
  ActionWindow f([&] {
    told.clear();
    fw::StyleRefinement column;
    column.flex_direction = fw::layout::FlexDirection::Column;
    return fw::AnyElement(field_recording_group(2, told).with_style(column));
  });
  const auto a = *f.win->find("i0");
  const auto b = *f.win->find("i1");
  EXPECT_FLOAT_EQ(b.origin.y, a.origin.y + 20);  // stacked by the style
  EXPECT_FLOAT_EQ(b.origin.x, a.origin.x - 1);   // the wrapper still overlaps on its start side
  EXPECT_FALSE(told[0].vertical);
}

TEST(FieldGroup, WithAnIdItIsAnAccessibleGroupWithItsOrientation) {
  ActionWindow f([&] {
    fw::Div col = fw::div().flex().flex_col();
    col.child(fw::AnyElement(FieldGroup{}.with_id("path").item(group_cell("a"))));
    col.child(
        fw::AnyElement(FieldGroup{}.with_id("stack").with_vertical(true).item(group_cell("b"))));
    // Without an id this group adds no accessibility node, and neither do the plain cells, so the
    // count below stays at three.
    col.child(fw::AnyElement(FieldGroup{}.item(group_cell("c"))));
    return fw::AnyElement(std::move(col));
  });
  // Stops the test before the lines below follow a null pointer.
  ASSERT_NE(f.node("path"), nullptr);
  EXPECT_EQ(f.node("path")->role, fw::accessibility::Role::Group);
  EXPECT_EQ(f.node("path")->properties.orientation, fw::accessibility::Orientation::Horizontal);
  EXPECT_EQ(f.node("stack")->properties.orientation, fw::accessibility::Orientation::Vertical);
  EXPECT_EQ(f.window().accessibility_tree().nodes.size(), 3u);  // the window and two groups
}

}  // namespace
}  // namespace vorl::components
