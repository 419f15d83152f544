#include "app/widgets/sectioned_page.h"

#include <utility>

#include "app/shell/page_navbar.h"
#include "framework/element/div.h"
#include "framework/element/text.h"
#include "ui-library/components/dashboard/navbar.h"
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
  heading.role = fw::accessibility::Role::Heading;
  heading.level = 2;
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

fw::AnyElement page_frame_with_sections(std::string_view key, std::vector<fw::AnyElement> header,
                                        vorl::components::LazySectionsBuilder sections,
                                        fw::Window& window, fw::App& app, std::optional<float> gap,
                                        PageEnds ends,
                                        std::optional<vorl::components::ScrollAreaHandle> handle) {
  const auto& theme = vorl::theme::current_resolved_theme(app);
  auto head = fw::div().id(std::string(key) + "-header").flex().flex_col().flex_none().w_full();
  for (auto& element : header) head.child(std::move(element));
  vorl::components::SectionedScroll scroll(fw::ElementId(std::string(key) + "-sections"));
  scroll.gap = gap;
  // Bounded by the frame, so that it scrolls and builds only what is near its viewport.
  scroll.style.width = fw::layout::percent(100);
  scroll.style.height = fw::layout::percent(100);
  if (ends.top > 0) scroll.style.padding.top = fw::px(ends.top);
  if (ends.bottom > 0) scroll.style.padding.bottom = fw::px(ends.bottom);
  scroll.bounded = true;
  if (handle) scroll.handle = std::move(*handle);
  auto body = std::move(scroll).lazy_builder(std::move(sections)).render(window, app);
  return fw::AnyElement(
      fw::div()
          .id(std::string(key))
          .size_full()
          .flex()
          .flex_col()
          .bg(theme.surface)
          .child(fw::AnyElement(std::move(head)))
          .child(
              fw::AnyElement(fw::div().flex_1().min_h(fw::px(0)).w_full().child(std::move(body)))));
}

}  // namespace velpra::ui::widgets
