#pragma once
// Links inside what the app shows of its own (release notes and other markdown): the program's
// "velpra:" links open a page in the app, as a link from the desktop would; web and mail links go
// to the system's opener; anything else does nothing. Such links only ever navigate.

#include <string>
#include <string_view>

namespace fw {
class App;
class Window;
}  // namespace fw

namespace velpra::ui::notify {

// Whether the link has the program's own scheme (any letter case).
bool is_app_link(std::string_view url);

// The link handler for the app's markdown content.
void open_content_link(const std::string& url, fw::Window& window, fw::App& app);

}  // namespace velpra::ui::notify
