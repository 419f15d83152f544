/*
 * Draws one chip in a test window, lets the frames settle, and checks the painted box and text
 * against the default theme and against rem sizes worked out at 16 px.
 */
#include "ui-library/components/drag_preview.h"

#include <gtest/gtest.h>

#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/window/testing/test_window.h"
#include "ui-library/testing/frames.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

TEST(DragPreviewChip, LabelOnTheRaisedSurfaceWithTheThemesLineAndRadius) {
  fw::TestApp t;
  // The window is larger than the chip, and `items_start` keeps the chip at its own height instead
  // of the window's.
  fw::testing::TestWindow w(t, {300, 100}, [](fw::Window&, fw::App&) {
    return fw::AnyElement(fw::div().flex().items_start().child(
        fw::div().id("chip").child(drag_preview_chip("Chapter 12"))));
  });
  EXPECT_TRUE(vorl::testing::frames_until_quiescent(w));
  const theme::ResolvedTheme th = theme::resolve_theme(theme::default_theme(), false);
  std::optional<fw::PaintQuad> box;
  std::optional<fw::PaintText> text;
  for (const auto& p : w.window().scene().primitives) {
    // Keeps the last quad and the last text painted, which is enough while the chip is all the
    // window draws.
    if (const auto* q = std::get_if<fw::PaintQuad>(&p.kind)) box = *q;
    if (const auto* x = std::get_if<fw::PaintText>(&p.kind)) text = *x;
  }
  ASSERT_TRUE(box && text);
  EXPECT_EQ(box->background, fw::Fill(th.surface_raised));
  EXPECT_EQ(box->border_color, th.line);
  EXPECT_FLOAT_EQ(box->border_widths.top, 1);
  EXPECT_FLOAT_EQ(box->corner_radii.bottom_right, th.radius_px);
  // 0.5 rem above and below a 1.25 rem line, 1 px border each side.
  EXPECT_FLOAT_EQ(box->bounds.size.height, 8 + 20 + 8 + 2);
  // One rem of side padding plus the 1 px border.
  EXPECT_FLOAT_EQ(text->bounds.origin.x - box->bounds.origin.x, 16 + 1);
  EXPECT_EQ(text->text, "Chapter 12");
  // 0.875 rem is 14 px, and the 1.25 rem line is 20 px.
  EXPECT_FLOAT_EQ(text->font_size, 14);
  EXPECT_FLOAT_EQ(text->line_height, 20);
  EXPECT_EQ(text->style.color, th.text_strong);
}

}  // namespace
}  // namespace vorl::components
