#pragma once
// The program's own pictures, compiled in: the window icon (256×256 RGBA PNG, drawn from
// assets/brand/velpra.svg by scripts/gen-brand-icon).

#include <cstdint>
#include <span>

namespace velpra::ui::start {

std::span<const std::uint8_t> window_icon_png();

}  // namespace velpra::ui::start
