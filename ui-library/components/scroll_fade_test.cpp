/*
 * Checks the fades by painting them in a test window and reading the gradient quad back from the
 * scene, so layout, direction and corner handling are covered together. The label, sidebar and
 * filter tests call the functions directly and compare the collected results.
 */
#include "ui-library/components/scroll_fade.h"

#include <gtest/gtest.h>

#include "framework/app/test_app.h"
#include "framework/window/testing/test_window.h"

namespace vorl::components {
namespace {

const fw::Hsla kFade{0, 0, 1, 1};

// The painted strip: its gradient angle, bounds and corner radii.
struct Strip {
  // Stays -1 when no gradient quad was painted, which matches no expected angle and makes the case
  // fail.
  float angle = -1;
  fw::Bounds bounds;
  fw::Corners<float> radii;
};

Strip paint(const ScrollEdgeFade& fade, bool at_start, fw::layout::Direction dir) {
  fw::TestApp t;
  Strip out;
  fw::testing::TestWindow win(t, {100, 80}, [&](fw::Window& w, fw::App&) -> fw::AnyElement {
    // The inline insets resolve against this direction, so it has to agree with fade.rtl or
    // position and gradient would end up on different sides.
    w.set_layout_direction(dir);
    fw::Div area;
    area.style().position = fw::layout::Position::Relative;
    area.style().width = fw::layout::px(100);
    area.style().height = fw::layout::px(80);
    return std::move(area).child(scroll_edge_fade(fade, at_start));
  });
  for (const auto& p : win.window().scene().primitives) {
    const auto* q = std::get_if<fw::PaintQuad>(&p.kind);
    if (!q || !q->background) continue;
    const auto* g = std::get_if<fw::LinearGradient>(&*q->background);
    if (!g) continue;
    EXPECT_EQ(g->from.color, kFade);
    EXPECT_EQ(g->to.color.a, 0);
    out = {g->angle_degrees, q->bounds, q->corner_radii};
  }
  return out;
}

TEST(ScrollEdgeFade, StripsSitAtTheirEdges) {
  fw::Corners<float> r{8, 8, 8, 8};
  using D = fw::layout::Direction;
  // In the 100 × 80 area a 24 px strip at the far edge starts at 80 - 24 = 56 or 100 - 24 = 76.
  // Radii run top left, top right, bottom right, bottom left, and the corners away from the
  // strip's edge stay 0.
  struct Case {
    const char* name;
    bool vertical, at_start, rtl;
    float angle;
    fw::Bounds bounds;
    fw::Corners<float> radii;
  } cases[] = {
      {"top", true, true, false, 180, {{0, 0}, {100, 24}}, {8, 8, 0, 0}},
      {"bottom", true, false, false, 0, {{0, 56}, {100, 24}}, {0, 0, 8, 8}},
      {"left start", false, true, false, 90, {{0, 0}, {24, 80}}, {8, 0, 0, 8}},
      {"right end", false, false, false, 270, {{76, 0}, {24, 80}}, {0, 8, 8, 0}},
      {"rtl start at the right", false, true, true, 270, {{76, 0}, {24, 80}}, {0, 8, 8, 0}},
  };
  for (const auto& c : cases) {
    Strip s = paint({c.vertical, r, c.rtl, 24, kFade}, c.at_start, c.rtl ? D::Rtl : D::Ltr);
    EXPECT_EQ(s.angle, c.angle) << c.name;
    EXPECT_EQ(s.bounds, c.bounds) << c.name;
    EXPECT_EQ(s.radii, c.radii) << c.name;
  }
}

TEST(HeatmapColumnLabels, SkipsEmptyLabelsButCountsThem) {
  auto text = [](const char* s) { return std::make_shared<const std::string>(s); };
  HeatmapColumnLabels labels({text("a"), text(""), text("c")}, 20, kFade);
  std::vector<float> lefts;
  while (auto d = labels.next()) lefts.push_back(d->style().inset.left->value);
  // The empty label at index 1 yields no element, yet "c" keeps index 2: 2 × 20 = 40.
  EXPECT_EQ(lefts, (std::vector<float>{0, 40}));
}

TEST(SidebarClicks, WhichCallbackGetsWhichNegation) {
  std::vector<std::pair<char, bool>> got;
  auto own = [&](bool v) { got.emplace_back('o', v); };
  auto dash = [&](bool v) { got.emplace_back('d', v); };
  // current and dashboard_value differ in each call that has a callback, so negating the wrong one
  // would show. The last call has no callbacks and must add nothing, which leaves four entries.
  sidebar_toggle_click({own, dash, true, false});
  sidebar_toggle_click({nullptr, dash, true, false});
  sidebar_collapse_click({nullptr, dash, true, false});
  sidebar_collapse_click({own, dash, false, true});
  sidebar_toggle_click({nullptr, nullptr, true, true});
  EXPECT_EQ(got, (std::vector<std::pair<char, bool>>{
                     {'o', false}, {'d', true}, {'d', false}, {'o', true}}));
}

TEST(NumberInputFilter, KeepsDigitsSignsPointAndExponent) {
  std::u32string typed = U"1,5e-3 +.E x";
  std::u32string kept;
  for (char32_t c : typed) {
    if (number_input_filter(c)) kept += c;
  }
  // The comma, both spaces and the x are dropped.
  EXPECT_EQ(kept, U"15e-3+.E");
}

}  // namespace
}  // namespace vorl::components
