#pragma once
// `Input`: the single-line text field. A frame (background, 1 px border, radius, focus ring that
// fades in with the focus), optional leading and trailing decorations (icons, a loading spinner,
// an avatar or caller elements) and the editable area of an `InputState`. The file type shows
// "Choose File" and the picked file's name and asks the installed file picker on a click. A
// component: what outlives a frame is the state and keyed element state under its id
// ("input-state" without a caller's state, "focus-transition", "autofocus", "leading-spin",
// "trailing-spin"). UI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/element/element.h"
#include "framework/element/element_id.h"
#include "framework/time/instant.h"
#include "framework/window/focus.h"
#include "ui-library/components/action/group.h"
#include "ui-library/components/form_field/context.h"
#include "ui-library/components/input/state.h"
#include "ui-library/components/input/sync.h"
#include "ui-library/components/listbox/items.h"
#include "ui-library/theme/design.h"

namespace vorl::components {

enum class InputSize : std::uint8_t { xs = 0, sm = 1, md = 2, lg = 3, xl = 4 };
enum class InputVariant : std::uint8_t { outline = 0, soft = 1, subtle = 2, ghost = 3, none = 4 };

// Keeps the field's text equal to an outside value: read every frame, written on every change.
struct InputValueBinding {
  std::function<std::string(fw::App&)> get;
  std::function<void(const std::string&, fw::App&)> set;
};

// The input's own state when its caller gives none.
struct KeyedInput {
  fw::Entity<InputState> state;
};

// Paddings, text and frame sizes of a size step, in px.
struct InputMetrics {
  float padding_x, padding_y, font_size, line_height, icon_padding, height;
};
// The row of `size`; with `large_text` the text is 14 px for xs and sm and 16 px above.
InputMetrics input_metrics(InputSize size, bool large_text = false);

struct Input {
  fw::ElementId id;
  std::optional<fw::Entity<InputState>> state;
  InputSize size = InputSize::md;
  bool size_set = false;  // set by the caller: an enclosing form field's size leaves it
  InputVariant variant = InputVariant::outline;
  theme::ColorRole color = theme::ColorRole::Primary;
  bool highlight = false;
  InputType input_type = InputType::text;
  std::optional<std::string> placeholder;
  std::string aria_label = "Text input";
  std::optional<std::string> icon, leading_icon, trailing_icon, loading_icon;
  bool leading = false;
  std::optional<bool> trailing;  // none: unset
  bool loading = false;
  std::optional<AvatarSpec> avatar;  // the choice controls' compact avatar
  std::shared_ptr<fw::AnyElement> leading_slot, trailing_slot;
  std::vector<std::shared_ptr<fw::AnyElement>> children;
  bool disabled = false;
  bool autofocus = false;
  fw::Duration autofocus_delay{};
  std::optional<fw::FocusHandle> focus_handle;
  std::optional<InputValueBinding> value;
  std::shared_ptr<const InputChangeCallback> on_change;
  std::shared_ptr<const InputPasteImageCallback> on_paste_image;
  std::optional<std::size_t> max_length;
  std::optional<std::string> mask;
  std::optional<float> width;
  bool full_width = false;
  std::optional<float> frame_padding_start, frame_padding_end;
  std::optional<float> leading_padding, trailing_padding;
  bool large_text = false;
  std::optional<FormFieldContext> field;
  FormFieldBinding form;  // the form that hears the field's focus events (with `field`)
  std::optional<GroupOrientation> group_orientation;
  GroupPosition group_position = GroupPosition::Only;

  Input&& with_size(InputSize s) && { return (size = s, size_set = true, std::move(*this)); }
  Input&& with_variant(InputVariant v) && { return (variant = v, std::move(*this)); }
  Input&& with_color(theme::ColorRole c) && { return (color = c, std::move(*this)); }
  Input&& with_highlight(bool on) && { return (highlight = on, std::move(*this)); }
  Input&& with_input_type(InputType t) && { return (input_type = t, std::move(*this)); }
  Input&& with_placeholder(std::string text) && {
    return (placeholder = std::move(text), std::move(*this));
  }
  Input&& with_aria_label(std::string text) && {
    return (aria_label = std::move(text), std::move(*this));
  }
  Input&& with_icon(std::string name) && { return (icon = std::move(name), std::move(*this)); }
  Input&& with_leading(bool on) && { return (leading = on, std::move(*this)); }
  Input&& with_leading_icon(std::string name) && {
    return (leading_icon = std::move(name), std::move(*this));
  }
  Input&& with_trailing(bool on) && { return (trailing = on, std::move(*this)); }
  Input&& with_trailing_icon(std::string name) && {
    return (trailing_icon = std::move(name), std::move(*this));
  }
  Input&& with_loading(bool on) && { return (loading = on, std::move(*this)); }
  Input&& with_loading_icon(std::string name) && {
    return (loading_icon = std::move(name), std::move(*this));
  }
  Input&& with_avatar(AvatarSpec a) && { return (avatar = std::move(a), std::move(*this)); }
  Input&& with_leading_slot(fw::AnyElement e) && {
    return (leading_slot = std::make_shared<fw::AnyElement>(std::move(e)), std::move(*this));
  }
  Input&& with_trailing_slot(fw::AnyElement e) && {
    return (trailing_slot = std::make_shared<fw::AnyElement>(std::move(e)), std::move(*this));
  }
  Input&& with_child(fw::AnyElement e) && {
    return (children.push_back(std::make_shared<fw::AnyElement>(std::move(e))), std::move(*this));
  }
  Input&& with_disabled(bool on) && { return (disabled = on, std::move(*this)); }
  Input&& with_autofocus(bool on) && { return (autofocus = on, std::move(*this)); }
  Input&& with_autofocus_delay(fw::Duration d) && {
    return (autofocus_delay = d, std::move(*this));
  }
  Input&& with_focus_handle(fw::FocusHandle h) && {
    return (focus_handle = std::move(h), std::move(*this));
  }
  Input&& with_value(InputValueBinding b) && { return (value = std::move(b), std::move(*this)); }
  Input&& with_on_change(InputChangeCallback f) && {
    on_change = std::make_shared<const InputChangeCallback>(std::move(f));
    return std::move(*this);
  }
  Input&& with_on_paste_image(InputPasteImageCallback f) && {
    on_paste_image = std::make_shared<const InputPasteImageCallback>(std::move(f));
    return std::move(*this);
  }
  Input&& with_max_length(std::size_t n) && { return (max_length = n, std::move(*this)); }
  Input&& with_mask(std::string pattern) && {
    return (mask = std::move(pattern), std::move(*this));
  }
  Input&& with_width(float px) && { return (width = px, std::move(*this)); }
  Input&& with_full_width(bool on) && { return (full_width = on, std::move(*this)); }
  Input&& with_frame_padding_start(float px) && {
    return (frame_padding_start = px, std::move(*this));
  }
  Input&& with_frame_padding_end(float px) && { return (frame_padding_end = px, std::move(*this)); }
  Input&& with_leading_padding(float px) && { return (leading_padding = px, std::move(*this)); }
  Input&& with_trailing_padding(float px) && { return (trailing_padding = px, std::move(*this)); }
  Input&& with_large_text(bool on) && { return (large_text = on, std::move(*this)); }
  Input&& with_field(FormFieldContext f, FormFieldBinding binding = {}) && {
    return (field = std::move(f), form = std::move(binding), std::move(*this));
  }
  Input&& with_group(GroupOrientation o, GroupPosition p) && {
    return (group_orientation = o, group_position = p, std::move(*this));
  }

  fw::AnyElement render(fw::Window& window, fw::App& app) &&;
};

// An input with this id (and the caller's state, when given), every other property at its
// default.
Input new_input(fw::ElementId id, std::optional<fw::Entity<InputState>> state = std::nullopt);

// The frame's width without `width` or `full_width`: floor(11.29 × text size) (20.86 for the file
// type) plus the two paddings.
float input_default_width(float font_size, bool file, float start_padding, float end_padding);

}  // namespace vorl::components
