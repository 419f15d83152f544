#include "app/start/brand.h"

// The file goes into read-only data as it is.
__asm__(".section .rodata\n"
        ".balign 16\n"
        ".global velpra_window_icon_begin\nvelpra_window_icon_begin:\n"
        ".incbin \"" VELPRA_ASSETS_DIR "/brand/velpra-256.png\"\n"
        ".global velpra_window_icon_end\nvelpra_window_icon_end:\n"
        ".previous\n");
extern "C" const std::uint8_t velpra_window_icon_begin[];
extern "C" const std::uint8_t velpra_window_icon_end[];

namespace velpra::ui::start {

std::span<const std::uint8_t> window_icon_png() {
  return {velpra_window_icon_begin, velpra_window_icon_end};
}

}  // namespace velpra::ui::start
