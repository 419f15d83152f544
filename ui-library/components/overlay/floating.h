#pragma once
// Floating content beside a trigger (popovers, hover cards, tooltips, menus, selects): a layout
// record fed back from one frame into the next, the rule that keeps the preferred side or flips
// to the opposite one, the anchored layers that place the content and keep it inside the window,
// the arrow, the ordered top layers, and the entrance and exit motion of menu content. UI thread
// only, during render and prepaint.

#include <cstdint>
#include <optional>

#include "framework/element/div.h"
#include "framework/element/element.h"
#include "framework/element/layers.h"
#include "framework/window/window.h"
#include "ui-library/components/overlay/presence.h"
#include "ui-library/theme/design.h"

namespace vorl::components {

// The side of the trigger the content lies on (the values and order of `OverlaySide`).
enum class FloatingSide : std::uint8_t { Left = 0, Right = 1, Top = 2, Bottom = 3 };
// How the content lines up with the trigger along the other axis.
enum class FloatingAlign : std::uint8_t { Start = 0, Center = 1, End = 2 };

struct FloatingPlacement {
  float side_offset = 0;   // gap between trigger and content, px
  float align_offset = 0;  // towards the end for Start and Center, towards the start for End
  FloatingSide side = FloatingSide::Bottom;
  FloatingAlign align = FloatingAlign::Center;
  friend bool operator==(const FloatingPlacement&, const FloatingPlacement&) = default;
};

// Kept under the component's id extended by "layout"; frame n places with frame n − 1's values.
struct FloatingLayout {
  std::optional<fw::Bounds> trigger;  // the trigger's first child, where it was prepainted
  std::optional<fw::Size> content;    // the content's first child
  fw::Point origin;                   // translation of the transform in force at the trigger
  float scale = 1;                    // its uniform scale
};

// The last measured size of a panel (slide-overs, drawers).
struct MeasuredSize {
  std::optional<fw::Size> size;
};

// Priorities of the top layers: a higher one paints (and takes presses) above a lower one.
inline constexpr std::int32_t kLayerPanel = 1;    // modals, slide-overs, drawers
inline constexpr std::int32_t kLayerPopover = 2;  // popovers, menus, selects, blockers
inline constexpr std::int32_t kLayerTooltip = 3;
inline constexpr std::int32_t kLayerToaster = 10;

inline constexpr float kFloatingFitMargin = 8;

FloatingSide opposite_side(FloatingSide side);

// The trigger's rectangle in window coordinates (recorded × scale + origin).
std::optional<fw::Bounds> trigger_in_window(const FloatingLayout& layout);

// The rectangle floating content must fit in: the viewport less the window's content insets.
fw::Bounds floating_boundary(const fw::Window& window);

// In a right-to-left layout Start and End swap for Top and Bottom; Left and Right keep theirs.
FloatingPlacement mirror_floating_alignment(FloatingPlacement placement,
                                            fw::layout::Direction direction);

// Keeps the requested side, or flips to the opposite one when the content does not fit there and
// the opposite side has more room. A record without a trigger or a content size keeps the request.
FloatingPlacement resolve_floating_placement(const FloatingPlacement& request,
                                             const FloatingLayout& layout,
                                             const fw::Bounds& boundary);

// The record of the component `id`; the view being rendered observes it. Writes the transform in
// force without notifying.
fw::Entity<FloatingLayout> use_floating_layout(const fw::ElementId& id, fw::Window& window,
                                               fw::App& app);

// For the trigger wrapper: records its first child's bounds and the transform in force on every
// prepaint; a change re-renders only while `open`.
fw::ChildrenBoundsCallback record_trigger_bounds(fw::Entity<FloatingLayout> layout, bool open);
// For the content wrapper: records its first child's size, re-rendering when it changed.
fw::ChildrenBoundsCallback record_content_size(fw::Entity<FloatingLayout> layout);
// Records the last child's size, re-rendering when it changed.
fw::ChildrenBoundsCallback record_measured_size(fw::Entity<MeasuredSize> size);

// The attach corner of the content for a placement, and its offset from the anchor.
fw::AnchorCorner floating_attach_corner(const FloatingPlacement& placement);
fw::Point floating_offset(const FloatingPlacement& placement);

// Where on a trigger of `size` the content attaches, relative to the trigger's top-left corner.
fw::Point floating_trigger_anchor(const FloatingPlacement& placement, fw::Size size);

// The element that places content beside a trigger of `trigger_size` (if measured) or at a window
// point: attach corner, offset and window margin by `placement`.
fw::Anchored trigger_anchored_element(const FloatingPlacement& placement,
                                      std::optional<fw::Size> trigger_size);
fw::Anchored point_anchored_element(fw::Point at, const FloatingPlacement& placement);
// Appends `content` to `anchored` in a box that records the content's size in `layout`.
fw::Anchored append_floating_content(fw::Anchored anchored, fw::AnyElement content,
                                     const fw::Entity<FloatingLayout>& layout);

// The content beside the trigger. Placed as a child of the trigger wrapper after the trigger
// (which stays the first child, the one recorded). `trigger_size` is the measured trigger, if any.
fw::AnyElement render_trigger_anchored_layer(const FloatingPlacement& placement,
                                             std::int32_t priority, fw::AnyElement content,
                                             const fw::Entity<FloatingLayout>& layout,
                                             std::optional<fw::Size> trigger_size);

// The content at a window point.
fw::AnyElement render_point_anchored_layer(fw::Point at, const FloatingPlacement& placement,
                                           std::int32_t priority, fw::AnyElement content,
                                           const fw::Entity<FloatingLayout>& layout);

// A viewport-sized box at the window's origin holding `element`, above the page (priority 2).
fw::AnyElement render_blocker_layer(fw::AnyElement element, const fw::Window& window);
// A viewport-sized box at the window's origin holding `element`, drawn with `priority`.
fw::AnyElement viewport_layer(fw::AnyElement element, const fw::Window& window,
                              std::int32_t priority);

// Keeps `element`'s place in layout but paints and hit-tests it after the rest of the window.
fw::AnyElement wrap_in_deferred_layer(fw::AnyElement element, std::int32_t priority);

// How far along the content's edge the arrow sits (from the top or left for Start, from the bottom
// or right for End): opposite the trigger's centre, never closer than 4 px to the corner; 12 px
// before the trigger is measured. None for Center (the arrow is centred).
std::optional<float> floating_arrow_offset(const FloatingPlacement& placement,
                                           const FloatingLayout& layout);

// The arrow on the content's edge facing the trigger, or nothing when `show` is false. The caller
// adds it as a child of the floating content.
std::optional<fw::AnyElement> render_floating_arrow(bool show, const FloatingPlacement& placement,
                                                    const theme::ResolvedTheme& theme,
                                                    const FloatingLayout& layout);

// Menu content that scales and fades about the middle of the edge facing the trigger.
fw::AnyElement animate_floating_content(const OverlayPresence& presence, fw::AnyElement content,
                                        const fw::ElementId& id, FloatingSide side);

}  // namespace vorl::components
