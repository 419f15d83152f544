/*
 * Works out how large each page of a spread is drawn and lays the pages out in a row.
 * `spread_page_sizes` makes a list of index, size and crop that both `build_spread` and
 * `spread_pictures_loaded` take; both turn it into slot views through `spread_slot_view`, so the
 * check asks about the same size and crop that the row draws. The sizes are a snapshot: after a
 * page loads, or the zoom, stage or settings change, they have to be worked out again.
 */
#include "app/reader/view/spread.h"

#include <algorithm>
#include <variant>

#include "app/reader/loads.h"
#include "app/reader/typical_page_size.h"
#include "app/reader/view/fit.h"
#include "framework/element/div.h"

namespace velpra::ui::reader {

namespace {

using velpra::settings::ReaderMode;
using velpra::settings::ReadingDirection;
using velpra::settings::SpreadMode;

// None for an index past the list, a page that is not ready, or a side of zero, which would spoil
// the ratio and the fitting.
std::optional<ReaderSize> spread_known_size(const PageList& list, std::uint32_t index) {
  if (index >= list.slots.size()) return std::nullopt;
  const auto* ready = std::get_if<PageSlot::Ready>(&list.slots[index].state);
  if (!ready || !(ready->page.size[0] > 0 && ready->page.size[1] > 0)) return std::nullopt;
  return ReaderSize{ready->page.size[0], ready->page.size[1]};
}

}  // namespace

bool wide_pages_split(const Reader& reader, const ReaderSettings& settings) {
  return settings.split_wide && settings.mode == ReaderMode::Paged &&
         (settings.spread == SpreadMode::Single || single_pages_forced(reader, settings));
}

std::vector<SpreadPage> spread_page_sizes(const Reader& reader, const ReaderSettings& settings,
                                          Spread spread, ReaderSize stage, bool second_half) {
  std::vector<SpreadPage> pages;
  if (!reader.open || !reader.open->page_list) return pages;
  const PageList& list = *reader.open->page_list;
  const auto fallback = typical_page_size(std::span<const PageSlot>(list.slots));
  const bool split = wide_pages_split(reader, settings);
  const bool rtl = settings.direction == ReadingDirection::RightToLeft;
  // The half shown first is the one the reading starts from.
  const bool left_half = second_half == rtl;
  std::vector<ReaderSize> natural;
  for (std::uint32_t i = spread.start; i < spread.end && i < list.slots.size(); ++i) {
    SpreadPage page{.index = i};
    const std::optional<ReaderSize> known = spread_known_size(list, i);
    ReaderSize size = known.value_or(ReaderSize{fallback[0], fallback[1]});
    // Only a known size is halved: the typical size says nothing about this page's own shape.
    if (split && known && known->width > known->height * kWideRatio) {
      // Halved before fitting, so the half fills the stage as a page of its own: 2000 × 1400, if
      // wide, is fitted as 1000 × 1400.
      size.width *= 0.5f;
      page.crop = left_half ? VisiblePart{0, 0, 0.5f, 1} : VisiblePart{0.5f, 0, 1, 1};
    }
    natural.push_back(size);
    pages.push_back(page);
  }
  const std::vector<ReaderSize> fitted = fit_page_row(natural, stage.width, stage.height,
                                                      settings.fit,
                                                      width_share(settings.max_width_percent));
  // Applied after fitting, so zoomed pages may outgrow the stage.
  const float zoom = reader.zoom.zoom;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    pages[i].size = {fitted[i].width * zoom, fitted[i].height * zoom};
  }
  return pages;
}

namespace {

PageSlotView spread_slot_view(const SpreadPage& page, bool shown, bool pictures) {
  return {.index = page.index,
          .width = page.size.width,
          .height = page.size.height,
          .visible = page.crop,
          .shown = shown,
          .picture = pictures};
}

}  // namespace

bool spread_pictures_loaded(const Reader& reader, const ReaderSettings& settings,
                            const std::vector<SpreadPage>& pages, fw::Window& window,
                            fw::App& app) {
  // True for an empty list.
  return std::all_of(pages.begin(), pages.end(), [&](const SpreadPage& page) {
    return page_picture_loaded(reader, spread_slot_view(page, true, true), settings, window, app);
  });
}

fw::AnyElement build_spread(Reader& reader, const fw::WeakEntity<Reader>& self,
                            const ReaderSettings& settings, const std::vector<SpreadPage>& pages,
                            bool shown, fw::App& app, bool pictures) {
  auto row = fw::div().flex().flex_row().items_center().justify_center().flex_none();
  const bool reverse = settings.direction == ReadingDirection::RightToLeft && pages.size() >= 2;
  for (std::size_t k = 0; k < pages.size(); ++k) {
    // Right to left, pages 4 and 5 are added as 5, 4, which puts page 4 on the right.
    const SpreadPage& page = pages[reverse ? pages.size() - 1 - k : k];
    row.child(render_page_loading(reader, self, spread_slot_view(page, shown, pictures),
                                  settings, app));
  }
  return fw::AnyElement(std::move(row));
}

}  // namespace velpra::ui::reader
