/*
 * Wraps a page's finished content in one of two outer layouts, a bare centred surface or a
 * dashboard panel under a navbar. The content is taken over by move, so the caller draws it first
 * and hands it in once.
 */
#include "app/pages/page_frame.h"

#include <string>
#include <utility>

#include "app/shell/page_navbar.h"
#include "framework/element/div.h"
#include "ui-library/components/dashboard/navbar.h"
#include "ui-library/components/dashboard/panel.h"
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

fw::AnyElement navbar_page_frame(std::string_view id, std::string title, bool collapse,
                                 fw::AnyElement content, fw::Window& window, fw::App& app) {
  // Navbar and panel need ids of their own: "not-found" gives "not-found-navbar" here and stays
  // "not-found" for the panel.
  vorl::components::DashboardNavbar navbar(fw::ElementId(std::string(id) + "-navbar"));
  navbar.title = std::move(title);
  if (collapse) navbar.leading.push_back(shell::navbar_collapse_button(window, app));
  // Set whatever `collapse` is, so a page without the collapse toggle still has a way to open the
  // drawer.
  navbar.toggle_element = shell::navbar_menu_button(window, app);
  // The navbar heads the panel and the content is its body, which scrolls with the panel's padding.
  vorl::components::DashboardPanel panel{fw::ElementId(std::string(id))};
  // Rendering consumes the navbar, so its title and buttons must be set before this point.
  panel.header.push_back(std::move(navbar).render(window, app));
  panel.body.push_back(std::move(content));
  return std::move(panel).render(window, app);
}

}  // namespace velpra::ui::pages
