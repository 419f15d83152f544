/*
 * Draws a bare page holding one title, styled as a heading and exposed as one to assistive
 * technology.
 */
#include "app/pages/placeholder.h"

#include "framework/accessibility/accessibility.h"
#include "framework/element/div.h"
#include "framework/element/text.h"
#include "ui-library/theme/design.h"

namespace velpra::ui::pages {

// The && means render is called on a temporary or a moved page, as fits a value built for one
// frame.
fw::AnyElement PlaceholderPage::render(fw::Window&, fw::App& app) && {
  const vorl::theme::ResolvedTheme& theme = vorl::theme::current_resolved_theme(app);
  // Size and weight affect the look alone; the role and level are what put a heading in the
  // accessibility tree.
  fw::accessibility::Properties heading;
  heading.role = fw::accessibility::Role::Heading;
  heading.level = 1;
  auto title_element = fw::div()
                           .id("page-title")
                           .text_size(fw::layout::rems(1.5f))
                           .font_weight(600)
                           .text_color(theme.text_strong)
                           .child(fw::AnyElement(fw::text(title)));
  return fw::AnyElement(
      fw::div()
          .id("page")
          .size_full()
          .p(fw::layout::rems(2))
          .bg(theme.surface)
          .child(fw::AnyElement(std::move(title_element).accessibility(heading))));
}

}  // namespace velpra::ui::pages
