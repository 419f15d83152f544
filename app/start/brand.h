#pragma once
// The program's own pictures, compiled in: the logo (assets/brand/velpra.svg) and the window
// icon (256×256 RGBA PNG, drawn from the logo by scripts/gen-brand-icon).

#include <cstdint>
#include <span>
#include <string_view>

namespace velpra::ui::start {

std::span<const std::uint8_t> window_icon_png();
std::string_view logo_svg();

}  // namespace velpra::ui::start
