#pragma once
// The main window's remembered placement: its normal bounds, maximized or full screen, and the
// display it was on, kept once as the last placement and once per arrangement of displays seen
// (up to 8, newest first), in the setting "main-window" of the settings store.
//
// Restoring picks the placement stored for the current arrangement (else the last one), finds its
// display again (by the display's visible area, then its UUID, then the largest overlap, then the
// primary display) and fits the bounds into that display's visible area, moving a window that sat
// at an edge of a display whose area changed to the same edge of the new area. Placements smaller
// than 160 by 80, or with a number that is not finite, are neither recorded nor restored.
//
// JSON (written indented): {"last": placement or null, "layouts": [[key, placement], …]}, a
// placement {"bounds": {"origin": {"x", "y"}, "size": {"width", "height"}}, "maximized",
// "fullscreen", "display": UUID text or null, "display_area": bounds or null}, numbers in their
// shortest form (1180.0). Members outside these are ignored; a member given twice is an error.
// An older form reads too: null (nothing stored) or [bounds, maximized, fullscreen]. A document
// that fits neither fails with "data did not match any variant of untagged enum StoredForm".
//
// UI thread only.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json/json.h"
#include "ui-library/use/signal.h"
#include "ui-library/use/window_system.h"

namespace vorl::use {

inline constexpr std::string_view kMainWindowKey = "main-window";
inline constexpr std::size_t kMaxLayouts = 8;
inline constexpr float kMinPlacementWidth = 160;
inline constexpr float kMinPlacementHeight = 80;

// One remembered state of the window.
struct Placement {
  Bounds bounds;  // normal bounds, also the ones a maximized or full-screen window returns to
  bool maximized = false;
  bool fullscreen = false;
  std::optional<std::string> display;  // UUID text of its display
  std::optional<Bounds> display_area;  // that display's visible area then
  friend bool operator==(const Placement&, const Placement&) = default;
};

// The value of the setting "main-window".
struct StoredForm {
  std::optional<Placement> last;
  std::vector<std::pair<std::string, Placement>> layouts;  // arrangement key, newest first
  friend bool operator==(const StoredForm&, const StoredForm&) = default;
};

// What the placement needs of one display.
struct DisplayInfo {
  DisplayId id = 0;
  std::optional<std::string> uuid;  // 36 characters, lowercase, 8-4-4-4-12
  Bounds bounds;
  Bounds visible_bounds;
  bool is_primary = false;
  friend bool operator==(const DisplayInfo&, const DisplayInfo&) = default;
};

// Where and how to open the window.
struct RestoredPlacement {
  WindowMode mode = WindowMode::Windowed;
  Bounds bounds;
  std::optional<DisplayId> display;
  friend bool operator==(const RestoredPlacement&, const RestoredPlacement&) = default;
};

// At least 160 by 80, every number finite.
bool is_recordable(const Bounds& bounds);

// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" in lowercase.
std::string uuid_text(const std::array<std::uint8_t, 16>& uuid);

// One DisplayInfo per display of the window system, in its order; none without one.
std::vector<DisplayInfo> collect_display_infos(fw::App& app);
std::vector<DisplayInfo> display_infos(WindowSystem& windows);

// "<uuid or ?>@<x>,<y>,<width>x<height>" per display (whole bounds rounded half away from zero),
// sorted by bytes and joined with ";". The same displays give the same key.
std::string display_arrangement_key(std::span<const DisplayInfo> displays);

// The placement stored for the arrangement `key`, else the last one (valid sizes only).
std::optional<Placement> stored_placement_for(const StoredForm& form, std::string_view key);

// Chooses and fits the stored placement for these displays; nothing without a valid one.
std::optional<RestoredPlacement> choose_placement(const StoredForm& form,
                                                  std::span<const DisplayInfo> displays);

// Records the window's placement in the form; false when it changed nothing (too small, not
// finite, or the same as stored).
bool record_placement(StoredForm& form, const WindowBoundsState& window,
                      const std::optional<Display>& window_display,
                      std::span<const DisplayInfo> displays);

// Binds `key` to the form's signal (reading the file at the first binding) and chooses the
// placement for the current displays.
std::optional<RestoredPlacement> bind_window_placement(std::string_view key, fw::App& app);

// The form's signal of `key`.
Signal<StoredForm> window_placement_signal(std::string_view key, fw::App& app);

// Records the window's placement in the form's signal when it is new; the store saves it later.
void set_window_placement_signal(const Signal<StoredForm>& form, const WindowBoundsState& window,
                                 const std::optional<Display>& window_display, fw::App& app);

// Brings an open window to the placement: moves and resizes a normal window, then maximizes or
// enters full screen as the placement says.
void apply_window_placement(const RestoredPlacement& placement, WindowId window,
                            WindowSystem& windows);

}  // namespace vorl::use

VELPRA_JSON_CODEC(vorl::use::Point);
VELPRA_JSON_CODEC(vorl::use::Size);
VELPRA_JSON_CODEC(vorl::use::Bounds);
VELPRA_JSON_CODEC(vorl::use::Placement);
VELPRA_JSON_CODEC(vorl::use::StoredForm);
