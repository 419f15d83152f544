#pragma once
// The application's built-in font faces: the seven families its appearance settings offer besides
// Public Sans, compiled into read-only data (assets/fonts/<Family>/, each with its licence).
// Registered at launch with the text system in one call.

#include <cstdint>
#include <span>

namespace velpra::ui::appearance {

// The 27 faces in registration order: Titillium Web 400, 600, 700; then Inter, Outfit, Nunito,
// Plus Jakarta Sans, Manrope and Lexend at 400, 500, 600 and 700.
std::span<const std::span<const std::uint8_t>> look_font_files();

}  // namespace velpra::ui::appearance
