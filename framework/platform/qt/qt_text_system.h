#pragma once
// The text system on Qt's text engine (QTextLayout with HarfBuzz shaping, fontconfig fallback).
// Needs the Qt platform (a QGuiApplication) and the UI thread. This header stays free of Qt.

#include <memory>

#include "framework/text/text_system.h"

namespace fw::platform {

// A text system with nothing registered yet; add `bundled_fonts()` for the program's own faces.
std::shared_ptr<TextSystem> make_qt_text_system();

}  // namespace fw::platform
