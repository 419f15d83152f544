/*
 * Gathers the bundled sans-serif faces and one embedded key cap face into a single list and
 * registers it with the app's text system.
 */
#include "ui-library/theme/fonts.h"

#include <fmt/format.h>

#include <cstdio>
#include <vector>

#include "base/embed/embed_file.h"
#include "framework/text/bundled_fonts.h"
#include "framework/window/window_host.h"

VELPRA_EMBED_FILE(vorl_key_cap_zero_face, "fonts/JetBrainsMono/JetBrainsMono_400Regular.ttf")

namespace vorl::theme {

void install_builtin_fonts(fw::App& app) {
  std::shared_ptr<fw::TextSystem> text = fw::installed_text_system(app);
  // Built on the first call and kept for the life of the process. The entries are spans, so no
  // font data is copied here.
  static const std::vector<std::span<const std::uint8_t>> faces = [] {
    auto sans = fw::bundled_fonts();
    std::vector<std::span<const std::uint8_t>> all(sans.begin(), sans.end());
    all.push_back(VELPRA_EMBEDDED_BYTES(vorl_key_cap_zero_face));
    return all;
  }();
  // A missing text system becomes an error value, so it is reported the same way as a failed
  // registration.
  std::expected<void, fw::TextError> added =
      text ? text->add_fonts(faces)
           : std::unexpected(fw::TextError{fw::TextError::Kind::NoTextSystem, {}});
  if (!added) {
    fmt::print(stderr, "failed to register bundled fonts: {}\n", added.error().display());
  }
}

}  // namespace vorl::theme
