#pragma once
// Layer animation records: what an animated element hands its window each time it is laid out,
// and what paint samples when the scene is presented. Five output channels, each a motion track
// with its stored target: 0 translation (x, y), 1 scale, 2 rotation (radians), 3 opacity, 4 the
// strength of the optional paint effect (scalar channels use x).

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "framework/animation/motion_track.h"
#include "framework/element/element_id.h"
#include "framework/geometry/geometry.h"
#include "framework/scene/scene.h"
#include "framework/window/scroll.h"

namespace fw {

inline constexpr std::size_t kLayerChannels = 5;

// A colour remap towards the active colours at the effect's strength.
struct LayerEffect {
  std::vector<ColorPair> colors;
};

// A channel whose value paint takes from elsewhere; the element does not animate it.
struct ChannelBinding {
  enum class Source : std::uint8_t { Track, ScrollProgress, DragOffset };
  Source source = Source::Track;
  MotionTrack track;                   // Track: sampled at paint
  std::optional<ScrollHandle> scroll;  // ScrollProgress: 0 at the start, 1 at the end
  bool vertical = true;                // ScrollProgress: the axis
  GlobalElementId element;             // DragOffset: the element whose offset it is
  std::function<Vec2(Vec2)> map;       // applied to the source value, when set
};

struct LayerAnimation {
  std::array<MotionTrack, kLayerChannels> tracks{};
  std::array<Vec2, kLayerChannels> targets{Vec2{0, 0}, Vec2{1, 0}, Vec2{0, 0}, Vec2{1, 0},
                                           Vec2{0, 0}};
  Point origin{0.5f, 0.5f};  // fractions of the element's size
  std::optional<LayerEffect> effect;
  std::array<std::shared_ptr<const ChannelBinding>, kLayerChannels> bindings{};
  // Its tracks follow where the element is drawn (a layout animation): a view holding it is not
  // replayed moved, it draws anew.
  bool placed = false;
};

// The six values as paint uses them (opacity and effect not yet clamped).
struct LayerValues {
  float x = 0, y = 0, scale = 1, rotate = 0, opacity = 1, effect = 0;
  friend bool operator==(const LayerValues&, const LayerValues&) = default;
};

// The layer's transform about its origin within `bounds`: translate, then scale and rotate about
// the origin.
Transform layer_transform(const LayerValues& values, const Bounds& bounds, Point origin);

}  // namespace fw
