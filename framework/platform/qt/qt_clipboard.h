#pragma once
// The system clipboard through Qt's GUI application (made by the Qt platform). Free of Qt.

#include <memory>

#include "framework/platform/clipboard.h"

namespace fw::platform {

// Writes do nothing while there is no Qt GUI application.
std::shared_ptr<Clipboard> make_qt_clipboard();

}  // namespace fw::platform
