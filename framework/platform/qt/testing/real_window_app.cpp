#include "framework/platform/qt/testing/real_window_app.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>

#include "framework/platform/qt/qt_platform.h"
#include "framework/platform/qt/qt_text_system.h"
#include "framework/platform/qt/qt_window.h"
#include "framework/text/bundled_fonts.h"

namespace fw::testing {

RealWindowApp start_real_window_app() {
  qputenv("QT_QPA_PLATFORM", QByteArray("xcb"));
  RealWindowApp out;
  out.platform = platform::make_qt_platform();
  out.app = App::create(out.platform);
  auto text = platform::make_qt_text_system();
  if (!text->add_fonts(bundled_fonts())) {
    ADD_FAILURE() << "the bundled fonts could not be added";
    out.app.reset();
    return out;
  }
  platform::install_qt_windows(*out.app, text);
  return out;
}

}  // namespace fw::testing
