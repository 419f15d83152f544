#pragma once
// Placement and layers: the anchored element, which puts its content at a point and keeps it
// inside the window, and the deferred element, which keeps its place in layout but is drawn (and
// hit-tested) above the rest of the window.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "framework/element/element.h"
#include "framework/style/styled.h"
#include "framework/window/window.h"

namespace fw {

// The reference point of the anchored content, by its code: 0 top-left, 1 top-right, 2
// bottom-left, 3 bottom-right, 4 middle of the top edge, 5 middle of the bottom edge, 6 middle of
// the left edge, 7 middle of the right edge.
enum class AnchorCorner : std::uint8_t {
  TopLeft = 0,
  TopRight,
  BottomLeft,
  BottomRight,
  TopCenter,
  BottomCenter,
  LeftCenter,
  RightCenter
};

// The corner of a code 0–7; none for other codes.
std::optional<AnchorCorner> anchor_corner_from_code(int code);

// Where `corner` lies on a box of `size` at the origin.
Point corner_point(AnchorCorner corner, Size size);

// The origin for content of `size` whose `corner` sits on `anchor` moved by `offset`, shifted (not
// flipped) to stay `margin` px inside `window`; content larger than the room left sits at the
// margin.
Point anchored_origin(Point anchor, AnchorCorner corner, Point offset, Size size, Size window,
                      float margin);

// The content is laid out on its own in the window's room, with its reference corner on the
// anchor: a window point, or without one the anchored element's own laid-out position (it is a
// zero-size box, absolutely positioned by its style).
class Anchored final : public Element, public Styled<Anchored> {
 public:
  Anchored();

  Anchored&& position(Point window_point) && {
    return (position_ = window_point, std::move(*this));
  }
  Anchored&& anchor(AnchorCorner corner) && { return (corner_ = corner, std::move(*this)); }
  Anchored&& offset(Point offset) && { return (offset_ = offset, std::move(*this)); }
  // The margin kept inside the window (8 px by default); none: no fitting.
  Anchored&& fit_margin(std::optional<float> margin) && {
    return (margin_ = margin, std::move(*this));
  }
  Anchored&& child(AnyElement child) && {
    children_.push_back(std::move(child));
    return std::move(*this);
  }
  // Told the content's laid-out size every frame.
  Anchored&& on_content_size(std::move_only_function<void(Size, Window&, App&)> f) && {
    return (on_size_ = std::move(f), std::move(*this));
  }

  layout::NodeId request_layout(Window& window, App& app) override;
  void prepaint(const Bounds& bounds, Window& window, App& app) override;
  void paint(const Bounds& bounds, Window& window, App& app) override;

 private:
  friend class Styled<Anchored>;
  StyleRefinement& style_refinement() { return refinement_; }

  StyleRefinement refinement_;
  std::optional<Point> position_;
  AnchorCorner corner_ = AnchorCorner::TopLeft;
  Point offset_;
  std::optional<float> margin_ = 8.0f;
  std::vector<AnyElement> children_;
  std::move_only_function<void(Size, Window&, App&)> on_size_;
  Point shift_;
};

inline Anchored anchored() { return Anchored(); }

// Keeps `child`'s place in layout; the child is prepainted and painted after the rest of the
// window, a higher priority later (on top), and hit-tested in that order.
class Deferred final : public Element {
 public:
  Deferred(AnyElement child, std::int32_t priority)
      : child_(std::move(child)), priority_(priority) {}

  layout::NodeId request_layout(Window& window, App& app) override;
  void prepaint(const Bounds&, Window& window, App&) override {
    window.defer_draw(std::move(child_), priority_);
  }

 private:
  AnyElement child_;
  std::int32_t priority_;
};

inline Deferred deferred(AnyElement child, std::int32_t priority) {
  return Deferred(std::move(child), priority);
}

}  // namespace fw
