/*
 * Carries an input's properties into its state, overwriting most of them on each call. Leaving
 * multi-line or changing the masking also drops the stored lines, which were laid out for the
 * former mode.
 */
#include "ui-library/components/input/sync.h"

#include "ui-library/components/scroll_fade.h"

namespace vorl::components {

void sync_input_props(InputState& s, fw::Context<InputState>& cx, const InputSyncProps& props) {
  s.disabled = props.disabled || props.input_type == InputType::file;
  s.on_change = props.on_change;
  s.on_paste_image = props.on_paste_image;
  s.max_length = props.max_length;
  s.mask_pattern = props.mask_pattern;
  if (props.input_type == InputType::number) {
    // One filter object is shared by every number field.
    static const auto number_filter = std::make_shared<const InputCharFilter>(&number_input_filter);
    s.char_filter = number_filter;
  } else {
    s.char_filter.reset();
  }
  // Contents are compared, not pointers, so an equal placeholder in new storage does not notify.
  // An absent or null one keeps the current placeholder.
  if (props.placeholder && *props.placeholder &&
      (!s.placeholder || **props.placeholder != *s.placeholder)) {
    s.placeholder = *props.placeholder;
    cx.notify();
  }
  force_input_single_line(s, cx);
  const bool masked = props.input_type == InputType::password;
  if (s.masked != masked) {
    s.masked = masked;
    s.lines.clear();
    cx.notify();
  }
}

void force_input_single_line(InputState& s, fw::Context<InputState>& cx) {
  if (!s.multi_line) return;
  s.multi_line = false;
  s.lines.clear();
  cx.notify();
}

}  // namespace vorl::components
