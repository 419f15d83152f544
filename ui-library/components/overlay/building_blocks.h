#pragma once
// Small builders shared by the modal, slide-over, drawer, popover and the overlay body: the
// trigger wrapper, the close request and dismissal, the title block, the backdrop, edge panels,
// the viewport-sized top layer and a remembered measured size. Called from renders, UI thread
// only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "framework/element/div.h"
#include "framework/element/element.h"
#include "framework/window/window.h"
#include "ui-library/components/overlay/floating.h"
#include "ui-library/components/overlay/presence.h"
#include "ui-library/theme/design.h"

namespace vorl::components {

// The window edge a slide-over or drawer panel is attached to (the order of `FloatingSide`).
enum class OverlaySide : std::uint8_t { Left = 0, Right = 1, Top = 2, Bottom = 3 };

// Writes an overlay's open state (see open_state.h).
using OpenSetter = std::function<void(bool, fw::Window&, fw::App&)>;

// What every close path of an overlay calls.
struct CloseRequest {
  OpenSetter set_open;       // closes through the open state, when there is one
  OverlayCallback on_close;  // then told, when set
};

// Closes through the setter, then calls `on_close`.
void request_overlay_close(const CloseRequest& request, fw::Window& window, fw::App& app);

// A dismissal (Escape, a press outside, the backdrop): closes only a dismissible overlay, else
// tells `on_close_prevented`.
struct DismissRequest {
  CloseRequest close;
  bool dismissible = true;
  OverlayCallback on_close_prevented;
};
void dismiss_overlay(const DismissRequest& request, fw::Window& window, fw::App& app);

// `panel` dismisses on Escape (any modifiers) while focus is inside it, stopping the key there.
fw::Div dismiss_on_escape(fw::Div panel, std::shared_ptr<const DismissRequest> request);
// `panel` dismisses on a press of any button outside it (capture phase).
fw::Div dismiss_on_outside_press(fw::Div panel, std::shared_ptr<const DismissRequest> request);

// `trigger` in a box "trigger" under `id` that neither grows nor shrinks; a click opens.
fw::AnyElement overlay_trigger(const fw::ElementId& id, fw::AnyElement trigger,
                               OpenSetter set_open);

// The title above the description; nothing when the title is empty and there is no description.
// With `fill` it takes the rest of its row and may shrink below its content.
std::optional<fw::AnyElement> overlay_header(const std::string& title,
                                             const std::optional<std::string>& description,
                                             const theme::ResolvedTheme& theme, bool fill);

// The backdrop's fade: an overlay presence (a motion child "motion"), or a level (the colour's
// alpha scaled by it, no motion).
using BackdropFade = std::variant<OverlayPresence, float>;

// The blocker behind a panel, "overlay" under `id`, covering its container: nothing when not
// `present`; with `pressable` a left-button press calls `on_press`; with `dimmed` it has
// `colour` and fades with `fade`.
std::optional<fw::AnyElement> overlay_backdrop(const fw::ElementId& id, bool present, bool dimmed,
                                               bool pressable, const BackdropFade& fade,
                                               fw::Hsla colour, OverlayCallback on_press);

// The alpha a backdrop of alpha `a` has at `level`: a × clamp(level × a, 0, 1).
float backdrop_alpha(float a, float level);

// The window's safe-area insets (the larger of the content-inset sets on each side).
fw::Edges<float> safe_area_insets(const fw::Window& window);

// Places `panel` against its window edge. Inset: 16 px plus the edge insets from the three edges
// it touches, its own edge moved out by `offset`. Full edge: flush with the window, its own edge
// at −`offset`, padded by the edge insets on the three touched edges (no padding when all are 0).
fw::Div place_edge_panel(fw::Div panel, OverlaySide side, bool inset, float offset,
                         const fw::Edges<float>& insets);

// `content` in a viewport-sized box drawn after the rest of the window (priority 1).
fw::AnyElement top_layer(fw::AnyElement content, const fw::Window& window);

// The measured size under `id` (none before the first measurement) and its entity, which the
// caller hands to `record_measured_size`.
std::pair<std::optional<fw::Size>, fw::Entity<MeasuredSize>> use_measured_size(
    const fw::ElementId& id, fw::Window& window, fw::App& app);

}  // namespace vorl::components
