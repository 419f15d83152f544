#pragma once
// Element-state building blocks that components call from their render functions: tweens (a
// list of numbers easing towards targets), settle timers (a view renders again once an animation
// has had time to finish) and collapse heights (the measured height of collapsible content).
// UI thread only; all timing on the animation clock.

#include <optional>
#include <span>
#include <vector>

#include "framework/app/app.h"
#include "framework/async/task.h"
#include "framework/element/element.h"
#include "framework/window/window.h"

namespace vorl::motion {

struct Tween {
  std::vector<float> from, to;
  fw::Duration duration{};
  std::optional<fw::Instant> started;  // none: at rest on `to`
};

// The values of a tween at `at`, and whether it still runs.
struct TweenSample {
  std::vector<float> values;
  bool running = false;
};
TweenSample sample_tween(const Tween& tween, fw::Instant at);

// The current values of the tween under `id`, eased (`ease_out_default`) towards `targets` over
// `duration`; the first call gives the targets. Asks for a frame while it runs.
std::vector<float> use_tween(const fw::ElementId& id, std::span<const float> targets,
                             fw::Duration duration, fw::Window& window, fw::App& app);
// The same for one number, without a list for the result.
float use_tween(const fw::ElementId& id, float target, fw::Duration duration, fw::Window& window,
                fw::App& app);

// Completes with true once the animation clock reaches `deadline` (polling every 100 ms while
// it is paused), or false when the window (`window`, its lifetime token) or the app is gone.
fw::Task<bool> wait_until_settled(fw::AsyncApp cx, std::weak_ptr<const void> window,
                                  fw::Instant deadline);

// Renders the current view again once the animation clock reaches `deadline`; at most one timer
// per element is pending, for the earliest deadline.
void use_settle_timer(const fw::ElementId& id, fw::Instant deadline, fw::Window& window,
                      fw::App& app);

// Once the animation clock reaches `deadline`, runs `settled` and notifies the current view so it
// renders again (the task that presence and settle timers share); nothing when the window goes.
void notify_view_when_settled(fw::Window& window, fw::App& app, fw::Instant deadline,
                              std::move_only_function<void()> settled = nullptr);

struct CollapseHeight {
  std::optional<float> height;
};

// Stores the first child's height and notifies when it changes; no children keep the stored one.
void set_collapse_height(const fw::Entity<CollapseHeight>& entity,
                         std::span<const fw::Bounds> children, fw::App& app);

// Collapsible content: clipped to progress × measured height while its 200 ms "progress" tween
// runs below 1, natural height at 1.
fw::AnyElement collapsible_content(const fw::ElementId& id, bool open, fw::AnyElement content,
                                   fw::Window& window, fw::App& app);

// The clip of `collapsible_content` for a caller that runs the tween itself (it needs the
// progress, say to drop the content at 0): `content` clipped to progress × the height measured
// under (`id`, "height"), natural height at 1.
fw::AnyElement collapsible_clip(const fw::ElementId& id, float progress, fw::AnyElement content,
                                fw::Window& window, fw::App& app);

}  // namespace vorl::motion
