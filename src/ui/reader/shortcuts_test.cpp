/*
 * Pins the reader's shortcut list and the text of percentage labels. The list is checked by
 * position, so adding, removing or moving a row means updating the indexes here as well as the
 * count.
 */
#include "src/ui/reader/shortcuts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace velpra::ui::reader {
namespace {

TEST(ReaderShortcuts, ListsTheThirtyOneRowsInOrderWithSharedKeysTwice) {
  const auto rows = reader_shortcuts();
  ASSERT_EQ(rows.size(), 31u);
  EXPECT_EQ(rows.front().description, "Previous or next page");
  EXPECT_EQ(rows.back().description, "Close the reader");
  EXPECT_EQ((std::vector<std::string_view>(rows.back().keys.begin(), rows.back().keys.end())),
            std::vector<std::string_view>{"Esc"});

  // Keys that act differently while auto-scroll runs appear with both meanings.
  const std::pair<std::size_t, std::size_t> shared[] = {{1, 9}, {2, 8}};
  // Each pair names two rows by index: rows 1 and 9 must list equal keys in the same order but
  // have different descriptions, and so must rows 2 and 8.
  for (auto [first, second] : shared) {
    EXPECT_TRUE(std::ranges::equal(rows[first].keys, rows[second].keys)) << first;
    EXPECT_NE(rows[first].description, rows[second].description);
  }
  EXPECT_EQ((std::vector<std::string_view>(rows[1].keys.begin(), rows[1].keys.end())),
            (std::vector<std::string_view>{"↑", "↓"}));
  EXPECT_EQ(rows[2].keys[0], "Space");

  // Index 28 is the third row from the end of the 31.
  ASSERT_EQ(rows[28].keys.size(), 1u);
  EXPECT_EQ(rows[28].keys[0], "Double-click");
  EXPECT_EQ(rows[28].description, "Zoom in on a spot, or back out");
}

TEST(PercentLabel, SignsTheValueAndNamesZero) {
  // Includes 127 and -128, the ends of the int8_t range.
  const std::pair<int, const char*> cases[] = {
      {0, "Normal"}, {1, "+1%"},     {-1, "-1%"},     {15, "+15%"},
      {-20, "-20%"}, {127, "+127%"}, {-128, "-128%"},
  };
  for (auto [value, label] : cases) {
    EXPECT_EQ(percent_label(static_cast<std::int8_t>(value)), label) << value;
  }
}

}  // namespace
}  // namespace velpra::ui::reader
