/*
 * Runs the caret paint functions against a canvas that records calls instead of drawing. Small
 * factories wrap each mark in a callable with one signature, so a single table can cover the four
 * kinds of mark in their different directions. Each row must yield one fill and then one stroke
 * through the same three points, and unknown direction codes must yield nothing.
 */
#include "ui-library/components/caret_marks.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace vorl::components {
namespace {

// Records every path a mark paints.
struct RecordingCanvas final : MarkCanvas {
  struct Call {
    bool fill;
    std::vector<MarkPoint> points;
    float width;
    Hsla color;
  };
  std::vector<Call> calls;

  void fill_polygon(std::span<const MarkPoint> points, Hsla color) override {
    // The points are copied because the span refers to a local array of the paint function, which
    // is gone when the test looks at the calls. Fills have no width, so 0 is recorded.
    calls.push_back({true, {points.begin(), points.end()}, 0, color});
  }
  void stroke_path(std::span<const MarkPoint> points, float width, Hsla color) override {
    calls.push_back({false, {points.begin(), points.end()}, width, color});
  }
};

const Hsla kFill{0.5F, 0.2F, 0.9F, 1};
const Hsla kBorder{0.5F, 0.1F, 0.4F, 1};

using Paint = std::function<void(MarkPoint, MarkCanvas&)>;

// Takes the raw code rather than the enum, so that tests can also pass values outside the four.
// The closure copies its arguments and can outlive this call.
Paint arrow(float s, float t, std::uint8_t direction) {
  return [=](MarkPoint origin, MarkCanvas& canvas) {
    paint_overlay_arrow({s, t, kFill, kBorder, ArrowDirection{direction}}, origin, canvas);
  };
}
Paint select(std::uint8_t direction) {
  return [=](MarkPoint origin, MarkCanvas& canvas) {
    paint_select_caret({kFill, kBorder, SelectCaretDirection{direction}}, origin, canvas);
  };
}
Paint input_menu(std::uint8_t direction) {
  return [=](MarkPoint origin, MarkCanvas& canvas) {
    paint_input_menu_caret({kFill, kBorder, InputMenuCaretDirection{direction}}, origin, canvas);
  };
}

TEST(CaretMarks, FillTheTriangleAndStrokeOnlyItsSlantedSides) {
  struct Row {
    const char* what;
    Paint paint;
    std::vector<MarkPoint> points;  // P1, P2 (the tip), P3
  };
  const Paint nav = [](MarkPoint origin, MarkCanvas& canvas) {
    paint_nav_indicator_caret({kFill, kBorder}, origin, canvas);
  };
  const Row rows[] = {
      {"arrow right", arrow(8, 6, 0), {{0, 0}, {6, 4}, {0, 8}}},
      {"arrow left", arrow(8, 6, 1), {{6, 0}, {0, 4}, {6, 8}}},
      {"arrow down", arrow(8, 6, 2), {{0, 0}, {3, 8}, {6, 0}}},
      {"arrow up", arrow(8, 6, 3), {{0, 8}, {3, 0}, {6, 8}}},
      {"nav indicator", nav, {{0, 7}, {7, 0}, {14, 7}}},
      {"select up", select(0), {{0, 5}, {5, 0}, {10, 5}}},
      {"select down", select(1), {{0, 0}, {5, 5}, {10, 0}}},
      {"select right", select(2), {{0, 0}, {5, 5}, {0, 10}}},
      {"select left", select(3), {{5, 0}, {0, 5}, {5, 10}}},
      {"input menu down", input_menu(0), {{0, 0}, {5, 5}, {10, 0}}},
      {"input menu up", input_menu(1), {{0, 5}, {5, 0}, {10, 5}}},
      {"input menu right", input_menu(2), {{0, 0}, {5, 5}, {0, 10}}},
      {"input menu left", input_menu(3), {{5, 0}, {0, 5}, {5, 10}}},
      // The arrow's own examples: 10 wide and 5 tall pointing up or down, 5 deep pointing right.
      {"arrow s=5 t=10 up", arrow(5, 10, 3), {{0, 5}, {5, 0}, {10, 5}}},
      {"arrow s=5 t=10 down", arrow(5, 10, 2), {{0, 0}, {5, 5}, {10, 0}}},
      {"arrow s=10 t=5 right", arrow(10, 5, 0), {{0, 0}, {5, 5}, {0, 10}}},
  };
  // The offsets differ from each other and from zero, so a missing or swapped one shows. The tip
  // (6,4) of the right arrow must land on (106,44).
  const MarkPoint origin{100, 40};
  for (const auto& row : rows) {
    RecordingCanvas canvas;
    row.paint(origin, canvas);
    std::vector<MarkPoint> placed;
    for (auto p : row.points) placed.push_back({origin.x + p.x, origin.y + p.y});
    // This has to be an ASSERT: with fewer than two calls, the indexing below would read past the
    // end.
    ASSERT_EQ(canvas.calls.size(), 2u) << row.what;
    EXPECT_TRUE(canvas.calls[0].fill) << row.what;
    // Exact comparison of floats works here because halves such as 8 / 2 and 6 / 2 and the sums
    // with the origin are small whole numbers.
    EXPECT_EQ(canvas.calls[0].points, placed) << row.what;
    EXPECT_EQ(canvas.calls[0].color, kFill) << row.what;
    // An open path P1, P2, P3: the base from P3 back to P1 shows the fill only.
    EXPECT_FALSE(canvas.calls[1].fill) << row.what;
    EXPECT_EQ(canvas.calls[1].points, placed) << row.what;
    EXPECT_EQ(canvas.calls[1].width, 1.0F) << row.what;
    EXPECT_EQ(canvas.calls[1].color, kBorder) << row.what;
  }
}

TEST(CaretMarks, ADirectionCodeOutsideTheFourPaintsNothing) {
  RecordingCanvas canvas;
  // The three marks share one canvas, so a single stray call from one of them fails the final
  // check.
  arrow(8, 6, 4)({0, 0}, canvas);
  select(7)({0, 0}, canvas);
  input_menu(255)({0, 0}, canvas);
  EXPECT_TRUE(canvas.calls.empty());
}

}  // namespace
}  // namespace vorl::components
