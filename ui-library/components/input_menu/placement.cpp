/*
 * Turns one request into a side, an attachment point and a popup corner, and paints the arrow that
 * matches the side. The fit test runs on the anchor as the window transform shows it, while the
 * returned point comes from the untransformed anchor. The side is settled before the point,
 * because a flip moves the point to the opposite edge of the control. Nothing is kept between
 * calls. The arrow has to be rendered with the side the placement returned, not the requested one,
 * or it points away from the control after a flip.
 */
#include "ui-library/components/input_menu/placement.h"

#include <algorithm>
#include <span>

#include "framework/element/canvas.h"
#include "framework/element/div.h"
#include "ui-library/components/caret_marks.h"

namespace vorl::components {

namespace {

// `before` is the room above or to the left of the control, `after` the room below or to the
// right. A flip needs both a lack of room and strictly more room opposite, so a tie keeps the
// requested side. With before 40, after 300 and needed 120, Top becomes Bottom; with after 30 it
// stays Top although neither side fits.
PopupSide input_menu_flipped_side(PopupSide side, float before, float after, float needed) {
  switch (side) {
    case PopupSide::Top:
      return before < needed && before < after ? PopupSide::Bottom : side;
    case PopupSide::Bottom:
      return after < needed && after < before ? PopupSide::Top : side;
    case PopupSide::Left:
      return before < needed && before < after ? PopupSide::Right : side;
    case PopupSide::Right:
      return after < needed && after < before ? PopupSide::Left : side;
  }
  return side;
}

}  // namespace

PopupPlacement place_input_menu_popup(const PopupPlacementRequest& r) {
  const float arrow = r.arrow ? kInputMenuArrowSize : 0;
  // The measured popup includes the arrow, so the arrow takes its share out of the offset: offset
  // 8 with an arrow leaves a gap of 3.
  const float gap = r.offset - arrow;
  PopupSide side = r.side;
  // Computed once from the requested side, which holds after a flip too, since a flip never
  // changes the axis.
  const bool vertical = side == PopupSide::Top || side == PopupSide::Bottom;
  // Without a measurement there is nothing to test, and the requested side stands.
  if (r.content) {
    const float s = r.transform.scale;
    // Scale comes before the offset: x 100 at scale 2 with offset 10 gives 210.
    const float left = s * r.anchor.origin.x + r.transform.offset.x;
    const float top = s * r.anchor.origin.y + r.transform.offset.y;
    const float width = s * r.anchor.size.width;
    const float height = s * r.anchor.size.height;
    const float inset_top = std::max(r.insets.top, 0.0f);
    const float inset_left = std::max(r.insets.left, 0.0f);
    // Insets larger than the viewport leave zero room rather than a negative size.
    const float usable_w =
        std::max(r.viewport.width - std::max(r.insets.right, 0.0f) - inset_left, 0.0f);
    const float usable_h =
        std::max(r.viewport.height - std::max(r.insets.bottom, 0.0f) - inset_top, 0.0f);
    if (vertical) {
      const float above = top - inset_top;
      // Both distances start at the inset edge. With a viewport height of 600, insets of 20 and
      // 30, and a control at 500 of height 40, above is 480 and below is 550 - 520 = 30, so a 200
      // high popup asked for at the bottom goes to the top.
      const float below = usable_h - (top - inset_top + height);
      side = input_menu_flipped_side(side, above, below, r.content->height + gap + kInputMenuFitMargin);
    } else {
      const float start = left - inset_left;
      const float end = usable_w - (left - inset_left + width);
      side = input_menu_flipped_side(side, start, end, r.content->width + gap + kInputMenuFitMargin);
    }
  }
  PopupAlign align = r.align;
  // Start and End are the left and right edges only above or below the control, so right-to-left
  // swaps them there. Beside the control they run from top to bottom and stay.
  if (vertical && r.rtl && align != PopupAlign::Center) {
    align = align == PopupAlign::Start ? PopupAlign::End : PopupAlign::Start;
  }
  const float x = r.anchor.origin.x;
  const float y = r.anchor.origin.y;
  const float w = r.anchor.size.width;
  const float h = r.anchor.size.height;
  using C = fw::AnchorCorner;
  // Captures by reference, so it may only be called once `side` and `align` have their final
  // values, as here.
  const auto pick = [&](fw::Point start, C start_corner, fw::Point center, C center_corner,
                        fw::Point end, C end_corner) {
    switch (align) {
      case PopupAlign::Start:
        return PopupPlacement{side, start, start_corner};
      case PopupAlign::Center:
        return PopupPlacement{side, center, center_corner};
      case PopupAlign::End:
        break;
    }
    return PopupPlacement{side, end, end_corner};
  };
  switch (side) {
    case PopupSide::Bottom:
      // The corner names the point of the popup that sits on the position. A control at (10, 20)
      // of 100 × 30 with gap 3 and Center gives (60, 53) with TopCenter.
      return pick({x, y + h + gap}, C::TopLeft, {x + w / 2, y + h + gap}, C::TopCenter,
                  {x + w, y + h + gap}, C::TopRight);
    case PopupSide::Top:
      return pick({x, y - gap}, C::BottomLeft, {x + w / 2, y - gap}, C::BottomCenter,
                  {x + w, y - gap}, C::BottomRight);
    case PopupSide::Right:
      return pick({x + w + gap, y}, C::TopLeft, {x + w + gap, y + h / 2}, C::LeftCenter,
                  {x + w + gap, y + h}, C::BottomLeft);
    case PopupSide::Left:
      break;
  }
  // Left is handled after the switch, so a value is returned on every path.
  return pick({x - gap, y}, C::TopRight, {x - gap, y + h / 2}, C::RightCenter, {x - gap, y + h},
              C::BottomRight);
}

fw::AnyElement render_input_menu_arrow(PopupSide side, const theme::ResolvedTheme& theme) {
  const bool vertical = side == PopupSide::Top || side == PopupSide::Bottom;
  // The tip points at the control, which lies on the other side of the arrow.
  InputMenuCaretDirection direction = InputMenuCaretDirection::Down;
  switch (side) {
    case PopupSide::Top:
      direction = InputMenuCaretDirection::Down;
      break;
    case PopupSide::Bottom:
      direction = InputMenuCaretDirection::Up;
      break;
    case PopupSide::Left:
      direction = InputMenuCaretDirection::Right;
      break;
    case PopupSide::Right:
      direction = InputMenuCaretDirection::Left;
      break;
  }
  // The paint callback keeps its own copy of the caret, because it can run after this function has
  // returned.
  const InputMenuCaret caret{theme.surface, theme.line, direction};
  auto arrow = fw::canvas(
      [](const fw::Bounds& b, fw::Window&, fw::App&) { return b.origin; },
      [caret](const fw::Bounds&, fw::Point& o, fw::Window& window, fw::App&) {
        WindowMarkCanvas canvas(window);
        paint_input_menu_caret(caret, {o.x, o.y}, canvas);
      });
  // The box turns with the side, and flex_none keeps a flex parent from shrinking it.
  arrow.w(fw::px(vertical ? 10 : 5)).h(fw::px(vertical ? 5 : 10)).flex_none();
  return fw::AnyElement(std::move(arrow));
}

}  // namespace vorl::components
