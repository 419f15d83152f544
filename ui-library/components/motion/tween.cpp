/*
 * Keeps animation state between renders and turns it into values for the frame being drawn. Both
 * use_tween forms go through run_tween, which retargets the stored tween, samples it at one
 * instant and requests another frame while it moves. Settle timers take another route: a spawned
 * task sleeps until the animation clock reaches a deadline, then notifies the view. The collapse
 * helpers combine a progress value with a height measured in prepaint, so what one frame measures
 * shapes a later render.
 */
#include "ui-library/components/motion/tween.h"

#include <algorithm>
#include <cmath>

#include "framework/animation/clock.h"
#include "framework/element/div.h"
#include "ui-library/components/motion/easing.h"
#include "ui-library/components/motion/mod.h"

namespace vorl::motion {
namespace {

using namespace std::chrono_literals;

bool same_targets(const std::vector<float>& a, std::span<const float> b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!(a[i] == b[i])) return false;  // NaN never equals
  }
  return true;
}

// The eased share of the way from `from` to `to` at `at`; none while at rest on `to`.
std::optional<float> tween_progress(const Tween& tween, fw::Instant at) {
  if (!tween.started || tween.duration == fw::Duration::zero()) return std::nullopt;
  // An instant before the start counts as zero elapsed rather than giving a negative share.
  float elapsed = at < *tween.started ? 0 : fw::seconds_between(*tween.started, at);
  float p = elapsed / std::chrono::duration<float>(tween.duration).count();
  // At the end the caller takes `to` itself, so the resting value carries no rounding error from
  // the interpolation. 50 ms of 200 ms gives p = 0.25; 200 ms ends the tween.
  if (p >= 1) return std::nullopt;
  return ease_out_default(p);
}

float value_at(const Tween& tween, std::size_t i, float e) {
  return tween.from[i] + (tween.to[i] - tween.from[i]) * e;
}

std::vector<float> values_at(const Tween& tween, std::optional<float> e) {
  if (!e) return tween.to;
  std::vector<float> values(std::min(tween.from.size(), tween.to.size()));
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = value_at(tween, i, *e);
  return values;
}

// Moves the tween entity under `id` on to `targets` and gives `sample(tween, progress)`.
template <class Sample>
auto run_tween(const fw::ElementId& id, std::span<const float> targets, fw::Duration duration,
               fw::Window& window, fw::App& app, Sample&& sample) {
  const bool allowed = motion_allowed(app);
  const fw::Instant now = fw::animation_now(app);
  // At rest on the first targets: there is nothing to ease from yet.
  const fw::Entity<Tween> entity =
      window.with_keyed_state<Tween>(id, app, [&](fw::Context<Tween>&) {
        std::vector<float> first(targets.begin(), targets.end());
        return Tween{first, first, duration, std::nullopt};
      });
  auto [out, running] = entity.update(app, [&](Tween& tween, fw::Context<Tween>&) {
    if (!same_targets(tween.to, targets)) {
      // The value on screen becomes the new start, so it must be read before `to` is overwritten.
      // A tween at 0.5 on its way from 0 to 1 that is sent back to 0 runs from 0.5 to 0 over the
      // full duration.
      std::vector<float> current = values_at(tween, tween_progress(tween, now));
      if (current.size() == targets.size()) {
        tween.from = std::move(current);
      } else {
        // A different number of values has no counterpart to ease from, so both ends become the
        // targets and the values jump.
        tween.from.assign(targets.begin(), targets.end());
      }
      tween.to.assign(targets.begin(), targets.end());
      tween.duration = duration;
      tween.started =
          duration != fw::Duration::zero() && allowed ? std::optional(now) : std::nullopt;
    }
    // Also ends a tween that was under way when motion was turned off; it then samples as resting
    // on `to`.
    if (!allowed) tween.started.reset();
    const std::optional<float> e = tween_progress(tween, now);
    return std::pair(sample(tween, e), e.has_value());
  });
  // With the clock paused the next frame would show the same values, so none is requested.
  if (running && !fw::animation_paused(app)) window.request_animation_frame();
  // A structured binding is not moved implicitly on return, so without std::move the result would
  // be copied.
  return std::move(out);
}

// Runs `measured(bounds)` in prepaint with the child's bounds, then the child's own phases.
class MeasureElement final : public fw::Element {
 public:
  MeasureElement(fw::AnyElement child, std::move_only_function<void(const fw::Bounds&)> measured)
      : child_(std::move(child)), measured_(std::move(measured)) {}
  fw::layout::NodeId request_layout(fw::Window& window, fw::App& app) override {
    return child_.request_layout(window, app);
  }
  void prepaint(const fw::Bounds& bounds, fw::Window& window, fw::App& app) override {
    measured_(bounds);
    child_.prepaint(window, app);
  }
  void paint(const fw::Bounds&, fw::Window& window, fw::App& app) override {
    child_.paint(window, app);
  }

 private:
  fw::AnyElement child_;
  std::move_only_function<void(const fw::Bounds&)> measured_;
};

}  // namespace

TweenSample sample_tween(const Tween& tween, fw::Instant at) {
  const std::optional<float> e = tween_progress(tween, at);
  return {values_at(tween, e), e.has_value()};
}

std::vector<float> use_tween(const fw::ElementId& id, std::span<const float> targets,
                             fw::Duration duration, fw::Window& window, fw::App& app) {
  return run_tween(id, targets, duration, window, app, values_at);
}

float use_tween(const fw::ElementId& id, float target, fw::Duration duration, fw::Window& window,
                fw::App& app) {
  return run_tween(id, std::span(&target, 1), duration, window, app,
                   [](const Tween& tween, std::optional<float> e) {
                     return e ? value_at(tween, 0, *e) : tween.to[0];
                   });
}

fw::Task<bool> wait_until_settled(fw::AsyncApp cx, std::weak_ptr<const void> window,
                                  fw::Instant deadline) {
  for (;;) {
    if (window.expired()) co_return false;
    auto left =
        cx.update([&](fw::App& app) { return fw::animation_real_time_until(app, deadline); });
    if (!left || window.expired()) co_return false;
    // There is no remaining time to sleep for while the clock is paused, so it polls. After either
    // sleep the loop asks again, since the clock may have been paused meanwhile.
    if (!*left) {
      co_await cx.foreground().timer(100ms);
    } else if (**left == fw::Duration::zero()) {
      co_return true;
    } else {
      co_await cx.foreground().timer(**left);
    }
  }
}

void notify_view_when_settled(fw::Window& window, fw::App& app, fw::Instant deadline,
                              std::move_only_function<void()> settled) {
  std::weak_ptr<const void> alive = window.lifetime();
  std::optional<fw::EntityId> view = window.current_view();
  fw::Window* target = &window;
  auto settled_ptr = std::make_shared<std::move_only_function<void()>>(std::move(settled));
  app.spawn([alive, view, target, deadline, settled_ptr](fw::AsyncApp cx) -> fw::Task<void> {
       bool done = co_await wait_until_settled(cx, alive, deadline);
       if (!done) co_return;
       (void)cx.update([&](fw::App& a) {
         // The raw window pointer is used only past this check, as the window may have gone since
         // the wait ended.
         if (alive.expired()) return;
         // Runs ahead of the notification, so state it clears, such as the settle timer's cell, is
         // ready before the view renders again.
         if (*settled_ptr) (*settled_ptr)();
         if (view) {
           a.notify(*view);
         } else {
           target->refresh();
         }
       });
     })
      .detach();
}

void use_settle_timer(const fw::ElementId& id, fw::Instant deadline, fw::Window& window,
                      fw::App& app) {
  using Cell = std::shared_ptr<std::optional<fw::Instant>>;
  Cell cell = window.with_element_state<Cell>(id, [](std::optional<Cell> existing, fw::Window&) {
    Cell c = existing ? *existing : std::make_shared<std::optional<fw::Instant>>();
    return std::pair(c, c);
  });
  // A later deadline waits for the pending one: with 100 pending, 150 starts nothing, and the
  // render after 100 can ask again. An earlier 80 starts a second task, and the one for 100 does
  // not clear the cell while it holds 80.
  if (*cell && deadline >= **cell) return;
  *cell = deadline;
  notify_view_when_settled(window, app, deadline, [cell, deadline] {
    if (*cell == deadline) cell->reset();
  });
}

void set_collapse_height(const fw::Entity<CollapseHeight>& entity,
                         std::span<const fw::Bounds> children, fw::App& app) {
  if (children.empty()) return;
  float height = children.front().size.height;
  entity.update(app, [&](CollapseHeight& c, fw::Context<CollapseHeight>& cx) {
    // Without this check each prepaint would notify, and each notification would bring another
    // render.
    if (c.height == height) return;
    c.height = height;
    cx.notify();
  });
}

fw::AnyElement collapsible_content(const fw::ElementId& id, bool open, fw::AnyElement content,
                                   fw::Window& window, fw::App& app) {
  const float target = open ? 1.0f : 0.0f;
  float progress =
      use_tween(fw::child_id(id, "progress"), std::span(&target, 1), 200ms, window, app).front();
  return collapsible_clip(id, progress, std::move(content), window, app);
}

fw::AnyElement collapsible_clip(const fw::ElementId& id, float progress, fw::AnyElement content,
                                fw::Window& window, fw::App& app) {
  auto height = window.with_keyed_state<CollapseHeight>(
      fw::child_id(id, "height"), app,
      [](fw::Context<CollapseHeight>&) { return CollapseHeight{}; });
  std::optional<float> measured = height.read(app).height;
  fw::Div clip;
  clip.id(id);
  clip.style().overflow_x = fw::layout::Overflow::Hidden;
  clip.style().overflow_y = fw::layout::Overflow::Hidden;
  // Before the first measurement the height counts as 0. At progress 0.5 with 120 px measured the
  // clip is 60 px; at 1 no height is set and the content sizes it.
  if (progress < 1) clip.style().height = fw::layout::px(progress * measured.value_or(0));
  fw::AnyElement measured_content(
      MeasureElement(std::move(content), [height, &app](const fw::Bounds& b) {
        set_collapse_height(height, std::span(&b, 1), app);
      }));
  return std::move(clip).child(std::move(measured_content));
}

}  // namespace vorl::motion
