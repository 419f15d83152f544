#pragma once
// When a hover card or a tooltip asks to open or close: the pointer's coming and going over the
// trigger and the floating content, with an open and a close delay (one delayed change pending at
// most), and a tooltip trigger's focus and press behaviour. The outcome is always one call of the
// overlay's open setter. UI thread only.

#include <optional>
#include <string>
#include <vector>

#include "framework/app/subscription.h"
#include "framework/async/task.h"
#include "framework/element/div.h"
#include "framework/window/focus.h"
#include "framework/window/window.h"
#include "ui-library/components/overlay/building_blocks.h"

namespace vorl::components {

// Kept under the component's id extended by "hover".
struct HoverIntent {
  std::optional<fw::Task<void>> pending;  // the delayed open or close; dropping it cancels it
  bool trigger_hovered = false;
  bool content_hovered = false;
};

enum class HoverPart : std::uint8_t { Trigger = 0, Content = 1 };

// What one hover listener passes on each enter and leave.
struct HoverRule {
  HoverPart part = HoverPart::Trigger;
  fw::Duration open_delay{};
  fw::Duration close_delay{};
  bool open = false;  // the overlay's open flag in the render that built the listener
  OpenSetter set_open;
};

fw::Entity<HoverIntent> use_hover_card_state(const fw::ElementId& id, fw::Window& window,
                                             fw::App& app);

// Records the part's flag and drops the pending change; when the wanted flag (either part hovered)
// differs from `rule.open`, calls the setter at once for a zero delay, else after the delay if
// the flags still want it then. A window closed meanwhile ends the wait quietly.
void start_hover_intent(const HoverRule& rule, bool hovered, const fw::Entity<HoverIntent>& intent,
                        fw::Window& window, fw::App& app);

// The enter/leave handler of a trigger or content element.
fw::HoverHandler hover_intent_listener(HoverRule rule, fw::Entity<HoverIntent> intent);

// Kept under the tooltip's id extended by "trigger-focus"; the fields but `focus` follow the
// latest render.
struct TooltipTriggerState {
  fw::FocusHandle focus;  // tracked by the trigger box
  std::optional<fw::Subscription> focus_listener;
  OpenSetter on_change;
  bool enabled = false;
  bool dismissed = false;  // a left button went down on the trigger and was not released over it
  bool keyboard_focus_only = false;
  bool was_open = false;  // in the previous render
};

// The state under `id`; on creation it subscribes to the window's focus changes: focus entering
// the trigger opens (when enabled, not dismissed, and, with `keyboard_focus_only`, only
// after keyboard input); focus leaving it closes.
fw::Entity<TooltipTriggerState> use_tooltip_trigger_state(const fw::ElementId& id,
                                                          fw::Window& window, fw::App& app);

// The left-button press on a tooltip trigger: marks it dismissed and, with `closes_on_press`, takes
// the trigger's hover away, cancels the pending change and closes an open tooltip.
void close_tooltip_on_press(const fw::Entity<TooltipTriggerState>& state,
                            const fw::Entity<HoverIntent>& intent, const OpenSetter& set_open,
                            bool closes_on_press, bool open, fw::Window& window, fw::App& app);

// The label pieces of a tooltip: its text, then each key's display text; empty pieces left out.
std::vector<std::string> tooltip_content_step(const std::string& text,
                                              const std::vector<std::string>& keys);

}  // namespace vorl::components
