#pragma once
// The one column rule of the card pages (home, bookmarks, library): how many cards of a given
// width fit a content width with 16 px gaps, and how wide each card is then drawn.

#include <cstddef>

namespace velpra::ui::widgets {

inline constexpr float kCardGridGap = 16;

struct CardGrid {
  std::size_t columns = 1;
  float card_width = 0;
  friend bool operator==(const CardGrid&, const CardGrid&) = default;
};

// columns = max(1, floor((width + 16) / (card + 16))). With `responsive` on, the card is 104 px
// below a width of 600 px and stretches to fill the row: the larger of
// (width - 16 (columns - 1)) / columns and min(card, width). Otherwise the card keeps its width.
CardGrid card_grid_layout(float width, float card, bool responsive);

// The columns alone.
std::size_t card_grid_columns(float width, float card, bool responsive);

}  // namespace velpra::ui::widgets
