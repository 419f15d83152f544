#pragma once
// Spring scrolling: one critically damped spring per app that moves one scroll handle along one
// axis towards a target (with a held mode for keys that stay down and a constant-velocity mode
// for auto-scroll), a timed two-axis wheel animation, the smooth wheel listener and keyboard
// scrolling. Records are matched by the handle's bounds, not by the handle object. Every step
// reads the animation clock. UI thread only.

#include <cstdint>
#include <optional>

#include "framework/app/app.h"
#include "framework/element/div.h"
#include "framework/window/focus.h"
#include "framework/window/scroll.h"
#include "framework/window/window.h"

namespace vorl::components {

// The axes the functions below take.
inline constexpr std::uint8_t kVerticalAxis = 0;
inline constexpr std::uint8_t kHorizontalAxis = 1;
inline constexpr float kDefaultStiffness = 24.0f;
inline constexpr float kWheelStiffness = 16.0f;
inline constexpr float kKeyHoldSpeed = 1500.0f;

enum class SpringMode : std::uint8_t { Free, Seeking };

struct SpringScroll {
  SpringMode mode = SpringMode::Free;
  float target = 0;
  std::optional<float> auto_velocity;  // px/s, signed
  std::optional<fw::Instant> hold_start;
  fw::Instant hold_refreshed{};
  float hold_direction = 1;
  float hold_speed = 0;
  std::optional<fw::Instant> last_frame;
  fw::ScrollHandle handle;
  fw::Bounds handle_bounds;
  std::optional<fw::EntityId> notify;
  float velocity = 0;
  float stiffness = kDefaultStiffness;
  std::uint8_t axis = 0;  // 0 vertical, 1 horizontal
};

struct WheelAnimation {
  fw::Bounds handle_bounds;
  fw::Point start, end;
  fw::Point tangent;  // offset units per whole duration
  std::optional<fw::EntityId> notify;
  fw::ScrollHandle handle;
  fw::Instant start_time{}, last_frame{};
  float duration = 0;  // seconds
};

// The app's records (one spring, one wheel animation) and their frame-requested flags.
struct ScrollAnimations {
  std::optional<SpringScroll> spring;
  std::optional<WheelAnimation> wheel;
  bool spring_frame_requested = false;
  bool wheel_frame_requested = false;
};
ScrollAnimations& scroll_animations(fw::App& app);

// Positions run from 0 (start of the content) to max along the axis.
float scroll_position(const fw::ScrollHandle& handle, std::uint8_t axis);
void set_scroll_position(const fw::ScrollHandle& handle, std::uint8_t axis, float position);
float scroll_max(const fw::ScrollHandle& handle, std::uint8_t axis);

void spring_scroll_by(fw::Window& window, fw::App& app, const fw::ScrollHandle& handle,
                      std::uint8_t axis, float delta, float stiffness,
                      std::optional<fw::EntityId> view);
void spring_scroll_to(fw::Window& window, fw::App& app, const fw::ScrollHandle& handle,
                      std::uint8_t axis, float position, std::optional<fw::EntityId> view);
void spring_scroll_held(fw::Window& window, fw::App& app, const fw::ScrollHandle& handle,
                        std::uint8_t axis, float direction, float speed,
                        std::optional<fw::EntityId> view);
void set_auto_scroll(fw::Window& window, fw::App& app, const fw::ScrollHandle& handle,
                     std::uint8_t axis, std::optional<float> velocity,
                     std::optional<fw::EntityId> view);
float spring_scroll_target(fw::App& app, const fw::ScrollHandle& handle, std::uint8_t axis);
void cancel_spring_scroll(fw::App& app, const fw::ScrollHandle& handle);
void end_spring_scroll_hold(fw::App& app, const fw::ScrollHandle& handle);
void cancel_wheel_animation(fw::App& app, const fw::ScrollHandle& handle);

// The exact critically damped motion of position `p` with `velocity` towards `target` over dt;
// settled (snapped onto the target, velocity 0) when slower than 20 px/s within half a pixel.
struct SpringStep {
  float position = 0;
  float velocity = 0;
  bool settled = false;
};
SpringStep critically_damped_step(float p, float target, float velocity, float omega, float dt,
                                  float max);

// The hold's factor after `held` seconds: 60 % at once, full after 0.3 s on a smoothstep.
float hold_factor(float held);

// One animation frame of the spring / the wheel animation (the framework runs them before the
// frame renders, while a frame was asked for).
void spring_frame_step(fw::Window& window, fw::App& app);
void wheel_animation_step(fw::Window& window, fw::App& app);

// Adds the offset recorder and the smooth wheel listener to a scrollable div; axis mode 0
// vertical, 1 horizontal, other both. The view rendering now is the one marked after steps.
fw::Div attach_spring_scroll(fw::Div element, const fw::ScrollHandle& handle,
                             std::uint8_t axis_mode, fw::Window& window);

// Keyboard scrolling (arrows, Page Up/Down, Space with the area's own focus, Home, End): key-down
// and key-up listeners in the bubble phase.
fw::Div attach_keyboard_scrolling(fw::Div element, const fw::ScrollHandle& handle,
                                  std::uint8_t axis, std::optional<fw::FocusHandle> own_focus,
                                  fw::Window& window);

}  // namespace vorl::components
