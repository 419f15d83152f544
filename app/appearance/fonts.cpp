/*
 * Builds the font faces into the program and hands them out as one list of byte spans. Each face
 * is named twice, once where its file is embedded under a symbol and once in the array inside
 * `look_font_files`, and the two must be kept in step. A face that is embedded but not listed
 * takes up room without reaching the caller, and a listed face that isn't embedded has no symbol
 * to refer to. Titillium Web comes in three weights, without a 500; the other six families have
 * 400, 500, 600 and 700.
 */
#include "app/appearance/fonts.h"

#include <array>

#include "base/embed/embed_file.h"

// The faces go into read-only data as they are; the text system reads them in place.
VELPRA_EMBED_FILE(velpra_look_font_titilliumweb_400regular,
                  "fonts/TitilliumWeb/TitilliumWeb_400Regular.ttf")
VELPRA_EMBED_FILE(velpra_look_font_titilliumweb_600semibold,
                  "fonts/TitilliumWeb/TitilliumWeb_600SemiBold.ttf")
VELPRA_EMBED_FILE(velpra_look_font_titilliumweb_700bold,
                  "fonts/TitilliumWeb/TitilliumWeb_700Bold.ttf")
VELPRA_EMBED_FILE(velpra_look_font_inter_400regular, "fonts/Inter/Inter_400Regular.ttf")
VELPRA_EMBED_FILE(velpra_look_font_inter_500medium, "fonts/Inter/Inter_500Medium.ttf")
VELPRA_EMBED_FILE(velpra_look_font_inter_600semibold, "fonts/Inter/Inter_600SemiBold.ttf")
VELPRA_EMBED_FILE(velpra_look_font_inter_700bold, "fonts/Inter/Inter_700Bold.ttf")
VELPRA_EMBED_FILE(velpra_look_font_outfit_400regular, "fonts/Outfit/Outfit_400Regular.ttf")
VELPRA_EMBED_FILE(velpra_look_font_outfit_500medium, "fonts/Outfit/Outfit_500Medium.ttf")
VELPRA_EMBED_FILE(velpra_look_font_outfit_600semibold, "fonts/Outfit/Outfit_600SemiBold.ttf")
VELPRA_EMBED_FILE(velpra_look_font_outfit_700bold, "fonts/Outfit/Outfit_700Bold.ttf")
VELPRA_EMBED_FILE(velpra_look_font_nunito_400regular, "fonts/Nunito/Nunito_400Regular.ttf")
VELPRA_EMBED_FILE(velpra_look_font_nunito_500medium, "fonts/Nunito/Nunito_500Medium.ttf")
VELPRA_EMBED_FILE(velpra_look_font_nunito_600semibold, "fonts/Nunito/Nunito_600SemiBold.ttf")
VELPRA_EMBED_FILE(velpra_look_font_nunito_700bold, "fonts/Nunito/Nunito_700Bold.ttf")
VELPRA_EMBED_FILE(velpra_look_font_plusjakartasans_400regular,
                  "fonts/PlusJakartaSans/PlusJakartaSans_400Regular.ttf")
VELPRA_EMBED_FILE(velpra_look_font_plusjakartasans_500medium,
                  "fonts/PlusJakartaSans/PlusJakartaSans_500Medium.ttf")
VELPRA_EMBED_FILE(velpra_look_font_plusjakartasans_600semibold,
                  "fonts/PlusJakartaSans/PlusJakartaSans_600SemiBold.ttf")
VELPRA_EMBED_FILE(velpra_look_font_plusjakartasans_700bold,
                  "fonts/PlusJakartaSans/PlusJakartaSans_700Bold.ttf")
VELPRA_EMBED_FILE(velpra_look_font_manrope_400regular, "fonts/Manrope/Manrope_400Regular.ttf")
VELPRA_EMBED_FILE(velpra_look_font_manrope_500medium, "fonts/Manrope/Manrope_500Medium.ttf")
VELPRA_EMBED_FILE(velpra_look_font_manrope_600semibold, "fonts/Manrope/Manrope_600SemiBold.ttf")
VELPRA_EMBED_FILE(velpra_look_font_manrope_700bold, "fonts/Manrope/Manrope_700Bold.ttf")
VELPRA_EMBED_FILE(velpra_look_font_lexend_400regular, "fonts/Lexend/Lexend_400Regular.ttf")
VELPRA_EMBED_FILE(velpra_look_font_lexend_500medium, "fonts/Lexend/Lexend_500Medium.ttf")
VELPRA_EMBED_FILE(velpra_look_font_lexend_600semibold, "fonts/Lexend/Lexend_600SemiBold.ttf")
VELPRA_EMBED_FILE(velpra_look_font_lexend_700bold, "fonts/Lexend/Lexend_700Bold.ttf")

namespace velpra::ui::appearance {

// Neither the list nor the bytes belong to the caller. The outer span views a static array and the
// inner ones view the embedded data, so both can be kept for as long as the program runs and no
// font is copied here.
std::span<const std::span<const std::uint8_t>> look_font_files() {
  // Built on the first call and shared by later ones; C++ makes that first initialisation safe
  // across threads. The size is written by hand: 3 faces of Titillium Web and 6 families of 4 make
  // 27. Change it together with the list, because one entry too many fails to compile, while one
  // too few compiles and leaves an empty span at the end that would be passed on as a font.
  static const std::array<std::span<const std::uint8_t>, 27> files = {
      VELPRA_EMBEDDED_BYTES(velpra_look_font_titilliumweb_400regular),
      VELPRA_EMBEDDED_BYTES(velpra_look_font_titilliumweb_600semibold),
      VELPRA_EMBEDDED_BYTES(velpra_look_font_titilliumweb_700bold),
      VELPRA_EMBEDDED_BYTES(velpra_look_font_inter_400regular),
      VELPRA_EMBEDDED_BYTES(velpra_look_font_inter_500medium),
      VELPRA_EMBEDDED_BYTES(velpra_look_font_inter_600semibold),
      VELPRA_EMBEDDED_BYTES(velpra_look_font_inter_700bold),
      VELPRA_EMBEDDED_BYTES(velpra_look_font_outfit_400regular),
      VELPRA_EMBEDDED_BYTES(velpra_look_font_outfit_500medium),
      VELPRA_EMBEDDED_BYTES(velpra_look_font_outfit_600semibold),
      VELPRA_EMBEDDED_BYTES(velpra_look_font_outfit_700bold),
      VELPRA_EMBEDDED_BYTES(velpra_look_font_nunito_400regular),
      VELPRA_EMBEDDED_BYTES(velpra_look_font_nunito_500medium),
      VELPRA_EMBEDDED_BYTES(velpra_look_font_nunito_600semibold),
      VELPRA_EMBEDDED_BYTES(velpra_look_font_nunito_700bold),
      VELPRA_EMBEDDED_BYTES(velpra_look_font_plusjakartasans_400regular),
      VELPRA_EMBEDDED_BYTES(velpra_look_font_plusjakartasans_500medium),
      VELPRA_EMBEDDED_BYTES(velpra_look_font_plusjakartasans_600semibold),
      VELPRA_EMBEDDED_BYTES(velpra_look_font_plusjakartasans_700bold),
      VELPRA_EMBEDDED_BYTES(velpra_look_font_manrope_400regular),
      VELPRA_EMBEDDED_BYTES(velpra_look_font_manrope_500medium),
      VELPRA_EMBEDDED_BYTES(velpra_look_font_manrope_600semibold),
      VELPRA_EMBEDDED_BYTES(velpra_look_font_manrope_700bold),
      VELPRA_EMBEDDED_BYTES(velpra_look_font_lexend_400regular),
      VELPRA_EMBEDDED_BYTES(velpra_look_font_lexend_500medium),
      VELPRA_EMBEDDED_BYTES(velpra_look_font_lexend_600semibold),
      VELPRA_EMBEDDED_BYTES(velpra_look_font_lexend_700bold),
  };
  // Converts to a span over the whole array. This is valid after the return because the array is
  // static; a plain local would leave the span dangling.
  return files;
}

}  // namespace velpra::ui::appearance
