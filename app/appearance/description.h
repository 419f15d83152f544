#pragma once
// A series description as text blocks, one per paragraph, for the series page's hero (which
// stacks them 0.625 rem apart and decides how many to pass and whether to clamp).

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "framework/element/element.h"
#include "framework/style/style.h"

namespace velpra::ui::appearance {

// At most `count` paragraphs from the start, each 0.875 rem on 1.6 lines in `colour`; with
// `clamp` a block shows at most 4 lines, the last ending in "…" when the text goes on.
std::vector<fw::AnyElement> description_paragraphs(std::span<const std::string> paragraphs,
                                                   std::size_t count, fw::Hsla colour, bool clamp);

}  // namespace velpra::ui::appearance
