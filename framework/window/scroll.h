#pragma once
// Scroll handles: the offset of a scrolling element, shared between the element (which keeps it
// in range and applies it) and whoever wants to read or move it. The offset is zero or negative
// while scrolled towards the end; in a right-to-left area the horizontal offset runs 0 → +max.
// A write takes effect in the next layout of the element (kept in range there).

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "framework/geometry/geometry.h"

namespace fw {

class ScrollHandle {
 public:
  ScrollHandle() : state_(std::make_shared<State>()) {}

  Point offset() const { return state_->offset; }
  void set_offset(Point offset) { state_->offset = offset; }
  // The scrolling element's bounds as last laid out (window coordinates).
  Bounds bounds() const { return state_->bounds; }
  // How far each axis can scroll (≥ 0).
  Size max_offset() const { return state_->max_offset; }
  bool rtl() const { return state_->rtl; }
  // The bounds of the element's children as last laid out (unscrolled, window coordinates).
  const std::vector<Bounds>& child_bounds() const { return state_->children; }
  // Brings child `index` into view at the next layout.
  void scroll_to_child(std::size_t index) { state_->reveal_child = index; }

  friend bool operator==(const ScrollHandle& a, const ScrollHandle& b) {
    return a.state_ == b.state_;
  }

  // Used by the scrolling element.
  struct State {
    Point offset;
    Bounds bounds;
    Size max_offset;
    bool rtl = false;
    std::vector<Bounds> children;
    std::optional<std::size_t> reveal_child;
  };
  State& state() const { return *state_; }

 private:
  std::shared_ptr<State> state_;
};

// Keeps `offset` in range: y in [−max, 0], x in [−max, 0] or, right to left, [0, max].
inline Point clamp_scroll_offset(Point offset, Size max, bool rtl) {
  float x = rtl ? std::clamp(offset.x, 0.0f, max.width) : std::clamp(offset.x, -max.width, 0.0f);
  return {x, std::clamp(offset.y, -max.height, 0.0f)};
}

}  // namespace fw
