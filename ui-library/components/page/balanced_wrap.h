#pragma once
// Balanced wrapping: a centred text that narrows itself, after it was laid out, to the smallest
// width that keeps its number of lines, so a short paragraph does not end in one short line. The
// width found is kept under the element's id and drawn from the next frame on as a maximum width;
// the text system then makes the balanced lines itself. UI thread.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "framework/app/app.h"
#include "framework/element/element.h"
#include "framework/element/element_id.h"
#include "framework/style/style.h"
#include "framework/window/window.h"

namespace vorl::components {

// The width to draw a balanced text at.
struct WrapSplit {
  float width = 0;
  friend bool operator==(const WrapSplit&, const WrapSplit&) = default;
};

// The lines the window's text system makes of `text` wrapped at `wrap_width` (every wrapped line
// of every paragraph).
std::size_t greedy_wrap_lines(std::string_view text, float font_px, const fw::TextStyle& style,
                              float wrap_width, fw::Window& window);

// The narrowest width (its ceiling plus 1 px) that keeps the lines the text takes at `available`;
// none when `available` ≤ 0 or the text takes one line.
std::optional<WrapSplit> compute_wrap_split(std::string_view text, float font_px,
                                            const fw::TextStyle& style, float available,
                                            fw::Window& window);

// The kept split of a balanced text.
struct WrapSplitState {
  std::optional<WrapSplit> split;
};

// Replaces the kept split and redraws the text.
void store_wrap_split(const fw::Entity<WrapSplitState>& state, std::optional<WrapSplit> split,
                      fw::App& app);

// After layout: measures the text at the width of `bounds` and, when the split differs from the
// kept one, stores the new split after the frame.
void measure_wrap_split(std::string_view text, const fw::Entity<WrapSplitState>& state,
                        const fw::Bounds& bounds, fw::Window& window, fw::App& app);

// A full-width element holding `text` centred, balanced from the second frame on. Its split is
// kept under `id`.
struct BalancedText {
  fw::ElementId id;
  std::string text;
  fw::AnyElement render(fw::Window& window, fw::App& app) &&;
};

}  // namespace vorl::components
