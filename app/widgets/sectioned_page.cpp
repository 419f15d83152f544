/*
 * Builds the shared parts of a page as elements: the navbar, section headings, the scroll for the
 * body and the panel that holds header and body. Each id comes from the page's key plus a suffix,
 * so one key names the whole frame. A page makes its scroll, fills it with sections and passes it
 * to the panel, which takes it over and renders it.
 */
#include "app/widgets/sectioned_page.h"

#include <utility>

#include "app/shell/page_navbar.h"
#include "framework/element/div.h"
#include "framework/element/text.h"
#include "ui-library/components/dashboard/navbar.h"
#include "ui-library/components/dashboard/panel.h"
#include "ui-library/components/sectioned_scroll/sectioned_scroll.h"
#include "ui-library/theme/design.h"

namespace velpra::ui::widgets {

fw::AnyElement browsing_navbar(std::string_view key, std::string title,
                               std::vector<fw::AnyElement> actions, fw::Window& window,
                               fw::App& app) {
  vorl::components::DashboardNavbar bar(fw::ElementId(std::string(key) + "-navbar"));
  bar.title = std::move(title);
  bar.leading.push_back(shell::navbar_collapse_button(window, app));
  bar.toggle_element = shell::navbar_menu_button(window, app);
  bar.right = std::move(actions);
  return std::move(bar).render(window, app);
}

fw::AnyElement section_heading(std::string title, std::optional<fw::AnyElement> action,
                               fw::App& app) {
  const auto& theme = vorl::theme::current_resolved_theme(app);
  fw::accessibility::Properties heading;
  // The role and level are set by hand because the title is drawn as a plain box with text, which
  // says nothing about being a heading.
  heading.role = fw::accessibility::Role::Heading;
  heading.level = 2;
  // The free space goes between the children, which pushes an action to the right edge; a title on
  // its own stays at the left.
  auto row = fw::div().flex().flex_row().items_center().justify_between().gap(fw::px(12)).w_full();
  row.child(fw::AnyElement(fw::div()
                               .accessibility(std::move(heading))
                               .text_size(fw::layout::rems(1.125f))
                               .font_weight(600)
                               .text_color(theme.text_strong)
                               .child(fw::AnyElement(fw::text(std::move(title))))));
  if (action) row.child(std::move(*action));
  return fw::AnyElement(std::move(row));
}

vorl::components::SectionedScroll page_sections_scroll(std::string_view key) {
  vorl::components::SectionedScroll scroll(fw::ElementId(std::string(key) + "-sections"));
  // The scroll fills the height it is given instead of growing with its sections.
  scroll.style.height = fw::layout::percent(100);
  return scroll;
}

fw::AnyElement page_panel(std::string_view key, fw::AnyElement header,
                          vorl::components::SectionedScroll sections, fw::Window& window,
                          fw::App& app, std::optional<float> gap,
                          std::optional<vorl::components::ScrollAreaHandle> scroll) {
  // Without a value the scroll keeps the gap it came with, so a caller may also set one on the
  // scroll itself. The handle below works the same way.
  if (gap) sections.gap = gap;
  if (scroll) sections.handle = std::move(*scroll);
  vorl::components::DashboardPanel panel{fw::ElementId(std::string(key))};
  panel.header.push_back(std::move(header));
  panel.body_scroll = std::move(sections);
  return std::move(panel).render(window, app);
}

}  // namespace velpra::ui::widgets
