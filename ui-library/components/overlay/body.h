#pragma once
// The body of a modal or slide-over panel: a header (title block or the caller's header, with
// optional actions), a body that can scroll by itself, a footer, and a close button over the top
// inline-end corner. UI thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/element/element.h"
#include "framework/window/window.h"
#include "ui-library/components/action/button_size.h"
#include "ui-library/components/overlay/building_blocks.h"
#include "ui-library/theme/design.h"
#include "ui-library/theme/variant_colors.h"

namespace vorl::components {

struct CloseButtonSpec {
  std::string icon = "i-lucide-x";
  theme::ColorRole colour = theme::ColorRole::Neutral;
  theme::ColorVariant variant = theme::ColorVariant::Ghost;
  ButtonSize size = ButtonSize::Md;
  friend bool operator==(const CloseButtonSpec&, const CloseButtonSpec&) = default;
};

struct OverlayBody {
  std::vector<fw::AnyElement> body;
  std::optional<CloseButtonSpec> close_button = CloseButtonSpec{};
  std::string title;
  std::optional<std::string> description;
  std::string_view close_label_key = "modal.close";
  std::optional<fw::AnyElement> header;          // replaces the title block and the actions
  std::optional<fw::AnyElement> header_actions;  // after the title block
  std::optional<fw::AnyElement> footer;
  std::optional<fw::AnyElement> content;  // replaces everything
  bool footer_end = false;
  bool keep_body = false;  // the body area even when `body` is empty
};

// Draws the close button: its element id, its look, its accessible label and its click.
using CloseButtonBuilder = std::function<fw::AnyElement(
    const fw::ElementId& id, const CloseButtonSpec& look, std::string label, OverlayCallback click,
    fw::Window& window, fw::App& app)>;

// The overlays' close button: an icon-only `Button` in the look's colour, variant and size,
// named by `label`.
fw::AnyElement overlay_close_button(const fw::ElementId& id, const CloseButtonSpec& look,
                                    std::string label, OverlayCallback click, fw::Window& window,
                                    fw::App& app);

// The panel's children, in order. The close button, when configured and no `header` replaces the
// header, is drawn by `close_button` (`overlay_close_button` when empty) under the overlay id and
// "close" and runs `close`. With
// `inner_scroll` the body scrolls by itself with a scrollbar "body-scrollbar".
std::vector<fw::AnyElement> render_overlay_body(OverlayBody fields, const fw::ElementId& id,
                                                const theme::ResolvedTheme& theme,
                                                const CloseRequest& close, bool inner_scroll,
                                                const CloseButtonBuilder& close_button,
                                                fw::Window& window, fw::App& app);

}  // namespace vorl::components
