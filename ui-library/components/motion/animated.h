#pragma once
// The animated element: wraps one child and animates six visual values of it (translation,
// scale, rotation, opacity, paint-effect strength) towards the targets its owner gives on every
// render. Each render it updates its keyed state and hands five channel tracks to the window's
// layer animation, which samples them when presenting, so animation frames render no view. It
// also tracks hover and press (variants of the targets) and drags with momentum and snapping.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "framework/animation/layer.h"
#include "framework/element/element.h"
#include "ui-library/components/motion/gesture.h"
#include "ui-library/components/motion/transition.h"

namespace vorl::motion {

// x, y (pixels), scale, rotate (radians), opacity (0..1), effect (0..1).
struct MotionValues {
  float x = 0, y = 0, scale = 1, rotate = 0, opacity = 1, effect = 0;
  friend bool operator==(const MotionValues&, const MotionValues&) = default;
};
inline constexpr MotionValues kRestingLook{};

enum class ReducedMotionPolicy : std::uint8_t { Jump = 0, FadeOnly = 1, Animate = 2 };
enum class MotionProperty : std::uint8_t { X, Y, Scale, Rotate, Opacity };

struct Repeat {
  float iterations = 1;  // infinity repeats for ever
  bool alternate = false;
};

// A curve the driven property runs from its target to its target + 1.
struct OffsetCurve {
  fw::EasingFunction curve = nullptr;
  float duration = 1;
  MotionProperty property = MotionProperty::X;
  std::uint64_t key = 0;      // a new key starts the curve again
  bool synchronized = false;  // curves with the flag run in phase (one app-wide epoch)
};

struct DragConfig {
  std::uint8_t axis = 2;  // 0 vertical, 1 horizontal, 2 both
  Snap snap;
  std::optional<fw::Vec2> min, max;
};

using MotionVariant = std::function<MotionValues(MotionValues)>;

struct AnimatedElement {
  std::optional<fw::ElementId> id;
  fw::AnyElement child;
  MotionValues animate;
  std::optional<MotionValues> initial;
  std::optional<Transition> transition;
  float delay = 0;
  Repeat repeat;
  ReducedMotionPolicy policy = ReducedMotionPolicy::Jump;
  fw::Point origin{0.5f, 0.5f};
  std::optional<OffsetCurve> offset_curve;
  bool layout_animation = false;
  std::optional<std::string> layout_id;
  MotionVariant hover;
  float hover_delay = 0;
  MotionVariant press;
  std::optional<DragConfig> drag;
  std::optional<fw::LayerEffect> effect;
  std::array<std::shared_ptr<const fw::ChannelBinding>, fw::kLayerChannels> bindings{};
  // Keeps state only while away from `kRestingLook`: an element without state rests there, from
  // its first frame on, so one that never leaves it (a hover tint never hovered) keeps none. For
  // elements with no `initial`, listeners, curve, layout animation or bindings.
  bool rests_without_state = false;

  // Stops the program with "animated elements have an id" without an id.
  fw::AnyElement into_element() &&;
};

// A new element around `child`.
AnimatedElement animated(fw::ElementId id, fw::AnyElement child);

}  // namespace vorl::motion
