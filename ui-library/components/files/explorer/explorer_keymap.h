#pragma once
// The key bindings of the file explorer, apart from the explorer itself so that the library's
// start-up can bind them without its headers.

namespace fw {
class App;
}

namespace vorl::components {

// The sixteen bindings of the "FileExplorer" key context; the library's start-up calls it once.
void register_file_explorer_keymap(fw::App& app);

}  // namespace vorl::components
