#pragma once
// The frame every browsing page is drawn in: the page's header (its navbar and anything under
// it) in a block "{key}-header", then its parts in a sectioned scroll "{key}-sections" that
// measures its content width and hands it to each part. Also the navbar those pages share.
// UI thread, inside render.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/app/app.h"
#include "framework/element/element.h"
#include "framework/window/window.h"
#include "ui-library/components/sectioned_scroll/page_parts.h"

namespace velpra::ui::widgets {

// The side padding of every part, and the width a part's content has inside it.
inline constexpr float kPartPadding = 24;
inline std::optional<float> part_content_width(std::optional<float> width) {
  if (!width) return std::nullopt;
  return *width > 2 * kPartPadding ? *width - 2 * kPartPadding : 0.0f;
}

// The page navbar "{key}-navbar" titled `title`: the sidebar collapse button leading, the
// shell's menu button as its toggle, then `actions` on the right.
fw::AnyElement browsing_navbar(std::string_view key, std::string title,
                               std::vector<fw::AnyElement> actions, fw::Window& window,
                               fw::App& app);

// A level-2 heading `title` in a row with `action` (when given) on its right.
fw::AnyElement section_heading(std::string title, std::optional<fw::AnyElement> action,
                               fw::App& app);

// Space above the first part and below the last, px, for pages whose parts bring none: kept
// out of the parts, so that parts alike stay of one height and those not measured yet count
// at it.
struct PageEnds {
  float top = 0;
  float bottom = 0;
};

// The frame around a sections builder; `render_page_frame` is the one pages call. `gap` spaces
// the parts (none: the sectioned scroll's own spacing); `scroll`, when given, is the handle the
// page moves its scroll with.
fw::AnyElement page_frame_with_sections(
    std::string_view key, std::vector<fw::AnyElement> header,
    vorl::components::LazySectionsBuilder sections, fw::Window& window, fw::App& app,
    std::optional<float> gap = std::nullopt, PageEnds ends = {},
    std::optional<vorl::components::ScrollAreaHandle> scroll = std::nullopt);

template <vorl::components::SectionedPage P>
fw::AnyElement render_page_frame(
    std::string_view key, std::vector<fw::AnyElement> header, fw::Entity<P> page,
    fw::Window& window, fw::App& app, std::optional<float> gap = std::nullopt, PageEnds ends = {},
    std::optional<vorl::components::ScrollAreaHandle> scroll = std::nullopt) {
  return page_frame_with_sections(key, std::move(header),
                                  vorl::components::lazy_page_sections(std::move(page)), window,
                                  app, gap, ends, std::move(scroll));
}

}  // namespace velpra::ui::widgets
