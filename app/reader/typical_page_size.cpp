/*
 * Gathers the widths and ratios of the ready pages and takes each median on its own, so the
 * resulting height is a product and need not be any real page's height.
 */
#include "app/reader/typical_page_size.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

namespace velpra::ui::reader {

namespace {

// IEEE 754 totalOrder as a signed integer key.
std::int32_t typical_size_order_key(float value) {
  const auto bits = std::bit_cast<std::int32_t>(value);
  // A negative float's bits grow with its magnitude; flipping all but the sign bit reverses that
  // order.
  return bits < 0 ? bits ^ 0x7fffffff : bits;
}

// The element at position ⌊k/2⌋ of the ascending order.
float upper_median(std::vector<float>& values) {
  // The vector must not be empty, and it is reordered. Four values give index 2, the third
  // smallest.
  auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end(), [](float a, float b) {
    return typical_size_order_key(a) < typical_size_order_key(b);
  });
  return *middle;
}

constexpr float kWideRatio = 1.1f;
constexpr float kFallbackRatio = 1.42f;

}  // namespace

std::array<float, 2> typical_page_size(std::optional<std::span<const PageSlot>> slots) {
  if (!slots) return kFallbackPageSize;
  std::vector<float> widths;
  std::vector<float> ratios;
  for (const PageSlot& slot : *slots) {
    const auto* ready = std::get_if<PageSlot::Ready>(&slot.state);
    if (!ready) continue;
    const float w = ready->page.size[0];
    const float h = ready->page.size[1];
    // Written as a negation so that NaN sizes are skipped too.
    if (!(w > 0 && h > 0)) continue;
    if (w <= kWideRatio * h) widths.push_back(w);
    ratios.push_back(h / w);
  }
  const float width = widths.empty() ? kFallbackPageSize[0] : upper_median(widths);
  const float ratio = ratios.empty() ? kFallbackRatio : upper_median(ratios);
  return {width, width * ratio};
}

}  // namespace velpra::ui::reader
