#include <gtest/gtest.h>

#include <cmath>

#include "ui-library/components/motion/easing.h"
#include "ui-library/components/motion/transition.h"

namespace vorl::motion {
namespace {

float bezier_oracle(float x1, float y1, float x2, float y2, float t) {
  auto bez = [](double a, double b, double s) {
    double u = 1 - s;
    return 3 * u * u * s * a + 3 * u * s * s * b + s * s * s;
  };
  double lo = 0, hi = 1;
  for (int i = 0; i < 60; ++i) {
    double mid = (lo + hi) / 2;
    (bez(x1, x2, mid) < t ? lo : hi) = mid;
  }
  return static_cast<float>(bez(y1, y2, (lo + hi) / 2));
}

TEST(Easing, CubicBezierMatchesBisection) {
  const float curves[][4] = {{0, 0, 0.2f, 1},  {0.4f, 0, 0.2f, 1}, {0.25f, 0.1f, 0.25f, 1},
                             {0.42f, 0, 1, 1}, {0, 0, 0.58f, 1},   {0.3f, 0.7f, 0.6f, 0.2f}};
  for (const auto& c : curves) {
    for (int i = 1; i < 100; ++i) {
      float t = i / 100.0f;
      EXPECT_NEAR(solve_cubic_bezier_easing(c[0], c[1], c[2], c[3], t),
                  bezier_oracle(c[0], c[1], c[2], c[3], t), 1e-4)
          << c[0] << " " << c[1] << " " << c[2] << " " << c[3] << " t " << t;
    }
    EXPECT_EQ(solve_cubic_bezier_easing(c[0], c[1], c[2], c[3], -0.5f), 0);
    EXPECT_EQ(solve_cubic_bezier_easing(c[0], c[1], c[2], c[3], 0), 0);
    EXPECT_EQ(solve_cubic_bezier_easing(c[0], c[1], c[2], c[3], 1), 1);
    EXPECT_EQ(solve_cubic_bezier_easing(c[0], c[1], c[2], c[3], 2), 1);
  }
  // Slope zero at s = t = 0.5 for x1 = x2 = 0.5 ... (x'(0.5) = 0 with x1 = 1, x2 = 0): no NaN.
  float flat = solve_cubic_bezier_easing(1, 0, 0, 1, 0.5f);
  EXPECT_TRUE(std::isfinite(flat));
  EXPECT_NEAR(flat, 0.5f, 1e-6);
}

// CSS steps(): the output at input progress p.
float css_steps(int n, StepJump jump, float p) {
  if (p >= 1) return 1;
  int steps = std::max(n, 1);
  switch (jump) {
    case StepJump::JumpStart:
      return std::ceil(p * steps) / steps;
    case StepJump::JumpEnd:
      return std::floor(p * steps) / steps;
    case StepJump::JumpBoth:
      return (std::floor(p * steps) + 1) / (steps + 1);
    case StepJump::JumpNone:
      if (steps < 2) return 0;
      return std::min(std::floor(p * steps), steps - 1.0f) / (steps - 1);
  }
  return 0;
}

TEST(Easing, StepsFollowCss) {
  for (int n : {0, 1, 3, 5}) {
    for (auto jump :
         {StepJump::JumpStart, StepJump::JumpEnd, StepJump::JumpBoth, StepJump::JumpNone}) {
      for (int i = 0; i <= 20; ++i) {
        float p = i / 20.0f;
        std::array<float, 4> params{static_cast<float>(n), static_cast<float>(jump), 0, 0};
        EXPECT_FLOAT_EQ(steps_progress(params, p * 2, 2), css_steps(n, jump, p))
            << "n " << n << " jump " << static_cast<int>(jump) << " p " << p;
      }
    }
  }
  // A jump position past the last counts as JumpEnd.
  EXPECT_FLOAT_EQ(steps_progress({4, 9, 0, 0}, 0.3f, 1), 0.25f);
}

// RK4 of x'' + 2ζωx' + ω²x = 0 from x = −1, v = v0.
std::pair<double, double> rk4(double w, double z, double v0, double t_end) {
  double x = -1, v = v0, dt = 1e-4;
  auto acc = [&](double xx, double vv) { return -2 * z * w * vv - w * w * xx; };
  for (double t = 0; t < t_end - 1e-12; t += dt) {
    double h = std::min(dt, t_end - t);
    double k1x = v, k1v = acc(x, v);
    double k2x = v + h / 2 * k1v, k2v = acc(x + h / 2 * k1x, v + h / 2 * k1v);
    double k3x = v + h / 2 * k2v, k3v = acc(x + h / 2 * k2x, v + h / 2 * k2v);
    double k4x = v + h * k3v, k4v = acc(x + h * k3x, v + h * k3v);
    x += h / 6 * (k1x + 2 * k2x + 2 * k3x + k4x);
    v += h / 6 * (k1v + 2 * k2v + 2 * k3v + k4v);
  }
  return {x, v};
}

TEST(Spring, ClosedFormMatchesIntegration) {
  struct Case {
    float omega, zeta, v0;
  } cases[] = {{12, 0.4f, 0}, {12, 1, 3}, {8, 2.5f, -2}, {20, 0.1f, 5}};
  for (const auto& c : cases) {
    for (float t = 0; t <= 2.0f; t += 0.25f) {
      auto [x, v] = rk4(c.omega, c.zeta, c.v0, t);
      auto s = spring_state_at(c.omega, c.zeta, c.v0, t);
      EXPECT_NEAR(s.displacement, x, 1e-3) << "ζ " << c.zeta << " t " << t;
      EXPECT_NEAR(s.velocity / c.omega, v / c.omega, 1e-3) << "ζ " << c.zeta << " t " << t;
    }
  }
}

TEST(Spring, ParametersAndSettling) {
  auto bouncy = spring_params(0.5f, 1);
  EXPECT_FLOAT_EQ(bouncy.zeta, 1 - 0.95f);
  auto instant = spring_params(0, 0);
  EXPECT_FLOAT_EQ(instant.omega, 2 * std::numbers::pi_v<float> / 0.001f);
  for (float bounce : {-0.99f, -0.5f, 0.0f, 0.5f, 0.95f, 1.0f}) {
    for (float response : {0.0f, 0.3f, 5.0f, 100.0f}) {
      float t = transition_settle_time(Spring{response, bounce});
      EXPECT_GE(t, 0);
      EXPECT_LE(t, 10);
    }
  }
  EXPECT_EQ(transition_settle_time(Spring{100, 0.9f}), 10);
}

TEST(Transition, SpringFromItsTargetStartsStill) {
  auto track = start_transition(Spring{0.5f, 0}, {3, 3}, {3, 3}, {500, 500}, {});
  EXPECT_EQ(track.params[2], 0);
  auto moving = start_transition(Spring{0.5f, 0}, {0, 0}, {100, 0}, {50, 7}, {});
  EXPECT_FLOAT_EQ(moving.params[2], 0.5f);
}

TEST(Transition, InertiaRestingPoints) {
  struct Case {
    const char* name;
    Snap snap;
    fw::Vec2 from, velocity, to;
  } cases[] = {
      {"still, no snap", SnapNone{}, {12, 34}, {0, 0}, {12, 34}},
      {"no snap glides", SnapNone{}, {0, 0}, {40, -8}, {10, -2}},
      {"points per axis", SnapPoints{{0, 100}}, {40, 60}, {0, 0}, {0, 100}},
      {"one point both axes", SnapPoints{{7}}, {40, 60}, {0, 0}, {7, 7}},
      {"empty points keep", SnapPoints{}, {40, 60}, {0, 0}, {40, 60}},
      {"grid halves away from zero", SnapGrid{100}, {50, -150}, {0, 0}, {100, -200}},
      {"grid nearest", SnapGrid{100}, {149, 251}, {0, 0}, {100, 300}},
      {"zero step keeps", SnapGrid{0}, {149, 251}, {0, 0}, {149, 251}},
  };
  for (const auto& c : cases) {
    auto track = start_transition(Inertia{4, c.snap}, c.from, c.from, c.velocity, {});
    EXPECT_NEAR(track.to.x, c.to.x, 1e-4) << c.name;
    EXPECT_NEAR(track.to.y, c.to.y, 1e-4) << c.name;
    EXPECT_NEAR(fw::sample_track(track, 100).x, c.to.x, 1e-3) << c.name;
  }
}

TEST(Transition, TimedTracksAndSettleTimes) {
  auto track = start_transition(timed_ms(200), {0, 0}, {10, 0}, {}, {});
  EXPECT_FLOAT_EQ(track.duration, 0.2f);
  EXPECT_NEAR(fw::sample_track(track, 0.1f).x, 10 * ease_out_default(0.5f), 1e-5);
  auto steps = start_transition(Timed{Steps{4, StepJump::JumpEnd}, std::chrono::seconds(1)}, {0, 0},
                                {1, 0}, {}, {});
  EXPECT_FLOAT_EQ(fw::sample_track(steps, 0.6f).x, 0.5f);
  auto bezier = start_transition(Timed{CubicBezier{0.4f, 0, 0.2f, 1}, std::chrono::seconds(1)},
                                 {0, 0}, {1, 0}, {}, {});
  EXPECT_NEAR(fw::sample_track(bezier, 0.5f).x, solve_cubic_bezier_easing(0.4f, 0, 0.2f, 1, 0.5f),
              1e-6);
  EXPECT_EQ(transition_settle_time(Instant{}), 0);
  EXPECT_NEAR(transition_settle_time(Inertia{2, {}}), 6.9077554f / 2, 1e-6);
  EXPECT_FLOAT_EQ(transition_settle_time(timed_ms(180)), 0.18f);
}

TEST(Easing, ExtraCurves) {
  EXPECT_FLOAT_EQ(ease_in_out_cubic(0), 0);
  EXPECT_FLOAT_EQ(ease_in_out_cubic(0.5f), 0.5f);
  EXPECT_FLOAT_EQ(ease_in_out_cubic(1), 1);
  EXPECT_FLOAT_EQ(ease_out_quart(0), 0);
  EXPECT_FLOAT_EQ(ease_out_quart(0.5f), 0.9375f);
  EXPECT_FLOAT_EQ(ease_out_quart(1), 1);
}

}  // namespace
}  // namespace vorl::motion
