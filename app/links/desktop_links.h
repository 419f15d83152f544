#pragma once
// The program's URL opener: every outside link (a web page, a folder, a mail address) goes to the
// desktop, and one the desktop could not open shows a toast naming it and is logged, so a click
// on "Open MangaDex settings" without a browser never does nothing. UI thread.

#include <functional>
#include <string>
#include <string_view>

#include "framework/platform/url_opener.h"

namespace fw {
class App;
}

namespace velpra::ui::links {

inline constexpr std::string_view kLinksLog = "velpra::ui::links";
inline constexpr std::string_view kUnopenedLinkTitle = "Couldn’t open the link";

// Hands an address to the desktop and reports on the UI thread what became of it.
using DesktopOpener = std::function<void(std::string_view url, fw::platform::UrlOpenReport report)>;

// The toast's text: what could not be opened, a folder or file by its path, anything else by
// its address.
std::string unopened_link_text(std::string_view url);

// Installs the opener that every outside link of the app goes through. The router's opener
// answers false only when `open` reported the failure before it returned.
void install_url_opener(fw::App& app,
                        DesktopOpener open = &fw::platform::open_url_on_desktop_reported);

}  // namespace velpra::ui::links
