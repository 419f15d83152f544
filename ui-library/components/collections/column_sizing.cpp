/*
 * Works out column widths with pure functions; storing a resized width is left to the caller. The
 * bounds limit a stored width, the explicit width takes precedence over the measured one, and the
 * grow weights leave explicit columns out. Drags and arrow keys both go through the same rounding
 * and clamping.
 */
#include "ui-library/components/collections/column_sizing.h"

#include <algorithm>
#include <cmath>

namespace vorl::components {

ColumnBounds column_bounds(const ColumnSizing& c) {
  const float floor = c.compact ? 16.0f : 32.0f;
  ColumnBounds b;
  // Without a min_width a compact column stops at 20, not 16; only a declared minimum can bring it
  // down to 16. A max below the minimum is raised to it.
  b.min = c.min_width ? std::max(*c.min_width, floor) : std::max(floor, 20.0f);
  b.max = c.max_width ? std::max(*c.max_width, b.min) : std::numeric_limits<float>::infinity();
  return b;
}

std::optional<float> explicit_column_width(const ColumnSizing& c, std::optional<float> stored) {
  const ColumnBounds b = column_bounds(c);
  if (stored) return std::clamp(*stored, b.min, b.max);
  if (c.width) {
    // A declared width skips the built-in floor that a stored one gets: with no bounds on a normal
    // column, a stored 10 becomes 32 but a declared 10 stays 10.
    const float low = c.min_width.value_or(0.0f);
    return std::clamp(*c.width, low, std::max(low, b.max));
  }
  return std::nullopt;
}

float effective_column_width(const ColumnSizing& c, std::optional<float> explicit_width,
                             float measured) {
  if (explicit_width) return *explicit_width;
  const float low = c.min_width.value_or(0.0f);
  if (std::isnan(low)) return measured;
  return std::max(measured, low);
}

std::vector<float> column_grow_weights(std::span<const ColumnSizing> columns,
                                       std::span<const std::optional<float>> explicit_widths,
                                       std::span<const float> widths) {
  // Looks at every column, fixed and pinned ones too. If the only `grow` column is pinned, all
  // weights are 0 and no column takes spare width.
  const bool any_grow =
      std::any_of(columns.begin(), columns.end(), [](const ColumnSizing& c) { return c.grow; });
  std::vector<float> weights(columns.size(), 0.0f);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const bool fixed = i < explicit_widths.size() && explicit_widths[i].has_value();
    if (fixed || columns[i].pin != ColumnPin::None) continue;
    if (any_grow) {
      weights[i] = columns[i].grow ? 1.0f : 0.0f;
    } else {
      // Widths 100 and 300 share spare room 1 to 3. The minimum of 1 still gives a column of zero
      // width a share.
      weights[i] = std::max(i < widths.size() ? widths[i] : 0.0f, 1.0f);
    }
  }
  return weights;
}

float resize_width(float width, float min, float max) {
  const float lower = std::max(min, 1.0f);
  const float upper = std::max(max, lower);
  return std::clamp(std::round(width), lower, upper);
}

float dragged_column_width(float start_width, float start_x, float x, bool reversed, float min,
                           float max) {
  // When reversed, moving left widens: from width 100, a drag from x = 50 to 40 gives 110.
  float delta = x - start_x;
  if (reversed) delta = -delta;
  // The width itself is rounded: a measured start width may hold a fraction of a pixel.
  return resize_width(start_width + delta, min, max);
}

ResizeKeyResult resize_key(std::string_view key, bool shift, bool reversed, float base, float min,
                           float max) {
  const float step = shift ? 1.0f : 10.0f;
  ResizeKeyResult r;
  if (key == "left" || key == "right") {
    float sign = key == "right" ? 1.0f : -1.0f;
    if (reversed) sign = -sign;
    r = {true, true, resize_width(base + sign * step, min, max)};
  } else if (key == "home") {
    r = {true, true, min};
  } else if (key == "end") {
    // Without a finite max there is no end to jump to, so the key is reported as not handled.
    if (std::isfinite(max)) r = {true, true, max};
  } else if (key == "delete" || key == "backspace") {
    r = {true, true, std::nullopt};
  }
  return r;
}

// Widths {40, 60, 100, 50} pinned left, left, none, right give offsets 0, 40, none and 0.
std::vector<std::optional<float>> pinned_column_offsets(std::span<const float> widths,
                                                        std::span<const ColumnPin> pins) {
  std::vector<std::optional<float>> out(pins.size());
  auto width = [&](std::size_t i) { return i < widths.size() ? widths[i] : 0.0f; };
  float left = 0;
  for (std::size_t i = 0; i < pins.size(); ++i) {
    if (pins[i] != ColumnPin::Left) continue;
    out[i] = left;
    left += width(i);
  }
  float right = 0;
  // Right offsets build up from the last column inward. The decrement inside the test lets the
  // unsigned index reach 0 without wrapping.
  for (std::size_t i = pins.size(); i-- > 0;) {
    if (pins[i] != ColumnPin::Right) continue;
    out[i] = right;
    right += width(i);
  }
  return out;
}

}  // namespace vorl::components
