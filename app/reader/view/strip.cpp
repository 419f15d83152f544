/*
 * Stacks a chapter's pages in one scrolling column and draws the part of it near the view. A
 * frame's data goes through three steps: reader_strip_layout turns page sizes into tops, heights
 * and widths, anchor_strip_layout stores them on the reader and corrects the scroll, and
 * render_strip builds elements from what was stored. Drawing reads the stored layout and not the
 * computed one, so the anchoring has to come first. Scroll offsets are negative going down;
 * `scrolled` is the same distance as a positive number.
 */
#include "app/reader/view/strip.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "app/reader/typical_page_size.h"
#include "app/reader/view/fit.h"
#include "framework/element/div.h"
#include "ui-library/components/scroll_spring.h"

namespace velpra::ui::reader {

namespace {

using velpra::settings::ReaderMode;

// The stand-ins of tiles are this much of their size each way (a sixteenth of the memory).
constexpr float kTilePreviewScale = 0.25f;

// The pill takes 16 + 24 = 40 px above the inset, so 48 leaves 8 px between it and a failed page's
// buttons.
constexpr float kStripCornerRoom = 48;

// Where the kept place came from decides what happens to a running smooth scroll: a place read
// from the old layout lets it go on, the other two are jumps and cancel it.
enum class StripAnchorFrom { Waiting, OldLayout, CurrentPage };

struct StripAnchor {
  PageAnchor at;
  StripAnchorFrom from = StripAnchorFrom::CurrentPage;
};

// Picks the place to hold, in order of preference: a waiting anchor, the place at the top of the
// view in the stored layout, or the current page's top when no layout is stored yet. It must run
// while the reader still holds the old tops and heights, as `scrolled` was measured against those.
StripAnchor strip_anchor_of(const Reader& reader, float scrolled) {
  if (reader.zoom.page_anchor) return {*reader.zoom.page_anchor, StripAnchorFrom::Waiting};
  const auto& tops = reader.zoom.page_tops;
  if (tops.empty()) return {{reader.current_page, 0.0f}, StripAnchorFrom::CurrentPage};
  // The first top beyond `scrolled` comes one after the page wanted. With tops 0, 1000, 2000 and
  // scrolled 1500 it is index 2, so page 1, and at a height of 1000 the fraction is 0.5.
  const auto past = std::upper_bound(tops.begin(), tops.end(), scrolled);
  std::size_t page = past == tops.begin() ? 0 : static_cast<std::size_t>(past - tops.begin() - 1);
  page = std::min(page, tops.size() - 1);
  const float height = page < reader.zoom.page_heights.size() ? reader.zoom.page_heights[page] : 0;
  // Inside the gap below a page the quotient passes 1 and is clamped, so the place held is that
  // page's bottom edge. A page without height gives 0 instead of a division by zero.
  const float fraction = height > 0 ? std::clamp((scrolled - tops[page]) / height, 0.0f, 1.0f) : 0;
  return {{static_cast<std::uint32_t>(page), fraction}, StripAnchorFrom::OldLayout};
}

}  // namespace

// Drops the stage's height as a bound where the mode scrolls through it. LimitHeight stays as it
// is in Vertical but becomes LimitWidth in Webtoon; the width fits pass through unchanged.
PageFit strip_fit(PageFit fit, ReaderMode mode) {
  const bool webtoon = mode == ReaderMode::Webtoon;
  switch (fit) {
    case PageFit::LimitAll:
      return PageFit::LimitWidth;
    case PageFit::StretchAll:
      return PageFit::StretchWidth;
    case PageFit::LimitHeight:
      return webtoon ? PageFit::LimitWidth : PageFit::LimitHeight;
    case PageFit::StretchHeight:
      return webtoon ? PageFit::StretchWidth : PageFit::StretchHeight;
    default:
      return fit;
  }
}

// Zoom scales the pages but not the gap. At scale 1, zoom 2 and gap 10, two pages 300 high get
// tops 0 and 610 and a total of 1210. The total leaves out the end card's room, which callers add
// themselves.
StripLayout layout_strip(std::span<const ReaderSize> sizes, ReaderSize fallback, ReaderSize stage,
                         const ReaderSettings& settings, float zoom) {
  StripLayout layout;
  const PageFit fit = strip_fit(settings.fit, settings.mode);
  const float available_width = stage.width * width_share(settings.max_width_percent);
  const float gap =
      settings.mode == ReaderMode::Vertical ? static_cast<float>(settings.page_gap) : 0.0f;
  layout.tops.reserve(sizes.size());
  layout.heights.reserve(sizes.size());
  layout.widths.reserve(sizes.size());
  float top = 0;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    ReaderSize page = sizes[i];
    // Written as a negation so that a NaN size takes the fallback too.
    if (!(page.width > 0 && page.height > 0)) page = fallback;
    float scale = 1.0f;
    // Guards the divisions below: if the fallback or the stage has no area, the page keeps scale
    // 1.
    if (page.width > 0 && page.height > 0 && stage.width > 0 && stage.height > 0) {
      scale = fit_scale(fit, available_width / page.width, stage.height / page.height);
    }
    const float width = page.width * scale * zoom;
    const float height = page.height * scale * zoom;
    // The gap goes before each page but the first, so none trails the last page.
    if (i > 0) top += gap;
    layout.tops.push_back(top);
    layout.heights.push_back(height);
    layout.widths.push_back(width);
    top += height;
  }
  layout.total = top;
  layout.width = stage.width;
  return layout;
}

StripLayout reader_strip_layout(const Reader& reader, const ReaderSettings& settings,
                                ReaderSize stage) {
  std::vector<ReaderSize> sizes;
  // Stays empty until the chapter has a page list, which tells typical_page_size that there are no
  // slots to judge by. The span only borrows the reader's list.
  std::optional<std::span<const PageSlot>> slots;
  if (reader.open && reader.open->page_list) {
    const auto& list = reader.open->page_list->slots;
    slots = std::span<const PageSlot>(list);
    sizes.reserve(list.size());
    for (const PageSlot& slot : list) {
      const auto* ready = std::get_if<PageSlot::Ready>(&slot.state);
      // An empty size keeps the page's index in place and makes layout_strip use the fallback.
      sizes.push_back(ready ? ReaderSize{ready->page.size[0], ready->page.size[1]} : ReaderSize{});
    }
  }
  const auto fallback = typical_page_size(slots);
  return layout_strip(sizes, {fallback[0], fallback[1]}, stage, settings, reader.zoom.zoom);
}

void anchor_strip_layout(Reader& reader, const StripLayout& layout, ReaderSize stage,
                         fw::Window& window, fw::App& app) {
  static_cast<void>(window);
  ReaderZoom& zoom = reader.zoom;
  // An unchanged layout must not touch the scroll, or each draw would interfere with the user's
  // scrolling. A waiting anchor still has to be applied when the sizes are equal.
  const bool same = zoom.page_tops == layout.tops && zoom.page_heights == layout.heights &&
                    zoom.page_widths == layout.widths && reader.strip_height == layout.total &&
                    reader.strip_width == layout.width;
  if (same && !zoom.page_anchor && !zoom.zoom_anchor.present) return;

  const fw::Point offset = reader.scroll.offset();
  const float old_scrolled = -offset.y;
  // Taken before the reset and the assignments below, which overwrite what it reads.
  const StripAnchor anchor = strip_anchor_of(reader, old_scrolled);
  zoom.page_anchor.reset();

  zoom.page_tops = layout.tops;
  zoom.page_heights = layout.heights;
  zoom.page_widths = layout.widths;
  reader.strip_height = layout.total;
  reader.strip_width = layout.width;

  // The furthest scroll: a total of 5000 on a stage 600 high gives 5000 + 400 - 600 = 4800. A
  // strip shorter than the stage gives 0, which keeps the clamps below valid.
  const float end = std::max(0.0f, layout.total + kStripEndRoom - stage.height);
  float position = 0;
  // A page the layout does not have leaves the position at the top of the strip.
  if (anchor.at.page < layout.tops.size()) {
    position = layout.tops[anchor.at.page] + anchor.at.fraction * layout.heights[anchor.at.page];
  }
  float scrolled = 0;
  float x = offset.x;
  if (zoom.zoom_anchor.present) {
    const ZoomAnchor pointer = zoom.zoom_anchor;
    zoom.zoom_anchor = {};
    float widest = 0;
    for (const float w : layout.widths) widest = std::max(widest, w);
    // The anchored place belongs under the pointer and not at the stage's top, hence the
    // subtraction.
    scrolled = std::clamp(position - pointer.y, 0.0f, end);
    // Solves for the offset that puts the fraction fx of the widest page under the pointer,
    // allowing for the margin that centres it. Stage 800, widest 1000, fx 0.5 and pointer 400 give
    // 400 - 0 - 500 = -100.
    x = pointer.x - (std::max(stage.width, widest) - widest) * 0.5f - widest * pointer.fx;
  } else {
    scrolled = std::clamp(position, 0.0f, end);
  }
  reader.scroll.set_offset({x, -scrolled});

  namespace vc = vorl::components;
  if (anchor.from != StripAnchorFrom::OldLayout) {
    vc::cancel_spring_scroll(app, reader.scroll);
    return;
  }
  // The user's own smooth scroll keeps its place in the content.
  auto& spring = vc::scroll_animations(app).spring;
  if (spring && spring->handle == reader.scroll && spring->axis == 0 && !spring->auto_velocity) {
    // The target moves by as much as the view did: if scrolled goes from 1000 to 1300, a target of
    // 1400 becomes 1700 and the distance left stays 300.
    spring->target = std::clamp(spring->target + (scrolled - old_scrolled), 0.0f, end);
  }
}

fw::AnyElement render_strip(Reader& reader, const fw::WeakEntity<Reader>& self,
                            const ReaderSettings& settings, ReaderSize stage,
                            fw::AnyElement end_card, fw::Window& window, fw::App& app) {
  const auto& tops = reader.zoom.page_tops;
  const auto& heights = reader.zoom.page_heights;
  const auto& widths = reader.zoom.page_widths;
  float widest = 0;
  for (const float w : widths) widest = std::max(widest, w);
  const float W = std::max(stage.width, widest);
  const float scrolled = -reader.scroll.offset().y;
  // With a stage 600 high scrolled to 3000, the band runs from 2400 to 4200.
  const float band_top = scrolled - stage.height;
  const float band_bottom = scrolled + 2 * stage.height;
  // The first page whose bottom reaches `top`; tops ascend.
  const auto first_reaching = [&](float top) {
    // Finds the last page starting at or above `top`. When `top` falls in a gap, that page ends
    // before it, which is why both loops test the bottom again.
    const auto past = std::upper_bound(tops.begin(), tops.end(), top) - tops.begin();
    return past > 0 ? static_cast<std::size_t>(past - 1) : std::size_t{0};
  };

  // A jump's pictures are asked for as it starts, where it lands: asked only as they come near,
  // they would still be decoding when it lands. The pages it crosses and lands on are built only
  // as they enter the band.
  std::vector<std::shared_ptr<const void>> landing;
  const float target = vorl::components::spring_scroll_target(app, reader.scroll,
                                                              vorl::components::kVerticalAxis);
  if (std::abs(target - scrolled) >= 1.0f) {
    const float land_top = target - stage.height;
    const float land_bottom = target + 2 * stage.height;
    for (std::size_t i = first_reaching(land_top); i < tops.size() && i < heights.size(); ++i) {
      const float top = tops[i];
      if (top > land_bottom) break;
      const float bottom = top + heights[i];
      // Pages that are also in the band are left to the drawing loop below.
      if (bottom < land_top || (bottom >= band_top && top <= band_bottom)) continue;
      ask_page_pictures(reader,
                        PageSlotView{.index = static_cast<std::uint32_t>(i),
                                     .width = widths[i],
                                     .height = heights[i],
                                     .band = TileBand{land_top - top, land_bottom - top}},
                        settings, window, app, landing);
    }
  }
  // Replaces the last frame's set, so at rest, when `landing` is empty, the held pictures are
  // released.
  reader.landing_pictures = std::move(landing);
  // Asked at rest, after the band's pictures, so that those are made first; kept while a jump runs.
  if (std::abs(target - scrolled) < 1.0f && !tops.empty()) {
    std::vector<std::shared_ptr<const void>> previews;
    const std::size_t here = first_reaching(scrolled);
    // One page either side of the one at the top: 4 to 6 for page 5. The test on `here` keeps the
    // unsigned index from wrapping at page 0.
    for (std::size_t i = here > 0 ? here - 1 : 0; i <= here + 1 && i < tops.size() && i < heights.size();
         ++i) {
      ask_page_pictures(reader,
                        PageSlotView{.index = static_cast<std::uint32_t>(i),
                                     .width = widths[i],
                                     .height = heights[i]},
                        settings, window, app, previews, kTilePreviewScale);
    }
    reader.tile_previews = std::move(previews);
  }
  // The corner pill sits 16 px above the bottom inset and is 24 px tall; a failed page keeps its
  // buttons above it.
  const float screen_bottom =
      scrolled + stage.height - (window.content_insets().bottom + kStripCornerRoom);

  auto strip = fw::div()
                   .id("reader-strip")
                   .relative()
                   .flex_none()
                   .w(fw::px(W))
                   .h(fw::px(reader.strip_height + kStripEndRoom));
  for (std::size_t i = first_reaching(band_top); i < tops.size() && i < heights.size(); ++i) {
    const float top = tops[i];
    if (top > band_bottom) break;
    if (top + heights[i] < band_top) continue;
    // Both bands are measured from the page's own top. For a page at 3500, scrolled 3000, a stage
    // of 600 and no inset, the band is -1100 to 700 and the part on screen -500 to 52.
    PageSlotView view{.index = static_cast<std::uint32_t>(i),
                      .width = widths[i],
                      .height = heights[i],
                      .band = TileBand{band_top - top, band_bottom - top},
                      .on_screen = TileBand{scrolled - top, screen_bottom - top}};
    // Placed absolutely at its stored top, so pages left out above it do not shift it. Narrower
    // pages are centred in the strip's width.
    strip.child(fw::div()
                    .absolute()
                    .top(fw::px(top))
                    .left(fw::px(std::max(0.0f, 0.5f * (W - widths[i]))))
                    .child(render_page_loading(reader, self, view, settings, app)));
  }
  // Built on every draw, outside the band test, and as wide as the stage even when zoomed pages
  // make the strip wider.
  strip.child(fw::div()
                  .id("reader-end-area")
                  .absolute()
                  .top(fw::px(reader.strip_height))
                  .left(fw::px(0))
                  .w(fw::px(stage.width))
                  .h(fw::px(kStripEndRoom))
                  .flex()
                  .items_center()
                  .justify_center()
                  .child(std::move(end_card)));
  return fw::AnyElement(std::move(strip));
}

}  // namespace velpra::ui::reader
