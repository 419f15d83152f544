/*
 * Compares the layout just computed with the previous one and decides whether its domains and
 * values show at once or blend in over several frames. The chart keeps two pieces of state between
 * layouts, the last layout and the running transition, and update_domain_transition reads and
 * rewrites both on each call. A change starts a transition from what is on screen at that instant,
 * so an interrupted one goes on without a jump. Eased progress then drives both the domain
 * interpolation and the per-point table that morph_chart_data builds.
 */
#include "ui-library/components/chart/cartesian/transition.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <memory>

#include "ui-library/components/motion/easing.h"

namespace vorl::components {
namespace {

// Bounds two kinds of per-layout work: comparing two tables value by value, and building an
// interpolated copy of the table for each frame of a morph.
constexpr std::size_t kChartMorphPoints = 2000;
constexpr fw::Duration kChartGlide = std::chrono::milliseconds(420);
constexpr fw::Duration kChartMorphGlide = std::chrono::milliseconds(650);

double glide_lerp(double from, double to, double e) { return from + (to - from) * e; }

ChartDomain glide_lerp(const ChartDomain& from, const ChartDomain& to, double e) {
  return {glide_lerp(from.first, to.first, e), glide_lerp(from.second, to.second, e)};
}

// The same numbers bit for bit, each list from `start` on.
bool same_number_bits(const std::vector<double>& a, std::size_t a_start, const std::vector<double>& b,
               std::size_t b_start) {
  // A start past the end counts as an empty list; the plain subtraction would wrap around.
  const std::size_t na = a.size() > a_start ? a.size() - a_start : 0;
  const std::size_t nb = b.size() > b_start ? b.size() - b_start : 0;
  if (na != nb) return false;
  for (std::size_t i = 0; i < na; ++i) {
    // Comparing bits lets a NaN gap equal the same NaN, where == would report a change on each
    // layout. It also tells 0.0 from -0.0.
    if (std::bit_cast<std::uint64_t>(a[a_start + i]) != std::bit_cast<std::uint64_t>(b[b_start + i]))
      return false;
  }
  return true;
}

// A different table holding exactly the values of the one before, small enough to compare.
bool same_table_values(const ChartData& a, const ChartData& b) {
  if (a.id() == b.id() && a.revision() == b.revision()) return true;
  // Above the row limit, tables with another id or revision count as different without their
  // values being read.
  if (a.rows() != b.rows() || a.rows() > kChartMorphPoints || !same_x_values(a, b)) return false;
  if (a.columns.size() != b.columns.size()) return false;
  for (std::size_t c = 0; c < a.columns.size(); ++c) {
    if (a.columns[c].key != b.columns[c].key) return false;
    if (!same_number_bits(a.columns[c].values, a.start, b.columns[c].values, b.start)) return false;
  }
  return true;
}

bool is_linear_scale(const ChartXScale& x) { return !x.band; }

bool secondary_domain_moved(const std::optional<ChartDomain>& a, const std::optional<ChartDomain>& b) {
  if (a.has_value() != b.has_value()) return true;
  // With both absent, `a` is empty and the result is false.
  return a && (a->first != b->first || a->second != b->second);
}

// 0 clamped into the domain; an end that is NaN gives way to the other.
double glide_baseline(const ChartDomain& d) {
  // For example (-5, 10) gives 0, (20, 60) gives 20 and (-60, -20) gives -20.
  double lo = d.first, hi = d.second;
  if (std::isnan(lo)) lo = hi;
  if (std::isnan(hi)) hi = lo;
  if (std::isnan(lo)) return 0;
  // std::clamp requires lo <= hi, so a reversed domain is put in order first.
  if (lo > hi) std::swap(lo, hi);
  return std::clamp(0.0, lo, hi);
}

double glide_eased(const ChartDomainTransition& t, double p) {
  // The motion module's curves: a morph eases in and out, a glide eases out.
  const auto q = static_cast<float>(p);
  return t.morphing_ease ? motion::ease_in_out_cubic(q) : motion::ease_out_quart(q);
}

// Progress of `t` at `at`, uneased; at least a millisecond of duration.
double glide_progress_at(const ChartDomainTransition& t, fw::Instant at) {
  const double d = std::max(std::chrono::duration<double>(t.duration).count(), 0.001);
  return std::chrono::duration<double>(at - t.start).count() / d;
}

// The domains `t` shows at eased progress `e`.
ChartDomains glide_domains_at(const ChartDomainTransition& t, double e) {
  ChartDomains out;
  // A band scale has no lo and hi to blend, so if either side is a band the new scale shows at
  // once.
  if (is_linear_scale(t.from_x) && is_linear_scale(t.to_x)) {
    out.x = t.to_x;
    out.x.lo = glide_lerp(t.from_x.lo, t.to_x.lo, e);
    out.x.hi = glide_lerp(t.from_x.hi, t.to_x.hi, e);
  } else {
    out.x = t.to_x;
  }
  // A secondary axis that has just appeared or gone has no counterpart to blend with and takes its
  // new state directly.
  out.secondary = t.from_secondary && t.to_secondary
                      ? std::optional<ChartDomain>(glide_lerp(*t.from_secondary, *t.to_secondary, e))
                      : t.to_secondary;
  out.primary = glide_lerp(t.from_primary, t.to_primary, e);
  return out;
}

}  // namespace

bool same_x_values(const ChartData& a, const ChartData& b) {
  if (a.x_kind != b.x_kind) return false;
  switch (a.x_kind) {
    // Row counts are not compared here; both callers check rows() themselves.
    case ChartXKind::None:
      return true;
    case ChartXKind::Categories: {
      const std::size_t na = a.categories.size() > a.start ? a.categories.size() - a.start : 0;
      const std::size_t nb = b.categories.size() > b.start ? b.categories.size() - b.start : 0;
      if (na != nb) return false;
      if (na == 0) return true;
      // This form of std::equal trusts the second range to be long enough, which the equal counts
      // above guarantee.
      return std::equal(a.categories.begin() + static_cast<std::ptrdiff_t>(a.start),
                        a.categories.end(),
                        b.categories.begin() + static_cast<std::ptrdiff_t>(std::min(b.start, b.categories.size())));
    }
    case ChartXKind::Numbers:
      return same_number_bits(a.x_numbers, a.start, b.x_numbers, b.start);
  }
  return false;
}

SharedChartData morph_chart_data(const ChartMorph& morph, const ChartData& to, double baseline,
                                 double t) {
  auto out = std::make_shared<ChartData>(to);
  const ChartData* from = morph.from.get();
  for (ChartColumn& c : out->columns) {
    const ChartColumn* old = from ? from->column(c.key) : nullptr;
    for (std::size_t i = out->start; i < c.values.size(); ++i) {
      double& v = c.values[i];
      // Gaps in the new table stay gaps during the morph.
      if (!std::isfinite(v)) continue;
      double f = baseline;
      if (old) {
        // Rows pair up by distance from each table's start: with starts 2 (old) and 0 (new), new
        // index 3 reads old index 5.
        const std::size_t at = from->start + (i - out->start);
        if (at < old->values.size() && std::isfinite(old->values[at])) f = old->values[at];
      }
      v = f + t * (v - f);
    }
  }
  return out;
}

ChartTransitionFrame update_domain_transition(std::optional<ChartLastLayout>& last_layout,
                                              std::optional<ChartDomainTransition>& transition,
                                              const ChartDomains& now,
                                              const std::vector<double>& ticks, double step,
                                              const SharedChartData& data,
                                              const std::vector<std::string>& keys, bool allowed,
                                              fw::Instant at) {
  std::optional<ChartLastLayout> prev = std::move(last_layout);
  // Recorded even when motion is off, so a later change is measured against the latest layout. It
  // holds the real table, not the interpolated one.
  last_layout = ChartLastLayout{now, keys, ticks, step, data};
  ChartTransitionFrame frame;
  frame.domains = now;
  if (!allowed || !prev || !data) {
    transition.reset();
    return frame;
  }

  const bool data_changed = keys != prev->keys || !prev->data || !same_table_values(*data, *prev->data);
  const bool domains_changed = now.primary != prev->domains.primary ||
                               secondary_domain_moved(now.secondary, prev->domains.secondary);
  if (data_changed || domains_changed || !(now.x == prev->domains.x)) {
    // Where the chart stands now: mid-way through a running transition, else the last layout.
    ChartDomains from = prev->domains;
    SharedChartData from_table = prev->data;
    if (transition) {
      const double p = glide_progress_at(*transition, at);
      if (p < 1) {
        const double e = glide_eased(*transition, p);
        from = glide_domains_at(*transition, e);
        // The last layout holds the table the morph was heading for, so the half-way values on
        // screen are rebuilt here as the new starting point.
        if (transition->morph && prev->data)
          from_table = morph_chart_data(*transition->morph, *prev->data, transition->baseline, e);
      }
    }
    bool jumped = false;
    if (is_linear_scale(from.x) && is_linear_scale(now.x)) {
      const double s = std::max(std::abs(from.x.hi - from.x.lo), std::abs(now.x.hi - now.x.lo));
      // Both ends' moves are summed against 4 % of the wider span. From (0, 999) to (0, 1000) the
      // move is 1 against 40, so x snaps; to (400, 500) it is 899 against 39.96, so x glides.
      jumped = s > 0 && std::abs(from.x.hi - now.x.hi) + std::abs(from.x.lo - now.x.lo) > 0.04 * s;
    }
    std::optional<ChartMorph> morph;
    // Hiding a series changes the keys but not the table, so the id and revision test prevents a
    // morph between identical values. In mid-morph, from_table is the interpolated copy and the
    // morph can go on.
    if (data_changed && from_table && data->rows() == from_table->rows() &&
        data->rows() <= kChartMorphPoints &&
        (data->id() != from_table->id() || data->revision() != from_table->revision()) &&
        same_x_values(*data, *from_table)) {
      morph = ChartMorph{from_table, prev->keys};
    }
    if (!domains_changed && !morph && !jumped) {
      // The x snaps; a running glide is aimed at the new domains and runs on.
      if (transition) {
        // Equal ends make the x interpolation constant. The start time is kept, so small x steps
        // from incoming data do not restart the glide.
        transition->from_x = transition->to_x = now.x;
        transition->to_secondary = now.secondary;
        transition->to_primary = now.primary;
      }
    } else {
      ChartDomainTransition t;
      // Without a jump both ends are the new x, which snaps while the value domains glide.
      t.from_x = jumped ? from.x : now.x;
      t.to_x = now.x;
      t.from_secondary = from.secondary;
      t.to_secondary = now.secondary;
      t.from_primary = from.primary;
      t.to_primary = now.primary;
      t.old_ticks = prev->ticks;
      t.old_step = prev->step;
      t.morph = std::move(morph);
      t.baseline = glide_baseline(now.primary);
      // Progress below is therefore 0 in this same call, and the first frame still shows the old
      // domains.
      t.start = at;
      t.duration = t.morph ? kChartMorphGlide : kChartGlide;
      t.morphing_ease = t.morph.has_value();
      transition = std::move(t);
    }
  }

  if (!transition) return frame;
  const ChartDomainTransition& t = *transition;
  const double p = glide_progress_at(t, at);
  // The last frame returns `now` itself, so the chart ends on the exact domains, free of
  // interpolation rounding.
  if (p >= 1) {
    transition.reset();
    return frame;
  }
  const double e = glide_eased(t, p);
  frame.domains = glide_domains_at(t, e);
  frame.progress = e;
  frame.old_ticks = t.old_ticks;
  frame.old_step = t.old_step;
  if (t.morph) frame.morph = morph_chart_data(*t.morph, *data, t.baseline, e);
  return frame;
}

}  // namespace vorl::components
