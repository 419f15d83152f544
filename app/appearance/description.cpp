/*
 * Turns the leading paragraphs into separate styled text blocks, with the line limit set on each
 * block and not on the whole.
 */
#include "app/appearance/description.h"

#include <algorithm>

#include "framework/element/div.h"
#include "framework/element/text.h"

namespace velpra::ui::appearance {

std::vector<fw::AnyElement> description_paragraphs(std::span<const std::string> paragraphs,
                                                   std::size_t count, fw::Hsla colour,
                                                   bool clamp) {
  std::vector<fw::AnyElement> blocks;
  // Keeps the loop inside the span: asking for 9 of 3 paragraphs takes 3, and a count of 0 gives
  // an empty vector.
  const std::size_t taken = std::min(count, paragraphs.size());
  blocks.reserve(taken);
  for (std::size_t i = 0; i < taken; ++i) {
    auto block = fw::div()
                     .text_size(fw::rems(0.875f))
                     .line_height(fw::LineHeight{fw::LineHeight::Unit::Relative, 1.6f})
                     .text_color(colour)
                     .child(fw::AnyElement(fw::text(paragraphs[i])));
    if (clamp) block.line_clamp(4);
    blocks.emplace_back(std::move(block));
  }
  return blocks;
}

}  // namespace velpra::ui::appearance
