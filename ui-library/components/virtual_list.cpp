#include "ui-library/components/virtual_list.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ui-library/components/scroll_spring.h"
#include "ui-library/components/scrolling.h"

namespace vorl::components {
namespace {

// The content of the area: as tall as every item together, building only the items in view.
class VirtualContent final : public fw::Element {
 public:
  VirtualContent(fw::ScrollHandle handle, std::size_t count, float item_height,
                 std::optional<float> first_height, ItemBuilder build)
      : handle_(std::move(handle)),
        count_(count),
        item_height_(item_height),
        first_height_(first_height),
        build_(std::move(build)) {}

  fw::layout::NodeId request_layout(fw::Window& window, fw::App&) override {
    float total = count_ == 0 ? 0 : item_top(count_, item_height_, first_height_);
    fw::Style style;
    style.layout.flex_shrink = 0;
    return window.request_measured_layout(
        style, [total](fw::layout::KnownSize known, fw::layout::AvailableSize) {
          return fw::Size{known.width.value_or(0), total};
        });
  }

  void prepaint(const fw::Bounds& bounds, fw::Window& window, fw::App& app) override {
    fw::Bounds viewport = handle_.bounds();
    float position = viewport.origin.y - bounds.origin.y;
    ItemRange range =
        visible_items(count_, item_height_, first_height_, position, viewport.size.height);
    built_.clear();
    for (std::size_t i = range.first; i < range.end; ++i) {
      fw::AnyElement item = build_(i, window, app);
      float top = bounds.origin.y + item_top(i, item_height_, first_height_);
      float height = i == 0 && first_height_ ? *first_height_ : item_height_;
      item.layout_as_root({bounds.origin.x, top},
                          {fw::layout::AvailableSpace::definite(bounds.size.width),
                           fw::layout::AvailableSpace::definite(height)},
                          window, app);
      item.prepaint(window, app);
      built_.push_back(std::move(item));
    }
  }

  void paint(const fw::Bounds&, fw::Window& window, fw::App& app) override {
    for (auto& item : built_) item.paint(window, app);
  }

 private:
  fw::ScrollHandle handle_;
  std::size_t count_;
  float item_height_;
  std::optional<float> first_height_;
  ItemBuilder build_;
  std::vector<fw::AnyElement> built_;
};

}  // namespace

float item_top(std::size_t index, float item_height, std::optional<float> first_height) {
  if (index == 0) return 0;
  if (first_height) return *first_height + static_cast<float>(index - 1) * item_height;
  return static_cast<float>(index) * item_height;
}

ItemRange visible_items(std::size_t count, float item_height, std::optional<float> first_height,
                        float position, float viewport) {
  if (count == 0 || viewport <= 0) return {};
  float top = std::max(0.0f, position), bottom = position + viewport;
  auto index_at = [&](float y) -> std::size_t {
    if (first_height && y < *first_height) return 0;
    float rest = first_height ? y - *first_height : y;
    if (item_height <= 0) return count;
    return (first_height ? 1 : 0) + static_cast<std::size_t>(std::floor(rest / item_height));
  };
  std::size_t first = std::min(index_at(top), count);
  std::size_t end = bottom <= 0 ? first : std::min(count, index_at(bottom) + 1);
  // An item that starts exactly at the bottom edge is not in view.
  if (end > first && item_top(end - 1, item_height, first_height) >= bottom) --end;
  return {first, std::max(first, end)};
}

fw::AnyElement VirtualScrollArea::render(fw::Window& window, fw::App&) && {
  fw::ScrollHandle handle = scroll_handle.value_or(fw::ScrollHandle());
  if (!scroll_handle) {
    handle = window.with_element_state<fw::ScrollHandle>(
        fw::child_id(id, "scroll"), [](std::optional<fw::ScrollHandle> kept, fw::Window&) {
          fw::ScrollHandle h = kept.value_or(fw::ScrollHandle());
          return std::pair(h, h);
        });
  }
  fw::FocusHandle focus = window.with_element_state<fw::FocusHandle>(
      fw::child_id(id, "focus"), [](std::optional<fw::FocusHandle> kept, fw::Window&) {
        fw::FocusHandle f = kept.value_or(fw::FocusHandle());
        return std::pair(f, f);
      });
  fw::Div area;
  area.id(id);
  area.style().width = fw::layout::percent(100);
  area.style().height = fw::layout::percent(100);
  area.style().overflow_y = fw::layout::Overflow::Scroll;
  fw::AnyElement content(VirtualContent(handle, count, item_height, first_item_height, build));
  fw::Div scroller = attach_keyboard_scrolling(
      attach_spring_scroll(
          std::move(area).track_scroll(handle).track_focus(focus).child(std::move(content)), handle,
          0, window),
      handle, 0, focus, window);
  // The list's style sizes the box; the bar lies over the area inside it.
  fw::Div wrapper;
  wrapper.style() = style;
  wrapper.style().position = wrapper.style().position.value_or(fw::layout::Position::Relative);
  return std::move(wrapper)
      .child(std::move(scroller))
      .child(Scrollbar{handle, fw::child_id(id, "scrollbar"), std::nullopt, 0});
}

}  // namespace vorl::components
