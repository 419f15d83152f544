#include "app/start/brand.h"

#include "base/embed/embed_file.h"

VELPRA_EMBED_FILE(velpra_window_icon, "brand/velpra-256.png")

namespace velpra::ui::start {

std::span<const std::uint8_t> window_icon_png() {
  return VELPRA_EMBEDDED_BYTES(velpra_window_icon);
}

}  // namespace velpra::ui::start
