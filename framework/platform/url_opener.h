#pragma once
// Hands an outside address (a web page, a mail address) to the desktop, which opens it in the
// user's program for it. Served by Qt (platform/qt/qt_url_opener.cpp): the desktop portal, else
// xdg-open. Needs the running Qt application. UI thread.

#include <string_view>

namespace fw::platform {

// True when the desktop took the address; false for an address that does not parse, one without
// a scheme, or when no program could be asked.
bool open_url_on_desktop(std::string_view url);

}  // namespace fw::platform
