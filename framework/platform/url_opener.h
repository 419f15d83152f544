#pragma once
// Hands an outside address (a web page, a mail address) to the desktop, which opens it in the
// user's program for it. Served by Qt (platform/qt/qt_url_opener.cpp): the desktop portal, else
// xdg-open. Needs the running Qt application. UI thread.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace fw::platform {

// True when the desktop took the address; false for an address that does not parse, one without
// a scheme, or when no program could be asked.
bool open_url_on_desktop(std::string_view url);

// What became of an address handed to the desktop: nothing when a program took it, else why not.
using UrlOpenReport = std::function<void(std::optional<std::string> failure)>;

// Hands the address to the desktop's xdg-open (else as open_url_on_desktop does) and reports,
// on the UI thread, once the desktop has answered. xdg-open starts and then gives up when no
// program opens the address (no browser for a web page), so its ending in failure is a failure,
// with xdg-open's own last words when it said any. An address that does not parse, or one that
// no program could be asked about, is reported at once.
void open_url_on_desktop_reported(std::string_view url, UrlOpenReport report);

}  // namespace fw::platform
