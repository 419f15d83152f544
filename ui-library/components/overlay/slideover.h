#pragma once
// `Slideover`: a panel attached to one window edge that slides in from it, the modal's machinery
// with an edge placement and a slide. Its close button is named from "slideover.close". A
// stateless record rebuilt each frame; its memory is keyed element state under its id ("size"
// keeps the panel's measured size for the slide). UI thread only.

#include "ui-library/components/overlay/modal.h"

namespace vorl::components {

struct Slideover : DialogOverlay {
  OverlaySide side = OverlaySide::Right;
  bool inset = false;  // 16 px from the window edges, rounded

  explicit Slideover(fw::ElementId slideover_id) : DialogOverlay(std::move(slideover_id)) {
    close_label_key = "slideover.close";
  }

  fw::AnyElement render(fw::Window& window, fw::App& app) &&;
};

// The panel's width for a left or right slide-over in a window `window_width` wide: the
// available width (less 32 when inset), at most 448 on windows at least 640 wide.
float slideover_panel_width(float window_width, bool inset);

}  // namespace vorl::components
