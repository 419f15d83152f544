/*
 * Builds the parts of the app's sidebar: a header, a body of search button and page menus, and a
 * footer with update entry, incognito button and version. The body has two routes to the same
 * column: plain elements when drawn in a menu, or the SidebarNav entity, whose stored values are
 * refreshed just before it is placed. The entity also measures its rows after layout and publishes
 * their natural height through a signal. Collapsed state and slide offset come from the caller and
 * are passed down to the pieces.
 */
#include "app/shell/sidebar_nav.h"

#include <chrono>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/app_update/update_views.h"
#include "app/settings/persisted.h"
#include "app/shell/pages.h"
#include "app/window_title.h"
#include "base/version.h"
#include "framework/element/div.h"
#include "framework/element/media.h"
#include "framework/element/text.h"
#include "ui-library/components/action/button.h"
#include "ui-library/components/dashboard/search_button.h"
#include "ui-library/components/layout/breakpoints.h"
#include "ui-library/components/motion/tween.h"
#include "ui-library/components/navigation/navigation_menu.h"
#include "ui-library/theme/design.h"

namespace velpra::ui::shell {
namespace {

using fw::px;
using fw::rems;

// One duration for both tweened values, so the fill and the thumb finish together.
constexpr auto kSwitchMotion = std::chrono::milliseconds(200);

// Turns a page into a menu item. An empty badge and a count of 0 both leave the item without a
// badge; a count of 3 gives the text "3".
vorl::components::NavigationMenuItem nav_entry(const PageEntry& page,
                                               std::optional<std::uint64_t> badge) {
  vorl::components::NavigationMenuItem item;
  item.label = std::string(page.label);
  item.value = std::string(page.id);
  item.icon = std::string(page.icon);
  item.to = vorl::router::Location{std::string(page.path), {}, {}};
  item.exact = true;
  if (badge && *badge != 0) item.badge = std::to_string(*badge);
  return item;
}

// The id must differ between menus drawn in the same column, as "links" and "links-secondary" do.
// Tooltips are switched on whether or not the menu is collapsed.
fw::AnyElement nav_menu(const char* id, std::vector<vorl::components::NavigationMenuItem> items,
                        bool collapsed, fw::Window& window, fw::App& app) {
  return vorl::components::set_navigation_tooltips(
             vorl::components::NavigationMenu(fw::ElementId(id), std::move(items))
                 .with_orientation(vorl::components::NavMenuOrientation::Vertical)
                 .with_collapsed(collapsed),
             true)
      .render(window, app);
}

// Shifts content sideways by a pixel offset; a negative value moves it left. Callers chain their
// own styling and children onto the result.
fw::Div slid(float offset) { return std::move(fw::div().relative().left(px(offset))); }

// The decoration of the expanded incognito button: a track whose fill fades in and whose thumb
// slides 12 px, drawn like the library's switch.
fw::AnyElement incognito_switch(bool on, fw::Window& window, fw::App& app) {
  const auto& theme = vorl::theme::current_resolved_theme(app);
  // Index 0 is the opacity of the fill, index 1 the left offset of the thumb. The travel follows
  // from the track: 28 px wide less 2 px padding on each side leaves 24, and the 12 px thumb
  // leaves 12 to move. Changing one of these sizes means changing the offset too.
  const float targets[2] = {on ? 1.0f : 0.0f, on ? 12.0f : 0.0f};
  const auto values = vorl::motion::use_tween(fw::ElementId("incognito-switch-motion"),
                                              std::span(targets), kSwitchMotion, window, app);
  return fw::AnyElement(
      fw::div()
          .id("incognito-switch-track")
          .relative()
          .flex()
          .items_center()
          .flex_none()
          .w(px(28))
          .h(px(16))
          .p(px(2))
          .rounded(9999)
          .bg(theme.surface_emphasis)
          .child(fw::AnyElement(fw::div()
                                    .absolute()
                                    .inset(px(0))
                                    .rounded(9999)
                                    .bg(theme.primary)
                                    .opacity(values[0])))
          .child(fw::AnyElement(fw::div()
                                    .id("incognito-switch-thumb")
                                    .relative()
                                    .left(px(values[1]))
                                    .w(px(12))
                                    .h(px(12))
                                    .rounded(9999)
                                    .bg(theme.surface))));
}

// Reads the setting once and draws label, colour and switch from that one value, so they agree
// within a render.
fw::AnyElement incognito_button(bool collapsed, fw::Window& window, fw::App& app) {
  const auto incognito = settings::incognito_setting(app);
  const bool on = incognito.get(app);
  // Names what a press will do, not the present state.
  const char* name = on ? "Turn incognito off" : "Turn incognito on";
  auto button = vorl::components::button_on_click(
      vorl::components::new_button("sidebar-incognito", collapsed ? "" : "Incognito")
          .with_icon("i-lucide-hat-glasses"),
      // The value drawn, not the value now: two presses before a new render set the same value.
      [incognito, wanted = !on](const fw::ClickEvent&, fw::Window&, fw::App& a) {
        incognito.set(wanted, a);
      });
  // Needed above all when collapsed, where the visible label is empty.
  button.accessible_label = name;
  // Set here, not by the providers: collapsed, the colour alone shows that incognito is on.
  const bool shows_state = on && collapsed;
  button.color = shows_state ? vorl::theme::ColorRole::Primary : vorl::theme::ColorRole::Neutral;
  button.variant = shows_state ? vorl::theme::ColorVariant::Soft : vorl::theme::ColorVariant::Ghost;
  button.color_set = true;
  button.variant_set = true;
  if (collapsed) {
    button.tooltip = name;
  } else {
    button.block = true;
    // Purely a picture of the state: the switch has no click handler, and the press is handled by
    // the button around it.
    button.trailing_slot =
        std::make_shared<fw::AnyElement>(incognito_switch(on, window, app));
    if (on) {
      fw::StyleRefinement ring;
      // With no offset and no blur, a spread of 1 gives an even line on all four sides. Being
      // inset, it is drawn inside the button's edge and takes no room in the layout.
      ring.box_shadow = std::vector{fw::BoxShadow{.offset = {0, 0},
                                                  .blur = 0,
                                                  .spread = 1,
                                                  .color = vorl::theme::current_resolved_theme(app).primary,
                                                  .inset = true}};
      button.style = std::move(ring);
    }
  }
  return std::move(button).render(window, app);
}

// Opens the page search; no key hint in touch mode.
fw::AnyElement search_button(bool collapsed, bool touch, fw::Window& window, fw::App& app) {
  vorl::components::DashboardSearchButton button;
  button.id = fw::ElementId("search");
  button.icon = std::string("i-lucide-search");
  if (!touch) button.shortcut_keys = {"meta", "k"};
  button.collapsed = collapsed;
  button.block = true;
  return std::move(button).render(window, app);
}

// Lays out three rows in a fixed order: search, main menu, secondary menu. With a slide of 1 the
// search row moves 5 px left and both menus 4 px, so the search row travels slightly further. A
// slide of 0 leaves them all in place.
fw::Div nav_links_column(bool collapsed, float slide, std::uint64_t active_downloads,
                         std::uint32_t unseen_updates, bool touch, fw::Window& window,
                         fw::App& app) {
  std::vector<vorl::components::NavigationMenuItem> main;
  std::vector<vorl::components::NavigationMenuItem> secondary;
  // Settings goes to the secondary menu and the other pages to the main one, each list keeping the
  // order of shell_pages(). Pages other than Updates and Downloads carry no badge.
  for (const PageEntry& page : shell_pages()) {
    std::optional<std::uint64_t> badge;
    if (page.kind == PageRoute::Updates) badge = unseen_updates;
    if (page.kind == PageRoute::Downloads) badge = active_downloads;
    (page.kind == PageRoute::Settings ? secondary : main).push_back(nav_entry(page, badge));
  }
  // The column may grow but not shrink. The automatic top margin on the last row takes up spare
  // height and pushes that menu to the bottom, so the space above it can exceed the 1 rem gap;
  // measure_sidebar_rows depends on the first two rows being spaced by the plain gap.
  return fw::div()
      .id("sidebar-lists")
      .flex()
      .flex_col()
      .gap(rems(1))
      .flex_grow(1)
      .flex_shrink(0)
      .child(fw::AnyElement(slid(-5 * slide).child(search_button(collapsed, touch, window, app))))
      .child(fw::AnyElement(
          slid(-4 * slide).child(nav_menu("links", std::move(main), collapsed, window, app))))
      .child(fw::AnyElement(slid(-4 * slide).mt(fw::auto_length()).child(
          nav_menu("links-secondary", std::move(secondary), collapsed, window, app))));
}

}  // namespace

// Draws from the values last stored by set_sidebar_nav_props, except touch mode, which is looked
// up on each render. The minimum height of 100% gives the last row spare space to be pushed down
// into.
fw::AnyElement SidebarNav::render(fw::Window& window, fw::Context<SidebarNav>& cx) {
  fw::App& app = cx.app();
  const bool touch = vorl::components::touch_layout(app);
  return fw::AnyElement(
      nav_links_column(collapsed, slide, active_downloads, unseen_updates, touch, window, app)
          .w_full()
          .min_h(fw::percent(100))
          .on_children_bounds([height = content_height](std::span<const fw::Bounds> children,
                                                        fw::Window&, fw::App& a) {
            // Runs with the laid-out bounds of the three rows, not those of the column, whose
            // height may include the stretch.
            measure_sidebar_rows(children, height, a);
          }));
}

// The height signal starts at 0 and holds that until the rows have been measured.
fw::Entity<SidebarNav> new_sidebar_nav(fw::App& app) {
  return app.new_entity<SidebarNav>(SidebarNav{vorl::use::Signal<float>(0.0f, app)});
}

// Stores the values and asks for a new render only if at least one differs. The slide is compared
// exactly, so each step of a moving slide counts as a change. A new input to the column must be
// added to both the comparison and the assignments, or a change to it alone would go unnoticed.
void set_sidebar_nav_props(const fw::Entity<SidebarNav>& nav, bool collapsed, float slide,
                           std::uint64_t active_downloads, std::uint32_t unseen_updates,
                           fw::App& app) {
  nav.update(app, [&](SidebarNav& view, fw::Context<SidebarNav>& cx) {
    if (view.collapsed == collapsed && view.slide == slide &&
        view.active_downloads == active_downloads && view.unseen_updates == unseen_updates) {
      return;
    }
    view.collapsed = collapsed;
    view.slide = slide;
    view.active_downloads = active_downloads;
    view.unseen_updates = unseen_updates;
    cx.notify();
  });
}

// The same column without the entity: no minimum height and no measuring, so the height signal is
// left alone. The caller supplies touch mode.
fw::AnyElement sidebar_nav_links(bool collapsed, float slide, std::uint64_t active_downloads,
                                 std::uint32_t unseen_updates, bool touch, fw::Window& window,
                                 fw::App& app) {
  return fw::AnyElement(
      nav_links_column(collapsed, slide, active_downloads, unseen_updates, touch, window, app));
}

// Computes the height the rows need when packed together, ignoring any stretch above the last one.
// Rows of 32, 200 and 40 px with a gap of 16 give 272 + 2 * 16 = 304. No rows give 0, and a single
// row gives its own height.
void measure_sidebar_rows(std::span<const fw::Bounds> children,
                          const vorl::use::Signal<float>& height, fw::App& app) {
  float total = 0;
  for (const fw::Bounds& child : children) total += child.size.height;
  if (children.size() >= 2) {
    // Taken from the first pair because the last pair may be pushed apart. Reading it from the
    // layout gives pixels without converting the rem gap.
    const float gap = children[1].top() - children[0].bottom();
    total += static_cast<float>(children.size() - 1) * gap;
  }
  // Written on a change only: nothing sizes the lists by it, so it cannot feed itself.
  if (height.get_untracked(app) != total) height.set(total, app);
}

// Collapsed, the row holds the logo alone.
fw::AnyElement sidebar_header(bool collapsed, fw::Window&, fw::App& app) {
  auto row = fw::div()
                 .id("sidebar-header")
                 .flex()
                 .items_center()
                 .gap(rems(0.5f))
                 .px_(rems(0.375f))
                 .child(app_logo_element("sidebar-logo", rems(1.75f)));
  if (!collapsed) {
    row.child(fw::AnyElement(fw::div()
                                 .id("sidebar-product")
                                 .font_weight(600)
                                 .text_color(vorl::theme::current_resolved_theme(app).text_strong)
                                 .whitespace_nowrap()
                                 .child(fw::AnyElement(fw::text("Velpra")))));
  }
  return fw::AnyElement(std::move(row));
}

// In a menu the column is built directly and without slide, leaving the entity's stored values
// untouched for the sidebar proper.
fw::AnyElement sidebar_body(const fw::Entity<SidebarNav>& nav, bool collapsed, bool in_menu,
                            float slide, std::uint64_t active_downloads,
                            std::uint32_t unseen_updates, fw::Window& window, fw::App& app) {
  if (in_menu) {
    return sidebar_nav_links(collapsed, 0, active_downloads, unseen_updates,
                             vorl::components::touch_layout(app), window, app);
  }
  // Must come before the view is placed, so that it draws with the values of this render.
  set_sidebar_nav_props(nav, collapsed, slide, active_downloads, unseen_updates, app);
  return fw::AnyView(nav).into_element();
}

// Stacks the optional update entry, the incognito button and the version line. It slides by the
// same factor of -4 as the menus, so they move in step.
fw::AnyElement sidebar_footer(bool collapsed, float slide, fw::Window& window, fw::App& app) {
  const std::string version(velpra::kProgramVersion);
  auto line = fw::div()
                  .id("app-version")
                  .w_full()
                  .flex()
                  .text_size(px(10))
                  .text_color(vorl::theme::current_resolved_theme(app).text_faint)
                  .accessible_name("Velpra " + version)
                  .child(fw::AnyElement(fw::text("v" + version)));
  // Collapsed, the version is centred in the narrow column; otherwise it starts at a fixed inset
  // from the left.
  if (collapsed) {
    line.justify_center();
  } else {
    line.px_(rems(0.625f));
  }
  auto footer = slid(-4 * slide).id("sidebar-footer").flex().flex_col().gap(rems(0.5f)).w_full();
  // Shown only while an update needs the user.
  if (auto update = app_update::sidebar_update_entry(collapsed, window, app)) {
    footer.child(std::move(*update));
  }
  return fw::AnyElement(std::move(footer)
                            .child(incognito_button(collapsed, window, app))
                            .child(fw::AnyElement(std::move(line))));
}

}  // namespace velpra::ui::shell
