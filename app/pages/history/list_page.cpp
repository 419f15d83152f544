/*
 * Free functions that turn plain values into elements and keep nothing between calls. The column
 * count from list_columns is the value that list_grid and block_space_above take, so a block and
 * the space before it change together. A row starts as the frame from list_row, which can take a
 * cover_thumbnail, a row_link that stretches and a row_actions_menu with items from row_menu_item.
 * The ids built here join a caller's name with an index or a suffix, so two lists on one page need
 * different names.
 */
#include "app/pages/history/list_page.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "app/services/covers.h"
#include "app/shell/page_navbar.h"
#include "framework/accessibility/accessibility.h"
#include "framework/element/div.h"
#include "framework/element/text.h"
#include "ui-library/components/action/button.h"
#include "ui-library/components/action/link.h"
#include "ui-library/components/icon.h"
#include "ui-library/components/image_loader.h"
#include "ui-library/components/menu/root.h"
#include "ui-library/theme/design.h"

namespace velpra::ui::pages {

namespace {

constexpr float kListGap = 16;

}  // namespace

// The time comes from the app's clock. Rounding goes towards the past, so half a second before
// 1970 becomes -1 and is then raised to 0.
std::int64_t page_now_unix(const fw::App& app) {
  const auto s = std::chrono::floor<std::chrono::seconds>(app.wall_now().time_since_epoch());
  return std::max<std::int64_t>(0, s.count());
}

// n cells need n * cell + (n - 1) * 16 px, so adding one gap to the width lets a plain division
// count them: with cells of 560, a width of 1136 gives 1152 / 576 = 2, while 1135 falls just short
// and gives 1.
std::size_t list_columns(std::optional<float> width, float cell) {
  // NaN has to be caught before the cast below: std::clamp would pass it through, and converting
  // it to an integer is undefined. Infinity also ends here and gives 1, not 3.
  if (!width || !std::isfinite(*width)) return 1;
  const float fit = std::floor((*width + kListGap) / (cell + kListGap));
  return static_cast<std::size_t>(std::clamp(fit, 1.0f, 3.0f));
}

// Equal to the row gap list_grid uses for the same column count, so rows in two consecutive blocks
// stand as far apart as rows within one.
float block_space_above(std::size_t columns) { return columns >= 2 ? 16.0f : 4.0f; }

fw::AnyElement list_grid(std::string_view id, std::vector<fw::AnyElement> rows, std::size_t columns,
                         float space_above) {
  auto grid = fw::div()
                  .id(std::string(id))
                  .w_full()
                  .grid(static_cast<std::uint16_t>(columns))
                  .gap_x(fw::px(kListGap))
                  .gap_y(fw::px(columns >= 2 ? kListGap : 4))
                  .pt(fw::px(space_above));
  for (auto& row : rows) grid.child(std::move(row));
  return padded_part(fw::AnyElement(std::move(grid)));
}

fw::AnyElement list_heading(std::string_view label, bool first, fw::App& app) {
  const auto& theme = vorl::theme::current_resolved_theme(app);
  fw::accessibility::Properties heading;
  heading.role = fw::accessibility::Role::Heading;
  heading.level = 2;
  return padded_part(fw::AnyElement(fw::div()
                                        .pt(fw::px(first ? 0.0f : 24.0f))
                                        .pb(fw::px(4))
                                        .text_size(fw::px(14))
                                        .font_weight(600)
                                        .text_color(theme.text_strong)
                                        .child(fw::text(std::string(label)))
                                        .accessibility(heading)));
}

fw::AnyElement empty_part() { return fw::AnyElement(fw::div()); }

fw::AnyElement padded_part(fw::AnyElement content) {
  return fw::AnyElement(fw::div().w_full().child(std::move(content)));
}

fw::AnyElement cover_thumbnail(const records::Manga& manga, float width, fw::Window& window,
                               fw::App& app) {
  const auto& theme = vorl::theme::current_resolved_theme(app);
  const float height = width * 1.5f;
  // The frame has the same fixed size with or without a picture, and flex_none keeps a narrow row
  // from squeezing it, so the row doesn't shift when the cover arrives.
  auto frame = fw::div()
                   .w(fw::px(width))
                   .h(fw::px(height))
                   .flex_none()
                   .rounded(4)
                   .overflow_hidden()
                   .bg(theme.surface_subtle)
                   .flex()
                   .items_center()
                   .justify_center();
  // Stays empty in two cases, when the series names no cover and when cover_path returns no file
  // for it; both draw the icon.
  std::optional<std::filesystem::path> file;
  if (manga.cover) file = services::cover_path(*manga.cover, app);
  if (file) {
    auto image =
        vorl::components::image_element_sized(vorl::components::FilePath{*file}, width, height);
    frame.child(fw::AnyElement(std::move(image)));
  } else {
    // A third of the width, held to 12 to 24 px: a 48 px cover gets a 16 px icon, a 30 px one gets
    // 12 px instead of 10.
    frame.child(vorl::components::Icon("i-lucide-book-image")
                    .size(std::clamp(width / 3, 12.0f, 24.0f))
                    .color(theme.text_muted)
                    .render(window, app));
  }
  return fw::AnyElement(std::move(frame));
}

fw::Div list_row(std::string_view page, std::size_t i) {
  return std::move(fw::div()
                       .id(fw::ElementId(std::string(page) + "-item", static_cast<std::int64_t>(i)))
                       .flex()
                       .flex_row()
                       .items_center()
                       .gap(fw::px(8))
                       .p(fw::px(8))
                       .rounded(8)
                       .min_w(fw::px(0)));
}

fw::AnyElement row_link(fw::ElementId id, fw::AnyElement content, std::string label,
                        vorl::router::LinkTarget target, fw::Window& window, fw::App& app) {
  // The link takes the space the row's other items leave, and the zero minimum lets long content
  // shrink instead of pushing those items out of the row.
  fw::StyleRefinement style;
  style.flex_grow = 1;
  style.flex_shrink = 1;
  style.min_width = fw::px(0);
  return vorl::components::LinkBase(std::move(id), std::move(content))
      .with_target(std::move(target))
      .with_label(std::move(label))
      .with_style(std::move(style))
      .render(window, app);
}

fw::AnyElement row_actions_menu(std::string_view prefix, std::size_t i, const std::string& title,
                                float width, std::vector<vorl::components::MenuGroup> groups,
                                fw::Window& window, fw::App& app) {
  auto trigger =
      vorl::components::new_button(
          fw::ElementId(fmt::format("{}-more", prefix), static_cast<std::int64_t>(i)), "")
          .with_icon("i-lucide-ellipsis-vertical")
          .with_color(vorl::theme::ColorRole::Neutral)
          .with_variant(vorl::theme::ColorVariant::Ghost);
  // The button's text is empty, so this label is what names it. It must be set before render
  // consumes the trigger.
  trigger.accessible_label = fmt::format("Actions for {}", title);
  auto content =
      vorl::components::new_menu_props_with_string_id(fmt::format("{}-menu-content-{}", prefix, i));
  content.groups = std::move(groups);
  content.min_width = width;
  auto menu = vorl::components::menu_with_trigger(fmt::format("{}-menu-{}", prefix, i),
                                                  std::move(trigger).render(window, app),
                                                  std::move(content));
  menu.side_offset = 8;
  menu.align_offset = -6;
  menu.align = vorl::components::FloatingAlign::End;
  return std::move(menu).render(window, app);
}

vorl::components::MenuItem row_menu_item(std::string label, std::string icon, std::string value,
                                         std::function<void(fw::Window&, fw::App&)> run) {
  auto item = vorl::components::menu_item(std::move(label), std::move(value));
  item.icon = std::move(icon);
  // The chosen value isn't passed on, so run must already hold what it acts on. It is called after
  // the draw has ended, so references to the draw's locals would dangle, and an empty run would
  // throw std::bad_function_call.
  item.on_select = [run = std::move(run)](const std::string&, fw::Window& window, fw::App& app) {
    run(window, app);
  };
  return item;
}

vorl::components::DashboardNavbar list_navbar(std::string_view page, std::string title,
                                              fw::Window& window, fw::App& app) {
  vorl::components::DashboardNavbar bar(fw::ElementId(fmt::format("{}-navbar", page)));
  bar.title = std::move(title);
  bar.leading.push_back(shell::navbar_collapse_button(window, app));
  bar.toggle_element = shell::navbar_menu_button(window, app);
  return bar;
}

}  // namespace velpra::ui::pages
