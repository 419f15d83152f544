#pragma once
// The key bindings of the markdown view, apart from the view so that the library's start-up can
// bind them without its headers.

namespace fw {
class App;
}

namespace vorl::components {

// "secondary-c" and "ctrl-insert" copy the selection, "secondary-a" selects all, in the key
// context "VorlMarkdown"; the library's start-up calls it once.
void register_markdown_keymap(fw::App& app);

}  // namespace vorl::components
