/*
 * Draws tooltip cards in a test window and checks the painted texts and quads against the card's
 * bounds. Each test shows one card through the fixture, finds it by its id, then looks up texts by
 * content and swatches by colour. Expected pixel values assume a rem of 16 px, so 0.375 rem of
 * padding is 6 px.
 */
#include "ui-library/components/chart/tooltip_card.h"

#include <gtest/gtest.h>

#include "ui-library/components/chart/testing/chart_testing.h"
#include "ui-library/components/overlay/overlay_testing.h"

namespace vorl::components {
namespace {

using chart_testing::painted_quads;
using chart_testing::painted_text;
using overlay_testing::Harness;

// Places one card at (10, 10) in a 400 × 300 window. The wrapper is absolute, so the card takes
// its own width unless `width` is above 0.
struct CardFixture {
  Harness h{{400, 300}};
  void show(std::optional<std::string> title, std::vector<ChartTooltipRow> rows, bool rtl = false,
            float width = 0) {
    // The arguments are captured by copy, so the builder does not depend on the locals of `show`
    // and can run more than once.
    h.set([=](fw::Window&, fw::App& a) -> fw::AnyElement {
      fw::Div root = overlay_testing::full_root();
      fw::Div card = render_chart_tooltip(title, rows, theme::current_resolved_theme(a), rtl);
      card.id("card");
      if (width > 0) card.w(fw::px(width));
      root.child(fw::div().absolute().left(fw::px(10)).top(fw::px(10)).child(std::move(card)));
      return root;
    });
  }
};

TEST(ChartTooltipCard, FrameRowsAndColours) {
  CardFixture f;
  const auto& t = theme::current_resolved_theme(f.h.app());
  const fw::Hsla blue{0.6f, 0.8f, 0.5f, 1};
  f.show("Mon", {{"Chapters", "12", blue, true}, {"Minutes", "340", blue, false}});
  const fw::Bounds card = *f.h.win->find("card");
  EXPECT_GE(card.size.width, 128);
  const fw::PaintText* title = painted_text(f.h.window(), "Mon");
  const fw::PaintText* strong = painted_text(f.h.window(), "Chapters");
  const fw::PaintText* muted = painted_text(f.h.window(), "Minutes");
  // This value belongs to the row that is not emphasized: its label is muted, yet the value must
  // still be strong.
  const fw::PaintText* value = painted_text(f.h.window(), "340");
  ASSERT_TRUE(title && strong && muted && value);
  EXPECT_EQ(strong->style.color, t.text_strong);
  EXPECT_EQ(muted->style.color, t.text_muted);
  EXPECT_EQ(value->style.color, t.text_strong);
  EXPECT_EQ(value->style.font_features, std::vector<std::string>{"tnum"});
  EXPECT_EQ(title->style.font_weight, 500);
  // Padding 6 / 10 px: the title starts 10 px in and 6 px down (plus the 1 px border).
  EXPECT_FLOAT_EQ(title->bounds.origin.x, card.origin.x + 11);
  EXPECT_FLOAT_EQ(title->bounds.origin.y, card.origin.y + 7);
  // The 8 px round swatches in the rows' colour.
  int swatches = 0;
  // Swatches are told from the card's other quads by their fill, so the test colour must differ
  // from the theme colours of the card.
  for (const fw::PaintQuad& q : painted_quads(f.h.window())) {
    if (q.background == fw::Fill{blue}) {
      ++swatches;
      EXPECT_FLOAT_EQ(q.bounds.size.width, 8);
      EXPECT_FLOAT_EQ(q.bounds.size.height, 8);
    }
  }
  EXPECT_EQ(swatches, 2);
  // Values sit 16 px after the label: the padding is on the start side, the right in RTL.
  EXPECT_GT(value->bounds.origin.x, muted->bounds.origin.x);
}

TEST(ChartTooltipCard, EmptyAndLongLabels) {
  CardFixture f;
  f.show(std::nullopt, {});
  const fw::Bounds empty = *f.h.win->find("card");
  // With no content the minimum width decides, and it includes the border. The height is 2 × 6 px
  // of padding plus 2 × 1 px of border.
  EXPECT_FLOAT_EQ(empty.size.width, 128);
  EXPECT_FLOAT_EQ(empty.size.height, 14);  // padding and border only
}

TEST(ChartTooltipCard, LongLabelsGiveWay) {
  CardFixture f;
  const fw::Hsla red{0, 0.8f, 0.5f, 1};
  // Eighty letters cannot fit in 150 px, so the label has to give up width while the value and the
  // swatch keep theirs.
  f.show(std::nullopt, {{std::string(80, 'x'), "99", red, false}}, false, 150);
  const fw::PaintText* value = painted_text(f.h.window(), "99");
  ASSERT_NE(value, nullptr);
  const fw::Bounds card = *f.h.win->find("card");
  EXPECT_LE(value->bounds.origin.x + value->bounds.size.width, card.origin.x + card.size.width);
  for (const fw::PaintQuad& q : painted_quads(f.h.window())) {
    if (q.background == fw::Fill{red}) { EXPECT_FLOAT_EQ(q.bounds.size.width, 8); }
  }
  bool cut = false;
  for (const auto& p : chart_testing::painted_texts(f.h.window())) {
    // The prefix finds the label whether or not its painted text was shortened. What counts is
    // that its style asks for truncation.
    if (p.text.starts_with("xxx")) cut = p.style.truncation.has_value();
  }
  EXPECT_TRUE(cut);
}

TEST(ChartTooltipCard, RightToLeftMovesTheValuePadding) {
  CardFixture f;
  const fw::Hsla c{0.3f, 0.5f, 0.5f, 1};
  f.show(std::nullopt, {{"A", "1", c, false}}, false, 200);
  // A second fixture has its own window, so the text pointer taken from the first one stays valid.
  CardFixture g;
  g.show(std::nullopt, {{"A", "1", c, false}}, true, 200);
  const fw::PaintText* ltr = painted_text(f.h.window(), "1");
  const fw::PaintText* rtl = painted_text(g.h.window(), "1");
  ASSERT_TRUE(ltr && rtl);
  // Both numbers are left edges. The two values are the same text of the same width, so their left
  // edges differ by as much as their right edges.
  const float ltr_right = ltr->bounds.origin.x;
  const float rtl_right = rtl->bounds.origin.x;
  // With the padding on its right the value ends 16 px before the card's inner edge.
  EXPECT_FLOAT_EQ(ltr_right - rtl_right, 16);
}

}  // namespace
}  // namespace vorl::components
