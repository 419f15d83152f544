#pragma once
// The size the reader view gives a page whose picture has not loaded yet: the median width of the
// loaded pages that are not wide, and their median height-to-width ratio. Pure.

#include <array>
#include <optional>
#include <span>

#include "app/reader/store/page_store.h"

namespace velpra::ui::reader {

inline constexpr std::array<float, 2> kFallbackPageSize{1000.0f, 1420.0f};

// (width, height) from the ready pages' shown sizes: the width is the middle (the upper of two
// middles) of the widths of pages not wider than 1.1 × their height, else 1000; the ratio the
// middle of every ready page's height / width, else 1.42. (1000, 1420) without a page list.
std::array<float, 2> typical_page_size(std::optional<std::span<const PageSlot>> slots);

}  // namespace velpra::ui::reader
