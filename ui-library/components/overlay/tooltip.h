#pragma once
// The hint bubble: wraps a trigger and, after the pointer has rested on it for a delay or as soon
// as it gets keyboard focus, shows a small box beside it with a text and shortcut key caps, or
// content of the caller's own. Tooltips share their timing: one opening shortly after another
// closed opens at once. A component: a record of properties rendered once per frame; its state is
// keyed under its id ("value", "layout", "hover", "presence", "trigger-focus"). UI thread only.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "framework/element/element.h"
#include "framework/window/view.h"
#include "framework/window/window.h"
#include "ui-library/components/controllable.h"
#include "ui-library/components/overlay/building_blocks.h"
#include "ui-library/components/overlay/floating.h"

namespace vorl::components {

// Per-field tooltip defaults a provider can carry (`ComponentDefaults`); the innermost entry that
// sets a field wins.
struct TooltipDefaults {
  std::optional<fw::Duration> delay;
  std::optional<FloatingPlacement> placement;
  std::optional<bool> arrow;
  std::optional<bool> keep_open_on_press;
  std::optional<bool> skip_content_hover;
};

// What the bubble is placed against.
struct FloatingAnchor {
  std::optional<fw::Point> point;  // none: the trigger
};

// Below this visible width the key caps are left out (the accessible label keeps the keys).
inline constexpr float kTooltipKeysMinWidth = 1024;

struct Tooltip {
  Tooltip(fw::ElementId id, fw::AnyElement trigger)
      : id(std::move(id)), trigger(std::move(trigger)) {}

  fw::ElementId id;
  fw::AnyElement trigger;
  std::string text;
  std::vector<std::string> kbds;        // key names shown as caps after the text
  std::vector<fw::AnyElement> children;  // replaces the text and the caps when not empty
  std::optional<fw::Duration> delay;
  OpenSetter on_open_change;
  std::optional<SignalBinding<bool>> open_binding;
  FloatingAnchor anchor;
  std::optional<FloatingPlacement> placement;
  bool default_open = false;
  bool disabled = false;
  std::optional<bool> open;
  std::optional<bool> arrow;
  std::optional<bool> keep_open_on_press;
  std::optional<bool> skip_content_hover;

  Tooltip&& with_text(std::string t) && { return (text = std::move(t), std::move(*this)); }
  Tooltip&& with_kbds(std::vector<std::string> k) && {
    return (kbds = std::move(k), std::move(*this));
  }

  fw::AnyElement render(fw::Window& window, fw::App& app) &&;
};

// A tooltip with only its id, text and trigger set: delay, placement and the rest come from the
// providers (a swatch "primary-blue" passes "primary-blue-tip").
Tooltip new_tooltip(std::string id, std::string text, fw::AnyElement trigger);

// The bubble's content for a text and key names: the text cut with "…" on one line, then, when
// there are keys, "·" (only after a text) and one cap per key.
fw::AnyElement tooltip_default_content(const std::string& text,
                                       const std::vector<std::string>& keys);

// The bubble box around `content` (shared by `Tooltip` and `TextTooltip`).
fw::Div tooltip_bubble(fw::App& app);

// The accessible label of the default content: the text and the keys' glyphs joined by spaces.
std::string tooltip_label(const std::string& text, const std::vector<std::string>& keys);

// The bubble the framework's per-element tooltip shows: the text and every key's cap, in the
// theme's sans font, with no placement of its own.
struct TextTooltip {
  std::string text;
  std::vector<std::string> keys;
  fw::AnyElement render(fw::Window& window, fw::Context<TextTooltip>& cx);
};

// What the view of a `TextTooltip` draws.
fw::AnyElement text_tooltip_element(const TextTooltip& tip, fw::App& app);

// A new `TextTooltip` entity holding copies of `text` and `keys`, as a view.
fw::AnyView new_text_tooltip_view(std::string text, std::vector<std::string> keys, fw::App& app);

// Gives `div` (which needs an id) the element tooltip showing `new_text_tooltip_view` of `text`
// and `keys` after the providers' tooltip delay.
fw::Div register_text_tooltip(fw::Div div, std::string text, std::vector<std::string> keys,
                              fw::App& app);

// The instant a tooltip was last seen closing, shared by the app's tooltips.
struct TooltipClock {
  std::optional<fw::Instant> last_closing;
};

// Makes buttons with a tooltip wrap themselves in a `Tooltip`; called at library start.
void install_button_tooltips(fw::App& app);

}  // namespace vorl::components
