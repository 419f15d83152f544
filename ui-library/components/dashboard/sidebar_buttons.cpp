/*
 * Renders the toggle and the collapse button through one shared icon-button path. Each settles its
 * look against the provider defaults, reads the dashboard context, hides itself on the other side
 * of the wide breakpoint unless told not to, and picks its icon and label from the current state.
 * The click handler captures that same state, so a press asks for the opposite of what was shown.
 */
#include "ui-library/components/dashboard/sidebar_buttons.h"

#include <functional>
#include <memory>

#include "framework/element/div.h"
#include "ui-library/components/action/button.h"
#include "ui-library/components/providers.h"
#include "ui-library/components/scroll_fade.h"

namespace vorl::components {
namespace {

struct SidebarButtonContent {
  fw::ElementId id;
  std::string icon;
  std::string label;
  SidebarButtonLook look;
  std::optional<fw::StyleRefinement> style;
  std::shared_ptr<const ButtonClick> click;
};

fw::AnyElement render_sidebar_button(SidebarButtonContent content, fw::Window& window,
                                     fw::App& app) {
  // The button text is empty; the label is passed as the accessible name instead.
  Button button = new_button(std::move(content.id), "");
  button.leading_icon = std::move(content.icon);
  button.accessible_label = std::move(content.label);
  button.color = content.look.color;
  button.variant = content.look.variant;
  // The look has already been through `resolve_sidebar_button_look`, so all three parts are marked
  // as explicit choices.
  button.color_set = button.variant_set = button.size_set = true;
  button.size = content.look.size;
  button.style = std::move(content.style);
  button.on_click = std::move(content.click);
  return std::move(button).render(window, app);
}

fw::AnyElement hidden_sidebar_button() { return fw::AnyElement(fw::div().hidden()); }

// The click calls `own` when given, else the group's setter, with the state negated.
std::shared_ptr<const ButtonClick> sidebar_button_click(DashboardFlagSetter own,
                                                 DashboardFlagSetter group, bool state,
                                                 bool toggle) {
  // The handler holds its setters through shared pointers, so they stay alive as long as it does.
  // The small lambdas inside it capture `window` and `app` by reference and are valid only during
  // the click.
  return std::make_shared<const ButtonClick>(
      [own = std::move(own), group = std::move(group), state, toggle](
          const fw::ClickEvent&, fw::Window& window, fw::App& app) {
        SidebarClick click;
        if (own) click.own_change = [&](bool v) { (*own)(v, window, app); };
        if (group) click.dashboard_change = [&](bool v) { (*group)(v, window, app); };
        click.current = state;
        click.dashboard_value = state;  // the value shown, whichever side gave it
        if (toggle) {
          sidebar_toggle_click(click);
        } else {
          sidebar_collapse_click(click);
        }
      });
}

}  // namespace

SidebarButtonLook resolve_sidebar_button_look(SidebarButtonLook look, fw::App& app) {
  std::optional<theme::ColorRole> color;
  std::optional<theme::ColorVariant> variant;
  std::optional<ButtonSize> size;
  // The first visited provider that gives a field wins, field by field: if one sets only a colour
  // and the next a colour and a size, the result has the first one's colour and the second one's
  // size.
  visit_component_defaults<ButtonDefaults>(app, [&](const ButtonDefaults& d) {
    if (!color) color = d.color;
    if (!variant) variant = d.variant;
    if (!size) size = d.size;
  });
  if (color && !look.color_set) look.color = *color;
  if (variant && !look.variant_set) look.variant = *variant;
  if (size && !look.size_set) look.size = *size;
  // Applied last, so it also acts on a size the caller set explicitly.
  look.size = effective_size(look.size, app);
  return look;
}

fw::AnyElement DashboardSidebarToggle::render(fw::Window& window, fw::App& app) && {
  const SidebarButtonLook resolved =
      resolve_sidebar_button_look({color, variant, size, color_set, variant_set, size_set}, app);
  const DashboardContext context = current_dashboard_context(window, app);
  // With the default flags, at exactly the breakpoint width this button is hidden and the collapse
  // button is shown, matching the inline sidebar drawn at that width.
  if (hide_when_wide && context.viewport_width >= kDashboardWideWidth) return hidden_sidebar_button();
  const bool state = open.value_or(context.sidebar_open);
  // A custom icon is used in both states, while the label still follows the state.
  return render_sidebar_button(
      {.id = std::move(id),
       .icon = icon.value_or(state ? "i-lucide-x" : "i-lucide-menu"),
       .label = translate_in_current_locale(
           state ? "dashboardSidebarToggle.close" : "dashboardSidebarToggle.open", {}, app),
       .look = resolved,
       .style = std::move(button_style),
       .click = sidebar_button_click(on_toggle, context.set_sidebar_open, state, true)},
      window, app);
}

fw::AnyElement DashboardSidebarCollapse::render(fw::Window& window, fw::App& app) && {
  const SidebarButtonLook resolved =
      resolve_sidebar_button_look({color, variant, size, color_set, variant_set, size_set}, app);
  const DashboardContext context = current_dashboard_context(window, app);
  if (hide_when_narrow && context.viewport_width < kDashboardWideWidth) return hidden_sidebar_button();
  const bool state = collapsed.value_or(context.sidebar_collapsed);
  return render_sidebar_button(
      {.id = std::move(id),
       .icon = icon.value_or(state ? "i-lucide-panel-left-open" : "i-lucide-panel-left-close"),
       .label = translate_in_current_locale(state ? "dashboardSidebarCollapse.expand"
                                                  : "dashboardSidebarCollapse.collapse",
                                            {}, app),
       .look = resolved,
       .style = std::nullopt,
       .click = sidebar_button_click(on_collapse, context.set_sidebar_collapsed, state, false)},
      window, app);
}

}  // namespace vorl::components
