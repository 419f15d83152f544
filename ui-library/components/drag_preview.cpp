/*
 * Builds the chip's box at render from the theme current in the app, as the chip itself stores
 * nothing but its label.
 */
#include "ui-library/components/drag_preview.h"

#include "framework/element/div.h"
#include "ui-library/theme/design.h"

namespace vorl::components {

// Consumes the chip, moving its label into the box. Padding and text are in rems and so scale with
// the root font size, unlike the border and radius.
fw::AnyElement DragPreviewChip::render(fw::Window&, fw::App& app) && {
  const theme::ResolvedTheme& th = theme::current_resolved_theme(app);
  return fw::AnyElement(fw::div()
                            .px_(fw::rems(1))
                            .py(fw::rems(0.5f))
                            .border(1)
                            .border_color(th.line)
                            .rounded(th.radius_px)
                            .bg(th.surface_raised)
                            .text_size(fw::rems(0.875f))
                            .line_height({fw::LineHeight::Unit::Rem, 1.25f})
                            .text_color(th.text_strong)
                            .child(std::move(label)));
}

}  // namespace vorl::components
