/*
 * Draws a panel that slides in from one edge of the window and turns pointer drags on it into snap
 * point changes or a close. Drawer::render eases presence, position, fade and lift towards targets
 * taken from the open flag and the drag state, then builds the backdrop and panel. A press marks
 * the shared DrawerDrag as dragging and notifies; the render that sees this installs window
 * listeners, whose moves update the offset and whose release goes through decide_drawer_release.
 * State that must outlive a frame sits under keys derived from the drawer's id. A nested drawer
 * writes its progress into the enclosing drawer's NestedDrawer, which pushes that panel back.
 */
#include "ui-library/components/overlay/drawer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <utility>

#include "framework/element/canvas.h"
#include "framework/element/div.h"
#include "ui-library/components/motion/animated.h"
#include "ui-library/components/motion/tween.h"
#include "ui-library/components/overlay/modal.h"
#include "ui-library/components/overlay/open_state.h"
#include "ui-library/components/providers.h"
#include "ui-library/components/scroll_spring.h"
#include "ui-library/components/transform.h"
#include "ui-library/use/back.h"

namespace vorl::components {
namespace {

using namespace std::chrono_literals;

// Used by every tween in render, except that position, fade and lift switch to zero while a drag
// is running.
constexpr fw::Duration kDrawerAnimation = 500ms;
// Changes in nested progress no larger than this are dropped, so they cause no further
// notification.
constexpr float kNestedEpsilon = 1.1920929e-7f;

// One count per thread, raised by constructing an OpenOverlay and lowered when the object holding
// that count is destroyed or assigned over.
thread_local std::size_t open_overlays = 0;

// What the panel body of an open drawer provides to the drawers drawn inside it.
struct NestedDrawerContext {
  fw::Entity<NestedDrawer> state;
};

// Kept under "back": follows the open flag, not the animation.
struct DrawerBackState {
  std::optional<use::BackClaim> claim;
  std::optional<OpenOverlay> token;
  // Set by the first update_back_claim call and never cleared here, so the drop hook is registered
  // once for this state.
  bool drop_hook_set = false;
};

// Makes the "back" state follow the open flag: opening pushes a back claim and takes an
// open-overlay token, closing releases the claim and drops the token. True the first time, when
// the caller hooks the release to the state's drop.
bool update_back_claim(const fw::Entity<DrawerBackState>& back, bool open, fw::App& app) {
  return back.update(app, [&](DrawerBackState& s, fw::Context<DrawerBackState>&) {
    // Comparing what is held with the open flag makes repeated renders harmless: nothing is pushed
    // or released unless the two disagree.
    if (s.claim.has_value() != open) {
      if (open) {
        s.claim = use::push_back_claim();
      } else {
        // The exchange empties the optional as it hands the claim over, so the same claim cannot
        // be released again by the drop hook.
        use::release_back_claim(*std::exchange(s.claim, std::nullopt));
      }
    }
    if (s.token.has_value() != open) {
      if (open) {
        s.token.emplace();
      } else {
        s.token.reset();
      }
    }
    // Returns true when the flag was still false, and sets it in the same step.
    return !std::exchange(s.drop_hook_set, true);
  });
}

bool drawer_vertical(DrawerDirection d) {
  return d == DrawerDirection::Top || d == DrawerDirection::Bottom;
}

float drawer_elapsed_ms(fw::Instant from, fw::Instant now) {
  // A start later than now counts as no time passed, so the speed computed from it never sees a
  // negative duration.
  if (now < from) return 0;
  return std::chrono::duration<float, std::milli>(now - from).count();
}

// Everything the window-wide listeners of one drag need, copied at paint.
struct DrawerDragContext {
  explicit DrawerDragContext(fw::Entity<DrawerDrag> state) : drag(std::move(state)) {}
  fw::Entity<DrawerDrag> drag;
  SnapPointCallback on_snap_point_change;
  DrawerProgressCallback on_drag;
  DrawerReleaseCallback on_release;
  // Distances from the fully open position, in the same order as snap_points; the two are indexed
  // together.
  std::vector<float> snap_offsets;
  std::vector<SnapPoint> snap_points;
  // Must be set before the listeners are installed, because finish_drawer_drag dereferences it
  // without a check.
  std::shared_ptr<const DismissRequest> dismiss;
  std::size_t active = 0;
  std::size_t fade_from_index = 0;
  float travel = 0;  // measured extent along the axis, plus 24 px when inset
  float window_extent = 0;
  float close_threshold = 0.25f;
  DrawerDirection direction = DrawerDirection::Bottom;
  bool dismissible = true;
};

// A left press on the handle starts a drag from the handle; the press goes no further.
void drawer_handle_press(const fw::Entity<DrawerDrag>& drag, const fw::MouseDownEvent& e,
                         fw::Window& window, fw::App& app) {
  // The handle strip is a child of the panel, whose own press handler would otherwise begin the
  // drag again with from_handle false, and a tap on the handle would no longer be recognised.
  window.stop_propagation();
  begin_drawer_drag(drag, e.position, true, app);
}

// A left press on the content starts a drag and still reaches the content's children.
void drawer_content_press(const fw::Entity<DrawerDrag>& drag, const fw::MouseDownEvent& e,
                          fw::Window&, fw::App& app) {
  begin_drawer_drag(drag, e.position, false, app);
}

void report_drawer_drag_progress(const DrawerDragContext& l, const fw::MouseMoveEvent& e,
                                 fw::Window& window, fw::App& app) {
  // Empty when no drag is running. The offset is stored even if nobody listens to on_drag, because
  // render positions the panel from it.
  const std::optional<float> offset = move_drawer_drag(l.drag, e.position, l.direction, app);
  if (!offset || !l.on_drag) return;
  if (auto p =
          drawer_drag_progress(*offset, l.snap_offsets, l.active, l.fade_from_index, l.travel)) {
    l.on_drag(*p, window, app);
  }
}

void finish_drawer_drag(const DrawerDragContext& l, fw::Window& window, fw::App& app) {
  // end_drawer_drag leaves the offset in place, so this still holds the distance of a drag that
  // has already ended. begin_drawer_drag and reset_drawer_drag are what set it back to 0.
  const float last_offset = l.drag.read(app).offset;
  const std::optional<DrawerDragEnd> end = end_drawer_drag(l.drag, app);
  // A drag this frame already ended still swallows the release that belongs to it.
  if (std::abs(last_offset) >= 4) window.stop_propagation();
  // Both a release and a move without the button can arrive here for one drag. The first ends it,
  // and later calls stop at this line, so the callbacks run once per drag.
  if (!end) return;
  DrawerReleaseInput in;
  in.offset = end->offset;
  in.from_handle = end->from_handle;
  if (end->started) in.elapsed_ms = drawer_elapsed_ms(*end->started, app.now());
  in.snap_offsets = l.snap_offsets;
  in.active = l.active;
  in.window_extent = l.window_extent;
  in.extent = l.travel;
  in.close_threshold = l.close_threshold;
  in.dismissible = l.dismissible;
  const DrawerRelease r = decide_drawer_release(in);
  if (r.kind == DrawerRelease::Kind::Close) {
    // The caller hears that the drawer will not stay open before the dismissal itself is
    // requested.
    if (l.on_release) l.on_release(false, window, app);
    dismiss_overlay(*l.dismiss, window, app);
    return;
  }
  // The stored index changes before the callback runs, so a callback that reads the drag state
  // sees the new one. A Tap takes this path too but does not reach on_release below.
  if (r.target) {
    set_drawer_snap_index(l.drag, *r.target, app);
    if (l.on_snap_point_change && *r.target < l.snap_points.size()) {
      l.on_snap_point_change(l.snap_points[*r.target], window, app);
    }
  }
  if (r.kind == DrawerRelease::Kind::Settle && l.on_release) l.on_release(true, window, app);
}

// A box of no size that, while painted, makes the window's pointer moves and releases reach the
// drag (capture phase, so the drag follows the pointer anywhere).
fw::AnyElement install_drawer_drag_listeners(std::shared_ptr<const DrawerDragContext> listeners) {
  // Nothing needs preparing before paint, so the first callback returns a dummy 0. The listener
  // copies the shared pointer, which keeps the drag context alive for as long as the listener
  // exists.
  auto hook = fw::canvas(
      [](const fw::Bounds&, fw::Window&, fw::App&) { return 0; },
      [listeners = std::move(listeners)](const fw::Bounds&, int, fw::Window& window, fw::App&) {
        window.on_mouse_event(
            [listeners](const fw::PlatformInput& input, fw::DispatchPhase, fw::Window& w,
                        fw::App& a) {
              if (const auto* move = std::get_if<fw::MouseMoveEvent>(&input)) {
                // A release that came before this frame's listeners existed (a quick tap) is
                // heard at the next move: without the button held, the drag ends there.
                if (!move->held.has(fw::MouseButton::Left)) {
                  finish_drawer_drag(*listeners, w, a);
                } else {
                  report_drawer_drag_progress(*listeners, *move, w, a);
                }
              } else if (std::holds_alternative<fw::MouseUpEvent>(input)) {
                finish_drawer_drag(*listeners, w, a);
              }
            },
            std::nullopt, fw::DispatchPhase::Capture);
      });
  // Taken out of the layout flow, so adding it when a drag starts does not move the other children
  // of the root.
  hook.absolute().w(fw::px(0)).h(fw::px(0));
  return fw::AnyElement(std::move(hook));
}

// Index of the first entry equal to the point. A missing point and one not in the list both give
// nullopt, which lets render fall back to another source.
std::optional<std::size_t> drawer_snap_index_of(std::span<const SnapPoint> points,
                                         const std::optional<SnapPoint>& point) {
  if (!point) return std::nullopt;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (points[i] == *point) return i;
  }
  return std::nullopt;
}

float drawer_tween(const fw::ElementId& id, float target, fw::Duration duration, fw::Window& window,
                fw::App& app) {
  // use_tween works on a list of targets, so a single value goes in as an array of one and comes
  // back as the front of the result.
  const float targets[1] = {target};
  return motion::use_tween(id, targets, duration, window, app).front();
}

}  // namespace

// ---- Open overlays ----

OpenOverlay::OpenOverlay() { ++open_overlays; }
OpenOverlay::~OpenOverlay() {
  // An object that was moved from holds nothing, so its destruction leaves the count alone.
  if (held_) --open_overlays;
}
// The count passes from one object to the other, so the total does not change.
OpenOverlay::OpenOverlay(OpenOverlay&& other) noexcept : held_(std::exchange(other.held_, false)) {}
OpenOverlay& OpenOverlay::operator=(OpenOverlay&& other) noexcept {
  if (this != &other) {
    // The target gives up its own count before taking over the other's. With two held tokens the
    // total goes from 2 to 1, since one object is left holding.
    if (held_) --open_overlays;
    held_ = std::exchange(other.held_, false);
  }
  return *this;
}
std::size_t open_overlay_count() { return open_overlays; }

// ---- Drag state ----

void begin_drawer_drag(const fw::Entity<DrawerDrag>& drag, fw::Point at, bool from_handle,
                       fw::App& app) {
  const fw::Instant now = app.now();
  // Starts from a zero offset, so the distance of the previous drag cannot shift the panel on the
  // first frame. The chosen snap index is left as it was; the notification brings on the render
  // that installs the listeners.
  drag.update(app, [&](DrawerDrag& d, fw::Context<DrawerDrag>& cx) {
    d.dragging = true;
    d.start_position = at;
    d.drag_start = now;
    d.offset = 0;
    d.from_handle = from_handle;
    cx.notify();
  });
}

// Stores the distance moved along the drawer's axis, positive towards the edge it is attached to,
// which is the closing direction. A pointer going from y 100 to y 130 gives 30 for Bottom and -30
// for Top. Movement across the axis is ignored.
std::optional<float> move_drawer_drag(const fw::Entity<DrawerDrag>& drag, fw::Point at,
                                      DrawerDirection direction, fw::App& app) {
  return drag.update(app, [&](DrawerDrag& d, fw::Context<DrawerDrag>& cx) -> std::optional<float> {
    if (!d.dragging) return std::nullopt;
    const float dx = at.x - d.start_position.x, dy = at.y - d.start_position.y;
    switch (direction) {
      case DrawerDirection::Left:
        d.offset = -dx;
        break;
      case DrawerDirection::Right:
        d.offset = dx;
        break;
      case DrawerDirection::Top:
        d.offset = -dy;
        break;
      case DrawerDirection::Bottom:
        d.offset = dy;
        break;
    }
    cx.notify();
    return d.offset;
  });
}

// Ends the drag and returns its data, or nullopt if none is running, which is how a caller tells
// the first end from a repeated one. The offset deliberately stays in the state, since
// finish_drawer_drag reads it after the end.
std::optional<DrawerDragEnd> end_drawer_drag(const fw::Entity<DrawerDrag>& drag, fw::App& app) {
  return drag.update(app,
                     [&](DrawerDrag& d, fw::Context<DrawerDrag>& cx) -> std::optional<DrawerDragEnd> {
                       if (!d.dragging) return std::nullopt;
                       // Copied before drag_start is cleared, since the release speed is computed
                       // from it.
                       DrawerDragEnd end{d.offset, d.from_handle, d.drag_start};
                       d.dragging = false;
                       d.drag_start.reset();
                       cx.notify();
                       return end;
                     });
}

// Render uses this index unless the caller's active_snap_point matches one of the points, and
// clamps it to the current list.
void set_drawer_snap_index(const fw::Entity<DrawerDrag>& drag, std::size_t index, fw::App& app) {
  drag.update(app, [&](DrawerDrag& d, fw::Context<DrawerDrag>& cx) {
    d.active_snap_index = index;
    cx.notify();
  });
}

// Does not notify, unlike the other setters of the drag state: render itself calls it on every
// frame that is open or dragging, and a notification there would ask for yet another render.
void set_drawer_position(const fw::Entity<DrawerDrag>& drag, float position, fw::App& app) {
  drag.update(app, [&](DrawerDrag& d, fw::Context<DrawerDrag>&) { d.position = position; });
}

// Returns the drag to its initial values and says whether the caller should be told that the snap
// point went back to the default. That is answered with true once per closing: a controlled snap
// point may stay off the default for many closed frames, and reset_reported keeps those from
// reporting again until clear_drawer_reset_flag runs.
bool reset_drawer_drag(const fw::Entity<DrawerDrag>& drag, bool has_snap_points,
                       std::size_t active, std::size_t default_index, fw::App& app) {
  return drag.update(app, [&](DrawerDrag& d, fw::Context<DrawerDrag>&) {
    const bool report = has_snap_points && active != default_index && !d.reset_reported;
    d.active_snap_index.reset();
    d.drag_start.reset();
    d.dragging = false;
    d.offset = 0;
    d.position = 0;
    d.from_handle = false;
    if (!d.reset_reported) d.reset_reported = report;
    return report;
  });
}

void clear_drawer_reset_flag(const fw::Entity<DrawerDrag>& drag, fw::App& app) {
  drag.update(app, [](DrawerDrag& d, fw::Context<DrawerDrag>&) { d.reset_reported = false; });
}

void set_nested_drawer_progress(const fw::Entity<NestedDrawer>& nested, float progress,
                                fw::App& app) {
  nested.update(app, [&](NestedDrawer& n, fw::Context<NestedDrawer>& cx) {
    // Written as a negated comparison so that a NaN progress is also dropped, since any comparison
    // with NaN is false.
    if (!(std::abs(progress - n.progress) > kNestedEpsilon)) return;
    n.progress = progress;
    cx.notify();
  });
}

// ---- Pure rules ----

std::vector<float> drawer_snap_offsets(std::span<const SnapPoint> points, float w) {
  std::vector<float> out;
  out.reserve(points.size());
  // Kind 0 is a fraction of the window extent, any other kind a length in pixels; the result is
  // how far the panel sits from fully open. With w 800, a fraction of 0.5 gives 400 and a length
  // of 300 gives 500. Render treats the last entry as the most open position, so points should run
  // from small to large.
  for (const SnapPoint& p : points) out.push_back(p.kind == 0 ? w - p.value * w : w - p.value);
  return out;
}

// How far a drag has faded the drawer, 0 for none and 1 for full, or nullopt when the drag does
// not touch the fade. Here s holds the snap offsets, i is the active index and f the index from
// which the backdrop shows. Each divisor is at least 1, which avoids dividing by zero for equal
// points or an unmeasured panel.
std::optional<float> drawer_drag_progress(float offset, std::span<const float> s,
                                          std::size_t i, std::size_t f, float extent) {
  std::optional<float> p;
  const std::size_t n = s.size();
  if (n == 0) {
    // Without snap points just the closing direction counts: 120 px of an extent of 400 gives 0.3.
    if (offset > 0) p = offset / std::max(extent, 1.0f);
  } else if (i < f) {
    // Below the fade point, the step right before it is the one that fades. With s {500, 200}, i 0
    // and f 1, a pull of -150 gives 1 - 150 / 300 = 0.5, while moving towards the edge stays at 1.
    // The caller may pass an f beyond the list, hence the bounds test before s[f] is read.
    if (f == i + 1 && offset >= 0) {
      p = 1;
    } else if (f == i + 1 && f < n && i < n) {
      p = 1 - std::abs(offset) / std::max(std::abs(s[f] - s[i]), 1.0f);
    }
  } else if (offset < 0) {
    // At or above the fade point, pulling further open leaves the backdrop fully shown.
    p = 0;
  } else if (i == f && i > 0 && i < n) {
    // The way down from the fade point to the one before it: with s {500, 200} and i and f both 1,
    // an offset of 75 gives 75 / 300 = 0.25.
    p = std::abs(offset) / std::max(std::abs(s[i] - s[i - 1]), 1.0f);
  }
  if (p) p = std::clamp(*p, 0.0f, 1.0f);
  return p;
}

// Passes closing movement through and resists pulls beyond fully open. The logarithm has to exceed
// 2 first, so the panel does not give for roughly the first 6.4 px; a pull of -100 then moves it
// by about -20.9.
float damp_drawer_overpull(float offset) {
  if (offset >= 0) return offset;
  return -std::max(8 * (std::log(1 - offset) - 2), 0.0f);
}

DrawerRelease decide_drawer_release(const DrawerReleaseInput& in) {
  using Kind = DrawerRelease::Kind;
  const float l = in.offset;
  // Speed in pixels per millisecond. The divisor is at least 1, so a missing or zero duration
  // makes the speed equal to the distance.
  const float v = std::abs(l) / std::max(in.elapsed_ms.value_or(0), 1.0f);
  const std::size_t n = in.snap_offsets.size();
  const DrawerRelease close{Kind::Close, std::nullopt, false};

  if (n == 0) {
    // Without snap points, a release closes on speed or on distance: with extent 400 and threshold
    // 0.25, a slow drag stays open below 100 px and closes from there on. dismissible is not
    // tested here, because render makes such a drawer draggable just when it is dismissible.
    if (l <= 0) return {};
    if (v > 0.4f) return close;
    if (l < in.close_threshold * in.extent) return {};
    return close;
  }

  const std::size_t last = n - 1;
  // The active index is clamped, so one beyond the list still reads a valid offset.
  const std::size_t i = std::min(in.active, last);
  // A short press on the handle with almost no movement is a tap, which steps to the next point.
  // From the last point it closes the drawer, or wraps to the first when dismissal is not allowed.
  // This must come before the distance rules, which would leave the drawer where it is.
  if (std::abs(l) < 2 && in.from_handle && (!in.elapsed_ms || *in.elapsed_ms < 250)) {
    if (i == last && in.dismissible) return close;
    return {Kind::Tap, i == last ? 0 : i + 1, true};
  }

  std::size_t target = i;
  // A very fast flick skips the points in between: to the last one when opening, and closed when
  // closing, or to the first point if the drawer cannot be dismissed.
  if (v > 2) {
    if (l >= 0 && in.dismissible) return close;
    target = l < 0 ? last : 0;
  } else if (v > 0.4f && std::abs(l) < 0.4f * in.window_extent) {
    // A moderate flick over less than 40% of the window opens fully, but closes one step at a
    // time. From the first point there is no step left, so it closes, or stays when not
    // dismissible.
    if (l < 0) {
      target = last;
    } else if (i > 0) {
      target = i - 1;
    } else {
      if (in.dismissible) return close;
      target = 0;
    }
  } else {
    // Slow or long drags settle on the nearest point and do not close. With offsets {500, 200},
    // active 0 and l -200, the position is 300, which is 200 from the first point and 100 from the
    // second, so 1 is chosen. The strict comparison keeps the lower index on a tie.
    const float position = l + in.snap_offsets[i];
    float best = std::abs(in.snap_offsets[0] - position);
    target = 0;
    for (std::size_t j = 1; j < n; ++j) {
      const float d = std::abs(in.snap_offsets[j] - position);
      if (d < best) {
        best = d;
        target = j;
      }
    }
  }
  DrawerRelease r;
  // Left empty when the point does not change, so no snap point change is reported for a drag that
  // returns to its start.
  if (target != i) r.target = target;
  return r;
}

// ---- Render ----

fw::AnyElement Drawer::render(fw::Window& window, fw::App& app) && {
  const theme::ResolvedTheme& theme = theme::current_resolved_theme(app);
  const OpenState open_state = use_controllable_open(id, open, std::move(open_binding),
                                                     default_open, on_open_change, window, app);
  const bool is_open = open_state.open;
  // Runs between 0 and 1 and lags behind the open flag, so a closing drawer keeps being drawn
  // until this reaches 0.
  const float presence =
      drawer_tween(fw::child_id(id, "presence"), is_open ? 1.0f : 0.0f, kDrawerAnimation, window, app);

  // The back claim and the open-overlay token follow the open flag.
  const fw::ElementId back_id = fw::child_id(id, "back");
  auto back = window.with_keyed_state<DrawerBackState>(back_id, app, DrawerBackState{});
  const bool hook_back = update_back_claim(back, is_open, app);
  if (hook_back) {
    // Covers a drawer that is removed while still open: no later render would see it close, so the
    // claim and the token are given back when its keyed state goes away.
    window.on_element_state_drop<fw::Entity<DrawerBackState>>(back_id, [back](fw::App& a) {
      back.update(a, [](DrawerBackState& s, fw::Context<DrawerBackState>&) {
        if (s.claim) use::release_back_claim(*std::exchange(s.claim, std::nullopt));
        s.token.reset();
      });
    });
  }

  use_transition_callbacks(fw::child_id(id, "transition"), is_open, presence, on_after_open,
                           on_after_close, window, app);
  const fw::FocusHandle focus =
      use_overlay_focus(fw::child_id(id, "focus"), is_open, autofocus, std::nullopt, window, app);
  const CloseRequest close{open_state.set_open, on_close};
  // Shared by Escape, outside presses, the backdrop and a drag that closes, so all of them carry
  // the same dismissible flag and on_close_prevented callback.
  const auto dismiss =
      std::make_shared<const DismissRequest>(DismissRequest{close, dismissible, on_close_prevented});

  auto drag = window.with_keyed_state<DrawerDrag>(fw::child_id(id, "drag"), app, DrawerDrag{});
  auto nested_state =
      window.with_keyed_state<NestedDrawer>(fw::child_id(id, "nested"), app, NestedDrawer{});
  std::optional<fw::Entity<NestedDrawer>> parent;
  if (nested) {
    visit_component_defaults<NestedDrawerContext>(app, [&](const NestedDrawerContext& c) {
      // Keeps the first context visited and ignores the rest, so this drawer reports its progress
      // to a single enclosing drawer.
      if (!parent) parent = c.state;
    });
  }

  const bool has_snaps = !snap_points.empty();
  const std::size_t last = has_snaps ? snap_points.size() - 1 : 0;
  // A default that is missing or not in the list falls back to the first point.
  const std::size_t default_index =
      std::min(drawer_snap_index_of(snap_points, default_snap_point).value_or(0), last);
  const std::optional<std::size_t> controlled = drawer_snap_index_of(snap_points, active_snap_point);
  // The caller's point wins over the one chosen by dragging, and that over the default. Clamping
  // matters because the stored index may come from a frame with a longer list.
  const std::size_t active = std::min(
      controlled ? *controlled : drag.read(app).active_snap_index.value_or(default_index), last);

  if (presence <= 0) {
    if (reset_drawer_drag(drag, has_snaps, active, default_index, app) && on_snap_point_change) {
      // Deferred until the draw is over, so the caller's code does not run in the middle of this
      // render. Indexing is valid because the reset reports true only when there are snap points.
      window.defer_after_draw([f = on_snap_point_change, point = snap_points[default_index]](
                                  fw::Window& w, fw::App& a) { f(point, w, a); });
    }
  } else if (is_open) {
    clear_drawer_reset_flag(drag, app);
  }

  fw::Div outer;
  outer.id(id);
  if (trigger) outer.child(overlay_trigger(id, std::move(*trigger), open_state.set_open));
  if (presence <= 0) {
    // Nothing more of the panel is drawn this frame, so the enclosing drawer and the background
    // are first returned to rest; otherwise they would keep their last push and scale.
    if (parent) set_nested_drawer_progress(*parent, 0, app);
    register_element_transform(id, {0, 0, kClearTransform}, app);
    return fw::AnyElement(std::move(outer));
  }

  // Sizes along the drawer's axis.
  const bool vertical = drawer_vertical(direction);
  const fw::Size viewport = window.viewport_size();
  const float w = vertical ? viewport.height : viewport.width;
  auto [measured, size_state] = use_measured_size(fw::child_id(id, "size"), window, app);
  // Until the bounds callback on the root has stored a size, the window extent stands in for it.
  const float extent =
      (measured ? (vertical ? measured->height : measured->width) : w) + (inset ? 24.0f : 0.0f);
  std::vector<float> snap_offsets = drawer_snap_offsets(snap_points, w);
  const float rest = has_snaps ? snap_offsets[active] : 0;

  const DrawerDrag& d = drag.read(app);
  const bool dragging = d.dragging;
  const float offset = d.offset;
  float target = rest;
  if (dragging) {
    if (has_snaps) {
      // A drag cannot pull past the most open point: with offsets {500, 200}, resting at 500, an
      // offset of -350 gives 200, not 150. If dismissal is not allowed, the first point is a limit
      // in the other direction as well.
      target = std::max(rest + offset, snap_offsets[last]);
      if (!dismissible && active == 0) target = std::min(target, rest);
    } else {
      target = damp_drawer_overpull(offset);
    }
  }
  // The position is recorded while open or dragged and read back while closing, so a drawer
  // released in mid drag slides out from where it was left and does not jump to its resting point
  // first.
  if (is_open || dragging) {
    set_drawer_position(drag, target, app);
  } else {
    target = d.position;
  }
  // With no duration the panel keeps up with the pointer; on release the same tweens ease to the
  // resting values.
  const fw::Duration duration = dragging ? fw::Duration::zero() : kDrawerAnimation;
  const float pos = drawer_tween(fw::child_id(id, "position"), target, duration, window, app);

  const std::size_t fade_index = fade_from_index.value_or(last);
  std::optional<float> progress;
  if (dragging) progress = drawer_drag_progress(offset, snap_offsets, active, fade_index, extent);
  float fade_target = 1;
  if (progress) {
    // During a drag the backdrop follows the progress. At rest it is hidden unless the active
    // point is the fade point or the last one: with three points and a fade index of 1, it is
    // hidden at 0 and shown at 1 and 2.
    fade_target = 1 - *progress;
  } else if (has_snaps && active != fade_index && active != last) {
    fade_target = 0;
  }
  const float fade = drawer_tween(fw::child_id(id, "fade"), fade_target, duration, window, app);
  float lift_target = 1;
  if (progress) {
    lift_target = 1 - *progress;
  } else if (dragging && has_snaps) {
    // Some drags between snap points have no fade progress, yet the background should still react,
    // so the plain distance is used: 100 px of an extent of 400 gives 0.75.
    lift_target = 1 - std::min(std::abs(offset) / std::max(extent, 1.0f), 1.0f);
  }
  const float lift = drawer_tween(fw::child_id(id, "lift"), lift_target, duration, window, app);

  // Opening and dragging combine into one factor, which drives both the push on the enclosing
  // drawer and the transform registered for the background.
  const float amount = presence * lift;
  if (parent) set_nested_drawer_progress(*parent, amount, app);
  if (scale_background) {
    register_element_transform(
        id, {amount, static_cast<std::uint8_t>(vertical ? 1 : 0),
             static_cast<std::uint8_t>(*scale_background ? 1 : 0)},
        app);
  } else {
    register_element_transform(id, {0, 0, kClearTransform}, app);
  }

  const bool draggable = is_open && (dismissible || has_snaps);
  const bool sized = full_size || has_snaps;
  // An invisible blocker is still needed when the overlay is off but presses outside must not get
  // through.
  const bool backdrop = modal && (overlay || !allow_outside_interaction);

  // The scroll container, or the caller's content in its place.
  fw::AnyElement inner;
  // Caller content replaces the whole container, so title, header, body, footer and the scroll
  // handling below do not apply to it.
  if (content) {
    inner = std::move(*content);
  } else {
    fw::Div container;
    container.id(fw::child_id(id, "container"));
    // The zero minimum height lets this flex item become smaller than its content, which is what
    // makes it scroll and not overflow.
    container.flex().flex_col().gap(fw::rems(1)).p(fw::rems(1)).min_h(fw::px(0));
    if (vertical) {
      container.w(fw::percent(100));
    } else {
      container.h(fw::percent(100));
    }
    if (max_width) {
      container.max_w(fw::px(*max_width))
          .mx(fw::layout::auto_length());
    }
    if (header) {
      container.child(std::move(*header));
    } else if (!title.empty() || description || header_actions || close_button) {
      fw::Div row = fw::div().flex().items_center().gap(fw::rems(0.375f)).min_h(fw::rems(2));
      if (auto block = overlay_header(title, description, theme, true)) row.child(std::move(*block));
      if (header_actions || close_button) {
        fw::Div actions = fw::div().flex().items_center().gap(fw::rems(0.375f)).flex_none();
        if (header_actions) actions.child(std::move(*header_actions));
        if (close_button) {
          actions.child(overlay_close_button(
              fw::child_id(id, "close"), *close_button,
              translate_in_current_locale("drawer.close", {}, app),
              [close](fw::Window& w, fw::App& a) { request_overlay_close(close, w, a); }, window,
              app));
        }
        row.child(std::move(actions));
      }
      container.child(std::move(row));
    }
    if (!body.empty()) {
      fw::Div grow = fw::div().flex_grow(1).flex_shrink(1).flex_basis(fw::percent(0));
      for (auto& c : body) grow.child(std::move(c));
      container.child(std::move(grow));
    }
    if (footer) {
      container.child(fw::div().flex().flex_col().gap(fw::rems(0.375f)).child(std::move(*footer)));
    }
    // The scroll position is the drawer's own state, kept under "container-scroll".
    const fw::ScrollHandle scroll = window.with_element_state<fw::ScrollHandle>(
        fw::child_id(id, "container-scroll"),
        [](std::optional<fw::ScrollHandle> kept, fw::Window&) {
          // The handle from the previous frame is reused when there is one, since a new handle
          // each frame would lose the scroll position.
          fw::ScrollHandle h = kept ? *kept : fw::ScrollHandle();
          return std::pair(h, h);
        });
    container.style().overflow_y = fw::layout::Overflow::Scroll;
    inner = fw::AnyElement(
        attach_spring_scroll(std::move(container).track_scroll(scroll), scroll, 0, window));
  }
  auto context = std::make_shared<ProviderEntry>();
  // Set around the content alone, so drawers inside it find this drawer's nested state when they
  // look for their parent.
  context->defaults.set(NestedDrawerContext{nested_state});
  fw::AnyElement body_wrapper = with_provider_scope(std::move(context), nullptr, std::move(inner));

  // The panel.
  const bool rtl = window.layout_direction() == fw::layout::Direction::Rtl;
  fw::Div panel;
  panel.id(fw::child_id(id, "content"));
  panel.flex().overflow_hidden().bg(theme.surface).border(1).border_color(theme.line);
  // The handle is added before the body, and the flex direction puts it on the side facing the
  // middle of the window. Row directions flip in right-to-left layouts, so Left and Right swap
  // theirs to keep the handle on the same physical side.
  switch (direction) {
    case DrawerDirection::Bottom:
      panel.flex_col();
      break;
    case DrawerDirection::Top:
      panel.flex_col_reverse();
      break;
    case DrawerDirection::Left:
      if (rtl) {
        panel.flex_row();
      } else {
        panel.flex_row_reverse();
      }
      break;
    case DrawerDirection::Right:
      if (rtl) {
        panel.flex_row_reverse();
      } else {
        panel.flex_row();
      }
      break;
  }
  const float radius = theme.radius_px * 4 / 3;
  if (inset) {
    panel.rounded(radius);
  } else {
    fw::Corners<std::optional<float>> r{0.0f, 0.0f, 0.0f, 0.0f};
    // A panel flush with the window edge is rounded just on the two corners away from it.
    switch (direction) {
      case DrawerDirection::Bottom:
        r.top_left = r.top_right = radius;
        break;
      case DrawerDirection::Top:
        r.bottom_left = r.bottom_right = radius;
        break;
      case DrawerDirection::Left:
        r.top_right = r.bottom_right = radius;
        break;
      case DrawerDirection::Right:
        r.top_left = r.bottom_left = radius;
        break;
    }
    panel.style().corner_radii = r;
  }
  if (vertical) {
    // At most 96% of the height, after 16 px are taken off when inset: a window of 800 gives 768,
    // or about 752.6 inset. Full-size drawers and those with snap points take this size outright;
    // others may be smaller.
    const float cap = (viewport.height - (inset ? 16.0f : 0.0f)) * 0.96f;
    panel.max_h(fw::px(cap));
    if (sized) panel.h(fw::px(cap));
  } else {
    const float cap = std::max(viewport.width - 32, 0.0f);
    panel.max_w(fw::px(cap));
    if (sized) panel.w(fw::px(cap));
  }
  // A press on the panel is not a press on the backdrop beneath it.
  panel = fw::Div(std::move(panel).block_mouse());
  fw::accessibility::Properties props;
  props.role = fw::accessibility::Role::Dialog;
  if (!title.empty()) props.name = title;
  props.modal = modal;
  panel = fw::Div(std::move(panel).accessibility(std::move(props)));
  panel = trap_focus_within(std::move(panel), focus, modal);
  panel = dismiss_on_escape(std::move(panel), dismiss);
  if (draggable && !handle_only) {
    panel = fw::Div(std::move(panel).on_mouse_down(
        fw::MouseButton::Left, [drag](const fw::MouseDownEvent& e, fw::Window& w, fw::App& a) {
          drawer_content_press(drag, e, w, a);
        }));
  }
  // With a backdrop, presses outside land on it and dismiss from there. Without one the panel has
  // to watch for them itself, and stops once it is closing.
  if (is_open && !backdrop) panel = dismiss_on_outside_press(std::move(panel), dismiss);

  if (handle) {
    fw::Div bar;
    bar.id(fw::child_id(id, "handle"));
    if (vertical) {
      bar.w(fw::rems(3)).h(fw::rems(0.375f)).mx(fw::layout::auto_length());
    } else {
      bar.w(fw::rems(0.375f)).h(fw::rems(3)).my(fw::layout::auto_length());
    }
    bar.rounded(9999).bg(theme.surface_emphasis).opacity(0.7f);
    fw::StyleRefinement hovered;
    hovered.opacity = 1.0f;
    fw::Div strip;
    strip.id(fw::child_id(id, "handle-strip"));
    strip.flex().flex_none();
    // The strip, not the bar, takes the press, so this padding on the inner side enlarges the area
    // that can be grabbed.
    switch (direction) {
      case DrawerDirection::Top:
        strip.w(fw::percent(100)).pb(fw::rems(1));
        break;
      case DrawerDirection::Bottom:
        strip.w(fw::percent(100)).pt(fw::rems(1));
        break;
      case DrawerDirection::Left:
        strip.h(fw::percent(100)).pr(fw::rems(1));
        break;
      case DrawerDirection::Right:
        strip.h(fw::percent(100)).pl(fw::rems(1));
        break;
    }
    if (draggable) {
      strip = fw::Div(std::move(strip).on_mouse_down(
          fw::MouseButton::Left, [drag](const fw::MouseDownEvent& e, fw::Window& w, fw::App& a) {
            drawer_handle_press(drag, e, w, a);
          }));
    }
    panel.child(std::move(strip).child(std::move(bar).hover(std::move(hovered))));
  }
  panel.child(std::move(body_wrapper));

  // Moves from the full extent at presence 0 to pos at presence 1. With pos 200 and extent 800, a
  // presence of 0.5 gives 200 + 600 * 0.5 = 500. A pos already beyond the extent is kept, so
  // opening never pulls it back.
  const float shift = pos + std::max(extent - pos, 0.0f) * (1 - presence);
  panel = place_edge_panel(std::move(panel), direction, inset, shift, window.frame_insets());

  // Pushed back while a nested drawer is open on top.
  const float v = nested_state.read(app).progress;
  motion::AnimatedElement pushed = motion::animated(fw::child_id(id, "push"), std::move(panel));
  // The nested drawer's progress is already eased, so a second transition here would make the push
  // lag behind it.
  pushed.transition = motion::Instant{};
  if (v > 0) {
    // The panel shrinks by 16 px along the axis at full progress: with w 800 and v 1 the scale k
    // is 0.98 and the move -15.68. The divisor is at least 1 in case the window has no size.
    const float k = 1 - 16 * v / std::max(w, 1.0f);
    const float move = -16 * v * k;
    pushed.animate = {vertical ? 0 : move, vertical ? move : 0, k, 0, 1, 0};
  }
  // Scaling is anchored at the middle of the panel edge that faces into the window.
  switch (direction) {
    case DrawerDirection::Bottom:
      pushed.origin = {0.5f, 0};
      break;
    case DrawerDirection::Top:
      pushed.origin = {0.5f, 1};
      break;
    case DrawerDirection::Left:
      pushed.origin = {1, 0.5f};
      break;
    case DrawerDirection::Right:
      pushed.origin = {0, 0.5f};
      break;
  }

  fw::Div root = fw::div().relative().size_full().on_bounds(
      [size_state](const fw::Bounds& b, fw::Window&, fw::App& a) {
        size_state.update(a, [&](MeasuredSize& m, fw::Context<MeasuredSize>& cx) {
          // Without this check each layout would notify, and the resulting render would lay out
          // and notify again without end.
          if (m.size == b.size) return;
          m.size = b.size;
          cx.notify();
        });
      });
  const fw::Hsla colour = overlay_color ? *overlay_color : overlay_backdrop_colour(theme);
  if (auto blocker = overlay_backdrop(
          id, backdrop, overlay, is_open, presence * fade, colour,
          [dismiss](fw::Window& w, fw::App& a) { dismiss_overlay(*dismiss, w, a); })) {
    root.child(std::move(*blocker));
  }
  // Installed again on each frame of a drag with that frame's values, and absent otherwise, so an
  // idle drawer does not listen to the window's pointer events.
  if (dragging) {
    auto listeners = std::make_shared<DrawerDragContext>(drag);
    listeners->on_snap_point_change = on_snap_point_change;
    listeners->on_drag = on_drag;
    listeners->on_release = on_release;
    // Moved, not copied: the offsets must not be read after this point in render.
    listeners->snap_offsets = std::move(snap_offsets);
    listeners->snap_points = snap_points;
    listeners->dismiss = dismiss;
    listeners->active = active;
    listeners->fade_from_index = fade_index;
    listeners->travel = extent;
    listeners->window_extent = w;
    listeners->close_threshold = close_threshold;
    listeners->direction = direction;
    listeners->dismissible = dismissible;
    root.child(install_drawer_drag_listeners(std::move(listeners)));
  }
  // Added after the backdrop so that the panel is drawn above it.
  root.child(std::move(pushed).into_element());
  outer.child(top_layer(std::move(root), window));
  return fw::AnyElement(std::move(outer));
}

}  // namespace vorl::components
