#pragma once
// `Modal`: the library's dialog, a panel centred over the window with a dimmed backdrop, the
// overlay body, Tab kept inside while modal, and closing by Escape, a press outside or its close
// button. The dialog machinery it shares with the slide-over (open state, presence, transition
// callbacks, focus, the close paths and the panel's focus, Escape and outside-press handling) is
// declared here too. Stateless records rebuilt each frame; their memory is keyed element state
// under their id. UI thread only.

#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <vector>

#include "framework/element/div.h"
#include "framework/element/element.h"
#include "framework/window/window.h"
#include "ui-library/components/controllable.h"
#include "ui-library/components/overlay/body.h"
#include "ui-library/components/overlay/building_blocks.h"
#include "ui-library/components/overlay/open_state.h"
#include "ui-library/components/overlay/presence.h"
#include "ui-library/theme/design.h"

namespace vorl::components {

// What a modal and a slide-over share besides the body.
struct DialogOverlay : OverlayBody {
  explicit DialogOverlay(fw::ElementId overlay_id) : id(std::move(overlay_id)) {}

  fw::ElementId id;
  std::optional<fw::AnyElement> trigger;
  std::optional<bool> open;
  bool default_open = false;
  std::optional<SignalBinding<bool>> open_model;
  OpenSetter on_open_change;
  OverlayCallback on_close, on_close_prevented, after_enter, after_leave;
  bool transition = true;
  bool overlay = true;  // the dimmed backdrop, only when `modal`
  bool modal = true;    // blocks the page and keeps Tab inside
  bool dismissible = true;
};

// One render's state of a dialog overlay.
struct DialogOverlayRun {
  OpenState open;
  OverlayPresence presence;
  fw::FocusHandle focus;
  CloseRequest close;
  std::shared_ptr<const DismissRequest> dismiss;
};

// The open state, then the presence ("presence", 200 ms, holding a back claim), the transition
// callbacks ("transition") and the focus ("focus"), all under `d.id`; then the close paths.
DialogOverlayRun use_dialog_overlay(const DialogOverlay& d, fw::Window& window, fw::App& app);

// The panel as a dialog: role Dialog named by `title`, tracking the focus (with the Tab trap when
// `modal`), dismissing on Escape, and while open without `modal` on a press outside.
fw::Div dialog_panel(fw::Div panel, const DialogOverlayRun& run, const std::string& title,
                     bool modal);

// The two soft shadows of every floating panel (kept identical so the painter's cache is shared).
std::vector<fw::BoxShadow> overlay_panel_shadows();

// The backdrop colour: the raised surface at 0.75 of its alpha.
fw::Hsla overlay_backdrop_colour(const theme::ResolvedTheme& theme);

inline constexpr float kModalDefaultWidth = 512;

// The panel's width: `width` clamped into [0, window width − 32]; a negative width counts as 0
// and one that is not finite as the default.
float modal_panel_width(float width, float window_width);

struct Modal : DialogOverlay {
  float width = kModalDefaultWidth;
  bool scrollable = false;  // the whole overlay scrolls instead of the body
  bool fullscreen = false;

  explicit Modal(fw::ElementId modal_id) : DialogOverlay(std::move(modal_id)) {}

  // A width that is negative or not finite is a caller's mistake: debug builds stop at it.
  Modal&& with_width(float w, std::source_location caller = std::source_location::current()) &&;

  fw::AnyElement render(fw::Window& window, fw::App& app) &&;
};

}  // namespace vorl::components
