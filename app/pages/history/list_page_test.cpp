/*
 * Checks the column count on both sides of widths where it changes, then the block spacing for one
 * and two columns.
 */
#include "app/pages/history/list_page.h"

#include <gtest/gtest.h>

#include <limits>

namespace velpra::ui::pages {
namespace {

TEST(ListColumns, FloorOfWidthOverCellHeldToOneToThree) {
  struct Case {
    std::optional<float> width;
    float cell;
    std::size_t columns;
  };
  // With cells of 560 the steps lie at 2 * 576 - 16 = 1136 and 3 * 576 - 16 = 1712; 5000 would fit
  // 8 and is held to 3.
  const Case cases[] = {
      {std::nullopt, 560, 1},  {0, 560, 1},    {559, 560, 1},   {1135, 560, 1},
      {1136, 560, 2},          {1711, 560, 2}, {1712, 560, 3},  {5000, 560, 3},
      {1055, 520, 1},          {1056, 520, 2}, {1592, 520, 3},
      {std::numeric_limits<float>::quiet_NaN(), 520, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(list_columns(c.width, c.cell), c.columns)
        << (c.width ? *c.width : -1.0f) << " / " << c.cell;
  }
  EXPECT_EQ(block_space_above(1), 4.0f);
  EXPECT_EQ(block_space_above(2), 16.0f);
}

}  // namespace
}  // namespace velpra::ui::pages
