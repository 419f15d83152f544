/*
 * Shows a scrolling list of equal-height rows while building just those that meet the viewport.
 * request_layout reports the height of the whole content; prepaint turns the scroll offset into a
 * row range, has those rows built and places them; paint draws what prepaint left in built_ and
 * inner_, so it must come after it. The offset lives in state shared through a handle, which the
 * wheel handler and a reveal during row prepaint also change.
 */
#include "framework/element/uniform_list.h"

#include <algorithm>
#include <cmath>

namespace fw {
namespace {

// Resolves one padding side to pixels; an unset or Auto side counts as zero. A percent value is a
// fraction of the basis: 0.1 of 300 gives 30.
float side(const std::optional<Length>& l, float basis, float rem) {
  if (!l) return 0;
  switch (l->unit) {
    case Length::Unit::Px:
      return l->value;
    case Length::Unit::Rem:
      return l->value * rem;
    case Length::Unit::Percent:
      return l->value * basis;
    case Length::Unit::Auto:
      break;
  }
  return 0;
}

// Brings the row to reveal into view, then keeps the offset in range.
void settle(UniformListScroll& s, std::size_t count, float row_height) {
  float content = row_height * static_cast<float>(count);
  s.content_height = content;
  if (s.reveal && *s.reveal < count) {
    float top = row_height * static_cast<float>(*s.reveal);
    if (s.reveal_strategy == ScrollStrategy::Top) {
      s.offset = top;
    } else if (s.reveal_strategy == ScrollStrategy::Center) {
      // With 20 px rows and a 100 px viewport, row 10 gives 200 + 10 - 50 = 160, so it sits midway
      // in 160 to 260.
      s.offset = top + row_height / 2 - s.viewport_height / 2;
    } else if (top < s.offset) {
      s.offset = top;
    } else if (top + row_height > s.offset + s.viewport_height) {
      // Nearest aligns the row's bottom edge: row 7 of 20 px in a 100 px viewport at offset 0
      // moves it to 140 + 20 - 100 = 60.
      s.offset = top + row_height - s.viewport_height;
    }
  }
  // Cleared even when the index was out of range, so a stale request cannot fire after the list
  // grows.
  s.reveal.reset();
  // Also pulls the offset back when rows were removed or the viewport grew. The inner max keeps
  // the upper bound from falling below the lower one, which std::clamp requires.
  s.offset = std::clamp(s.offset, 0.0f, std::max(0.0f, content - s.viewport_height));
  if (row_height <= 0 || count == 0) {
    s.first_visible = s.end_visible = 0;
    return;
  }
  // Rounding outwards keeps partly visible rows: offset 30, rows of 20 and a viewport of 100 give
  // 1.5 and 6.5, hence rows 1 up to but not including 7.
  auto first = static_cast<std::size_t>(std::floor(s.offset / row_height));
  auto end = static_cast<std::size_t>(std::ceil((s.offset + s.viewport_height) / row_height));
  s.first_visible = std::min(first, count);
  s.end_visible = std::clamp(end, s.first_visible, count);
}

}  // namespace

// A negative or non-finite row height becomes 0, which settle answers with an empty row range.
UniformList::UniformList(ElementId id, std::size_t count, float row_height, RenderRows rows)
    : id_(std::move(id)),
      count_(count),
      row_height_(std::isfinite(row_height) ? std::max(row_height, 0.0f) : 0.0f),
      rows_(std::move(rows)) {
  refinement_.overflow_y = layout::Overflow::Scroll;
}

layout::NodeId UniformList::request_layout(Window& window, App&) {
  float content = row_height_ * static_cast<float>(count_);
  return window.request_measured_layout(to_style(refinement_),
                                        [content](layout::KnownSize known, layout::AvailableSize) {
                                          return Size{known.width.value_or(0), content};
                                        });
}

void UniformList::prepaint(const Bounds& bounds, Window& window, App& app) {
  Style style = to_style(refinement_);
  const auto& pad = style.layout.padding;
  const auto& border = style.layout.border;
  float rem = window.rem_size();
  float w = bounds.size.width;
  float left = side(pad.left, w, rem) + border.left;
  float right = side(pad.right, w, rem) + border.right;
  // Percentages on the top and bottom sides resolve against the width too, as in CSS.
  float top = side(pad.top, w, rem) + border.top;
  float bottom = side(pad.bottom, w, rem) + border.bottom;
  inner_ = {{bounds.origin.x + left, bounds.origin.y + top},
            {std::max(0.0f, w - left - right), std::max(0.0f, bounds.size.height - top - bottom)}};

  auto build = [&](UniformListScroll& s) {
    s.viewport_height = inner_.size.height;
    settle(s, count_, row_height_);
    if (s.end_visible > s.first_visible) {
      built_ = rows_(s.first_visible, s.end_visible, window, app);
    }
    // Returned by value, so the rows below are all placed from one offset even if the shared state
    // changes meanwhile.
    return s;
  };
  // Without a caller's handle the list keeps its own, so that the wheel can move it.
  UniformListScrollHandle handle =
      handle_ ? *handle_
              : window.with_element_state<UniformListScrollHandle>(
                    "scroll", [](std::optional<UniformListScrollHandle> kept, Window&) {
                      UniformListScrollHandle h = kept.value_or(UniformListScrollHandle{});
                      // Both copies point to the same scroll state, so a wheel move made through
                      // one is seen through the other.
                      return std::pair<UniformListScrollHandle, UniformListScrollHandle>(h, h);
                    });
  UniformListScroll scroll = build(*handle.state_);
  HitboxId hitbox = window.insert_hitbox(bounds, HitboxBehavior::Normal);
  auto view = window.current_view();
  window.on_mouse_event(
      [handle, view](const PlatformInput& input, DispatchPhase, Window& w, App&) {
        auto* wheel = std::get_if<ScrollWheelEvent>(&input);
        if (!wheel) return;
        auto& s = *handle.state_;
        float max = std::max(0.0f, s.content_height - s.viewport_height);
        // A positive delta moves towards the top: offset 50 with a delta of 20 px gives 30. The
        // limits come from the last layout.
        float next = std::clamp(s.offset - wheel->delta.pixels(w.line_height()).y, 0.0f, max);
        if (next == s.offset) return;
        s.offset = next;
        w.redraw_view(view);
      },
      hitbox, DispatchPhase::Bubble);
  // Keyboard focus moving onto a row reveals it: the rows see the list as a scrolling area.
  ScrollHandle area;
  auto& a = area.state();
  // The scroll area counts the other way: a list offset of 60 is a y of -60 here.
  a.offset = {0, -scroll.offset};
  a.bounds = inner_;
  a.max_offset = {0, std::max(0.0f, scroll.content_height - scroll.viewport_height)};
  window.with_content_mask(inner_, [&] {
    window.with_scroll_handle(area, [&] {
      for (std::size_t i = 0; i < built_.size(); ++i) {
        // i counts from the first built row. With offset 30 and rows of 20, row 1 starts 10 px
        // above the inner box and the mask cuts it.
        float y = inner_.origin.y + row_height_ * static_cast<float>(scroll.first_visible + i) -
                  scroll.offset;
        built_[i].layout_as_root({inner_.origin.x, y},
                                 {layout::AvailableSpace::definite(inner_.size.width),
                                  layout::AvailableSpace::definite(row_height_)},
                                 window, app);
        built_[i].prepaint(window, app);
      }
    });
  });
  // A row's prepaint may have moved the area. Rows keep their places for this pass; the next
  // prepaint clamps and uses the new offset.
  if (-a.offset.y != scroll.offset) handle.state_->offset = -a.offset.y;
}

void UniformList::paint(const Bounds&, Window& window, App& app) {
  window.with_content_mask(inner_, [&] {
    for (auto& row : built_) row.paint(window, app);
  });
}

}  // namespace fw
