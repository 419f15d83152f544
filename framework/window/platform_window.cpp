/*
 * Cuts the text at its first colon and reads each half with the same comma-splitting loop, which
 * keeps the names it knows in their order and leaves unused slots empty.
 */
#include "framework/window/platform_window.h"

namespace fw {
namespace {

std::optional<WindowButton> button_named(std::string_view name) {
  if (name == "minimize") return WindowButton::Minimize;
  if (name == "maximize") return WindowButton::Maximize;
  if (name == "close") return WindowButton::Close;
  return std::nullopt;
}

std::array<std::optional<WindowButton>, 3> buttons_of(std::string_view side) {
  std::array<std::optional<WindowButton>, 3> out;
  std::size_t n = 0;
  while (!side.empty() && n < out.size()) {
    const auto comma = side.find(',');
    if (auto button = button_named(side.substr(0, comma))) out[n++] = button;
    // npos + 1 would wrap to 0 and read the last name again, so a missing comma ends the loop.
    side = comma == std::string_view::npos ? std::string_view{} : side.substr(comma + 1);
  }
  return out;
}

}  // namespace

std::optional<WindowButtonLayout> parse_window_button_layout(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  return WindowButtonLayout{buttons_of(text.substr(0, colon)), buttons_of(text.substr(colon + 1))};
}

}  // namespace fw
