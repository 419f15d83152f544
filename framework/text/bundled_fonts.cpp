#include "framework/text/bundled_fonts.h"

#include <array>

// The font files go into read-only data as they are; the text system reads them in place.
// clang-format off
#define VELPRA_FONT(sym, file)                                         \
  __asm__(".section .rodata\n"                                         \
          ".balign 16\n"                                               \
          ".global " #sym "_begin\n" #sym "_begin:\n"                  \
          ".incbin \"" VELPRA_ASSETS_DIR "/fonts/" file "\"\n"         \
          ".global " #sym "_end\n" #sym "_end:\n"                      \
          ".previous\n");                                              \
  extern "C" const std::uint8_t sym##_begin[];                         \
  extern "C" const std::uint8_t sym##_end[];
// clang-format on

VELPRA_FONT(velpra_public_sans_400, "PublicSans_400Regular.ttf")
VELPRA_FONT(velpra_public_sans_500, "PublicSans_500Medium.ttf")
VELPRA_FONT(velpra_public_sans_600, "PublicSans_600SemiBold.ttf")
VELPRA_FONT(velpra_public_sans_700, "PublicSans_700Bold.ttf")

namespace fw {

std::span<const std::span<const std::uint8_t>> bundled_fonts() {
  static const std::array<std::span<const std::uint8_t>, 4> fonts = {
      std::span<const std::uint8_t>(velpra_public_sans_400_begin, velpra_public_sans_400_end),
      std::span<const std::uint8_t>(velpra_public_sans_500_begin, velpra_public_sans_500_end),
      std::span<const std::uint8_t>(velpra_public_sans_600_begin, velpra_public_sans_600_end),
      std::span<const std::uint8_t>(velpra_public_sans_700_begin, velpra_public_sans_700_end),
  };
  return fonts;
}

}  // namespace fw
