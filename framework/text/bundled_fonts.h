#pragma once
// The fonts compiled into the program: Public Sans at weights 400, 500, 600 and 700 (OFL, see
// assets/fonts/OFL.txt). Register them with the text system at start-up; tests do the same for
// stable metrics.

#include <cstdint>
#include <span>

namespace fw {

std::span<const std::span<const std::uint8_t>> bundled_fonts();

}  // namespace fw
