#pragma once
// Hover and focus colours of interactive components. A component paints each colour that changes
// on hover through `begin_color_transition`, which hands back a marker colour (indistinguishable
// from the rest colour to the eye) and records the pair; `with_press_tint` wraps the finished
// element in an animated layer whose paint effect moves every marked colour towards its active
// value while the flag is on, so the fade runs on animation frames without rendering a view.
// `use_hover_flag` keeps the per-component hovered flag. UI thread only.

#include <cstddef>
#include <optional>
#include <vector>

#include "framework/element/div.h"
#include "framework/element/element.h"
#include "framework/element/element_id.h"
#include "framework/style/style.h"
#include "ui-library/validate/inline_list.h"

namespace vorl::components {

inline constexpr std::size_t kMaxColorTransitions = 4;

// One colour that moves: painted is the marker that the layer effect finds in the scene.
struct ColorTransition {
  fw::Hsla rest;
  fw::Hsla active;
  fw::Hsla painted;
  friend bool operator==(const ColorTransition&, const ColorTransition&) = default;
};

// The colours one tint layer moves, for one render of one component: the element id the layer is
// keyed under, at most `kMaxColorTransitions` pairs (kept inside the record, so recording them in
// a render allocates nothing) and whether the active look is shown (hovered for buttons, focused
// for an input's frame).
struct ColorTransitions {
  fw::ElementId id;
  validate::InlineList<ColorTransition, kMaxColorTransitions> pairs;
  bool active = false;
  // The tint keeps no state while at rest. Only for a component never shown on its first frame
  // (a fresh hover flag reads false): one without state fades in where others would jump.
  bool rests_without_state = false;
};

// The colour to paint now for a colour that is `rest` at rest and `active` while hovered or
// focused: `rest` when the two are equal; for a transparent rest and a visible active colour the
// active colour at alpha 1/1024 (the quad is still painted and can be found); otherwise `rest`
// with its alpha moved by 1/255 (down above 2/255, up below). The pair is recorded when the two
// differ by more than 0.5/255 in a channel and the list has room.
fw::Hsla begin_color_transition(ColorTransitions& transitions, fw::Hsla rest, fw::Hsla active);

// A component's hover state for this render.
struct HoverRecord {
  fw::ElementId id;
  fw::Entity<bool> flag;  // kept under the child id "hovered" of `id`
  bool hovered = false;   // always false for a disabled component
  ColorTransitions transitions;
  std::optional<fw::FocusHandle> focus;  // when asked for
};

// The hover flag of component `id` (made false on first use) and its value; `enabled` false
// reads as not hovered.
HoverRecord use_hover_flag(const fw::ElementId& id, bool enabled, fw::Window& window, fw::App& app);
// The same, and when `with_focus` also the component's focus handle (made on first use), kept with
// the flag: a component that needs both looks up one state a frame instead of two.
HoverRecord use_hover_flag(const fw::ElementId& id, bool enabled, bool with_focus,
                           fw::Window& window, fw::App& app);

// The hover listener that stores the hovered value in `flag`, telling observers only when it
// changed.
fw::HoverHandler hover_flag_listener(const fw::Entity<bool>& flag);

// The record's colours, active while the component is hovered.
inline ColorTransitions tint_request(const HoverRecord& record) {
  ColorTransitions tint = record.transitions;
  tint.active = record.hovered;
  return tint;
}

// How long the tint fades: 83 ms while the theme keeps the arrow cursor (the default), the
// theme's `default_motion_ms` when the pointer-cursor preference is on.
fw::Duration tint_duration(fw::App& app);

// `element` inside an animated layer (child id "tint" of the record's id) whose effect channel
// runs to 1 while `active` and back to 0, along `ease_out_default` over `tint_duration`; it jumps
// when motion is not allowed. Its paint effect remaps the recorded colours.
fw::AnyElement with_press_tint(const ColorTransitions& transitions, fw::AnyElement element,
                               fw::App& app);

}  // namespace vorl::components
