#pragma once
// `ScrollArea`: the library's scrolling container along one axis. It shows child elements or
// items made on demand; virtualised, it builds at render only the items in view (in lanes, sized
// uniformly or by a callback) from the sizes and position the last layout recorded, and asks once
// for another frame while it has not been laid out. It scrolls with the spring wheel and
// the keyboard, shows a focus ring, fades the edges that have more content beyond them, and
// brings an item into view when its `ScrollAreaHandle` asks. It draws no scrollbar. UI thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "framework/element/div.h"
#include "framework/element/element.h"
#include "framework/element/element_id.h"
#include "framework/style/style.h"
#include "framework/window/scroll.h"
#include "framework/window/window.h"
#include "ui-library/components/layout/scroll_area_handle.h"
#include "ui-library/components/virtual_list.h"

namespace vorl::components {

// The position a request moves to: the item [start, start + size) at `align` in a viewport of
// `viewport` px at `position`, after `margin`, kept in [0, max_position].
float scroll_request_position(float start, float size, ScrollAlign align, float position,
                              float viewport, float margin, float max_position);

struct ScrollArea {
  using RenderItem =
      std::function<std::optional<fw::AnyElement>(std::size_t index, fw::Window&, fw::App&)>;

  fw::ElementId id;
  bool vertical = true;
  fw::StyleRefinement style;  // the root's, except its padding, which goes to the scroller
  std::optional<float> width, height;
  std::vector<fw::AnyElement> children;
  std::size_t item_count = 0;
  std::shared_ptr<const RenderItem> render_item;
  std::optional<VirtualizeOptions> virtualize;
  std::shared_ptr<const ItemSizeFn> item_size;
  std::function<fw::Div(fw::Div)> content;  // one-shot: shapes the content element
  std::optional<ScrollAreaHandle> handle;
  std::optional<fw::ScrollHandle> scroll_handle;        // used when `handle` is unset
  std::optional<fw::ScrollHandle> outer_scroll_handle;  // scrolled by an outer element
  bool fade_edges = false;
  std::optional<fw::Hsla> fade_color;  // none: the theme's surface
  float fade_size = 24;
  // Content lying wholly beyond this many px of the viewport waits unprepainted and unpainted
  // (`fw::Div::reach`); none: all of it is prepainted.
  std::optional<float> reach;

  explicit ScrollArea(fw::ElementId area_id) : id(std::move(area_id)) {}

  ScrollArea&& horizontal() && { return (vertical = false, std::move(*this)); }
  ScrollArea&& child(fw::AnyElement element) && {
    children.push_back(std::move(element));
    return std::move(*this);
  }
  ScrollArea&& items(std::size_t count, RenderItem render) && {
    item_count = count;
    render_item = std::make_shared<const RenderItem>(std::move(render));
    return std::move(*this);
  }
  ScrollArea&& virtualized(VirtualizeOptions options) && {
    return (virtualize = options, std::move(*this));
  }
  ScrollArea&& sizes(ItemSizeFn f) && {
    item_size = std::make_shared<const ItemSizeFn>(std::move(f));
    return std::move(*this);
  }
  ScrollArea&& with_handle(ScrollAreaHandle h) && {
    return (handle = std::move(h), std::move(*this));
  }
  ScrollArea&& fades(bool on) && { return (fade_edges = on, std::move(*this)); }

  fw::AnyElement render(fw::Window& window, fw::App& app) &&;
};

}  // namespace vorl::components
