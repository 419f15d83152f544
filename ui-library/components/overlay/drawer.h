#pragma once
// `Drawer`: a panel attached to one window edge that the user can pull by its handle strip or by
// its body. With snap points a release settles on one of several resting positions (a flick goes
// further); without them a long or fast enough pull toward the edge closes it. A drawer opened
// inside another drawer's panel with `nested` makes the one below shrink and move back while it
// is open. The menus draw their sheets with it.
//
// A stateless record rebuilt each frame; its memory is keyed element state under its id ("value",
// "presence", "back", "transition", "focus", "drag", "nested", "size", "position", "fade",
// "lift", "container-scroll"). Window-wide pointer listeners exist only in frames drawn while a
// drag is under way.
// UI thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "framework/element/element.h"
#include "framework/geometry/geometry.h"
#include "framework/time/instant.h"
#include "framework/window/window.h"
#include "ui-library/components/controllable.h"
#include "ui-library/components/overlay/body.h"
#include "ui-library/components/overlay/building_blocks.h"

namespace vorl::components {

// The edge the panel slides in from (left and right move along x, top and bottom along y).
using DrawerDirection = OverlaySide;

// A resting position: kind 0 a fraction of the window's extent along the drawer's axis, kind 1 a
// length in px, kind 2 absent.
struct SnapPoint {
  std::uint32_t kind = 2;
  float value = 0;
  friend bool operator==(const SnapPoint&, const SnapPoint&) = default;
};
inline SnapPoint snap_fraction(float f) { return {0, f}; }
inline SnapPoint snap_px(float px) { return {1, px}; }

// The drag state of one drawer.
struct DrawerDrag {
  std::optional<std::size_t> active_snap_index;  // chosen by the last release or handle tap
  std::optional<fw::Instant> drag_start;
  bool dragging = false;
  fw::Point start_position;
  float offset = 0;    // from the press to the pointer along the axis, positive toward closing
  float position = 0;  // the panel's settled offset from its fully open place
  bool from_handle = false;
  bool reset_reported = false;  // the return to the default snap point was announced
};

// The progress (0..1) of the drawer open on top of this one; 0 when none.
struct NestedDrawer {
  float progress = 0;
};

// Counted per UI thread while it exists: one per open overlay that takes one.
class OpenOverlay {
 public:
  OpenOverlay();
  ~OpenOverlay();
  OpenOverlay(OpenOverlay&& other) noexcept;
  OpenOverlay& operator=(OpenOverlay&& other) noexcept;
  OpenOverlay(const OpenOverlay&) = delete;
  OpenOverlay& operator=(const OpenOverlay&) = delete;

 private:
  bool held_ = true;
};
std::size_t open_overlay_count();

// ---- Drag state updates (each notifies, except the bookkeeping ones marked) ----

void begin_drawer_drag(const fw::Entity<DrawerDrag>& drag, fw::Point at, bool from_handle,
                       fw::App& app);
// The offset while a drag is under way; none (and no change) otherwise.
std::optional<float> move_drawer_drag(const fw::Entity<DrawerDrag>& drag, fw::Point at,
                                      DrawerDirection direction, fw::App& app);
struct DrawerDragEnd {
  float offset = 0;
  bool from_handle = false;
  std::optional<fw::Instant> started;
};
// Ends a drag under way (offset and position stay); none when there was none.
std::optional<DrawerDragEnd> end_drawer_drag(const fw::Entity<DrawerDrag>& drag, fw::App& app);
void set_drawer_snap_index(const fw::Entity<DrawerDrag>& drag, std::size_t index, fw::App& app);
// Does not notify.
void set_drawer_position(const fw::Entity<DrawerDrag>& drag, float position, fw::App& app);
// Clears the drag state of a closed drawer (does not notify). True once when, with snap points,
// the active index differs from the default one: the caller announces the default snap point.
bool reset_drawer_drag(const fw::Entity<DrawerDrag>& drag, bool has_snap_points,
                       std::size_t active, std::size_t default_index, fw::App& app);
// Does not notify.
void clear_drawer_reset_flag(const fw::Entity<DrawerDrag>& drag, fw::App& app);
// Stores and notifies only when the value moved by more than 1.1920929e-7.
void set_nested_drawer_progress(const fw::Entity<NestedDrawer>& nested, float progress,
                                fw::App& app);

// ---- Pure rules ----

// For each snap point, how far the panel rests from its fully open place in a window `w` px
// along the axis: w − value × w (fraction) or w − value (px).
std::vector<float> drawer_snap_offsets(std::span<const SnapPoint> points, float w);

// The closing progress (0..1) a drag at `offset` reports, or none where there is none: with snap
// points between the active index and the fade index, without them the dragged fraction of
// `extent`.
std::optional<float> drawer_drag_progress(float offset, std::span<const float> snap_offsets,
                                          std::size_t active, std::size_t fade_from,
                                          float extent);

// Where a panel pulled past its open place (negative offset) actually goes: the first e² − 1 px
// do nothing, then it follows logarithmically.
float damp_drawer_overpull(float offset);

// What a release decides.
struct DrawerRelease {
  enum class Kind : std::uint8_t { Tap, Settle, Close } kind = Kind::Settle;
  std::optional<std::size_t> target;  // a new snap index (Tap and Settle), when it changes
  bool stays_open = true;             // told to `on_release` (not after a tap)
};
struct DrawerReleaseInput {
  float offset = 0;
  bool from_handle = false;
  std::optional<float> elapsed_ms;  // none: no press time was kept
  std::span<const float> snap_offsets;
  std::size_t active = 0;
  float window_extent = 0;
  float extent = 0;
  float close_threshold = 0.25f;
  bool dismissible = true;
};
DrawerRelease decide_drawer_release(const DrawerReleaseInput& in);

// ---- The component ----

using SnapPointCallback = std::function<void(const SnapPoint&, fw::Window&, fw::App&)>;
using DrawerProgressCallback = std::function<void(float, fw::Window&, fw::App&)>;
using DrawerReleaseCallback = std::function<void(bool stays_open, fw::Window&, fw::App&)>;

// The parts (`body` are the children, `header_actions` the actions before the close button) and
// the close button's look come from `OverlayBody`; its close label key and the two flags are not
// read (the close button says "drawer.close").
struct Drawer : OverlayBody {
  explicit Drawer(fw::ElementId drawer_id) : id(std::move(drawer_id)) {}

  fw::ElementId id;
  std::optional<std::size_t> fade_from_index;  // none: the last snap point
  std::vector<SnapPoint> snap_points;          // least open first
  std::optional<float> max_width;              // of the scroll container, centred
  std::optional<SnapPoint> active_snap_point;  // controlled
  std::optional<SnapPoint> default_snap_point;
  std::optional<fw::AnyElement> trigger;
  OpenSetter on_open_change;
  OverlayCallback on_close, on_close_prevented, on_after_open, on_after_close;
  SnapPointCallback on_snap_point_change;
  DrawerProgressCallback on_drag;
  DrawerReleaseCallback on_release;
  std::optional<SignalBinding<bool>> open_binding;
  std::optional<fw::Hsla> overlay_color;
  float close_threshold = 0.25f;
  bool default_open = false;
  bool inset = false;
  bool handle = true;
  bool handle_only = false;
  bool overlay = true;
  bool full_size = false;
  bool modal = true;
  bool dismissible = true;
  std::optional<bool> scale_background;
  bool nested = false;
  bool allow_outside_interaction = false;
  std::optional<bool> open;
  DrawerDirection direction = DrawerDirection::Bottom;
  // Focus moves to the panel on opening; off when the content focuses something of its own.
  bool autofocus = true;

  Drawer&& child(fw::AnyElement element) && {
    body.push_back(std::move(element));
    return std::move(*this);
  }

  fw::AnyElement render(fw::Window& window, fw::App& app) &&;
};

}  // namespace vorl::components
