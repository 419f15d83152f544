#pragma once
// Where an input menu's popup goes for one render: the side (flipped to the opposite one when the
// measured popup does not fit and the other side has more room), the point of the control it
// attaches to and which of its own points sits there, and the small arrow between the two.

#include <cstdint>
#include <optional>

#include "framework/element/element.h"
#include "framework/element/layers.h"
#include "framework/geometry/geometry.h"
#include "ui-library/components/input_menu/state.h"
#include "ui-library/theme/design.h"

namespace vorl::components {

enum class PopupSide : std::uint8_t { Top = 0, Bottom = 1, Left = 2, Right = 3 };
enum class PopupAlign : std::uint8_t { Start = 0, Center = 1, End = 2 };

struct PopupPlacementRequest {
  fw::Bounds anchor;                   // the control, window coordinates, unscaled
  std::optional<fw::Size> content;     // the popup as last measured (panel and arrow)
  InputMenuAnchorTransform transform;  // applied to the anchor for the fit test only
  PopupSide side = PopupSide::Bottom;
  PopupAlign align = PopupAlign::Center;
  float offset = 8;  // between control and popup
  bool arrow = false;
  fw::Size viewport;
  fw::Edges<float> insets;  // negative values count as 0
  bool rtl = false;
};

struct PopupPlacement {
  PopupSide side = PopupSide::Bottom;
  fw::Point position;  // window coordinates
  fw::AnchorCorner corner = fw::AnchorCorner::TopLeft;
};

inline constexpr float kInputMenuArrowSize = 5;
inline constexpr float kInputMenuFitMargin = 8;

PopupPlacement place_input_menu_popup(const PopupPlacementRequest& request);

// The arrow pointing at the control from `side`: 10 × 5 px (5 × 10 beside the control).
fw::AnyElement render_input_menu_arrow(PopupSide side, const theme::ResolvedTheme& theme);

}  // namespace vorl::components
