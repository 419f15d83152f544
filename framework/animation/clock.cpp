/*
 * Derives the animation time on demand from one AnimationClock held per App: the animation time at
 * the last re-base plus the executor time since then, multiplied by the speed. Nothing ticks;
 * readers compute it, and a speed change moves both bases together.
 */
#include "framework/animation/clock.h"

namespace fw {
namespace {

struct AnimationClock {
  bool based = false;
  Instant real_base{};       // executor time of the last re-base
  Instant animation_base{};  // animation time then
  float speed = 1;
};

AnimationClock& clock_of(App& app) {
  auto& c = app.global_or_default<AnimationClock>();
  // First use anchors both bases to the same executor time, so the two clocks agree until the
  // speed first changes.
  if (!c.based) {
    c.based = true;
    c.real_base = app.now();
    c.animation_base = c.real_base;
  }
  return c;
}

Instant now_of(const AnimationClock& c, Instant real) {
  if (c.speed <= 0) return c.animation_base;
  auto elapsed = std::chrono::duration<double, std::nano>(real - c.real_base).count();
  return c.animation_base + Duration(static_cast<Duration::rep>(elapsed * c.speed));
}

}  // namespace

Instant animation_now(App& app) { return now_of(clock_of(app), app.now()); }

float animation_speed(App& app) { return clock_of(app).speed; }

bool animation_paused(App& app) { return clock_of(app).speed <= 0; }

void set_animation_speed(App& app, float speed) {
  auto& c = clock_of(app);
  Instant real = app.now();
  // Must run before real_base and speed are overwritten: the time elapsed so far counts at the old
  // speed. 100 ms at speed 1, then 100 ms at speed 2, gives 300 ms.
  c.animation_base = now_of(c, real);
  c.real_base = real;
  c.speed = speed;
}

std::optional<Duration> animation_real_time_until(App& app, Instant at) {
  auto& c = clock_of(app);
  if (c.speed <= 0) return std::nullopt;
  Instant now = now_of(c, app.now());
  if (at <= now) return Duration::zero();
  auto left = at - now;
  if (c.speed == 1) return left;
  return Duration(static_cast<Duration::rep>(static_cast<double>(left.count()) / c.speed));
}

}  // namespace fw
