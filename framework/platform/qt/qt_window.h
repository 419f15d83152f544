#pragma once
// Native windows on Qt: a QWindow with a QBackingStore, painted by the scene renderer. Client-drawn
// decorations are frameless windows whose caption hit testing we emulate: a press in a drag area
// starts a system move, a press near an edge a system resize, a click in a control area acts. The
// last windowed geometry is tracked as the restore bounds (Qt has none). This header stays free of
// Qt.

#include <expected>
#include <memory>
#include <optional>
#include <vector>

#include "framework/platform/qt/desktop_settings.h"
#include "framework/text/text_system.h"
#include "framework/window/platform_window.h"
#include "framework/window/window_host.h"

namespace fw::platform {

// A native window; `text` must be the Qt text system.
std::expected<std::unique_ptr<PlatformWindow>, WindowError> make_qt_window(
    const WindowOpenOptions& options, std::shared_ptr<TextSystem> text);

// The desktop's displays, the primary one first, then in Qt's order.
std::vector<Display> displays();
std::optional<Display> primary_display();

// Makes the app open Qt windows laid out and painted with `text` (the Qt text system).
void install_qt_windows(App& app, std::shared_ptr<TextSystem> text);

}  // namespace fw::platform
