/*
 * Builds the elements of a one-line text or file input for one frame, around an editing state held
 * in an entity. Rendering first finds or makes that state and pulls in a bound value, then settles
 * size and colours, pushes the settings into the state, and only then reads it back to lay out
 * text, decorations, accessibility and events. One change callback, wrapped around the bound
 * value's setter if there is one, serves both the state and the file dialog. The dialog's answer
 * arrives in a detached task that writes the picked name into the same state.
 */
#include "ui-library/components/input/input.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "framework/element/div.h"
#include "framework/element/text.h"
#include "framework/window/view.h"
#include "framework/window/window.h"
#include "ui-library/components/action/tint.h"
#include "ui-library/components/focus.h"
#include "ui-library/components/forms/size.h"
#include "ui-library/components/icon.h"
#include "ui-library/components/icon_names.h"
#include "ui-library/components/input/file_picker.h"
#include "ui-library/components/layout/helpers.h"
#include "ui-library/components/listbox/avatar.h"

namespace vorl::components {
namespace {

// Indexed by the numeric value of InputSize, so the rows must stay in that enum's order and
// number.
constexpr InputMetrics kInputMetrics[] = {
    {8, 4, 12, 16, 28, 24},   // xs
    {10, 6, 12, 16, 32, 28},  // sm
    {10, 6, 14, 20, 36, 32},  // md
    {12, 8, 14, 20, 40, 36},  // lg
    {12, 8, 16, 24, 44, 40},  // xl
};

// Scales the alpha the colour already has instead of replacing it: a factor of 0.5 turns 0.8 into
// 0.4, and 0 gives full transparency with the hue kept.
fw::Hsla input_alpha_scaled(fw::Hsla c, float factor) {
  c.a *= factor;
  return c;
}

// The frame's colours for a variant: shown unfocused, wanted when focused.
ControlFrameColors input_frame_colors(const theme::ResolvedTheme& t, InputVariant variant,
                                      fw::Hsla accent, bool highlight) {
  const fw::Hsla clear = input_alpha_scaled(t.surface, 0);
  const fw::Hsla elevated_half = input_alpha_scaled(t.surface_raised, 0.5f);
  const fw::Hsla ring = input_alpha_scaled(accent, 0.25f);
  ControlFrameColors c{};
  switch (variant) {
    case InputVariant::outline:
      c = {t.surface, t.surface, t.surface, t.line_strong, accent, ring};
      break;
    case InputVariant::soft:
      c = {elevated_half, t.surface_raised, elevated_half, clear, clear, ring};
      break;
    case InputVariant::subtle:
      c = {t.surface_raised, t.surface_raised, t.surface_raised, t.line_strong, accent, ring};
      break;
    case InputVariant::ghost:
      c = {clear, t.surface_raised, clear, clear, clear, ring};
      break;
    case InputVariant::none:
      c = {clear, clear, clear, clear, clear, clear};
      break;
  }
  // A highlighted frame shows the accent border without focus too. The none variant takes it only
  // for the unfocused border; its focused one stays clear.
  if (highlight) {
    c.border_shown = accent;
    if (variant != InputVariant::none) c.border_wanted = accent;
  }
  return c;
}

// A decoration box placed at the frame's start or end edge, spanning its height.
fw::AnyElement input_side_box(fw::AnyElement content, bool start, float padding) {
  // Absolute placement takes the box out of the flex row, so it reserves no room by itself; the
  // frame's own padding has to keep the text clear of it.
  fw::Div box = fw::div().absolute().top(fw::px(0)).bottom(fw::px(0)).flex().items_center();
  if (start) {
    (void)std::move(box).inset_inline_start(fw::px(0)).padding_start(fw::px(padding));
  } else {
    (void)std::move(box).inset_inline_end(fw::px(0)).padding_end(fw::px(padding));
  }
  return fw::AnyElement(std::move(box).child(std::move(content)));
}

// A picked file's name goes into the state and to the change handler, unless the window went.
void apply_picked_file(const fw::WeakEntity<InputState>& state,
                       const std::shared_ptr<const InputChangeCallback>& on_change,
                       std::string name, fw::Window& window, fw::App& app) {
  // The same shared text goes to the state first and to the handler second, so a handler that
  // reads the state finds the new name there. When the weak handle no longer resolves, the handler
  // is not called either.
  const SharedText text = shared_text(std::move(name));
  const auto updated = state.update(
      app, [&](InputState& s, fw::Context<InputState>& cx) { set_input_text(s, cx, text); });
  if (updated && on_change) (*on_change)(text, window, app);
}

// The "Choose File" button: focuses the input and asks the file browser for one file.
void choose_input_file(const fw::Entity<InputState>& state,
                       std::shared_ptr<const InputChangeCallback> on_change, fw::Window& window,
                       fw::App& app) {
  // Comes before the picker lookup, so the input is focused even when the early return below is
  // taken.
  state.read(app).focus_handle.focus(window);
  const FilePicker* pick = file_picker(app);
  if (!pick) return;
  FileBrowserOptions options;
  options.files = true;
  options.preview = true;
  auto answer = std::make_shared<fw::OneshotReceiver<FilePickAnswer>>((*pick)(options, window));
  const fw::AsyncApp cx = app.to_async();
  // The task holds the state weakly, so an open dialog does not itself keep the input's state
  // alive. The window is a raw pointer, which may be used only while the lifetime token has not
  // expired.
  cx.foreground()
      .spawn([cx, answer, weak = state.downgrade(), on_change = std::move(on_change),
              target = &window, alive = window.lifetime()]() -> fw::Task<void> {
        auto paths = co_await *answer;
        // Covers a wait that brought no answer, a cancelled dialog and an empty list; each leaves
        // the current name untouched. If several paths come back, only the first is used.
        if (alive.expired() || !paths || !*paths || (*paths)->empty()) co_return;
        std::optional<std::string> name = picked_file_name((*paths)->front());
        if (!name) co_return;
        static_cast<void>(cx.update([&](fw::App& a) {
          // The token is tested again right where the window pointer is dereferenced, as the test
          // above was made before entering the update.
          if (!alive.expired()) apply_picked_file(weak, on_change, std::move(*name), *target, a);
        }));
      })
      .detach();
}

}  // namespace

InputMetrics input_metrics(InputSize size, bool large_text) {
  InputMetrics m = kInputMetrics[static_cast<std::size_t>(size)];
  // Large text replaces only the font size, with 14 for xs and sm and 16 from md up. Line height
  // and frame height stay as in the table.
  if (large_text) m.font_size = size <= InputSize::sm ? 14 : 16;
  return m;
}

// Only the text part is rounded down; the paddings are added whole. With a font size of 14 and
// paddings of 10 each, a text input gets floor(158.06) + 20 = 178 and a file input floor(292.04) +
// 20 = 312.
float input_default_width(float font_size, bool file, float start_padding, float end_padding) {
  const float factor = file ? 20.86f : 11.29f;
  return std::floor(factor * font_size) + start_padding + end_padding;
}

Input new_input(fw::ElementId id, std::optional<fw::Entity<InputState>> state) {
  Input input{.id = std::move(id)};
  input.state = std::move(state);
  return input;
}

// Consumes the Input: slots and children are moved into the tree, so an Input can be rendered
// once.
fw::AnyElement Input::render(fw::Window& window, fw::App& app) && {
  // The state: the caller's, or one kept under "input-state" while this input is drawn.
  fw::Entity<InputState> entity =
      state ? *state
            : window
                  .with_keyed_state<KeyedInput>(
                      fw::child_id(id, "input-state"), app,
                      [](fw::Context<KeyedInput>& cx) {
                        return KeyedInput{new_input_state_with_str(cx.app())};
                      })
                  .read(app)
                  .state;
  window.depend_on(entity.id());

  const bool file = input_type == InputType::file;
  std::shared_ptr<const InputChangeCallback> change = on_change;
  // The bound value is the source of truth. It is read on every render and overwrites the state's
  // text when they differ, so if the setter stores something other than what was typed, the stored
  // value appears at the next render.
  if (value) {
    const std::string wanted = value->get(app);
    const bool differs = *entity.read(app).text != wanted;
    auto set = value->set;
    // The setter runs before the caller's handler, so a handler that reads the bound value sees
    // the new text.
    change = std::make_shared<const InputChangeCallback>(
        [set = std::move(set), caller = on_change](const SharedText& text, fw::Window& w,
                                                   fw::App& a) {
          if (set) set(*text, a);
          if (caller) (*caller)(text, w, a);
        });
    // Equal text is left alone, so a render after ordinary typing does not set the text again.
    if (differs) {
      entity.update(app, [&](InputState& s, fw::Context<InputState>& cx) {
        set_input_text(s, cx, shared_text(wanted));
      });
    }
  }

  // A field's size applies only when the input has no explicit one. The cap of 4 keeps the later
  // table lookup on its last row, xl, for larger component sizes.
  if (field && field->size && !size_set) {
    size = static_cast<InputSize>(std::min<std::uint8_t>(static_cast<std::uint8_t>(*field->size), 4));
  }
  // Runs for explicit and inherited sizes alike, and must come before the metrics are looked up.
  // The casts rely on both enums numbering their sizes the same way.
  size = static_cast<InputSize>(effective_size(static_cast<ComponentSize>(size), app));
  const theme::ResolvedTheme& t = theme::current_resolved_theme(app);
  const InputMetrics m = input_metrics(size, large_text);
  const fw::Hsla accent = color == theme::ColorRole::Neutral
                              ? t.text_strong
                              : theme::role_color(t, color).value_or(t.text_strong);
  const ControlFrameColors colors = input_frame_colors(t, variant, accent, highlight);

  const ComponentIcons icons = resolve_component_icons(ComponentIconsInput{
      icon, leading_icon, trailing_icon, loading_icon, loading, leading, trailing});
  // At most one side spins while loading: the leading icon if there is one, otherwise the trailing
  // icon.
  const bool leading_spins = loading && icons.is_leading;
  const bool trailing_spins = loading && !icons.is_leading && icons.is_trailing;
  const bool leading_used = icons.is_leading || avatar || leading_slot;
  const bool trailing_used = icons.is_trailing || trailing_slot;

  // Settings the editing model reads, pushed in one update.
  entity.update(app, [&](InputState& s, fw::Context<InputState>& cx) {
    // Swapped in before the handle is copied below, so focus tracking, autofocus and the form all
    // work with the caller's handle.
    if (focus_handle && !(*focus_handle == s.focus_handle)) s.focus_handle = *focus_handle;
    InputSyncProps props;
    props.input_type = input_type;
    props.disabled = disabled;
    // The wrapped callback, not the caller's own, because otherwise edits made in the state would
    // not reach the bound value.
    props.on_change = change;
    props.on_paste_image = on_paste_image;
    props.max_length = max_length;
    if (mask) props.mask_pattern = shared_text(*mask);
    if (placeholder) props.placeholder = shared_text(*placeholder);
    sync_input_props(s, cx, props);
  });
  const InputState& s = entity.read(app);
  const fw::FocusHandle handle = s.focus_handle;

  // A disabled input counts as unfocused even if its handle still holds the focus, so the focus
  // transition stays inactive.
  const bool focused = !disabled && handle.is_focused(window);
  if (autofocus && !disabled) use_autofocus(id, handle, autofocus_delay, window, app);
  if (field) {
    use_form_focus_events(id, handle, form,
                          std::make_shared<const std::function<SharedText(fw::App&)>>(
                              [weak = entity.downgrade()](fw::App& a) {
                                // The form gets a weak handle, so it does not keep the state
                                // alive; once the state is gone the text reads as empty.
                                auto e = weak.upgrade();
                                return e ? e->read(a).text : shared_text({});
                              }),
                          window, app);
  }

  // An explicit frame padding wins. Otherwise a side with a decoration takes the icon padding,
  // which makes the room that the absolutely placed box does not claim.
  const float start_padding =
      frame_padding_start.value_or(leading_used ? m.icon_padding : m.padding_x);
  const float end_padding =
      frame_padding_end.value_or(trailing_used ? m.icon_padding : m.padding_x);

  fw::Div root;
  root.id(id);

  // Text area.
  if (file) {
    // For a file input the state's text is the picked name. It is drawn as plain text and the
    // editing view is not added, so nothing can be typed into it.
    const std::string& name = *s.text;
    root.child(
        fw::AnyElement(fw::div()
                           .flex_1()
                           .min_w(fw::px(0))
                           .flex()
                           .items_center()
                           .overflow_hidden()
                           .whitespace_nowrap()
                           .child(fw::AnyElement(fw::div()
                                                     .font_weight(500)
                                                     .text_color(t.text_muted)
                                                     .margin_end(fw::rems(0.375f))
                                                     .child(fw::text("Choose File"))))
                           .child(fw::text(name.empty() ? std::string("No file chosen") : name))));
  } else {
    // The zero minimum width lets this area shrink below the width of its text, so long text is
    // clipped instead of pushing the frame wider.
    root.child(fw::AnyElement(fw::div()
                                  .flex_1()
                                  .min_w(fw::px(0))
                                  .h(fw::px(m.line_height))
                                  .overflow_hidden()
                                  .child(fw::AnyView(entity))));
  }

  // Leading and trailing boxes.
  const float icon_size = std::max(1.0f, m.line_height);
  auto side_icon = [&](const std::string& name, bool spins, const char* spin_id) {
    Icon glyph = Icon(name).size(icon_size).color(t.text_faint);
    if (spins) (void)std::move(glyph).spin_key(fw::child_id(id, spin_id));
    return fw::AnyElement(std::move(glyph));
  };
  // A slot beats an icon, and an icon beats the avatar, so a loading icon on the leading side
  // takes the avatar's place while it is shown.
  std::optional<fw::AnyElement> leading_content, trailing_content;
  if (leading_slot) {
    leading_content = std::move(*leading_slot);
  } else if (icons.leading_name) {
    leading_content = side_icon(*icons.leading_name, leading_spins, "leading-spin");
  } else if (avatar) {
    leading_content = render_control_avatar(*avatar, icon_size, window, app);
  }
  if (trailing_slot) {
    trailing_content = std::move(*trailing_slot);
  } else if (icons.trailing_name) {
    trailing_content = side_icon(*icons.trailing_name, trailing_spins, "trailing-spin");
  }
  if (leading_content) {
    root.child(input_side_box(std::move(*leading_content), true,
                              leading_padding.value_or(m.padding_x) - 1));
  }
  if (trailing_content) {
    root.child(input_side_box(std::move(*trailing_content), false,
                              trailing_padding.value_or(m.padding_x) - 1));
  }
  for (auto& child : children) root.child(std::move(*child));

  // Frame.
  (void)std::move(root)
      .flex()
      .flex_row()
      .items_center()
      .flex_shrink(0)
      .relative()
      .h(fw::px(m.height))
      .padding_start(fw::px(start_padding - 1))
      .padding_end(fw::px(end_padding - 1))
      .font_family(t.sans_font)
      .text_color(t.text_strong)
      .text_size(fw::px(m.font_size))
      .line_height({fw::LineHeight::Unit::Px, m.line_height});
  // Full width overrides an explicit width. The default width includes the paddings chosen above,
  // so a decoration widens the frame and does not eat into the text's share.
  if (full_width) {
    (void)std::move(root).w(fw::percent(100));
  } else {
    (void)std::move(root).w(
        fw::px(width.value_or(input_default_width(m.font_size, file, start_padding, end_padding))));
  }
  (void)std::move(root).cursor(disabled ? fw::Cursor::NotAllowed
                               : file   ? fw::Cursor::Arrow
                                        : fw::Cursor::IBeam);
  // One object passes through the frame styling and on to the press tint at the end, with the
  // focus state set in between.
  ColorTransitions transitions{fw::child_id(id, "focus-transition")};
  root = style_control_frame(std::move(root), colors, transitions, disabled, t.radius_px);
  // Must follow the frame styling, which is given the plain theme radius, so that the corners for
  // the position in a group are the ones that remain.
  root.style().corner_radii = group_corner_radii(t.radius_px, group_orientation, group_position);
  if (!disabled && (variant == InputVariant::soft || variant == InputVariant::ghost)) {
    fw::StyleRefinement hovered;
    hovered.background = fw::Fill(t.surface_raised);
    (void)std::move(root).hover(std::move(hovered));
  }

  // Accessibility.
  fw::accessibility::Properties props;
  props.role = fw::accessibility::Role::TextInput;
  const std::string effective_placeholder = placeholder ? *placeholder : *s.placeholder;
  // The label "Text input" is treated as not set. With placeholder "Search" the name becomes
  // "Search", whereas a label "City" stays "City".
  props.name = aria_label == "Text input" && !effective_placeholder.empty() ? effective_placeholder
                                                                            : aria_label;
  props.placeholder = effective_placeholder;
  // A password reads as its bullets, and the caret and selection count them.
  std::string shown = display_text_for(s);
  // Turns a byte offset in the stored text into one in the displayed text, then into UTF-16 units.
  // Where both texts are "a😀", the end is byte 5 but unit 3. It reads the displayed string by
  // reference, so it must be called before that string is moved into the value.
  auto units = [&](std::size_t at) {
    return static_cast<std::uint32_t>(fw::utf16_offset(shown, display_offset_for(s, at)));
  };
  if (!file) {
    // Anchor first and caret second, unsorted, so a selection made backwards keeps its direction.
    props.text_selection = fw::accessibility::TextSelection{units(s.anchor()), units(s.caret())};
  }
  props.value = std::move(shown);
  props.disabled = disabled;
  (void)std::move(root).accessibility(std::move(props));

  // Events. The editable area inside tracks the focus; a disabled frame keeps presses from it.
  if (disabled) {
    for (auto b : {fw::MouseButton::Left, fw::MouseButton::Right, fw::MouseButton::Middle}) {
      (void)std::move(root).capture_mouse_down(
          b, [](const fw::MouseDownEvent&, fw::Window& w, fw::App&) { w.prevent_default(); });
    }
  } else {
    // Without an editing view inside, the frame itself has to track the focus of a file input.
    if (file) {
      (void)std::move(root).track_focus(handle);
      (void)std::move(root).on_click(
          [entity, change](const fw::ClickEvent&, fw::Window& w, fw::App& a) {
            choose_input_file(entity, change, w, a);
          });
    } else {
      (void)std::move(root).on_mouse_down(
          fw::MouseButton::Left,
          [handle](const fw::MouseDownEvent&, fw::Window& w, fw::App&) { handle.focus(w); });
    }
  }

  root = form_control_apply_field(std::move(root), field);
  transitions.active = focused;
  return with_press_tint(transitions, fw::AnyElement(std::move(root)), app);
}

}  // namespace vorl::components
