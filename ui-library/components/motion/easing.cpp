#include "ui-library/components/motion/easing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace vorl::motion {

float linear(float p) { return p; }

float ease_out_default(float p) { return solve_cubic_bezier_easing(0, 0, 0.2f, 1, p); }

float ease_in_out_cubic(float p) {
  if (p < 0.5f) return 4 * p * p * p;
  float q = 2 * (1 - p);
  return 1 - q * q * q / 2;
}

float ease_out_quart(float p) {
  float q = 1 - p;
  return 1 - q * q * q * q;
}

float solve_cubic_bezier_easing(float x1, float y1, float x2, float y2, float t) {
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  float s = t;
  for (int i = 0; i < 8; ++i) {
    float u = 1 - s;
    float x = 3 * u * u * s * x1 + 3 * u * s * s * x2 + s * s * s;
    float err = x - t;
    if (std::abs(err) < 1e-5f) break;
    float slope = 3 * u * u * x1 + 6 * u * s * (x2 - x1) + 3 * s * s * (1 - x2);
    if (std::abs(slope) < 1e-6f) break;
    s = std::clamp(s - err / slope, 0.0f, 1.0f);
  }
  float u = 1 - s;
  return 3 * u * u * s * y1 + 3 * u * s * s * y2 + s * s * s;
}

float steps_progress(const std::array<float, 4>& params, float elapsed, float duration) {
  float p = std::clamp(elapsed / std::max(duration, kFloatEpsilon), 0.0f, 1.0f);
  if (p >= 1) return 1;
  float position = std::clamp(params[1], 0.0f, 255.0f);
  auto jump = static_cast<unsigned>(position);
  if (jump > 3) jump = 1;
  float count = params[0];
  std::uint32_t n = !(count > 0)             ? 0u
                    : count >= 4294967295.0f ? 4294967295u
                                             : static_cast<std::uint32_t>(count);
  auto n1 = static_cast<float>(std::max<std::uint32_t>(n, 1));
  float pd = p;
  switch (static_cast<StepJump>(jump)) {
    case StepJump::JumpStart:
      return std::ceil(pd * n1) / n1;
    case StepJump::JumpEnd:
      return std::floor(pd * n1) / n1;
    case StepJump::JumpBoth:
      return (std::floor(pd * n1) + 1) / (n1 + 1);
    case StepJump::JumpNone:
      if (n < 2) return p >= 1 ? 1.0f : 0.0f;
      return std::min(std::floor(pd * n1), n1 - 1) / (n1 - 1);
  }
  return std::floor(pd * n1) / n1;
}

float bezier_progress(const std::array<float, 4>& params, float elapsed, float duration) {
  return solve_cubic_bezier_easing(params[0], params[1], params[2], params[3],
                                   elapsed / std::max(duration, kFloatEpsilon));
}

SpringState spring_state_at(float omega, float zeta, float v0, float t) {
  t = std::max(t, 0.0f);
  if (std::abs(zeta - 1) < 0.001f) {
    float e = std::exp(-omega * t);
    float k = t * (v0 - omega) - 1;
    return {e * k, e * ((v0 - omega) - omega * k)};
  }
  if (zeta < 1) {
    float wd = omega * std::sqrt(1 - zeta * zeta);
    float b = (v0 - zeta * omega) / wd;
    float e = std::exp(-zeta * omega * t);
    float c = std::cos(wd * t), s = std::sin(wd * t);
    return {e * (b * s - c), e * ((wd * b + zeta * omega) * c - (b * zeta * omega - wd) * s)};
  }
  float ex = std::sqrt(zeta * zeta - 1);
  float r1 = -omega * (zeta - ex), r2 = -omega * (zeta + ex);
  float b = (v0 + r1) / (r2 - r1);
  float a = -1 - b;
  float e1 = std::exp(r1 * t), e2 = std::exp(r2 * t);
  return {b * e2 + a * e1, r2 * b * e2 + r1 * a * e1};
}

float spring_progress(const std::array<float, 4>& params, float elapsed, float duration) {
  if (elapsed >= duration) return 1;
  return 1 + spring_state_at(params[0], params[1], params[2], elapsed).displacement;
}

float decay_progress(const std::array<float, 4>& params, float elapsed, float duration) {
  float rate = params[0];
  return (1 - std::exp(-rate * elapsed)) / (1 - std::exp(-rate * duration));
}

SpringParams spring_params(float response, float bounce) {
  bounce = std::clamp(bounce, -0.99f, 0.95f);
  float omega = 2 * std::numbers::pi_v<float> / std::max(response, 0.001f);
  float zeta = bounce >= 0 ? 1 - bounce : 1 / (1 + bounce);
  return {omega, zeta};
}

float spring_settle_time(float omega, float zeta, float v0) {
  if (zeta < 1 && std::abs(zeta - 1) >= 0.001f) {
    float wd = omega * std::sqrt(1 - zeta * zeta);
    float b = (v0 - zeta * omega) / wd;
    float amplitude = std::sqrt(b * b + 1);
    return std::min(std::log(std::max(amplitude, 0.001f) / 0.001f) / (zeta * omega), 10.0f);
  }
  for (int i = 0;; ++i) {
    float t = static_cast<float>(i) / 240;
    if (t >= 10) return 10;
    auto s = spring_state_at(omega, zeta, v0, t);
    if (std::abs(s.displacement) < 0.001f && std::abs(s.velocity) < 0.001f * omega) return t;
  }
}

}  // namespace vorl::motion
