#pragma once
// How the `Input` component's properties reach the state it shows, every frame. Only the changes
// the next frame must lay out anew notify (a new placeholder, leaving multi-line, a change of
// masking); the others take effect in the frame being rendered.

#include <cstdint>
#include <memory>
#include <optional>

#include "ui-library/components/input/state.h"

namespace vorl::components {

// Email, url, search and tel behave as text.
enum class InputType : std::uint8_t {
  text = 0,
  password = 1,
  number = 2,
  email = 3,
  url = 4,
  search = 5,
  tel = 6,
  file = 7,
};

// The properties of an `Input` that its state takes over.
struct InputSyncProps {
  InputType input_type = InputType::text;
  bool disabled = false;
  std::shared_ptr<const InputChangeCallback> on_change;
  std::shared_ptr<const InputPasteImageCallback> on_paste_image;
  std::optional<std::size_t> max_length;
  std::optional<SharedText> mask_pattern;
  std::optional<SharedText> placeholder;
};

// Copies the properties into the state (a file-type input is disabled: only its picker fills it).
void sync_input_props(InputState& state, fw::Context<InputState>& cx, const InputSyncProps& props);
// Switches a state shown as a single-line field out of multi-line.
void force_input_single_line(InputState& state, fw::Context<InputState>& cx);

}  // namespace vorl::components
