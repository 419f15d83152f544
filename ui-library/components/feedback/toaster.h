#pragma once
// `Toaster`: the stack of toasts at one corner (or the top or bottom centre) of a window, drawn
// above every other layer. The toaster itself keeps nothing between renders: its `ToasterState`
// (keyed under its id joined with "toaster") runs each toast's timer, which pauses together for
// the whole stack while it is hovered, focused or dragged or the window is inactive, wakes the
// toaster once at the nearest expiry, follows swipe drags and holds the measured heights; the
// slot tweens animate the layout. With `use_host` on (the default) it renders through the app's
// toast host, which feeds it the toast store's list. UI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "framework/element/element.h"
#include "framework/geometry/geometry.h"
#include "framework/time/instant.h"
#include "framework/window/focus.h"
#include "framework/window/input.h"
#include "framework/window/window.h"
#include "ui-library/components/feedback/toast.h"

namespace vorl::components {

enum class ToasterPosition : std::uint8_t {
  TopLeft = 0,
  TopCenter = 1,
  TopRight = 2,
  BottomLeft = 3,
  BottomCenter = 4,
  BottomRight = 5
};

// The way a toast is swiped out: away from the stack's side, or towards its window edge.
enum class SwipeDirection : std::uint8_t { Up = 0, Right = 1, Down = 2, Left = 3 };
SwipeDirection swipe_direction_for(ToasterPosition position);

// Called when a toast is closed, swiped out or runs out; the toaster always passes keep = false.
using ToastDismiss =
    std::function<void(const std::string& toast_id, bool keep, fw::Window&, fw::App&)>;

struct Toaster {
  std::vector<Toast> toasts;  // oldest first; replaced by the store's list with `use_host`
  fw::ElementId id;
  std::size_t max = 5;
  std::uint64_t duration = 5000;  // ms for toasts without their own; 0: until closed
  std::shared_ptr<const ToastDismiss> on_dismiss;
  float swipe_threshold = 50;
  bool use_host = true;
  bool expand = true;
  bool progress = true;
  bool disable_swipe = false;
  ToasterPosition position = ToasterPosition::BottomRight;

  explicit Toaster(fw::ElementId id) : id(std::move(id)) {}

  fw::AnyElement render(fw::Window& window, fw::App& app) &&;
};

// ---- Toaster state ----

enum class PressState : std::uint8_t { Pressed = 0, Dragging = 1, Idle = 2 };

struct ToastSlotState {
  fw::Instant appeared_at{};
  fw::Duration remaining{};
  std::optional<fw::Instant> bumped_at;
  std::optional<fw::Instant> running_since;
  std::optional<fw::Instant> swiped_at;
  float release_offset = 0;
  fw::FocusHandle focus_handle;
  fw::Point press_origin;
  float drag_offset = 0;
  PressState press_state = PressState::Idle;
  std::shared_ptr<float> measured_height = std::make_shared<float>(0);
  std::uint32_t restart_copy = 0;
  std::uint32_t bump_copy = 0;
  bool fired = false;
};

struct ToasterState {
  std::optional<fw::Instant> scheduled_deadline;
  std::unordered_map<std::string, ToastSlotState> slots;
  bool hovered = false;
  bool keyboard_expanded = false;
};

// A toast's own duration, else the toaster's; zero means no timer.
fw::Duration toast_total_time(const Toast& toast, std::uint64_t default_ms);

// Drops the slots of toasts no longer listed, makes slots for new ones, keeps `appeared_at` at
// `now` until a height is known, restarts timers whose restart count changed and starts a pulse
// when the bump count changed.
void sync_toast_slots(ToasterState& state, std::span<const Toast> toasts, std::uint64_t default_ms,
                      fw::Instant now);

// Keyboard focus on a toast expands the stack; pointer focus keeps what was there; no focus
// collapses it. Returns the new value.
bool update_keyboard_expand(ToasterState& state, bool focused_any, bool keyboard_input);

struct ToastTimes {
  std::vector<std::string> expired;     // in list order, reported once
  std::optional<fw::Duration> nearest;  // none while paused
  std::unordered_map<std::string, std::pair<fw::Duration, fw::Duration>> times;  // (left, total)
};

// Advances, pauses or resumes every live timer.
ToastTimes tick_toast_timers(ToasterState& state, std::span<const Toast> toasts,
                             std::uint64_t default_ms, bool paused, fw::Instant now);

// A press at `at` starts following the pointer.
void start_toast_drag(ToastSlotState& slot, fw::Point at);
// The drag distance along the swipe direction (never below 0); a move of more than 2 px along it
// makes the press a drag. Returns whether the toast was pressed.
bool move_toast_drag(ToastSlotState& slot, fw::Point at, SwipeDirection direction);
// Ends a press; true when the drag reached `threshold` and the toast is swiped out.
bool end_toast_drag(ToastSlotState& slot, float threshold, fw::Instant now);

// ---- Layout ----

struct ToastSlotLayout {
  float offset = 0;  // from the stack's anchor edge
  float inset = 0;   // from both sides
  float height = 0;
  float front = 1;  // 1 shows the content
  friend bool operator==(const ToastSlotLayout&, const ToastSlotLayout&) = default;
};

// Slot layouts for measured heights (oldest first): expanded, each older toast 16 px beyond the
// newer ones; collapsed, older toasts peek 16 px per step behind the newest, 5 % smaller each.
std::vector<ToastSlotLayout> stack_toast_offsets(std::span<const float> heights, bool expanded,
                                                 float width);

// 384 px from a 640 px viewport up, else 32 px narrower than the viewport (at least 0).
float toast_stack_width(float viewport_width);

// Where a toast closing while collapsed goes: −16 × (measured height − depth), a product, so a
// closing card is thrown out of view faster the taller it is.
float collapsed_exit_target(float measured_height, float depth);

// ---- Click guard ----

// The click listener of a toast's slot: runs the toast's `on_click` with its id unless the slot
// state shows the toast swiped out. The state is only read, and the read ends before `on_click`
// runs, so the handler may change it (dismiss the toast).
std::function<void(const fw::ClickEvent&, fw::Window&, fw::App&)> toast_slot_on_click(
    std::string toast_id, fw::Entity<ToasterState> state,
    std::shared_ptr<const ToastClick> on_click);

// Renders with `use_host` off: the stack in a deferred layer of priority 10.
fw::AnyElement render_toaster_stack(Toaster toaster, fw::Window& window, fw::App& app);

}  // namespace vorl::components
