#pragma once
// The system alert sound through Qt: the X server's bell on X11, silence elsewhere. Free of Qt.

#include <memory>

#include "framework/platform/bell.h"

namespace fw::platform {

std::shared_ptr<Bell> make_qt_bell();

}  // namespace fw::platform
