/*
 * Hands out views of two pictures embedded in the program; nothing is read from disk at run time
 * and callers own nothing.
 */
#include "app/start/brand.h"

#include "base/embed/embed_file.h"

VELPRA_EMBED_FILE(velpra_window_icon, "brand/velpra-256.png")
VELPRA_EMBED_FILE(velpra_logo_svg, "brand/velpra.svg")

namespace velpra::ui::start {

std::span<const std::uint8_t> window_icon_png() {
  return VELPRA_EMBEDDED_BYTES(velpra_window_icon);
}

std::string_view logo_svg() { return VELPRA_EMBEDDED_TEXT(velpra_logo_svg); }

}  // namespace velpra::ui::start
