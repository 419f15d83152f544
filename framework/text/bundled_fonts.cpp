#include "framework/text/bundled_fonts.h"

#include <array>

#include "base/embed/embed_file.h"

// The font files go into read-only data as they are; the text system reads them in place.
VELPRA_EMBED_FILE(velpra_public_sans_400, "fonts/PublicSans_400Regular.ttf")
VELPRA_EMBED_FILE(velpra_public_sans_500, "fonts/PublicSans_500Medium.ttf")
VELPRA_EMBED_FILE(velpra_public_sans_600, "fonts/PublicSans_600SemiBold.ttf")
VELPRA_EMBED_FILE(velpra_public_sans_700, "fonts/PublicSans_700Bold.ttf")

namespace fw {

std::span<const std::span<const std::uint8_t>> bundled_fonts() {
  static const std::array<std::span<const std::uint8_t>, 4> fonts = {
      VELPRA_EMBEDDED_BYTES(velpra_public_sans_400),
      VELPRA_EMBEDDED_BYTES(velpra_public_sans_500),
      VELPRA_EMBEDDED_BYTES(velpra_public_sans_600),
      VELPRA_EMBEDDED_BYTES(velpra_public_sans_700),
  };
  return fonts;
}

}  // namespace fw
