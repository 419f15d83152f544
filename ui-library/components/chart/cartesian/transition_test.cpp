#include "ui-library/components/chart/cartesian/transition.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>

namespace vorl::components {
namespace {

using namespace std::chrono_literals;

SharedChartData numbered(std::size_t n, double scale, bool with_b = true) {
  std::vector<double> xs(n), a(n), b(n);
  for (std::size_t i = 0; i < n; ++i) {
    xs[i] = static_cast<double>(i);
    a[i] = static_cast<double>(i % 7) * scale;
    b[i] = 100 + static_cast<double>(i % 3) * scale;
  }
  ChartData d = ChartData::with_numbers(std::move(xs));
  d.set_column("a", std::move(a));
  if (with_b) d.set_column("b", std::move(b));
  return std::make_shared<const ChartData>(std::move(d));
}

ChartDomains linear_domains(double x_lo, double x_hi, double lo, double hi) {
  ChartDomains d;
  d.x = {false, 0, x_lo, x_hi};
  d.primary = {lo, hi};
  return d;
}

struct Glide {
  std::optional<ChartLastLayout> last_layout;
  std::optional<ChartDomainTransition> transition;
  fw::Instant t0 = fw::Instant{} + 10s;
  ChartTransitionFrame at(fw::Duration after, const ChartDomains& d, const SharedChartData& data,
                          std::vector<std::string> keys, std::vector<double> ticks = {},
                          bool allowed = true) {
    return update_domain_transition(last_layout, transition, d, ticks, 10, data, keys, allowed, t0 + after);
  }
};

// A series hidden: the same table, other keys. The value domain shrinks over 0.42 s with ease-out
// quart; the ticks both layouts share stay, new ones fade in and vanished ones fade out.
TEST(ChartGlide, HidingASeriesShrinksTheDomainAndFadesTheTicks) {
  Glide g;
  const SharedChartData data = numbered(10, 10);
  g.at(0ms, linear_domains(0, 9, 0, 150), data, {"a", "b"}, {0, 50, 100, 150});
  const ChartDomains shrunk = linear_domains(0, 9, 0, 60);
  ChartTransitionFrame f = g.at(100ms, shrunk, data, {"a"}, {0, 20, 40, 60});
  ASSERT_TRUE(f.progress);
  EXPECT_DOUBLE_EQ(*f.progress, 0);
  EXPECT_EQ(f.domains.primary, (ChartDomain{0, 150}));
  EXPECT_EQ(f.old_ticks, (std::vector<double>{0, 50, 100, 150}));
  EXPECT_FALSE(f.morph);  // the values did not change
  f = g.at(100ms + 210ms, shrunk, data, {"a"}, {0, 20, 40, 60});
  const double e = 1 - std::pow(0.5, 4);
  ASSERT_TRUE(f.progress);
  EXPECT_DOUBLE_EQ(*f.progress, e);
  EXPECT_DOUBLE_EQ(f.domains.primary.second, 150 + (60 - 150) * e);
  f = g.at(100ms + 420ms, shrunk, data, {"a"}, {0, 20, 40, 60});
  EXPECT_FALSE(f.progress);
  EXPECT_EQ(f.domains.primary, (ChartDomain{0, 60}));
  EXPECT_FALSE(g.transition);
}

// A table of the same shape with new values: the points glide over 0.65 s with ease-in-out cubic,
// and a series that was not there rises from the baseline.
TEST(ChartGlide, NewValuesOfTheSameShapeMorphFromTheOldOnes) {
  Glide g;
  const SharedChartData before = numbered(10, 10, false);
  const SharedChartData after = numbered(10, 20);
  g.at(0ms, linear_domains(0, 9, 0, 60), before, {"a"});
  const ChartDomains grown = linear_domains(0, 9, 0, 140);
  ChartTransitionFrame f = g.at(50ms, grown, after, {"a", "b"});
  ASSERT_TRUE(f.progress && f.morph);
  f = g.at(50ms + 325ms, grown, after, {"a", "b"});
  ASSERT_TRUE(f.progress && f.morph);
  EXPECT_DOUBLE_EQ(*f.progress, 0.5);  // the middle of ease-in-out cubic
  EXPECT_NE(f.morph->id(), after->id());
  for (std::size_t i = 0; i < 10; ++i) {
    const double from = *before->value("a", i), to = *after->value("a", i);
    EXPECT_DOUBLE_EQ(*f.morph->value("a", i), from + (to - from) * 0.5) << i;
    // "b" was not drawn before: it rises from 0, the baseline in (0, 140).
    EXPECT_DOUBLE_EQ(*f.morph->value("b", i), *after->value("b", i) * 0.5) << i;
  }
  EXPECT_FALSE(g.at(50ms + 650ms, grown, after, {"a", "b"}).progress);
}

// The x domain moves by 0.1 % when a point is appended: it snaps while the values glide. A zoom to
// a tenth moves it far more than 4 %: the x glides too.
TEST(ChartGlide, XSnapsOnASmallMoveAndGlidesAfterAJump) {
  Glide g;
  g.at(0ms, linear_domains(0, 999, 0, 100), numbered(1000, 10), {"a"});
  ChartTransitionFrame f = g.at(20ms, linear_domains(0, 1000, 0, 120), numbered(1001, 10), {"a"});
  ASSERT_TRUE(f.progress);
  EXPECT_EQ(f.domains.x, (ChartXScale{false, 0, 0, 1000}));
  f = g.at(120ms, linear_domains(0, 1000, 0, 120), numbered(1001, 10), {"a"});
  EXPECT_EQ(f.domains.x, (ChartXScale{false, 0, 0, 1000}));
  EXPECT_GT(f.domains.primary.second, 100);
  EXPECT_LT(f.domains.primary.second, 120);

  Glide z;
  const SharedChartData data = numbered(1000, 10);
  z.at(0ms, linear_domains(0, 999, 0, 100), data, {"a"});
  f = z.at(10ms, linear_domains(400, 500, 0, 100), data, {"a"});
  ASSERT_TRUE(f.progress);
  EXPECT_EQ(f.domains.x.lo, 0);
  f = z.at(10ms + 210ms, linear_domains(400, 500, 0, 100), data, {"a"});
  EXPECT_GT(f.domains.x.lo, 300);
  EXPECT_LT(f.domains.x.lo, 400);
}

// Over 2,000 points new values do not morph; the domains still glide. With motion off every
// change shows at once.
TEST(ChartGlide, LargeTablesAndMotionOff) {
  Glide g;
  g.at(0ms, linear_domains(0, 2000, 0, 60), numbered(2001, 10), {"a"});
  ChartTransitionFrame f = g.at(10ms, linear_domains(0, 2000, 0, 120), numbered(2001, 20), {"a"});
  ASSERT_TRUE(f.progress);
  EXPECT_FALSE(f.morph);

  Glide off;
  off.at(0ms, linear_domains(0, 9, 0, 60), numbered(10, 10), {"a"}, {}, false);
  f = off.at(10ms, linear_domains(0, 9, 0, 120), numbered(10, 20), {"a"}, {}, false);
  EXPECT_FALSE(f.progress);
  EXPECT_EQ(f.domains.primary, (ChartDomain{0, 120}));
  // A running glide stops the moment motion goes off.
  g.at(20ms, linear_domains(0, 2000, 0, 120), numbered(2001, 20), {"a"}, {}, false);
  EXPECT_FALSE(g.transition);
}

// A change half-way through a morph starts from what is shown at that moment.
TEST(ChartGlide, AnInterruptedMorphGoesOnFromWhereItStands) {
  Glide g;
  const SharedChartData one = numbered(10, 10, false), two = numbered(10, 30, false),
                        three = numbered(10, 0, false);
  g.at(0ms, linear_domains(0, 9, 0, 60), one, {"a"});
  g.at(10ms, linear_domains(0, 9, 0, 180), two, {"a"});
  const ChartTransitionFrame mid = g.at(10ms + 325ms, linear_domains(0, 9, 0, 180), two, {"a"});
  ASSERT_TRUE(mid.morph);
  ChartTransitionFrame f = g.at(10ms + 325ms, linear_domains(0, 9, 0, 1), three, {"a"});
  ASSERT_TRUE(f.progress && f.morph);
  EXPECT_DOUBLE_EQ(*f.progress, 0);
  EXPECT_DOUBLE_EQ(f.domains.primary.second, mid.domains.primary.second);
  for (std::size_t i = 0; i < 10; ++i) {
    EXPECT_DOUBLE_EQ(*f.morph->value("a", i), *mid.morph->value("a", i)) << i;
  }
}

TEST(ChartGlide, SameXValues) {
  ChartData a = ChartData::with_numbers({1, 2, 3});
  ChartData b = ChartData::with_numbers({0, 1, 2, 3});
  b.start = 1;
  EXPECT_TRUE(same_x_values(a, b));
  ChartData c = ChartData::with_numbers({1, 2, -0.0});
  ChartData d = ChartData::with_numbers({1, 2, 0.0});
  EXPECT_FALSE(same_x_values(c, d));
  EXPECT_FALSE(same_x_values(a, ChartData::with_categories({"1", "2", "3"})));
  EXPECT_TRUE(same_x_values(ChartData::with_categories({"x", "y"}),
                                  ChartData::with_categories({"x", "y"})));
  EXPECT_TRUE(same_x_values(ChartData(), ChartData()));
}

}  // namespace
}  // namespace vorl::components
