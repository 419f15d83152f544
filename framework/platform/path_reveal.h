#pragma once
// Showing a file or folder in the desktop's file manager, selected there: the file manager's
// ShowItems (org.freedesktop.FileManager1) on the session bus, else its folder opened with the
// default handler. Served by Qt (platform/qt/qt_path_reveal.cpp). The app's revealer is a global
// of the app, so that tests install a recording one (testing/fake_path_revealer.h). UI thread.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace fw {
class App;
}

namespace fw::platform {

// Asks the file manager to show `path` selected. False when the path does not exist or nothing
// could be asked. A file manager that answers with an error gets the folder opened instead.
// `bus_address` names a bus other than the session's (tests).
bool reveal_path_on_desktop(const std::filesystem::path& path,
                            const std::optional<std::string>& bus_address = std::nullopt);

}  // namespace fw::platform

namespace fw {

using PathRevealer = std::function<bool(const std::filesystem::path&)>;

// Installs the app's revealer (a global of the app).
void set_path_revealer(App& app, PathRevealer reveal);
// Hands the path to the installed revealer; false when none is installed or it refused.
bool reveal_path(const std::filesystem::path& path, App& app);

}  // namespace fw
