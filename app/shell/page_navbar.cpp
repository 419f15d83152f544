#include "app/shell/page_navbar.h"

#include <functional>
#include <memory>
#include <utility>

#include "app/settings/persisted.h"
#include "app/shell/sidebar_open.h"
#include "framework/element/div.h"
#include "ui-library/components/action/button.h"
#include "ui-library/components/action/link.h"
#include "ui-library/components/dashboard/sidebar_buttons.h"
#include "ui-library/components/layout/breakpoints.h"
#include "ui-library/router/links.h"

namespace velpra::ui::shell {
namespace {

using FlagSetter = std::function<void(bool, fw::Window&, fw::App&)>;

std::shared_ptr<vorl::router::Navigator> window_navigator(fw::Window& window, fw::App& app) {
  return vorl::router::window_link_navigator(vorl::components::link_window_id(window, app), app);
}

}  // namespace

std::optional<fw::AnyElement> navbar_back_button(fw::Window& window, fw::App& app) {
  auto navigator = window_navigator(window, app);
  if (!navigator) return std::nullopt;
  if (!vorl::components::touch_layout(app)) return std::nullopt;
  if (!navigator->can_go_back()) return std::nullopt;
  return std::move(vorl::components::button_on_click(
                       vorl::components::new_button("back", "Back")
                           .with_icon("i-lucide-arrow-left")
                           .with_color(vorl::theme::ColorRole::Neutral)
                           .with_variant(vorl::theme::ColorVariant::Ghost),
                       [navigator](const fw::ClickEvent&, fw::Window&, fw::App&) {
                         navigator->go(-1);
                       }))
      .render(window, app);
}

fw::AnyElement navbar_menu_button(fw::Window& window, fw::App& app) {
  if (vorl::components::touch_layout(app)) return fw::AnyElement(fw::div());
  vorl::components::DashboardSidebarToggle toggle(fw::ElementId("menu"));
  toggle.open = sidebar_open(app).get(app);
  toggle.on_toggle = std::make_shared<const FlagSetter>(
      [](bool open, fw::Window&, fw::App& a) { sidebar_open(a).set(open, a); });
  return std::move(toggle).render(window, app);
}

fw::AnyElement navbar_collapse_button(fw::Window& window, fw::App& app) {
  if (vorl::components::touch_layout(app)) return fw::AnyElement(fw::div());
  vorl::components::DashboardSidebarCollapse collapse(fw::ElementId("collapse"));
  collapse.collapsed = settings::persisted_sidebar_collapsed(app).get(app);
  collapse.on_collapse = std::make_shared<const FlagSetter>(
      [](bool value, fw::Window&, fw::App& a) {
        settings::persisted_sidebar_collapsed(a).set(value, a);
      });
  return std::move(collapse).render(window, app);
}

fw::AnyElement padded_toolbar_row(fw::AnyElement content) {
  return fw::AnyElement(fw::div()
                            .px_(fw::rems(1.5f))
                            .pt(fw::rems(1))
                            .child(std::move(content)));
}

}  // namespace velpra::ui::shell
