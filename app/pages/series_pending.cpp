#include "app/pages/series_pending.h"

#include <array>
#include <string_view>

#include "app/shell/page_navbar.h"
#include "framework/accessibility/accessibility.h"
#include "framework/element/div.h"
#include "framework/element/text.h"
#include "ui-library/components/dashboard/navbar.h"
#include "ui-library/components/dashboard/panel.h"
#include "ui-library/components/feedback/skeleton.h"
#include "ui-library/theme/design.h"

namespace velpra::ui::pages::series {

namespace {

using fw::px;
using fw::layout::rems;

// Sizes are in pixels. The id is a view, so it must point at text that outlives the table, as the
// literals below do.
struct PendingBlock {
  std::string_view id;
  float width;
  float height;
};

// Listed from top to bottom. With a 16 px rem the heights add up to 136 and the five gaps to 60,
// so the column is 196 px tall and the 285 px cover decides the height of the head.
constexpr std::array<PendingBlock, 6> kPendingLines = {{
    {"series-pending-badge", 90, 20},
    {"series-pending-title", 360, 32},
    {"series-pending-author", 180, 16},
    {"series-pending-line-1", 520, 14},
    {"series-pending-line-2", 460, 14},
    {"series-pending-action", 200, 40},
}};
constexpr int kPendingRows = 8;
constexpr float kPendingRowRadius = 6;  // 0.375 rem, whatever radius the theme is set to

// For blocks with a fixed width and height. The chapter rows do not use it, because they take the
// full width of their column.
fw::AnyElement pending_skeleton(fw::ElementId id, float width, float height, fw::Window& window,
                                fw::App& app) {
  fw::StyleRefinement fixed;
  fixed.flex_shrink = 0;  // the sizes hold whatever the window's width
  return vorl::components::Skeleton{}
      .with_id(std::move(id))
      .with_size(width, height)
      .with_style(std::move(fixed))
      .render(window, app);
}

}  // namespace

fw::AnyElement SeriesPending::render(fw::Window& window, fw::Context<SeriesPending>& cx) {
  fw::App& app = cx.app();
  const auto& theme = vorl::theme::current_resolved_theme(app);
  vorl::components::DashboardNavbar navbar(fw::ElementId("series-navbar"));
  navbar.title = "Opening the series\xE2\x80\xA6";
  // The leading side gets exactly one button: back where the shell offers it, otherwise the one
  // that collapses the sidebar.
  if (auto back = shell::navbar_back_button(window, app)) {
    navbar.leading.push_back(std::move(*back));
  } else {
    navbar.leading.push_back(shell::navbar_collapse_button(window, app));
  }
  navbar.toggle_element = shell::navbar_menu_button(window, app);

  auto lines = fw::div().flex().flex_col().gap(rems(0.75f));
  for (const auto& line : kPendingLines) {
    lines.child(
        pending_skeleton(fw::ElementId(line.id), line.width, line.height, window, app));
  }
  auto hero = fw::div()
                  .flex()
                  .gap(rems(2))
                  .pt(rems(2))
                  .px_(rems(2))
                  .pb(rems(1.5f))
                  .child(pending_skeleton("series-pending-cover", 190, 285, window, app))
                  .child(fw::AnyElement(std::move(lines)));
  // The status role and name let assistive technology tell that the page is loading; the blocks
  // themselves are given no text.
  fw::accessibility::Properties loading_status;
  loading_status.role = fw::accessibility::Role::Status;
  loading_status.name = "Loading chapters\xE2\x80\xA6";
  auto chapters = fw::div()
                      .flex()
                      .flex_col()
                      .gap(rems(0.5f))
                      .px_(rems(2))
                      .pt(rems(1.25f))
                      .child(fw::AnyElement(
                          fw::div()
                              .id("series-pending-status")
                              .accessibility(loading_status)
                              .text_size(rems(0.875f))
                              .line_height(fw::LineHeight{fw::LineHeight::Unit::Rem, 1.25f})
                              .text_color(theme.text_muted)
                              .child(fw::AnyElement(fw::text("Loading chapters\xE2\x80\xA6")))));
  // With a 16 px rem, eight rows of 52 px and the eight gaps below the loading text take 480 px,
  // so a low window has to scroll.
  for (int i = 0; i < kPendingRows; ++i) {
    // Made anew for every row because it is moved into the skeleton. The width goes through the
    // style since it is a share of the parent, while the height is a plain pixel value.
    fw::StyleRefinement row;
    row.width = fw::layout::percent(100);
    row.corner_radii = {kPendingRowRadius, kPendingRowRadius, kPendingRowRadius, kPendingRowRadius};
    vorl::components::Skeleton skeleton;
    // The index keeps the ids of the rows apart.
    skeleton.id = fw::ElementId("series-pending-row", i);
    skeleton.height = 52;
    skeleton.style = std::move(row);
    chapters.child(std::move(skeleton).render(window, app));
  }
  vorl::components::DashboardPanel panel(fw::ElementId("series"));
  panel.children.push_back(std::move(navbar).render(window, app));
  // The minimum height of 0 lets this area become smaller than its content; without it the column
  // would push the panel taller instead of scrolling.
  panel.children.push_back(fw::AnyElement(fw::div()
                                              .flex()
                                              .flex_col()
                                              .flex_1()
                                              .min_h(px(0))
                                              .overflow_y_scroll()
                                              .child(fw::AnyElement(std::move(hero)))
                                              .child(fw::AnyElement(std::move(chapters)))));
  return std::move(panel).render(window, app);
}

fw::AnyView new_series_pending_page(fw::App& app) {
  return fw::AnyView(app.new_entity<SeriesPending>(SeriesPending{}));
}

}  // namespace velpra::ui::pages::series
