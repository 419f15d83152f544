#include "app/widgets/card_grid.h"

#include <gtest/gtest.h>

namespace velpra::ui::widgets {
namespace {

TEST(CardGridLayout, ColumnsAndCardWidthFollowTheWidthAndTheResponsiveSwitch) {
  struct Case {
    float width, card;
    bool responsive;
    CardGrid grid;
  };
  const Case cases[] = {
      {640, 140, false, {4, 140}},   // (640 + 16) / 156 = 4.2
      {700, 150, false, {4, 150}},   // 716 / 166 = 4.3
      {155, 140, false, {1, 140}},   // (155 + 16) / 156 = 1.09
      {100, 140, false, {1, 140}},   // never below one column
      {0, 150, false, {1, 150}},
      {-5, 150, false, {1, 150}},
      {500, 140, true, {4, 113}},    // 104 px cards below 600: 516 / 120 = 4, (500 - 48) / 4
      {80, 140, true, {1, 80}},      // stretched to min(card, width)
      {640, 140, true, {4, 148}},    // from 600 px the card keeps 140, stretched to (640 - 48) / 4
  };
  for (const auto& c : cases) {
    EXPECT_EQ(card_grid_layout(c.width, c.card, c.responsive), c.grid)
        << c.width << " " << c.card << " " << c.responsive;
    EXPECT_EQ(card_grid_columns(c.width, c.card, c.responsive), c.grid.columns);
  }
}

}  // namespace
}  // namespace velpra::ui::widgets
