#include "ui-library/theme/fonts.h"

#include <fmt/format.h>

#include <cstdio>

#include "framework/text/bundled_fonts.h"
#include "framework/window/window_host.h"

namespace vorl::theme {

void install_builtin_fonts(fw::App& app) {
  std::shared_ptr<fw::TextSystem> text = fw::installed_text_system(app);
  std::expected<void, fw::TextError> added =
      text ? text->add_fonts(fw::bundled_fonts())
           : std::unexpected(fw::TextError{fw::TextError::Kind::NoTextSystem, {}});
  if (!added) {
    fmt::print(stderr, "failed to register bundled fonts: {}\n", added.error().display());
  }
}

}  // namespace vorl::theme
