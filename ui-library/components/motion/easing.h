#pragma once
// Easing curves and the closed-form damped spring. Progress and times are 32-bit floats; times
// in seconds. The four parametric callbacks have the framework's `EasingCallback` shape, so a
// motion track carries them with their four parameters.

#include <array>

namespace vorl::motion {

// The smallest positive step of a 32-bit float above 1 (keeps divisions by a duration finite).
inline constexpr float kFloatEpsilon = 1.1920929e-7f;

float linear(float p);
// cubic-bezier(0, 0, 0.2, 1).
float ease_out_default(float p);
// 4p³ below one half, 1 − (2(1 − p))³ / 2 above; no clamping.
float ease_in_out_cubic(float p);
// 1 − (1 − p)⁴; no clamping.
float ease_out_quart(float p);

// The eased progress of cubic-bezier(x1, y1, x2, y2) at t: 0 at t ≤ 0, 1 at t ≥ 1, otherwise up
// to 8 Newton steps on x, stopping when close enough or when the slope vanishes.
float solve_cubic_bezier_easing(float x1, float y1, float x2, float y2, float t);

enum class StepJump : unsigned { JumpStart = 0, JumpEnd = 1, JumpBoth = 2, JumpNone = 3 };

// Parametric callbacks: (parameters, elapsed seconds within the cycle, duration) → progress.
// steps: (count, jump position); bezier: (x1, y1, x2, y2); spring: (ω, ζ, initial velocity, –);
// decay: (rate, –, –, –).
float steps_progress(const std::array<float, 4>& params, float elapsed, float duration);
float bezier_progress(const std::array<float, 4>& params, float elapsed, float duration);
float spring_progress(const std::array<float, 4>& params, float elapsed, float duration);
float decay_progress(const std::array<float, 4>& params, float elapsed, float duration);

// A damped oscillator's displacement from its target (starting at −1) and velocity at t.
struct SpringState {
  float displacement = 0;
  float velocity = 0;
};
SpringState spring_state_at(float omega, float zeta, float initial_velocity, float t);

// ω and ζ of a spring with a response (seconds per period) and a bounce.
struct SpringParams {
  float omega = 0;
  float zeta = 1;
};
SpringParams spring_params(float response, float bounce);

// Seconds until the spring comes to rest (at most 10).
float spring_settle_time(float omega, float zeta, float initial_velocity);

}  // namespace vorl::motion
