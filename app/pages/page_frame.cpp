#include "app/pages/page_frame.h"

#include <string>

#include "framework/element/div.h"
#include "ui-library/theme/design.h"

namespace velpra::ui::pages {

fw::AnyElement page_frame(std::string_view id, fw::AnyElement content, fw::App& app) {
  const vorl::theme::ResolvedTheme& theme = vorl::theme::current_resolved_theme(app);
  return fw::AnyElement(fw::div()
                            .id(std::string(id))
                            .size_full()
                            .flex()
                            .flex_col()
                            .items_center()
                            .justify_center()
                            .bg(theme.surface)
                            .child(std::move(content)));
}

}  // namespace velpra::ui::pages
