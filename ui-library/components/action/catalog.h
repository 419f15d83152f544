#pragma once
// The library's 51 actions: what key bindings, menus and the command palette run, by full name
// ("vorl_text_input::SelectLeft"), each with its documentation. An action is its name: two are
// equal exactly when their names are, and building one from a binding is the name lookup.

#include <span>

#include "framework/window/keymap.h"

namespace fw {
class App;
}

namespace vorl::components {

// The catalogue in its order: text input, focus, file explorer, Markdown, command palette.
std::span<const fw::ActionInfo> library_actions();

// Registers every action of the catalogue; first thing at start-up, so each exists before any
// binding names it. Once per app (registering a name twice stops the program).
void register_library_actions(fw::App& app);

}  // namespace vorl::components
