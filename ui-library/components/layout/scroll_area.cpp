/*
 * Builds the element tree of a `ScrollArea`: a root wrapper around a scroll container around the
 * content, with the edge fades as later children of the root. State that outlasts a render lives
 * in the cells behind the handle: the scroll position, a pending item request and the flag for the
 * extra frame. `scroll_to_item` just stores a request and marks the view dirty; the next
 * virtualised render carries it out before it picks the items to build. Sizes and positions read
 * here come from the previous layout, so the first render works without them.
 */
#include "ui-library/components/layout/scroll_area.h"

#include <algorithm>
#include <cmath>

#include "ui-library/components/scroll_fade.h"
#include "ui-library/components/scroll_spring.h"
#include "ui-library/theme/design.h"

namespace vorl::components {

namespace {

// A padding edge in px: rems at a fixed 16 px, fractions and unset edges as 0.
float padding_px(const std::optional<fw::layout::Length>& edge) {
  if (!edge) return 0;
  switch (edge->unit) {
    case fw::layout::Length::Unit::Px:
      return edge->value;
    case fw::layout::Length::Unit::Rem:
      return edge->value * 16;
    // Fractions still reach the container as padding, but count as 0 where the viewport and cross
    // size are worked out.
    default:
      return 0;
  }
}

// Written as a comparison so that NaN also becomes 0. Before a layout, a size of 0 less its
// padding would otherwise be negative.
float area_non_negative(float v) { return v > 0 ? v : 0; }

}  // namespace

// Moves nothing by itself. A second request before the next render replaces the first, and the
// index is not checked here: the render drops one past the end. An area that is not virtualised
// leaves the request pending. Before the first render there is no owner view to mark, so the
// request waits for whatever render comes next.
void ScrollAreaHandle::scroll_to_item(std::size_t index, ScrollAlign align,
                                      fw::Window& window) const {
  cells_->pending = std::pair(index, align);
  if (cells_->owner_view) window.mark_view_dirty(*cells_->owner_view);
}

// With start 500, size 40, margin 20 and viewport 300 the item begins at 520. `Start` gives 520,
// `Center` 520 + 20 - 150 = 390 and `End` 520 + 40 - 300 = 260. `Auto` from position 0 gives 260,
// since 560 lies past 300; from position 300 it stays, since 520 to 560 is already in view.
float scroll_request_position(float start, float size, ScrollAlign align, float position,
                              float viewport, float margin, float max_position) {
  const float t = start + margin;
  float target = position;
  switch (align) {
    case ScrollAlign::Start:
      target = t;
      break;
    case ScrollAlign::Center:
      target = t + size * 0.5f - 0.5f * viewport;
      break;
    case ScrollAlign::End:
      target = t + size - viewport;
      break;
    case ScrollAlign::Auto:
      // The start edge is tested first, so an item that sticks out on both sides is aligned to its
      // start.
      if (position > t) {
        target = t;
      } else if (t + size > position + viewport) {
        target = t + size - viewport;
      }
      break;
  }
  // The upper limit is applied last and wins over the 0, so `max_position` must not be negative;
  // `render` clamps it before the call.
  return std::min(max_position, std::max(0.0f, target));
}

fw::AnyElement ScrollArea::render(fw::Window& window, fw::App& app) && {
  // 1. Handle.
  ScrollAreaHandle area_handle;
  // A full handle wins over a bare scroll handle, and the area's own kept state comes last. With a
  // bare scroll handle the wrapper is local to this render, so no caller can send item requests
  // through it.
  if (handle) {
    area_handle = *handle;
  } else if (scroll_handle) {
    area_handle.cells_->scroll = *scroll_handle;
  } else {
    area_handle = window.with_element_state<ScrollAreaHandle>(
        fw::child_id(id, "scroll-area"), [](std::optional<ScrollAreaHandle> kept, fw::Window&) {
          ScrollAreaHandle h = kept.value_or(ScrollAreaHandle());
          // One copy serves this render, the other is kept for the next under the area's id.
          return std::pair(h, h);
        });
  }
  auto& cells = *area_handle.cells_;
  // Recorded at each render, so that a later `scroll_to_item` knows which view to redraw.
  cells.owner_view = window.current_view();
  cells.horizontal = !vertical;
  const fw::ScrollHandle own = cells.scroll;

  // 2. Axis, direction and padding.
  const bool rtl = !vertical && window.layout_direction() == fw::layout::Direction::Rtl;
  const fw::EdgesRefinement padding = style.padding;
  const float pad_top = padding_px(padding.top), pad_bottom = padding_px(padding.bottom);
  const float pad_left = padding_px(padding.left), pad_right = padding_px(padding.right);
  const float main_padding = vertical ? pad_top + pad_bottom : pad_left + pad_right;
  const float cross_padding = vertical ? pad_left + pad_right : pad_top + pad_bottom;
  // Cleared after it was copied, because `style` is applied to the root further down and the
  // container gets the padding: left in place, it would count twice.
  style.padding = {};
  const bool outer = outer_scroll_handle.has_value();
  const std::uint8_t axis = vertical ? 0 : 1;

  // 3.–9. Content.
  fw::Div content_el;
  content_el.style().position = fw::layout::Position::Relative;
  content_el.style().display = fw::layout::Display::Flex;
  content_el.style().flex_direction =
      vertical ? fw::layout::FlexDirection::Column : fw::layout::FlexDirection::Row;
  // In a row container the content would otherwise be shrunk to the viewport's width, leaving
  // nothing to scroll.
  if (!vertical) content_el.style().flex_shrink = 0;
  // The callback can change the defaults above, but a virtualised area sets size, direction and
  // gaps again afterwards, and those win.
  if (content) content_el = content(std::move(content_el));

  if (!render_item) {
    for (auto& c : children) content_el = fw::Div(std::move(content_el).child(std::move(c)));
  } else if (!virtualize) {
    for (std::size_t i = 0; i < item_count; ++i) {
      std::optional<fw::AnyElement> item = (*render_item)(i, window, app);
      // Here an absent item ends the list. In the virtualised branch it leaves an empty wrapper of
      // the item's size and the loop goes on.
      if (!item) break;
      content_el = fw::Div(std::move(content_el).child(std::move(*item)));
    }
  } else {
    const VirtualizeOptions& options = *virtualize;
    // `reading` is the scroller whose offset and viewport decide what is in view. The cross size
    // still comes from the area's own bounds, as the outer element may be wider.
    fw::ScrollHandle reading = outer ? *outer_scroll_handle : own;
    // 4. Where the items go, from the sizes the last layout recorded.
    const fw::Bounds own_bounds = own.bounds();
    const float cross = area_non_negative(
        (vertical ? own_bounds.size.width : own_bounds.size.height) - cross_padding);
    const VirtualLayout layout = virtual_layout(item_count, options, item_size.get(), cross);
    // 5. The visible window.
    const fw::Bounds read_bounds = reading.bounds();
    float viewport = vertical ? read_bounds.size.height : read_bounds.size.width;
    float margin = options.scroll_margin;
    // An area that scrolls itself loses its padding from the viewport and has no margin. Under an
    // outer scroller the whole viewport counts, and the margin is the distance from the start of
    // the outer content to the items.
    if (!outer) {
      viewport = area_non_negative(viewport - main_padding);
      margin = 0;
    }
    // A lambda and not a value, because the request below may change the offset between its two
    // uses. Vertical offsets are negative when scrolled down; horizontal ones are positive in
    // right-to-left layout, hence the absolute value.
    const auto position_of = [&] {
      const fw::Point offset = reading.offset();
      return vertical ? -offset.y : std::abs(offset.x);
    };
    // 6. A pending request moves the reading scroller now.
    if (auto pending = std::exchange(cells.pending, std::nullopt);
        pending && pending->first < item_count) {
      float max_position = 0;
      if (outer) {
        const fw::Size max = reading.max_offset();
        max_position = area_non_negative(vertical ? max.height : max.width);
      } else {
        // Uses the total of this render and not the last layout's maximum, so items added since
        // then can be reached: 1000 px in a viewport of 300 allow up to 700.
        max_position = area_non_negative(layout.total - viewport);
      }
      const ItemPlacement p = layout.placement(pending->first);
      const float moved = scroll_request_position(p.start, p.size, pending->second,
                                                  position_of(), viewport, margin, max_position);
      const fw::Point offset = reading.offset();
      if (vertical) {
        reading.set_offset({offset.x, -moved});
      } else {
        reading.set_offset({rtl ? moved : -moved, offset.y});
      }
    }
    // 7. Not laid out yet: one more frame, once over the handle's life, places the items in the
    // size the layout gives the area.
    if (item_count > 0 && (!(read_bounds.size.width > 0) || !(own_bounds.size.width > 0))) {
      if (!std::exchange(cells.frame_requested, true)) window.request_animation_frame();
    }
    // 8. The items in view and the overscan.
    const float from = position_of() - margin;
    float to = from + viewport;
    // With no viewport known yet, the window's size stands in for it, so the first frame already
    // shows items.
    if (!(viewport > 0)) {
      const fw::Size window_size = window.viewport_size();
      to = from + static_cast<float>(vertical ? window_size.height : window_size.width);
    }
    const ItemRange range = layout.built(from, to, options.overscan);
    // 9. The content: one lane element per lane, each holding its items' wrappers.
    if (vertical) {
      // The full length is set although few items are built; it gives the scroller its range. The
      // direction is turned across the scroll axis because the children are now lanes, side by
      // side.
      content_el.style().height = fw::layout::px(layout.total);
      content_el.style().width = fw::layout::percent(100);
      content_el.style().flex_direction = fw::layout::FlexDirection::Row;
    } else {
      content_el.style().width = fw::layout::px(layout.total);
      content_el.style().height = fw::layout::percent(100);
      content_el.style().flex_direction = fw::layout::FlexDirection::Column;
    }
    content_el.style().column_gap = fw::layout::px(options.gap);
    content_el.style().row_gap = fw::layout::px(options.gap);
    std::vector<fw::Div> lanes(layout.lanes);
    for (fw::Div& lane : lanes) {
      // Basis 0 with equal growth and no minimum gives lanes of equal width: three lanes in 300 px
      // with a gap of 15 get 90 each. `relative` makes each lane the origin for its absolutely
      // placed items. Lanes without a built item are added too, so the others keep their width.
      lane = fw::Div(fw::div()
                         .relative()
                         .flex_grow(1)
                         .flex_shrink(1)
                         .flex_basis(fw::layout::percent(0))
                         .min_w(fw::px(0))
                         .min_h(fw::px(0)));
    }
    for (std::size_t i = range.first; i < range.end; ++i) {
      const ItemPlacement p = layout.placement(i);
      fw::Div wrapper;
      // The id follows the item's index, not its place in the built range, so it stays the same
      // while scrolling shifts the range.
      wrapper.id(fw::ElementId("item", static_cast<std::int64_t>(i)));
      wrapper.style().position = fw::layout::Position::Absolute;
      wrapper.style().display = fw::layout::Display::Flex;
      if (vertical) {
        wrapper.style().flex_direction = fw::layout::FlexDirection::Column;
        wrapper.style().inset.top = fw::layout::px(p.start);
        wrapper.style().inset.left = fw::layout::px(0);
        wrapper.style().inset.right = fw::layout::px(0);
        wrapper.style().height = fw::layout::px(p.size);
      } else {
        wrapper.style().inset.top = fw::layout::px(0);
        wrapper.style().inset.bottom = fw::layout::px(0);
        (rtl ? wrapper.style().inset.right : wrapper.style().inset.left) = fw::layout::px(p.start);
        wrapper.style().width = fw::layout::px(p.size);
      }
      std::optional<fw::AnyElement> item = (*render_item)(i, window, app);
      if (item) wrapper = fw::Div(std::move(wrapper).child(std::move(*item)));
      // A lane number past the end goes into the last lane. The subtraction needs at least one
      // lane.
      fw::Div& lane = lanes[std::min<std::size_t>(p.lane, lanes.size() - 1)];
      lane = fw::Div(std::move(lane).child(fw::AnyElement(std::move(wrapper))));
    }
    for (fw::Div& lane : lanes) {
      content_el = fw::Div(std::move(content_el).child(fw::AnyElement(std::move(lane))));
    }
  }

  // 9. The scroll container.
  fw::Div container;
  container.id(id);
  // Tracked under an outer scroller as well, since the cross size above is read from these bounds.
  container = fw::Div(std::move(container).track_scroll(own));
  if (reach) container = fw::Div(std::move(container).reach(*reach));
  const theme::ResolvedTheme& theme = theme::current_resolved_theme(app);
  // Kept in every mode: an area that changes to scrolling by itself keeps the same handle.
  const fw::FocusHandle focus = window.with_element_state<fw::FocusHandle>(
      fw::child_id(id, "focus"), [](std::optional<fw::FocusHandle> kept, fw::Window&) {
        // The tab stop is set when the handle is made, and later renders reuse that handle.
        if (!kept) {
          kept.emplace();
          kept->tab_stop(true);
        }
        fw::FocusHandle f = *kept;
        return std::pair(f, f);
      });
  // Scrolling, focus and the wheel and key handlers belong to an area that scrolls itself. Under
  // an outer scroller the container just fills the cross axis and grows with its content.
  if (!outer) {
    container.style().width = fw::layout::percent(100);
    container.style().height = fw::layout::percent(100);
    if (vertical) {
      container.style().overflow_y = fw::layout::Overflow::Scroll;
    } else {
      // A row, so the content takes its own width and the scroller knows how far it reaches.
      container.style().display = fw::layout::Display::Flex;
      container.style().overflow_x = fw::layout::Overflow::Scroll;
    }
    cells.focus = focus;
    fw::Hsla ring = theme.primary;
    // A quarter of the theme colour's own alpha, so an opaque primary gives 0.25.
    ring.a *= 0.25f;
    fw::StyleRefinement focused;
    focused.box_shadow = std::vector<fw::BoxShadow>{
        fw::BoxShadow{.offset = {0, 0}, .blur = 0, .spread = 3, .color = ring}};
    container = fw::Div(std::move(container).track_focus(focus).focus_visible(std::move(focused)));
    container = attach_spring_scroll(std::move(container), own, axis, window);
    container = attach_keyboard_scrolling(std::move(container), own, axis, focus, window);
  } else if (vertical) {
    container.style().width = fw::layout::percent(100);
  } else {
    container.style().height = fw::layout::percent(100);
  }
  // Inside the scroller the padding moves with the content, which is why the viewport was reduced
  // by it above.
  container.style().padding = padding;
  container = fw::Div(std::move(container).child(fw::AnyElement(std::move(content_el))));

  // The root wrapper.
  fw::Div root;
  root.style().position = fw::layout::Position::Relative;
  root.style().display = fw::layout::Display::Flex;
  root.style().flex_direction = fw::layout::FlexDirection::Column;
  // Zero minimums let a flex parent make the root smaller than its content; otherwise the content
  // could hold it open and nothing would scroll.
  root.style().min_width = fw::layout::px(0);
  root.style().min_height = fw::layout::px(0);
  if (width) root.style().width = fw::layout::px(*width);
  if (height) root.style().height = fw::layout::px(*height);
  // Applied after the defaults and the explicit width and height, so that fields set in `style`
  // take precedence.
  fw::refine(root.style(), style);
  root = fw::Div(std::move(root).child(fw::AnyElement(std::move(container))));

  // 10. Edge fades.
  if (!outer && fade_edges) {
    // The range is the last layout's, while the offset already includes a request carried out
    // above.
    const float max = vertical ? own.max_offset().height : own.max_offset().width;
    const fw::Point offset = own.offset();
    const float position = vertical ? -offset.y : std::abs(offset.x);
    ScrollEdgeFade fade;
    fade.vertical = vertical;
    fade.radii = {style.corner_radii.top_left.value_or(0), style.corner_radii.top_right.value_or(0),
                  style.corner_radii.bottom_right.value_or(0),
                  style.corner_radii.bottom_left.value_or(0)};
    fade.rtl = rtl;
    // Clamped before the cast, as converting a negative float to an unsigned integer is undefined.
    // Fractions are cut off: 24.7 becomes 24.
    fade.thickness = static_cast<std::uint32_t>(std::max(fade_size, 0.0f));
    fade.color = fade_color.value_or(theme.surface);
    // Added to the root after the container, so the strips lie over the content and stay in place
    // while it scrolls.
    for (auto& strip : scroll_edge_fades(fade, position, max)) {
      root = fw::Div(std::move(root).child(std::move(strip)));
    }
  }
  return fw::AnyElement(std::move(root));
}

}  // namespace vorl::components
