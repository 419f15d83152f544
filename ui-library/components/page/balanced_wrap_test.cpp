#include "ui-library/components/page/balanced_wrap.h"

#include <gtest/gtest.h>

#include <cmath>

#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/window/testing/test_window.h"
#include "ui-library/testing/frames.h"

namespace vorl::components {
namespace {

// With the fixed-advance measurer at 16 px every character is 8 px wide.
constexpr std::string_view kText = "one two three four five six seven";  // 33 chars, 264 px

// The painted text of a window (its content box and text); none when nothing was painted.
std::optional<fw::PaintText> painted_text(fw::testing::TestWindow& win) {
  for (const auto& p : win.window().scene().primitives) {
    if (const auto* text = std::get_if<fw::PaintText>(&p.kind)) return *text;
  }
  return std::nullopt;
}

TEST(BalancedWrap, GreedyLinesOnTheFixedAdvanceMeasurer) {
  fw::TestApp t;
  fw::Window w(t.app(), fw::WindowOptions{{400, 300}});
  fw::TextStyle style;
  struct Case {
    float width;
    std::size_t lines;
  } cases[] = {{264, 1}, {263, 2}, {144, 2}, {143, 3}, {40, 7}, {1, 7}};
  for (const auto& c : cases) {
    EXPECT_EQ(greedy_wrap_lines(kText, 16, style, c.width, w), c.lines) << c.width;
  }
  // Hard breaks start paragraphs; a clamp in the style does not cut the count.
  style.line_clamp = 1;
  EXPECT_EQ(greedy_wrap_lines("a b\nc", 16, style, 1000, w), 2u);
}

TEST(BalancedWrap, SplitKeepsTheLineCountWithinItsBounds) {
  fw::TestApp t;
  fw::Window w(t.app(), fw::WindowOptions{{400, 300}});
  fw::TextStyle style;
  struct Case {
    float available;
    std::optional<std::size_t> lines;  // none: no split
  } cases[] = {{300, std::nullopt},
               {264, std::nullopt},
               {0, std::nullopt},
               {-5, std::nullopt},
               {263, 2},
               {200, 2},
               {120, 3},
               {100.5f, 4}};
  for (const auto& c : cases) {
    auto split = compute_wrap_split(kText, 16, style, c.available, w);
    ASSERT_EQ(split.has_value(), c.lines.has_value()) << c.available;
    if (!split) continue;
    const float s = static_cast<float>(*c.lines);
    EXPECT_EQ(greedy_wrap_lines(kText, 16, style, c.available, w), *c.lines);
    EXPECT_GE(split->width, c.available / (s + 1)) << c.available;
    EXPECT_LE(split->width, std::ceil(c.available) + 1) << c.available;
    EXPECT_LE(greedy_wrap_lines(kText, 16, style, split->width, w), *c.lines) << c.available;
    EXPECT_EQ(split->width, std::ceil(split->width)) << c.available;
  }
}

TEST(BalancedWrap, MeasuringStoresOnlyAChangedSplitAfterTheUpdate) {
  fw::TestApp t;
  fw::Window w(t.app(), fw::WindowOptions{{400, 300}});
  auto state = t.app().new_entity<WrapSplitState>(WrapSplitState{});
  int notified = 0;
  auto sub = t.app().observe_notifications([&](fw::EntityId id, fw::App&) {
    if (id == state.id()) ++notified;
  });
  auto measure = [&](float width) {
    t.update([&](fw::App& app) {
      const int before = notified;
      measure_wrap_split(kText, state, {{0, 0}, {width, 50}}, w, app);
      EXPECT_EQ(notified, before);  // stored after the update, not in it
    });
    t.run_until_parked();
  };
  struct Step {
    float width;
    bool has_split;
    int notified;
  } steps[] = {
      {200, true, 1},    {200, true, 1},  // the same result: nothing queued
      {200.4f, true, 1},                  // a fraction that keeps the ceiling: the same split
      {300, false, 2},                    // fits on one line: the split goes
      {300, false, 2},   {0, false, 2},  {120, true, 3},
  };
  for (const auto& s : steps) {
    measure(s.width);
    EXPECT_EQ(state.read(t.app()).split.has_value(), s.has_split) << s.width;
    EXPECT_EQ(notified, s.notified) << s.width;
  }
}

TEST(BalancedWrap, ElementDrawsCentredAtTheBalancedWidth) {
  fw::TestApp t;
  float width = 200;
  fw::testing::TestWindow win(t, {400, 300}, [&](fw::Window&, fw::App&) -> fw::AnyElement {
    return fw::AnyElement(
        fw::div()
            .w(fw::px(width))
            .child(fw::AnyElement(BalancedText{"description", std::string(kText)})));
  });
  // A stable page: the split is stored once and causes no further frame.
  auto frames = vorl::testing::frames_until_quiescent(win);
  EXPECT_EQ(frames, 1);
  fw::TextStyle style;
  auto split = compute_wrap_split(kText, 16, style, 200, win.window());
  ASSERT_TRUE(split);
  auto balanced = painted_text(win);
  ASSERT_TRUE(balanced);
  EXPECT_EQ(balanced->bounds.size.width, split->width);
  const float line = win.window().line_height();
  EXPECT_EQ(balanced->bounds.size.height, 2 * line);  // the same two lines
  // Centred with automatic margins.
  const float left = balanced->bounds.origin.x;
  const float right = 200 - left - balanced->bounds.size.width;
  EXPECT_NEAR(left, right, 0.5f);

  // Widened until the text fits on one line: the split is removed.
  width = 380;
  win.refresh();
  vorl::testing::frames_until_quiescent(win);
  auto wide = painted_text(win);
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->bounds.size.height, line);
  EXPECT_EQ(wide->bounds.size.width, 264.0f);
  EXPECT_NEAR(wide->bounds.origin.x, (380 - 264) / 2.0f, 0.5f);
}

}  // namespace
}  // namespace vorl::components
