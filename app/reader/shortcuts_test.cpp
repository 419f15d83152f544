/*
 * Checks the shortcut table by position, then draws the list in a test window and compares the
 * painted texts with that same table, and last checks the percentage labels. The drawing test
 * reads the scene's primitives instead of the element tree, so it depends on font sizes and
 * painting order. Moving or adding a row means updating the indices used here.
 */
#include "app/reader/shortcuts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/app/test_app.h"
#include "framework/window/testing/test_window.h"
#include "ui-library/theme/design.h"

namespace velpra::ui::reader {
namespace {

TEST(ReaderShortcuts, ListsTheThirtyOneRowsInOrderWithSharedKeysTwice) {
  const auto rows = reader_shortcuts();
  // Stops the test on a wrong count, because the fixed indices below, up to 28, would otherwise
  // read past the end.
  ASSERT_EQ(rows.size(), 31u);
  EXPECT_EQ(rows.front().description, "Previous or next page");
  EXPECT_EQ(rows.back().description, "Close the reader");
  EXPECT_EQ((std::vector<std::string_view>(rows.back().keys.begin(), rows.back().keys.end())),
            std::vector<std::string_view>{"Esc"});

  // Keys that act differently while auto-scroll runs appear with both meanings.
  const std::pair<std::size_t, std::size_t> shared[] = {{1, 9}, {2, 8}};
  for (auto [first, second] : shared) {
    // Compares the labels themselves, not the spans' addresses, so rows with separate but equal
    // arrays would pass too.
    EXPECT_TRUE(std::ranges::equal(rows[first].keys, rows[second].keys)) << first;
    EXPECT_NE(rows[first].description, rows[second].description);
  }
  EXPECT_EQ((std::vector<std::string_view>(rows[1].keys.begin(), rows[1].keys.end())),
            (std::vector<std::string_view>{"↑", "↓"}));
  EXPECT_EQ(rows[2].keys[0], "Space");

  ASSERT_EQ(rows[28].keys.size(), 1u);
  EXPECT_EQ(rows[28].keys[0], "Double-click");
  EXPECT_EQ(rows[28].description, "Zoom in on a spot, or back out");
}

TEST(ShortcutList, DrawsEveryRowInOrderWithOneCapPerKey) {
  fw::TestApp t;
  fw::testing::TestWindow w(t, {1400, 900}, [](fw::Window&, fw::App& app) {
    return shortcut_list(vorl::theme::current_resolved_theme(app).text_body);
  });
  const fw::Hsla body = vorl::theme::current_resolved_theme(t.app()).text_body;

  // Texts in painting order: each row's description, then its caps.
  std::vector<std::vector<std::string>> rows;
  std::vector<fw::Bounds> description_boxes;
  for (const auto& p : w.window().scene().primitives) {
    const auto* text = std::get_if<fw::PaintText>(&p.kind);
    if (text == nullptr) continue;
    // Tells descriptions from key caps by size: 0.875 rem is 14 px and 1.25 rem is 20 px at 16 px
    // to the rem. A cap drawn at this same size and line height would be counted as a new row.
    if (text->font_size == 14 && text->line_height == 20) {
      rows.push_back({text->text});
      description_boxes.push_back(text->bounds);
      EXPECT_EQ(text->style.color, body);
    } else {
      // A cap painted before any description would have no row to join, and back() on an empty
      // vector is undefined.
      ASSERT_FALSE(rows.empty());
      rows.back().push_back(text->text);
    }
  }
  const auto table = reader_shortcuts();
  ASSERT_EQ(rows.size(), table.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i][0], table[i].description);
    // One text for the description plus one for each cap, so the first row has 1 + 2 = 3.
    EXPECT_EQ(rows[i].size(), table[i].keys.size() + 1) << i;
  }
  EXPECT_EQ(rows[0], (std::vector<std::string>{"Previous or next page", "←", "→"}));
  // The caps are painted in capitals, unlike the table's labels, which is why the loop above
  // compares only their number.
  EXPECT_EQ(rows[28], (std::vector<std::string>{"Zoom in on a spot, or back out", "DOUBLE-CLICK"}));
  EXPECT_EQ(rows[30][1], "ESC");

  // Rows are 300 px wide with 2.5 rem between them: four fit side by side in 1400 px.
  EXPECT_FLOAT_EQ(description_boxes[1].origin.x - description_boxes[0].origin.x, 340);
  // Four rows need 4 × 300 + 3 × 40 = 1320 px; a fifth would need 1660, so it starts the next line
  // at the first column.
  EXPECT_FLOAT_EQ(description_boxes[4].origin.x, description_boxes[0].origin.x);
  EXPECT_GT(description_boxes[4].origin.y, description_boxes[0].origin.y);
}

TEST(PercentLabel, SignsTheValueAndNamesZero) {
  // The values are held as int so that a failure prints a number; an std::int8_t would print as a
  // character. The last two cases are the ends of its range.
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
