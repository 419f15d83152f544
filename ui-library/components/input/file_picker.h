#pragma once
// Where an `Input` of the file type asks for a file. The file browser installs its dialog here at
// start-up; tests install a fake. With none installed a file input only takes the focus. UI
// thread only.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/async/channel.h"
#include "ui-library/components/files/request.h"

namespace fw {
class App;
class Window;
}  // namespace fw

namespace vorl::components {

// The picked paths; nothing when the dialog was cancelled.
using FilePickAnswer = std::optional<std::vector<std::filesystem::path>>;
// Opens a dialog for `options` over `window`; the answer comes once, later.
using FilePicker =
    std::function<fw::OneshotReceiver<FilePickAnswer>(const FileBrowserOptions&, fw::Window&)>;

void set_file_picker(fw::App& app, FilePicker picker);
// The installed picker; null when there is none (a warning is logged the first time).
const FilePicker* file_picker(fw::App& app);

// The name shown for a picked path: its last component, ill-formed UTF-8 replaced by U+FFFD;
// nothing for a path that ends in a root or "..". A trailing "/" or "." is passed over.
std::optional<std::string> picked_file_name(const std::filesystem::path& path);

}  // namespace vorl::components
