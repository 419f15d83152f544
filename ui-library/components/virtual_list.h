#pragma once
// The virtual list and the library's windowing. The windowing places items along a main axis in
// one or more lanes (sizes uniform or from a callback); the scroll area's virtualised mode builds
// at render the items in view of its last layout, and the windowing element builds them after
// layout, for lists that scroll a scroller of their own. The virtual list renders a virtualised
// scroll area over a framework `ScrollHandle` (offsets ≤ 0), with the spring wheel, keyboard
// scrolling and a vertical scrollbar (a first item may have a height of its own, for a header).
// `VirtualList<K, V>` keeps one row view entity per key while the key stays in view.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "framework/diag/panic.h"
#include "framework/element/div.h"
#include "framework/window/view.h"
#include "framework/window/window.h"
#include "ui-library/components/layout/scroll_area_handle.h"

namespace vorl::components {

using ItemBuilder = std::function<fw::AnyElement(std::size_t index, fw::Window&, fw::App&)>;
// An item's main-axis size in px given its lane's cross size; below 0 counts as 0.
using ItemSizeFn = std::function<float(std::size_t index, float lane_cross)>;

// How a windowed run of items is laid out and built.
struct VirtualizeOptions {
  std::uint32_t overscan = 0;  // built beyond each end; the leading items built when none shows
  std::uint32_t lanes = 1;     // 0 acts as 1
  float estimate_size = 0;     // uniform main-axis size; negative or NaN counts as 0
  float gap = 0;               // between items of a lane and between lanes
  float padding_start = 0;
  float padding_end = 0;
  float scroll_margin = 0;  // the list's start inside an outer scroller
};

struct ItemPlacement {
  std::size_t index = 0;
  std::uint32_t lane = 0;
  float start = 0;
  float size = 0;
  friend bool operator==(const ItemPlacement&, const ItemPlacement&) = default;
};

// The items [first, end) that a viewport of `viewport` px at scroll position `position` shows.
struct ItemRange {
  std::size_t first = 0, end = 0;
  friend bool operator==(const ItemRange&, const ItemRange&) = default;
};

// Where n items go. The fixed layout (one lane, no size callback, a positive size and stride)
// keeps no per-item data: item i starts at padding_start + i × stride.
struct VirtualLayout {
  std::size_t count = 0;
  std::uint32_t lanes = 1;
  float base = 0, stride = 0, padding_start = 0;
  float lane_cross = 0;  // the cross size of each lane
  float total = 0;       // the content's main-axis size
  bool fixed = false;
  std::vector<ItemPlacement> placements;  // the variable layout's, by index

  ItemPlacement placement(std::size_t index) const;
  // The items built for the stretch [from, to): the visible run widened by `overscan` at both
  // ends, or the first `overscan` items when nothing is visible.
  ItemRange built(float from, float to, std::uint32_t overscan) const;
};
VirtualLayout virtual_layout(std::size_t count, const VirtualizeOptions& options,
                             const ItemSizeFn* item_size, float cross_space);

// The windowed items of a scrolling content, built after layout in the lanes of `layout`.
struct VirtualItems {
  fw::ScrollHandle reading;  // the scroller the position is read from
  bool vertical = true;
  bool rtl = false;              // a horizontal area laid out right to left
  bool outer = false;            // `reading` belongs to an outer scroller
  float main_padding_start = 0;  // of the own scroller, before the content
  float main_padding = 0;        // both ends of the own scroller
  std::size_t count = 0;
  VirtualizeOptions options;
  std::shared_ptr<const ItemSizeFn> item_size;
  ItemBuilder build;
};
fw::AnyElement virtual_items_element(VirtualItems items);

// What the virtual list hands the scroll area's virtualised mode.
struct VirtualScrollArea {
  fw::ElementId id = "virtual-list";
  fw::StyleRefinement style;
  std::size_t count = 0;
  float item_height = 0;
  std::optional<float> first_item_height;  // index 0 (a header)
  ItemBuilder build;
  std::optional<ScrollAreaHandle> scroll_handle;

  fw::AnyElement render(fw::Window& window, fw::App& app) &&;
};

// The item sizes of a list with a header: item 0 is the header's height, every other the row's.
std::shared_ptr<const ItemSizeFn> virtual_list_item_height(float header_height, float row_height);

ItemRange visible_items(std::size_t count, float item_height, std::optional<float> first_height,
                        float position, float viewport);
// Where item `index` starts, from the top of the content.
float item_top(std::size_t index, float item_height, std::optional<float> first_height);

template <class K, class V>
struct RowCache {
  std::unordered_map<K, fw::Entity<V>> views;
  std::unordered_set<K> seen;
  bool cleanup_scheduled = false;
  bool in_use = false;
};

template <class K, class V>
struct VirtualList {
  fw::StyleRefinement style;
  fw::ElementId id = "virtual-list";
  std::shared_ptr<RowCache<K, V>> cache;
  std::size_t count = 0;
  std::shared_ptr<std::function<K(std::size_t)>> key;
  std::shared_ptr<std::function<V(std::size_t, fw::Context<V>&)>> row;
  std::optional<std::pair<float, std::shared_ptr<std::function<fw::AnyElement()>>>> header;
  float row_height = 0;
  std::optional<ScrollAreaHandle> scroll_handle;

  fw::AnyElement render(fw::Window& window, fw::App& app) && {
    if (!row || !*row) fw::diag::panic("VirtualList needs `row`");
    VirtualScrollArea area;
    area.id = id;
    area.style = style;
    area.scroll_handle = scroll_handle;
    area.count = count + (header ? 1 : 0);
    area.item_height = row_height;
    if (header) area.first_item_height = header->first;
    area.build = [cache = cache, key = key, row = row, header = header, height = row_height](
                     std::size_t i, fw::Window& w, fw::App& a) -> fw::AnyElement {
      auto boxed = [](fw::AnyElement e, float h) {
        fw::Div box;
        box.style().width = fw::layout::percent(100);
        box.style().height = fw::layout::px(h);
        return fw::AnyElement(std::move(box).child(std::move(e)));
      };
      if (i == 0 && header) return boxed((*header->second)(), header->first);
      std::size_t r = header ? i - 1 : i;
      K k = key && *key ? (*key)(r) : static_cast<K>(r);
      if (cache->in_use) fw::diag::panic("the row cache of a VirtualList is already in use");
      cache->in_use = true;
      cache->seen.insert(k);
      if (!cache->cleanup_scheduled) {
        cache->cleanup_scheduled = true;
        std::weak_ptr<RowCache<K, V>> weak = cache;
        w.defer_after_draw([weak](fw::Window&, fw::App&) {
          auto c = weak.lock();
          if (!c) return;
          std::erase_if(c->views, [&](const auto& kv) { return !c->seen.contains(kv.first); });
          c->seen.clear();
          c->cleanup_scheduled = false;
        });
      }
      auto found = cache->views.find(k);
      if (found == cache->views.end()) {
        auto build_row = row;
        auto entity = a.new_entity<V>([&](fw::Context<V>& cx) { return (*build_row)(r, cx); });
        found = cache->views.emplace(k, std::move(entity)).first;
      }
      fw::Entity<V> view = found->second;
      cache->in_use = false;
      return boxed(fw::AnyView(view).into_element(), height);
    };
    return std::move(area).render(window, app);
  }
};

}  // namespace vorl::components
