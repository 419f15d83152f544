/*
 * Turns pointer, key and accessibility input into a new sorted list of slider values. A listener
 * works out a thumb and a raw value and passes both to its `set` callback; set_thumb_value snaps
 * the value, drops moves that break the gap or change nothing, and reports the rest. The values
 * themselves are not stored here: the caller gets the new list and has to render with it. What
 * lasts between events is the shared pointer state, written by a press, a release and a successful
 * move, and read by the drag.
 */
#include "ui-library/components/forms/slider_values.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace vorl::components {
namespace {

constexpr double kSliderEpsilon = std::numeric_limits<double>::epsilon();  // 2^-52

// A key whose integer order is the IEEE total order of the doubles.
std::int64_t slider_total_order_key(double v) {
  // Negative doubles have the sign bit set and, read as integers, run backwards: −1 would sort
  // before −2. Flipping their other bits turns them round; −0 becomes −1, just below +0 at 0.
  const auto bits = std::bit_cast<std::int64_t>(v);
  return bits < 0 ? bits ^ std::numeric_limits<std::int64_t>::max() : bits;
}

// Compares by value, so lists that differ only in the sign of a zero count as the same.
bool same_slider_values(std::span<const double> a, std::span<const double> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// 0.1 × 3 gives 0.30000000000000004; scaled and rounded it is 300000000, and dividing by 1e9 gives
// the double nearest 0.3.
double round_to_nano(double x) { return std::round(x * 1e9) / 1e9; }

}  // namespace

SliderRange slider_range(double min, double max, double step,
                         std::uint64_t min_steps_between_thumbs) {
  SliderRange r;
  r.lo = std::min(min, max);
  r.hi = std::max(min, max);
  r.span = std::max(r.hi - r.lo, kSliderEpsilon);
  // A zero or negative step becomes so fine a grid that, for ordinary values, only the rounding to
  // nine decimals is left. The gap below builds on this corrected step.
  r.step = std::max(step, kSliderEpsilon);
  r.gap = r.step * static_cast<double>(min_steps_between_thumbs);
  return r;
}

double snap_slider_value(double x, const SliderRange& range) {
  // The grid starts at `lo`, not at 0: with `lo` 5 and step 10, 22 is 1.7 steps up, rounds to 2
  // and gives 25.
  const double k = std::round((x - range.lo) / range.step);
  // Clamping comes last because `hi` need not lie on the grid: from 0 to 10 in steps of 4, the
  // value 10 rounds up to 12 and is brought back to 10.
  return std::clamp(round_to_nano(range.lo + range.step * k), range.lo, range.hi);
}

void sort_slider_values(std::vector<double>& values) {
  // Comparing integer keys keeps the order strict even with a NaN in the list, where a plain `<`
  // on doubles would break what the sort requires.
  std::stable_sort(values.begin(), values.end(), [](double a, double b) {
    return slider_total_order_key(a) < slider_total_order_key(b);
  });
}

std::vector<double> normalize_slider_values(std::span<const double> raw, const SliderRange& range) {
  if (raw.empty()) return {range.lo};
  std::vector<double> out;
  out.reserve(raw.size());
  for (double v : raw) out.push_back(snap_slider_value(v, range));
  if (out.size() > 1) sort_slider_values(out);
  for (std::size_t i = 1; i < out.size(); ++i) {
    // Each value is measured against its neighbour after that one was pushed. Near the top the gap
    // gives way: {98, 99} with gap 5 and `hi` 100 becomes {98, 100}.
    out[i] = std::min(range.hi, std::max(out[i], out[i - 1] + range.gap));
  }
  return out;
}

std::optional<SliderThumbMove> plan_thumb_move(std::span<const double> values, std::size_t thumb,
                                               double x, const SliderRange& range) {
  const double snapped = snap_slider_value(x, range);
  if (thumb >= values.size()) return std::nullopt;
  SliderThumbMove move{{values.begin(), values.end()}, thumb};
  move.values[thumb] = snapped;
  sort_slider_values(move.values);
  for (std::size_t i = 1; i < move.values.size(); ++i) {
    // Every pair is checked, not just the moved thumb's neighbours. With a gap of 0 the test never
    // holds for finite values, so thumbs may meet.
    if (range.gap - 1e-9 > move.values[i] - move.values[i - 1]) return std::nullopt;
  }
  // The moved thumb is found by its value, and the first match counts: thumb 1 of {20, 60} moved
  // to 20 gives {20, 20} and position 0.
  const auto found = std::find(move.values.begin(), move.values.end(), snapped);
  if (found != move.values.end()) {
    move.position = static_cast<std::size_t>(found - move.values.begin());
  }
  if (same_slider_values(move.values, values)) return std::nullopt;
  return move;
}

void set_thumb_value(const SliderThumbSetter& setter, std::size_t thumb, double x,
                     fw::Window& window, fw::App& app) {
  std::optional<SliderThumbMove> move = plan_thumb_move(setter.values, thumb, x, setter.range);
  if (!move) return;
  (void)setter.pointer.update(
      app, [&](SliderPointer& p, fw::Context<SliderPointer>&) { p.active_thumb = move->position; });
  // The active thumb, set above, and the focus both follow the value to its new index. Otherwise
  // the next drag event or key would move the neighbour that was crossed.
  if (move->position != thumb && move->position < setter.thumbs.size()) {
    window.focus(setter.thumbs[move->position]);
  }
  if (setter.on_change) (*setter.on_change)(move->values, window, app);
}

double slider_fraction_at(fw::Point at, const fw::Bounds& bounds, bool vertical, bool inverted) {
  float offset = 0, length = 1;
  if (vertical) {
    // Window y grows downward, so the distance is measured from the bottom edge.
    offset = bounds.origin.y + bounds.size.height - at.y;
    length = std::max(bounds.size.height, 1.0f);
  } else {
    offset = at.x - bounds.origin.x;
    length = std::max(bounds.size.width, 1.0f);
  }
  double fraction = std::clamp(static_cast<double>(offset / length), 0.0, 1.0);
  return inverted ? 1 - fraction : fraction;
}

std::size_t nearest_slider_thumb(std::span<const double> values, double value) {
  std::size_t best = 0;
  for (std::size_t i = 1; i < values.size(); ++i) {
    // The strict comparison leaves a tie with the earlier thumb. An empty list gives 0 without
    // reading an element.
    if (std::abs(values[i] - value) < std::abs(values[best] - value)) best = i;
  }
  return best;
}

std::optional<std::pair<std::size_t, double>> slider_key_target(std::string_view key, bool shift,
                                                                double value, std::size_t thumb,
                                                                std::size_t last_thumb,
                                                                const SliderRange& range,
                                                                bool vertical, bool inverted) {
  const double arrow = (shift ? 10 : 1) * range.step;
  const double page = 10 * range.step;
  // An inverted slider turns round only the arrows along its own axis.
  const double along_h = !vertical && inverted ? -1 : 1;
  const double along_v = vertical && inverted ? -1 : 1;
  // The results are raw: at an upper bound of 100, "right" asks for 101, which the move later
  // clamps and drops as unchanged.
  if (key == "right") return std::pair(thumb, value + along_h * arrow);
  if (key == "left") return std::pair(thumb, value - along_h * arrow);
  if (key == "up") return std::pair(thumb, value + along_v * arrow);
  if (key == "down") return std::pair(thumb, value - along_v * arrow);
  if (key == "pageup") return std::pair(thumb, value + page);
  if (key == "pagedown") return std::pair(thumb, value - page);
  if (key == "home") return std::pair(std::size_t{0}, range.lo);
  if (key == "end") return std::pair(last_thumb, range.hi);
  return std::nullopt;
}

void slider_key_down(const SliderThumbListener& l, const fw::KeyDownEvent& event,
                     fw::Window& window, fw::App& app) {
  const auto target =
      slider_key_target(event.keystroke.key, event.keystroke.modifiers.shift, l.value, l.thumb,
                        l.last_thumb, l.range, l.vertical, l.inverted);
  if (!target) return;
  // The event is stopped for every key of the table, even when the move changes nothing, as with
  // "right" at the upper bound.
  window.stop_propagation();
  if (l.set) (*l.set)(target->first, target->second, window, app);
}

void slider_increment_action(const SliderThumbListener& l, fw::Window& window, fw::App& app) {
  // Up means a larger value here whatever the slider's direction; `inverted` plays no part.
  if (l.set) (*l.set)(l.thumb, l.value + l.range.step, window, app);
}

void slider_decrement_action(const SliderThumbListener& l, fw::Window& window, fw::App& app) {
  if (l.set) (*l.set)(l.thumb, l.value - l.range.step, window, app);
}

void slider_set_value_action(const SliderThumbListener& l, const fw::accessibility::Action& action,
                             fw::Window& window, fw::App& app) {
  if (action.kind != fw::accessibility::Action::Kind::SetValue || !std::isfinite(action.value)) {
    return;
  }
  if (l.set) (*l.set)(l.thumb, action.value, window, app);
}

void slider_pointer_down(const SliderPointerListener& l, const fw::MouseDownEvent& event,
                         fw::Window& window, fw::App& app) {
  if (event.button != fw::MouseButton::Left) return;
  const std::optional<fw::Entity<SliderPointer>> pointer = l.pointer.upgrade();
  if (!pointer) return;
  const std::optional<fw::Bounds> track = pointer->read(app).track_bounds;
  if (!track) return;
  const double value =
      l.lo + l.span * slider_fraction_at(event.position, *track, l.vertical, l.inverted);
  const std::size_t thumb = nearest_slider_thumb(l.values, value);
  // Set here as well as in set_thumb_value, because a press on a thumb's own value changes nothing
  // there and the drag would then follow the thumb used before. The focus below is given directly
  // for the same reason.
  pointer->update(app, [&](SliderPointer& p, fw::Context<SliderPointer>&) {
    p.active_thumb = thumb;
    p.dragging = true;
  });
  if (thumb < l.thumbs.size()) window.focus(l.thumbs[thumb]);
  if (l.set) (*l.set)(thumb, value, window, app);
}

void slider_pointer_up(const SliderPointerListener& l, fw::App& app) {
  (void)l.pointer.update(app,
                         [](SliderPointer& p, fw::Context<SliderPointer>&) { p.dragging = false; });
}

void slider_drag_move(const SliderPointerListener& l, const fw::DragMoveEvent& event,
                      const SliderDragPreview& drag, fw::Window& window, fw::App& app) {
  if (drag.slider != l.slider) return;
  const std::optional<fw::Entity<SliderPointer>> pointer = l.pointer.upgrade();
  if (!pointer) return;
  const double value =
      l.lo + l.span * slider_fraction_at(event.position, event.bounds, l.vertical, l.inverted);
  // Read from the shared state on each move and not captured, since the dragged value gets a new
  // index when it crosses a neighbour.
  const std::size_t thumb = pointer->read(app).active_thumb;
  if (l.set) (*l.set)(thumb, value, window, app);
}

}  // namespace vorl::components
