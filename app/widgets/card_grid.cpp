/*
 * Works out how many cards fit a row and how wide they are drawn, after treating a bad width as 0.
 */
#include "app/widgets/card_grid.h"

#include <algorithm>
#include <cmath>

namespace velpra::ui::widgets {

CardGrid card_grid_layout(float width, float card, bool responsive) {
  if (!(width >= 0)) width = 0;  // NaN and negatives measure as nothing
  if (responsive && width < 600) card = 104;
  // A row of n cards has n - 1 gaps; widening the row by one gap lets each card count with its
  // own.
  const float fitted = std::floor((width + kCardGridGap) / (card + kCardGridGap));
  const std::size_t columns = fitted >= 1 ? static_cast<std::size_t>(fitted) : 1;
  if (!responsive) return {columns, card};
  const auto n = static_cast<float>(columns);
  const float stretched = (width - kCardGridGap * (n - 1)) / n;
  return {columns, std::max(stretched, std::min(card, width))};
}

std::size_t card_grid_columns(float width, float card, bool responsive) {
  return card_grid_layout(width, card, responsive).columns;
}

}  // namespace velpra::ui::widgets
