/*
 * Computes where the items of a long list go and builds only those near the viewport. A layout is
 * made first from the count, the options and the cross size; asking it for a stretch of the main
 * axis then gives the index range to build. The windowing element measures itself with that
 * layout, builds its items in prepaint and paints those same items, so the three phases must run
 * in that order. The virtual list instead passes its sizes and builder to a scroll area and lays a
 * scrollbar over it.
 */
#include "ui-library/components/virtual_list.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "ui-library/components/layout/scroll_area.h"
#include "ui-library/components/scrolling.h"

namespace vorl::components {
namespace {

// A key whose order is the IEEE total order of floats.
std::int32_t lane_order_key(float v) {
  // Negative floats grow in magnitude as their bits grow, so flipping the lower 31 bits reverses
  // their order: -0.0 becomes -1 and sorts just before +0.0, which stays 0. Even NaN gets a fixed
  // place, which a plain float comparison would not give.
  auto bits = std::bit_cast<std::int32_t>(v);
  return bits < 0 ? static_cast<std::int32_t>(bits ^ 0x7fffffff) : bits;
}

float non_negative(float v) { return v > 0 ? v : 0; }  // NaN counts as 0

// The content of a scroller: as long as every item together, building only the items in view
// once its bounds and the scroller's are known.
class VirtualItemsElement final : public fw::Element {
 public:
  explicit VirtualItemsElement(VirtualItems items) : items_(std::move(items)) {}

  fw::layout::NodeId request_layout(fw::Window& window, fw::App&) override {
    fw::Style style;
    style.layout.flex_shrink = 0;
    // The measure callback captures the shared cache and its own copy of the items, not this
    // element, so it stays valid if the element is moved or destroyed.
    auto cache = layout_cache_;
    auto items = std::make_shared<VirtualItems>(items_);
    return window.request_measured_layout(
        style, [cache, items](fw::layout::KnownSize known, fw::layout::AvailableSize available) {
          const bool vertical = items->vertical;
          auto cross_known = vertical ? known.width : known.height;
          const auto& cross_space = vertical ? available.width : available.height;
          // A known cross size wins, then a definite available one; with neither, the layout is
          // made for a cross size of 0.
          float cross = cross_known.value_or(cross_space.is_definite() ? cross_space.value : 0);
          if (!cache->layout || cache->cross != cross) {
            cache->layout =
                virtual_layout(items->count, items->options, items->item_size.get(), cross);
            cache->cross = cross;
          }
          float main = cache->layout->total;
          return vertical ? fw::Size{cross, main} : fw::Size{main, cross};
        });
  }

  void prepaint(const fw::Bounds& bounds, fw::Window& window, fw::App& app) override {
    const bool vertical = items_.vertical;
    const float cross = vertical ? bounds.size.width : bounds.size.height;
    auto& cache = *layout_cache_;
    // The final bounds may have another cross size than the one last measured, and lane widths and
    // item sizes depend on it, so the layout is made again in that case.
    if (!cache.layout || cache.cross != cross) {
      cache.layout = virtual_layout(items_.count, items_.options, items_.item_size.get(), cross);
      cache.cross = cross;
    }
    const VirtualLayout& layout = *cache.layout;
    const fw::Bounds viewport = items_.reading.bounds();
    const fw::Point offset = items_.reading.offset();
    // Vertical offsets are at or below 0, so negating one gives the distance scrolled; the
    // horizontal case takes the magnitude and so accepts either sign.
    const float position = vertical ? -offset.y : std::abs(offset.x);
    float extent = vertical ? viewport.size.height : viewport.size.width;
    float margin = items_.options.scroll_margin;
    // The list's own scroller has its padding taken off the visible length and needs no margin.
    // With an outer scroller the margin turns its position into list coordinates: position 500
    // with margin 200 starts at 300.
    if (!items_.outer) {
      extent = non_negative(extent - items_.main_padding);
      margin = 0;
    }
    const float from = position - margin;
    float to = from + extent;
    // A scroller without a usable size, NaN included, falls back to the window's length, so that
    // items can still be built.
    if (!(extent > 0)) {
      to = from + (vertical ? window.viewport_size().height : window.viewport_size().width);
    }
    const ItemRange range = layout.built(from, to, items_.options.overscan);
    built_.clear();
    const float lane_step = layout.lane_cross + std::max(items_.options.gap, 0.0f);
    for (std::size_t i = range.first; i < range.end; ++i) {
      const ItemPlacement p = layout.placement(i);
      fw::Bounds at;
      const float lane_offset = static_cast<float>(p.lane) * lane_step;
      if (vertical) {
        at = {{bounds.origin.x + lane_offset, bounds.origin.y + p.start},
              {layout.lane_cross, p.size}};
      } else {
        // Right to left mirrors the placement from the right edge: in a content 1000 wide, an item
        // starting at 100 with size 50 gets x 850 from the left edge.
        const float x = items_.rtl ? bounds.origin.x + bounds.size.width - p.start - p.size
                                   : bounds.origin.x + p.start;
        at = {{x, bounds.origin.y + lane_offset}, {p.size, layout.lane_cross}};
      }
      fw::Div wrapper;
      // The id carries the item's index in the list, not its place in built_, so it stays the same
      // as the built range moves.
      wrapper.id(fw::ElementId("item", static_cast<std::int64_t>(i)));
      wrapper.style().display = fw::layout::Display::Flex;
      wrapper.style().flex_direction =
          vertical ? fw::layout::FlexDirection::Column : fw::layout::FlexDirection::Row;
      wrapper.style().width = fw::layout::px(at.size.width);
      wrapper.style().height = fw::layout::px(at.size.height);
      fw::AnyElement item = items_.build ? items_.build(i, window, app) : fw::AnyElement();
      fw::AnyElement boxed(std::move(wrapper).child(std::move(item)));
      boxed.layout_as_root(at.origin,
                           {fw::layout::AvailableSpace::definite(at.size.width),
                            fw::layout::AvailableSpace::definite(at.size.height)},
                           window, app);
      boxed.prepaint(window, app);
      built_.push_back(std::move(boxed));
    }
  }

  void paint(const fw::Bounds&, fw::Window& window, fw::App& app) override {
    for (auto& item : built_) item.paint(window, app);
  }

 private:
  // The cross size means something only while a layout is present; it is the size that layout was
  // made for.
  struct LayoutCache {
    std::optional<VirtualLayout> layout;
    float cross = 0;
  };
  VirtualItems items_;
  std::shared_ptr<LayoutCache> layout_cache_ = std::make_shared<LayoutCache>();
  std::vector<fw::AnyElement> built_;
};

}  // namespace

// Uniform single-lane lists return early with sums alone; other lists get a placement per item,
// which takes time and memory in proportion to the count.
VirtualLayout virtual_layout(std::size_t count, const VirtualizeOptions& options,
                             const ItemSizeFn* item_size, float cross_space) {
  VirtualLayout out;
  out.count = count;
  out.lanes = std::max<std::uint32_t>(options.lanes, 1);
  out.base = non_negative(options.estimate_size);
  out.stride = out.base + options.gap;
  out.padding_start = options.padding_start;
  const float gap = options.gap;
  const float lanes = static_cast<float>(out.lanes);
  // The gaps between lanes come off before the division: 320 px, 3 lanes and a gap of 10 give (320
  // - 20) / 3 = 100 each.
  out.lane_cross = non_negative((non_negative(cross_space) - (lanes - 1) * gap) / lanes);
  const bool has_sizes = item_size != nullptr && *item_size;
  // The stride must be positive because the fixed path of built() divides by it; a gap of minus
  // the base size would make it 0.
  if (out.lanes == 1 && !has_sizes && out.base > 0 && out.stride > 0) {
    out.fixed = true;
    const float n = static_cast<float>(count);
    // No gap follows the last item: 3 items of 20 with gap 5 and padding 10 at both ends give 10 +
    // 2 × 25 + 20 + 10 = 90. An empty list is separate, as n - 1 would take off a stride.
    float total =
        count > 0 ? options.padding_start + (n - 1) * out.stride + out.base + options.padding_end
                  : options.padding_start + options.padding_end;
    out.total = non_negative(total);
    return out;
  }
  // The estimated end picks the lane and the actual end places the item, so sizes from the
  // callback do not change which lane an item lands in.
  struct Lane {
    std::optional<float> estimated, actual;
    std::size_t last = 0;
  };
  std::vector<Lane> lanes_of(out.lanes);
  out.placements.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t lane = 0;
    if (out.lanes > 1) {
      auto empty = std::find_if(lanes_of.begin(), lanes_of.end(),
                                [](const Lane& l) { return !l.estimated; });
      if (empty != lanes_of.end()) {
        // Until each lane has an item, items fill the lanes in order; the search above only tells
        // whether one is still empty.
        lane = static_cast<std::uint32_t>(i % out.lanes);
      } else {
        for (std::uint32_t k = 1; k < out.lanes; ++k) {
          const auto a = lane_order_key(*lanes_of[k].estimated);
          const auto b = lane_order_key(*lanes_of[lane].estimated);
          // The lane with the smallest estimated end wins, and a tie goes to the one whose last
          // item came earlier. With two lanes, items 0 and 1 end level, so item 2 goes to lane 0.
          if (a < b || (a == b && lanes_of[k].last < lanes_of[lane].last)) lane = k;
        }
      }
    }
    Lane& l = lanes_of[lane];
    l.estimated = (l.estimated ? *l.estimated + gap : options.padding_start) + out.base;
    l.last = i;
    const float start = l.actual ? *l.actual + gap : options.padding_start;
    const float size = has_sizes ? non_negative((*item_size)(i, out.lane_cross)) : out.base;
    l.actual = start + size;
    out.placements.push_back({i, lane, start, size});
  }
  float end = 0;
  for (const Lane& l : lanes_of) {
    if (l.actual && *l.actual > end) end = *l.actual;  // NaN ends are skipped
  }
  // The lane ends already include the starting padding, so only an empty list adds it here.
  out.total = count == 0 ? non_negative(options.padding_start + options.padding_end)
                         : non_negative(options.padding_end + end);
  return out;
}

// The index must be below the count: the variable layout reads its vector unchecked.
ItemPlacement VirtualLayout::placement(std::size_t index) const {
  if (!fixed) return placements[index];
  return {index, 0, padding_start + static_cast<float>(index) * stride, base};
}

// An item is visible when it starts before `to` and ends after `from`; merely touching an edge
// does not count.
ItemRange VirtualLayout::built(float from, float to, std::uint32_t overscan) const {
  std::optional<ItemRange> visible;
  if (count > 0 && fixed) {
    auto index_at = [&](float at) {
      const float f = std::floor((at - padding_start) / stride);
      // The cap comes before the cast because converting a float too large for the integer type is
      // undefined; negative and NaN values give 0.
      return f > 0 ? static_cast<std::size_t>(std::min(f, static_cast<float>(count))) : 0;
    };
    // The division is only a first guess, which the loops correct for rounding and gaps. With size
    // 20, gap 5 and no padding, `from` 22 guesses item 0, which ends at 20, so the first becomes
    // 1.
    std::size_t first = std::min(count - 1, index_at(from));
    auto end_of = [&](std::size_t i) {
      return padding_start + static_cast<float>(i) * stride + base;
    };
    while (first > 0 && end_of(first - 1) > from) --first;
    while (first < count && end_of(first) <= from) ++first;
    // Since `to` is exclusive, a stride of 25 and `to` 50 guess item 2, which starts at 50, and
    // step back to 1.
    std::size_t last = std::min(count, index_at(to));
    if (last == count) --last;
    while (last > 0 && padding_start + static_cast<float>(last) * stride >= to) --last;
    // A stretch wholly inside the starting padding leaves both indices at 0, and only this check
    // rejects it.
    const bool last_shows =
        padding_start + static_cast<float>(last) * stride < to && end_of(last) > from;
    if (first < count && first <= last && last_shows) visible = ItemRange{first, last + 1};
  } else {
    // Lanes may interleave, so the range runs from the first visible index to the last and can
    // include hidden items between them.
    for (const ItemPlacement& p : placements) {
      if (p.start < to && p.start + p.size > from) {
        if (!visible) visible = ItemRange{p.index, p.index + 1};
        visible->end = p.index + 1;
      }
    }
  }
  if (!visible) return {0, std::min<std::size_t>(overscan, count)};
  // The comparison keeps the unsigned subtraction from wrapping: first 2 with overscan 5 gives 0.
  return {visible->first > overscan ? visible->first - overscan : 0,
          std::min(count, visible->end + overscan)};
}

fw::AnyElement virtual_items_element(VirtualItems items) {
  return fw::AnyElement(VirtualItemsElement(std::move(items)));
}

float item_top(std::size_t index, float item_height, std::optional<float> first_height) {
  if (index == 0) return 0;
  // With a first height of 40 and rows of 24, item 3 starts at 40 + 2 × 24 = 88; without it, at
  // 72.
  if (first_height) return *first_height + static_cast<float>(index - 1) * item_height;
  return static_cast<float>(index) * item_height;
}

std::shared_ptr<const ItemSizeFn> virtual_list_item_height(float header_height, float row_height) {
  return std::make_shared<const ItemSizeFn>([header_height, row_height](std::size_t i, float) {
    return i == 0 ? header_height : row_height;
  });
}

namespace {
// Without a header the list's rows are uniform and need no size rule.
std::shared_ptr<const ItemSizeFn> header_sizes(std::optional<float> first_height,
                                               float item_height) {
  // A null rule lets virtual_layout take its fixed path, while a header costs a placement for each
  // item.
  return first_height ? virtual_list_item_height(*first_height, item_height) : nullptr;
}
}  // namespace

ItemRange visible_items(std::size_t count, float item_height, std::optional<float> first_height,
                        float position, float viewport) {
  if (count == 0 || viewport <= 0) return {};
  VirtualizeOptions options;
  options.estimate_size = item_height;
  auto sizes = header_sizes(first_height, item_height);
  VirtualLayout layout = virtual_layout(count, options, sizes.get(), 0);
  // Only the start is clamped: position -30 with viewport 100 covers 0 to 70, so rows of 20 give
  // items 0 to 3.
  ItemRange range = layout.built(std::max(0.0f, position), position + viewport, 0);
  return range;
}

fw::AnyElement VirtualScrollArea::render(fw::Window& window, fw::App& app) && {
  // The scroll area does the windowing: it builds, at render, the items in view of its last
  // layout, and scrolls with the spring wheel and the keyboard.
  ScrollArea area(id);
  area.style.width = fw::layout::percent(100);
  area.style.height = fw::layout::percent(100);
  VirtualizeOptions options;
  options.estimate_size = item_height;
  area.item_size = header_sizes(first_item_height, item_height);
  // Without the owner's handle the list keeps one, so that the scrollbar reads the same position.
  const ScrollAreaHandle handle =
      scroll_handle ? *scroll_handle
                    : window.with_element_state<ScrollAreaHandle>(
                          fw::child_id(id, "scroll-area"),
                          [](std::optional<ScrollAreaHandle> kept, fw::Window&) {
                            // The same handle is returned twice, once to use now and once to keep
                            // for the next render.
                            ScrollAreaHandle h = kept.value_or(ScrollAreaHandle());
                            return std::pair(h, h);
                          });
  area.handle = handle;
  const fw::ScrollHandle reading = handle.scroll_handle();
  fw::AnyElement scroller =
      std::move(area)
          .items(count,
                 [build = std::move(build)](std::size_t i, fw::Window& w,
                                            fw::App& a) -> std::optional<fw::AnyElement> {
                   return build(i, w, a);
                 })
          .virtualized(options)
          .render(window, app);
  // The list's style sizes the box; the bar lies over the area inside it.
  fw::Div wrapper;
  wrapper.style() = style;
  // This follows the style assignment, which would overwrite it, and leaves a position set by the
  // caller in place.
  wrapper.style().position = wrapper.style().position.value_or(fw::layout::Position::Relative);
  return std::move(wrapper)
      .child(std::move(scroller))
      .child(Scrollbar{reading, fw::child_id(id, "scrollbar"), std::nullopt, 0});
}

}  // namespace vorl::components
