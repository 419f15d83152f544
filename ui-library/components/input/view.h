#pragma once
// The text input's keyboard map and its editable area. The bindings live in the key context
// "VorlTextInput", so they apply only while an editable area has the focus; the editable area
// (the render of an `InputState` view) turns each text-input action and pointer event into one
// editing operation.

#include <span>
#include <string_view>

#include "framework/window/keymap.h"
#include "ui-library/components/input/state.h"

namespace vorl::components {

inline constexpr std::string_view kTextInputContext = "VorlTextInput";

// The 35 bindings, in the order they are registered.
std::span<const fw::KeyBindingText> text_input_bindings();
// Adds them to the app's keymap (once, at start-up, after the library's actions).
void register_text_input_bindings(fw::App& app);

// The editable area of `state`: full size, the key context, the state's focus, the I-beam (arrow
// while disabled), the action and pointer listeners, and the text element as its child.
fw::AnyElement render_input_view(InputState& state, fw::Window& window,
                                 fw::Context<InputState>& cx);

}  // namespace vorl::components
