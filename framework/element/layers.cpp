/*
 * Puts floating content at its place over the window. For anchored content, layout sees an empty
 * box; prepaint lays out the children on their own, turns anchor, corner, offset and margin into
 * one shift, and stores it. Paint draws under that stored shift, so it has to come after prepaint
 * in the same frame.
 */
#include "framework/element/layers.h"

#include <algorithm>

namespace fw {

std::optional<AnchorCorner> anchor_corner_from_code(int code) {
  // Checked before the cast, since the enum is one byte wide: 256 would otherwise turn into
  // TopLeft.
  if (code < 0 || code > 7) return std::nullopt;
  return static_cast<AnchorCorner>(code);
}

Point corner_point(AnchorCorner corner, Size s) {
  switch (corner) {
    case AnchorCorner::TopLeft:
      return {0, 0};
    case AnchorCorner::TopRight:
      return {s.width, 0};
    case AnchorCorner::BottomLeft:
      return {0, s.height};
    case AnchorCorner::BottomRight:
      return {s.width, s.height};
    case AnchorCorner::TopCenter:
      return {s.width / 2, 0};
    case AnchorCorner::BottomCenter:
      return {s.width / 2, s.height};
    case AnchorCorner::LeftCenter:
      return {0, s.height / 2};
    case AnchorCorner::RightCenter:
      return {s.width, s.height / 2};
  }
  return {};
}

Point anchored_origin(Point anchor, AnchorCorner corner, Point offset, Size size, Size window,
                      float margin) {
  // A BottomRight corner on anchor (300, 200) with no offset puts a 100 by 50 box at (200, 150).
  Point origin = anchor + offset - corner_point(corner, size);
  auto fit = [margin](float at, float extent, float room) {
    // Also keeps the clamp's lower bound from passing its upper one, which std::clamp does not
    // allow. With room 200 and margin 8, an extent of 100 wanted at 150 lands at 92, while an
    // extent of 190 lands at 8.
    if (extent > room - 2 * margin) return margin;
    return std::clamp(at, margin, room - margin - extent);
  };
  return {fit(origin.x, size.width, window.width), fit(origin.y, size.height, window.height)};
}

Anchored::Anchored() {
  refinement_.position = layout::Position::Absolute;
  refinement_.width = px(0);
  refinement_.height = px(0);
}

// What floats over the window (a menu, a tooltip) is drawn wherever its owner lies.
layout::NodeId Deferred::request_layout(Window& window, App& app) {
  window.hold_prepaint();
  return child_.request_layout(window, app);
}

layout::NodeId Anchored::request_layout(Window& window, App&) {
  // The node gets no children, so their size never reaches the surrounding layout.
  return window.request_layout(to_style(refinement_), {});
}

void Anchored::prepaint(const Bounds& bounds, Window& window, App& app) {
  Size viewport = window.viewport_size();
  layout::AvailableSize room{layout::AvailableSpace::definite(viewport.width),
                             layout::AvailableSpace::definite(viewport.height)};
  Size content;
  Point content_origin = bounds.origin;
  // The children share one origin and overlap rather than stack: 100 by 20 and 60 by 50 give a
  // content size of 100 by 50.
  for (auto& c : children_) {
    // Laid out at the anchor first; the shift below moves it to its place.
    c.layout_as_root(bounds.origin, room, window, app);
    Bounds b = c.bounds(window);
    content.width = std::max(content.width, b.size.width);
    content.height = std::max(content.height, b.size.height);
  }
  Point anchor = position_ ? *position_ : bounds.origin;
  Point origin = margin_ ? anchored_origin(anchor, corner_, offset_, content, viewport, *margin_)
                         : anchor + offset_ - corner_point(corner_, content);
  // A difference, not a position, because the children already carry bounds that start at the
  // box's origin.
  shift_ = origin - content_origin;
  if (on_size_) on_size_(content, window, app);
  window.with_element_offset(shift_, [&] {
    for (auto& c : children_) c.prepaint(window, app);
  });
}

void Anchored::paint(const Bounds&, Window& window, App& app) {
  window.with_element_offset(shift_, [&] {
    for (auto& c : children_) c.paint(window, app);
  });
}

}  // namespace fw
