#pragma once
// Column widths: the bounds of a column, its explicit width (stored by a resize, else declared),
// the effective width, the grow weights that share spare width, and the widths a resize drag or
// a resize key proposes.

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/text/shared_string.h"

namespace vorl::components {

enum class ColumnPin : std::uint8_t { None = 0, Left = 1, Right = 2 };

using ColumnSizes = std::unordered_map<velpra::text::SharedString, float>;

// What the width rules read of a column.
struct ColumnSizing {
  std::optional<float> width, min_width, max_width;
  bool compact = false;
  bool grow = false;
  ColumnPin pin = ColumnPin::None;
};

struct ColumnBounds {
  float min = 32;
  float max = std::numeric_limits<float>::infinity();
};
ColumnBounds column_bounds(const ColumnSizing& c);

// The stored width clamped to the bounds, else the declared width clamped to [min_width or 0,
// max], else none.
std::optional<float> explicit_column_width(const ColumnSizing& c, std::optional<float> stored);

// The explicit width, else the larger of the measured width and min_width.
float effective_column_width(const ColumnSizing& c, std::optional<float> explicit_width,
                             float measured);

// Per column: 0 for explicit widths and pinned columns; with any `grow` column 1 for those and 0
// for the others; else the larger of the effective width and 1.
std::vector<float> column_grow_weights(std::span<const ColumnSizing> columns,
                                       std::span<const std::optional<float>> explicit_widths,
                                       std::span<const float> widths);

// Nearest whole pixel (halves away from zero), clamped to [max(min, 1), max(max, that)].
float resize_width(float width, float min, float max);

// The width a drag from `start_x` to `x` gives, or the same width when it moved against it.
float dragged_column_width(float start_width, float start_x, float x, bool reversed, float min,
                           float max);

// What a key on a focused resize handle does.
struct ResizeKeyResult {
  bool handled = false;
  bool set = false;                // store `width` (none: remove the stored width)
  std::optional<float> width;
};
// `key` by its name ("left", "right", "home", "end", "delete", "backspace"); `base` the header
// cell's width, else the effective width.
ResizeKeyResult resize_key(std::string_view key, bool shift, bool reversed, float base, float min,
                           float max);

// Per column: the offset of a pinned column from its side (the widths of the same side's pinned
// columns between it and that side), none for unpinned ones. Missing widths count as 0.
std::vector<std::optional<float>> pinned_column_offsets(std::span<const float> widths,
                                                        std::span<const ColumnPin> pins);

}  // namespace vorl::components
