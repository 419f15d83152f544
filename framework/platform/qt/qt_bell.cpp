/*
 * Rings the X server's bell over the xcb connection Qt already holds, and returns silently when
 * there is no application, X11 interface or connection.
 */
#include "framework/platform/qt/qt_bell.h"

#include <qguiapplication_platform.h>

#include <QGuiApplication>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

namespace fw::platform {
namespace {

class QtBell final : public Bell {
 public:
  void ring() override {
#if QT_CONFIG(xcb)
    auto* gui = qGuiApp;
    if (gui == nullptr) return;
    auto* x11 = gui->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr) return;  // not on X11: the alert is silent
    xcb_connection_t* connection = x11->connection();
    if (connection == nullptr) return;
    xcb_bell(connection, 0);
    // xcb only queues the request, so without the flush the bell could sound late.
    xcb_flush(connection);
#endif
  }
};

}  // namespace

std::shared_ptr<Bell> make_qt_bell() { return std::make_shared<QtBell>(); }

}  // namespace fw::platform
