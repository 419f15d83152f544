#pragma once
// The frame every page is drawn in: a dashboard panel "{key}" whose header is the page part
// "{key}-header" (its navbar and anything under it) and whose body is the sectioned scroll
// "{key}-sections" that measures its content width and hands it to each part. Also the navbar
// those pages share.
// UI thread, inside render.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/app/app.h"
#include "framework/element/element.h"
#include "framework/window/window.h"
#include "ui-library/components/sectioned_scroll/page_parts.h"

namespace velpra::ui::widgets {

// The page navbar "{key}-navbar" titled `title`: the sidebar collapse button leading, the
// shell's menu button as its toggle, then `actions` on the right.
fw::AnyElement browsing_navbar(std::string_view key, std::string title,
                               std::vector<fw::AnyElement> actions, fw::Window& window,
                               fw::App& app);

// A level-2 heading `title` in a row with `action` (when given) on its right.
fw::AnyElement section_heading(std::string title, std::optional<fw::AnyElement> action,
                               fw::App& app);

// The page as a dashboard panel "{key}": its header a page part "{key}-header" drawn by `header`
// (always without a width), its body the sectioned scroll "{key}-sections" of `sections`, which
// the panel pads on every side and spaces by that padding unless `gap` is given. `scroll`, when
// given, is the handle the page moves its scroll with.
fw::AnyElement page_panel(std::string_view key, fw::AnyElement header,
                          vorl::components::SectionedScroll sections, fw::Window& window,
                          fw::App& app, std::optional<float> gap = std::nullopt,
                          std::optional<vorl::components::ScrollAreaHandle> scroll = std::nullopt);

// The sectioned scroll "{key}-sections", not yet given its sections.
vorl::components::SectionedScroll page_sections_scroll(std::string_view key);

// A page's header renderer from `f` (page, width, window, page context) -> element.
template <class P, class F>
vorl::components::PartRenderer<P> page_header(F f) {
  return std::make_shared<const typename vorl::components::PartRenderer<P>::element_type>(
      std::move(f));
}

// The frame pages call: `page_panel` with the page's header part and its parts, built near the
// viewport.
template <vorl::components::SectionedPage P>
fw::AnyElement render_page_frame(
    std::string_view key, fw::Entity<P> page, vorl::components::PartRenderer<P> header,
    fw::Window& window, fw::App& app, std::optional<float> gap = std::nullopt,
    std::optional<vorl::components::ScrollAreaHandle> scroll = std::nullopt) {
  auto head = vorl::components::PagePart<P>{fw::ElementId(std::string(key) + "-header"), page,
                                            std::move(header)}
                  .render(window, app);
  auto sections =
      page_sections_scroll(key).builder(vorl::components::page_sections(std::move(page)));
  return page_panel(key, std::move(head), std::move(sections), window, app, gap,
                    std::move(scroll));
}

}  // namespace velpra::ui::widgets
