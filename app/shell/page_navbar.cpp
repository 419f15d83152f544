#include "app/shell/page_navbar.h"

#include <functional>
#include <memory>
#include <utility>

#include "app/settings/persisted.h"
#include "app/shell/sidebar_open.h"
#include "framework/element/div.h"
#include "framework/window/render_alone.h"
#include "framework/window/view.h"
#include "ui-library/components/action/button.h"
#include "ui-library/components/action/link.h"
#include "ui-library/components/dashboard/group.h"
#include "ui-library/components/dashboard/sidebar_buttons.h"
#include "ui-library/components/layout/breakpoints.h"
#include "ui-library/router/framework_windows.h"
#include "ui-library/router/links.h"

namespace velpra::ui::shell {
namespace {

using FlagSetter = std::function<void(bool, fw::Window&, fw::App&)>;

// The collapse button as a view of its own that renders alone: the setting it reads changes on
// every toggle, and read in the page it would draw the whole page again.
struct CollapseButtonView {
  fw::AnyElement render(fw::Window& window, fw::Context<CollapseButtonView>& cx) {
    fw::App& app = cx.app();
    vorl::components::DashboardSidebarCollapse collapse(fw::ElementId("collapse"));
    // Drawn only with touch mode off, where every window is wide, inside the shell's group or not.
    collapse.hide_when_narrow = false;
    collapse.collapsed = settings::persisted_sidebar_collapsed(app).get(app);
    collapse.on_collapse = std::make_shared<const FlagSetter>(
        [](bool value, fw::Window&, fw::App& a) {
          settings::persisted_sidebar_collapsed(a).set(value, a);
        });
    return std::move(collapse).render(window, app);
  }
};

// Touch mode off, every window is of the large class; a page drawn outside the shell's group
// (the not-found page, the reader's load-failed page) would go by the window's own width.
bool outside_wide_dashboard(fw::Window& window, fw::App& app) {
  return vorl::components::current_dashboard_context(window, app).viewport_width <
         vorl::components::kDashboardWideWidth;
}

}  // namespace

std::optional<fw::AnyElement> navbar_back_button(fw::Window& window, fw::App& app) {
  auto navigator = vorl::router::global_link_navigator(window, app);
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
  // As the toggle hides itself in a wide window.
  if (outside_wide_dashboard(window, app)) return fw::AnyElement(fw::div().hidden());
  vorl::components::DashboardSidebarToggle toggle(fw::ElementId("menu"));
  toggle.open = sidebar_open(app).get(app);
  toggle.on_toggle = std::make_shared<const FlagSetter>(
      [](bool open, fw::Window&, fw::App& a) { sidebar_open(a).set(open, a); });
  return std::move(toggle).render(window, app);
}

fw::AnyElement navbar_collapse_button(fw::Window& window, fw::App& app) {
  if (vorl::components::touch_layout(app)) return fw::AnyElement(fw::div());
  const fw::ElementId key("collapse-view");
  bool made = false;
  auto view = window.with_element_state<fw::Entity<CollapseButtonView>>(
      key, [&](std::optional<fw::Entity<CollapseButtonView>> kept, fw::Window&) {
        if (!kept) {
          kept.emplace(app.new_entity<CollapseButtonView>(CollapseButtonView{}));
          fw::render_alone(app, kept->id());
          made = true;
        }
        fw::Entity<CollapseButtonView> copy = *kept;
        return std::pair(std::move(copy), std::move(*kept));
      });
  if (made) {
    window.on_element_state_drop<fw::Entity<CollapseButtonView>>(
        key, [id = view.id()](fw::App& a) { fw::stop_render_alone(a, id); });
  }
  // The box of the square icon button the view draws, at the size the button resolves to.
  const vorl::components::ButtonMetrics m = vorl::components::button_metrics(
      vorl::components::resolve_sidebar_button_look({}, app).size);
  const float side = 2 * m.padding_y + m.icon_size;
  fw::StyleRefinement box;
  box.width = fw::layout::px(side);
  box.height = fw::layout::px(side);
  box.flex_shrink = 0;
  return fw::AnyElement(fw::AnyView(view).cached(box));
}

fw::AnyElement padded_toolbar_row(fw::AnyElement content) {
  return fw::AnyElement(fw::div()
                            .px_(fw::rems(1.5f))
                            .pt(fw::rems(1))
                            .child(std::move(content)));
}

}  // namespace velpra::ui::shell
