#pragma once
// The slider's value rules, apart from drawing: the value grid and its clamping, the one
// operation that moves a thumb (`set_thumb_value`), the mapping from a pointer position to a
// value and a thumb, the pointer state kept between events, the key table, and the listeners
// that turn pointer, key and accessibility events into thumb moves. Every listener works with the
// values of the render that registered it.
//
// UI thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/accessibility/accessibility.h"
#include "framework/app/app.h"
#include "framework/element/element_id.h"
#include "framework/geometry/geometry.h"
#include "framework/window/drag.h"
#include "framework/window/focus.h"
#include "framework/window/input.h"
#include "framework/window/window.h"

namespace vorl::components {

// The grid a slider's values live on. `lo` and `hi` are the smaller and larger bound; `span` and
// `step` never fall below 2^-52, so a zero-width range or step divides by nothing; `gap` is the
// least distance between neighbouring thumbs.
struct SliderRange {
  double lo = 0, hi = 100, span = 100, step = 1, gap = 0;
};

// The grid of bounds `min`/`max` (either order), `step` and the least number of steps between
// thumbs.
SliderRange slider_range(double min, double max, double step,
                         std::uint64_t min_steps_between_thumbs);

// `x` on the nearest grid point (halves away from zero), freed of the error the multiplication
// leaves beyond the ninth decimal, clamped to [lo, hi].
double snap_slider_value(double x, const SliderRange& range);

// Sorts ascending in IEEE total order (−0 before +0, NaN last), keeping equal values in order.
void sort_slider_values(std::vector<double>& values);

// The list a slider shows: every value snapped, sorted, and neighbours pushed up to the gap
// without passing `hi`. An empty list shows one thumb at `lo`.
std::vector<double> normalize_slider_values(std::span<const double> raw, const SliderRange& range);

// What moving thumb `thumb` to `x` gives: the new sorted list and where the moved thumb landed.
// None when nothing changes: an index past the last thumb, two thumbs brought closer than the
// gap (less 1e-9, so thumbs may sit exactly one gap apart), or a list equal to `values`.
struct SliderThumbMove {
  std::vector<double> values;
  std::size_t position = 0;
};
std::optional<SliderThumbMove> plan_thumb_move(std::span<const double> values, std::size_t thumb,
                                               double x, const SliderRange& range);

// Kept between events in the slider's element state "pointer". Its updates never ask for a frame.
struct SliderPointer {
  std::size_t active_thumb = 0;            // the thumb the pointer took or that moved last
  std::optional<fw::Bounds> track_bounds;  // the track row after the last layout
  bool dragging = false;                   // a left press on the hit area, until the release
};

// The whole new list, after a change.
using SliderChange = std::function<void(std::span<const double>, fw::Window&, fw::App&)>;
// Moves one thumb towards a raw value (the render's `set_thumb_value`).
using SliderSetThumb = std::function<void(std::size_t, double, fw::Window&, fw::App&)>;

// What a render hands `set_thumb_value`.
struct SliderThumbSetter {
  std::vector<double> values;  // normalised
  std::vector<fw::FocusHandle> thumbs;
  fw::WeakEntity<SliderPointer> pointer;
  SliderRange range;
  std::shared_ptr<const SliderChange> on_change;
};

// Moves thumb `thumb` to `x` on the grid. A real change marks the moved thumb as the active one,
// hands it the keyboard focus when it crossed a neighbour (so the keyboard and the drag stay with
// the value), then calls the change callback with the new list.
void set_thumb_value(const SliderThumbSetter& setter, std::size_t thumb, double x,
                     fw::Window& window, fw::App& app);

// The share of the way along `bounds` that `at` lies, 0 to 1: rightward on a horizontal slider,
// upward on a vertical one, the other way when inverted. A zero-length side counts as 1 px.
double slider_fraction_at(fw::Point at, const fw::Bounds& bounds, bool vertical, bool inverted);

// The thumb nearest `value`; the lower index on a tie.
std::size_t nearest_slider_thumb(std::span<const double> values, double value);

// The thumb and raw value a key asks for, from thumb `thumb` at `value`: arrows move a step (10
// with shift), page keys 10 steps, "home" takes the first thumb to `lo` and "end" the last to
// `hi`. The arrows along the axis turn round on an inverted slider; the arrows across it keep
// their sense. None for any other key.
std::optional<std::pair<std::size_t, double>> slider_key_target(std::string_view key, bool shift,
                                                                double value, std::size_t thumb,
                                                                std::size_t last_thumb,
                                                                const SliderRange& range,
                                                                bool vertical, bool inverted);

// ---- Listeners ----

// What a thumb's key and accessibility listeners capture.
struct SliderThumbListener {
  std::shared_ptr<const SliderSetThumb> set;
  std::size_t thumb = 0;
  std::size_t last_thumb = 0;
  double value = 0;  // the thumb's normalised value at render
  SliderRange range;
  bool vertical = false, inverted = false;
};

// A key on a focused thumb, bubble phase: a key of the table moves a thumb and stops the event;
// any other passes.
void slider_key_down(const SliderThumbListener& l, const fw::KeyDownEvent& event,
                     fw::Window& window, fw::App& app);

// Accessibility actions of a thumb: a step up, a step down, or the action's number. None of them
// snaps or clamps; `set_thumb_value` does. A set-value action without a finite number is ignored.
void slider_increment_action(const SliderThumbListener& l, fw::Window& window, fw::App& app);
void slider_decrement_action(const SliderThumbListener& l, fw::Window& window, fw::App& app);
void slider_set_value_action(const SliderThumbListener& l, const fw::accessibility::Action& action,
                             fw::Window& window, fw::App& app);

// The drag payload of a slider: the global id of its track row. Its preview draws nothing.
struct SliderDragPreview {
  fw::GlobalElementId slider;
};

// What the hit area's pointer listeners capture.
struct SliderPointerListener {
  std::shared_ptr<const SliderSetThumb> set;
  fw::WeakEntity<SliderPointer> pointer;
  std::vector<double> values;  // normalised
  std::vector<fw::FocusHandle> thumbs;
  fw::GlobalElementId slider;
  double lo = 0, span = 100;
  bool vertical = false, inverted = false;
};

// A left press on the hit area: takes the thumb nearest the pressed value (once the track was
// laid out), focuses it, starts dragging and moves the thumb there.
void slider_pointer_down(const SliderPointerListener& l, const fw::MouseDownEvent& event,
                         fw::Window& window, fw::App& app);
// A left release, over the hit area or anywhere else: the drag is over.
void slider_pointer_up(const SliderPointerListener& l, fw::App& app);
// The release anywhere outside the hit area ends the drag the same way.
inline void slider_pointer_up_outside(const SliderPointerListener& l, fw::App& app) {
  slider_pointer_up(l, app);
}
// A pointer move during this slider's drag: the active thumb follows the pointer along the
// listening element's bounds. Drags of other sliders are ignored.
void slider_drag_move(const SliderPointerListener& l, const fw::DragMoveEvent& event,
                      const SliderDragPreview& drag, fw::Window& window, fw::App& app);

}  // namespace vorl::components
