// An SVG picture the user opens or a page fetches: the references out of the document are cut,
// which a second cut must leave as it is, then the picture is drawn at a small size as the image
// loader draws it, on Qt's offscreen platform made once for the program.

#include <stdlib.h>

#include <cstdlib>
#include <memory>

#include "framework/asset/svg_document.h"
#include "framework/platform/qt/qt_platform.h"
#include "framework/platform/svg_raster.h"
#include "fuzz/targets.h"

namespace velpra::fuzz {

void svg(Bytes data) {
  // Never destroyed: Qt's globals go first at exit, and an application ended after them crashes.
  // Kept in a variable the compiler must emit, so that the leak checker finds the platform held:
  // g++ dropped the unread pointer, and its holder showed as leaked.
  [[gnu::used]] static const auto* const platform = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    fw::platform::QtPlatformOptions options;
    options.args = {"velpra-fuzz"};
    options.background_threads = 1;
    return std::make_unique<std::shared_ptr<fw::platform::Platform>>(
               fw::platform::make_qt_platform(std::move(options)))
        .release();
  }();
  (void)platform;
  const std::string_view text = text_of(data);
  const std::string stripped = fw::strip_external_references(text);
  if (stripped.size() > text.size() || fw::strip_external_references(stripped) != stripped) {
    std::abort();
  }
  const auto picture = fw::rasterize_svg(text, 24, 16);
  if (picture && ((*picture)->width != 24 || (*picture)->height != 16 ||
                  (*picture)->frames.size() != 1 ||
                  (*picture)->frames.front().bgra.size() != 24u * 16 * 4)) {
    std::abort();
  }
}

}  // namespace velpra::fuzz
