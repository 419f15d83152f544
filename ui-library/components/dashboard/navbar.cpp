/*
 * Builds the two horizontal bars of a dashboard page. Each render consumes its object, moving the
 * elements out into flex groups, so a bar can be rendered once. Both read the breakpoint width
 * from the dashboard context and pass it to the same styling helper, which keeps their contents
 * aligned at the sides. The navbar settles its toggle first, then the title parts, and only then
 * fills its left, centre and right groups.
 */
#include "ui-library/components/dashboard/navbar.h"

#include <utility>

#include "framework/element/div.h"
#include "ui-library/components/dashboard/group.h"
#include "ui-library/components/dashboard/panel.h"
#include "ui-library/components/icon.h"
#include "ui-library/components/scrolling.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

// Sets no shrinking rule: the navbar lets its left group shrink and pins its right one, while the
// toolbar takes both as they are.
fw::Div dashboard_bar_group() {
  fw::Div group;
  group.flex().flex_row().items_center().gap(fw::px(6));
  return group;
}

// The box both bars share: a row spread to both ends, with the side padding of the breakpoint
// width and a bottom border.
void style_dashboard_bar(fw::Div& root, float viewport_width, const theme::ResolvedTheme& t) {
  const float pad = dashboard_side_padding(viewport_width);
  root.flex()
      .flex_row()
      .items_center()
      .justify_between()
      .gap(fw::px(6))
      .flex_none()
      .pl(fw::px(pad))
      .pr(fw::px(pad))
      .border_b(1)
      .border_color(t.line);
}

}  // namespace

fw::AnyElement DashboardNavbar::render(fw::Window& window, fw::App& app) && {
  const DashboardContext context = current_dashboard_context(window, app);
  const theme::ResolvedTheme& t = theme::current_resolved_theme(app);

  // Stays empty when neither branch below runs, which the checks before placing it rely on. Those
  // checks want opposite values of `toggle_on_right`, so the element is moved at most once.
  fw::AnyElement toggle;
  if (toggle_element) {
    toggle = std::move(*toggle_element);
  } else if (show_toggle) {
    DashboardSidebarToggle props(fw::child_id(id, "toggle"));
    props.side = toggle_on_right;
    // The callback may change what the button does, but the group it lands in still follows the
    // navbar's own `toggle_on_right`.
    if (customize_toggle) props = customize_toggle(std::move(props));
    toggle = fw::AnyElement(std::move(props));
  }

  std::vector<fw::AnyElement> title_parts;
  // A title area that is set but holds no elements still wins, so none of the title parts are
  // shown.
  if (title_area) {
    title_parts = std::move(*title_area);
  } else {
    if (!leading.empty()) {
      for (auto& e : leading) title_parts.push_back(std::move(e));
    } else if (icon) {
      title_parts.push_back(fw::AnyElement(
          fw::div().flex_none().mr(fw::px(6)).child(
              fw::AnyElement(Icon(*icon).size(20).color(t.text_body)))));
    }
    if (title_element || title) {
      fw::accessibility::Properties heading;
      if (heading_level && *heading_level != 0) {
        heading.role = fw::accessibility::Role::Heading;
        heading.level = static_cast<int>(*heading_level);
      }
      fw::Div box = fw::div().accessibility(std::move(heading));
      box.id(fw::child_id(id, "title"));
      box.flex().flex_row().items_center().gap(fw::px(6));
      // A flex item does not shrink below its content by default; the zero minimum here and on the
      // left group lets a long title be cut instead of pushing the right group out.
      box.min_w(fw::px(0)).overflow_hidden().truncate().font_weight(600).text_color(
          t.text_strong);
      if (title_element) {
        box.child(std::move(*title_element));
      } else {
        box.child(fw::AnyElement(fw::div().child(fw::AnyElement(*title))));
      }
      title_parts.push_back(fw::AnyElement(std::move(box)));
    }
    for (auto& e : trailing) title_parts.push_back(std::move(e));
  }

  fw::Div left_group = dashboard_bar_group();
  left_group.min_w(fw::px(0));
  if (toggle && !toggle_on_right) left_group.child(std::move(toggle));
  for (auto& e : title_parts) left_group.child(std::move(e));

  fw::Div root;
  root.id(id);
  style_dashboard_bar(root, context.viewport_width, t);
  root.h(fw::px(64))
      .text_size(fw::rems(1))
      .line_height({fw::LineHeight::Unit::Rem, 1.5f})
      .text_color(t.text_body);
  root.child(fw::AnyElement(std::move(left_group)));
  if (!center.empty() && context.viewport_width >= 1024) {
    fw::Div middle;
    middle.flex().flex_row();
    for (auto& e : center) middle.child(std::move(e));
    root.child(fw::AnyElement(std::move(middle)));
  }
  // Added even when it stays empty: with the ends spread apart, the centre group would otherwise
  // be the last item and move to the right edge.
  fw::Div right_group = dashboard_bar_group();
  right_group.flex_none();
  for (auto& e : right) right_group.child(std::move(e));
  if (toggle && toggle_on_right) right_group.child(std::move(toggle));
  root.child(fw::AnyElement(std::move(right_group)));
  return fw::AnyElement(std::move(root));
}

fw::AnyElement DashboardToolbar::render(fw::Window& window, fw::App& app) && {
  const DashboardContext context = current_dashboard_context(window, app);
  const theme::ResolvedTheme& t = theme::current_resolved_theme(app);
  fw::accessibility::Properties role;
  role.role = fw::accessibility::Role::Toolbar;
  fw::Div root = fw::div().accessibility(std::move(role));
  root.id(id);
  style_dashboard_bar(root, context.viewport_width, t);
  root.min_h(fw::px(49));
  if (children.empty()) {
    fw::Div left_group = dashboard_bar_group();
    for (auto& e : left) left_group.child(std::move(e));
    fw::Div right_group = dashboard_bar_group();
    for (auto& e : right) right_group.child(std::move(e));
    root.child(fw::AnyElement(std::move(left_group)));
    root.child(fw::AnyElement(std::move(right_group)));
  }
  // Adds nothing when the groups were used. Otherwise the children sit directly in the bar and are
  // spread by its own row rules.
  for (auto& e : children) root.child(std::move(e));
  return fw::AnyElement(with_scrollbars(std::move(root), 1, window));
}

}  // namespace vorl::components
