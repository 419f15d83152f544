/*
 * Turns elements into scroll containers and draws their overlay scrollbars. The scroll handle is
 * kept in the window's element state, so containers rebuilt every frame go on with the same
 * position, and each bar reads and writes that handle. In each frame a bar first settles its
 * visibility, direction, saved state and hit area, then paints and registers the pointer listeners
 * that use them. Painting, hit testing and dragging all go through `scrollbar_geometry`, so what
 * is drawn and what the pointer meets agree. Drag and hover flags live in a shared state object
 * that outlasts a single frame's element.
 */
#include "ui-library/components/scrolling.h"

#include <algorithm>
#include <memory>

#include "framework/diag/panic.h"
#include "ui-library/components/scroll_spring.h"

namespace vorl::components {

namespace {

// Returns the handle stored under the element's id, making a new one on first use. The pair holds
// the same handle twice: one to keep in the window and one to return.
fw::ScrollHandle scrollable_handle(const fw::ElementId& id, fw::Window& window) {
  return window.with_element_state<fw::ScrollHandle>(
      fw::child_id(id, "scroll"), [](std::optional<fw::ScrollHandle> existing, fw::Window&) {
        fw::ScrollHandle h = existing ? *existing : fw::ScrollHandle();
        return std::pair(h, h);
      });
}

}  // namespace

fw::Div make_scrollable(fw::Div element, std::uint8_t axis_mode, fw::Window& window,
                        fw::ScrollHandle* handle_out) {
  // The cast selects the base class's `id()` getter, since `Div` has an `id` of its own that sets
  // the value.
  auto id = static_cast<const fw::Element&>(element).id();
  if (!id) fw::diag::panic("a scrollable element always has an id");
  fw::ScrollHandle handle = scrollable_handle(*id, window);
  if (handle_out) *handle_out = handle;
  // Each test rules out only the other axis, so a mode of 2 or more passes both and scrolls both
  // ways.
  if (axis_mode != 1) element.style().overflow_y = fw::layout::Overflow::Scroll;
  if (axis_mode != 0) element.style().overflow_x = fw::layout::Overflow::Scroll;
  return attach_spring_scroll(std::move(element).track_scroll(handle), handle, axis_mode, window);
}

fw::Div with_scrollbars(fw::Div element, std::uint8_t axis, fw::Window& window) {
  auto id = static_cast<const fw::Element&>(element).id();
  if (!id) fw::diag::panic("a scrollable element always has an id");
  // Copied because `id` points into `element`, which is moved away just below, while the bars
  // still need the name.
  const fw::ElementId own = *id;
  fw::ScrollHandle handle;
  fw::Div scrolling = make_scrollable(std::move(element), axis, window, &handle);
  if (axis != 1) {
    scrolling.child(Scrollbar{handle, fw::child_id(own, "scrollbar"), std::nullopt, 0});
  }
  if (axis != 0) {
    // With both axes the two bars are siblings, so different names keep their ids apart.
    const char* name = axis == 1 ? "scrollbar" : "scrollbar-x";
    scrolling.child(Scrollbar{handle, fw::child_id(own, name), std::nullopt, 1});
  }
  return scrolling;
}

// Lays the track along the edge of the handle's bounds, then sizes the thumb by the visible share
// of the content and places it by the scrolled fraction. For a view 200 high with max 1800, the
// track is 196 and the thumb's share is 200 * 196 / 2000 = 19.6, raised to 24. At offset -900 the
// fraction is 0.5, so the thumb starts at (196 - 24) * 0.5 = 86.
ScrollbarGeometry scrollbar_geometry(const fw::ScrollHandle& handle, std::uint8_t axis,
                                     bool window_rtl, float t) {
  fw::Bounds b = handle.bounds();
  ScrollbarGeometry g;
  float view;
  if (axis == 0) {
    // The window's direction picks the side: left in a right-to-left window, right otherwise. A 2
    // px gap at each edge makes the track 4 px shorter than the view.
    float x = window_rtl ? b.origin.x + 2 : b.origin.x + b.size.width - 2 - t;
    g.track = {{x, b.origin.y + 2}, {t, b.size.height - 4}};
    g.track_length = b.size.height - 4;
    g.max = handle.max_offset().height;
    view = b.size.height;
  } else {
    g.track = {{b.origin.x + 2, b.origin.y + b.size.height - 2 - t}, {b.size.width - 4, t}};
    g.track_length = b.size.width - 4;
    g.max = handle.max_offset().width;
    view = b.size.width;
  }
  float l = g.track_length;
  // With nothing to scroll the thumb fills the track, and the divisions by `g.max` below are
  // avoided. A view under 4 px gives a negative track length, hence the floor at 0.
  if (g.max <= 0 || view <= 0 || l <= 0) {
    g.thumb_length = std::max(l, 0.0f);
    g.thumb_offset = 0;
    return g;
  }
  // The 24 px minimum is itself limited to the track, so a 16 px track gets a 16 px thumb and
  // never one that sticks out.
  g.thumb_length = std::min(l, std::max(std::min(l, 24.0f), view * l / (g.max + view)));
  float offset = axis == 0 ? handle.offset().y : handle.offset().x;
  // Offsets run from 0 to -max, except in a right-to-left horizontal area, where they run from 0
  // to max and the start is on the right. There, offset 450 of 1800 gives (1800 - 450) / 1800 =
  // 0.75, so the thumb sits towards the right. This depends on the handle's direction, not the
  // window's.
  float fraction = axis == 1 && handle.rtl() ? (g.max - offset) / g.max : -offset / g.max;
  g.thumb_offset = (l - g.thumb_length) * std::clamp(fraction, 0.0f, 1.0f);
  return g;
}

namespace {

// Measured from the start of the track, the same origin as `thumb_offset`, so the two can be
// compared directly.
float along(fw::Point p, const ScrollbarGeometry& g, std::uint8_t axis) {
  return axis == 0 ? p.y - g.track.origin.y : p.x - g.track.origin.x;
}

// Replaces one coordinate and keeps the other, so moving one bar does not disturb the other axis.
// The setter is called on a copy of the handle and relies on copies sharing one scroll state.
void write_axis(const fw::ScrollHandle& handle, std::uint8_t axis, float value) {
  fw::Point o = handle.offset();
  (axis == 0 ? o.y : o.x) = value;
  fw::ScrollHandle(handle).set_offset(o);
}

// The bar's hit area for this frame, over its widest form: only while there is something to
// scroll and the bar may show.
std::optional<fw::HitboxId> scrollbar_hitbox(const Scrollbar& bar,
                                             theme::ScrollbarVisibility visibility, bool rtl,
                                             fw::Window& window) {
  const ScrollbarGeometry g = scrollbar_geometry(bar.handle, bar.axis, rtl, 10);
  if (g.max <= 0 || visibility == theme::ScrollbarVisibility::Never) return std::nullopt;
  // Hover styled: the pointer entering or leaving the wide area redraws the bar.
  return window.insert_hitbox(g.track, fw::HitboxBehavior::BlockMouse, true);
}

// One bar for one frame. `prepaint` has to run before `paint`, which dereferences `state_` and
// uses the hit area found there. Whatever must last longer sits in the shared state.
class ScrollbarElement final : public fw::Element {
 public:
  explicit ScrollbarElement(Scrollbar bar) : bar_(std::move(bar)) {}
  const fw::ElementId* id() const override { return &bar_.id; }

  fw::layout::NodeId request_layout(fw::Window& window, fw::App&) override {
    fw::Style style;
    // Absolute and without a size, so the bar takes no room from the content. Its real place comes
    // from the handle's bounds, which is why the bounds passed to `prepaint` and `paint` are
    // ignored.
    style.layout.position = fw::layout::Position::Absolute;
    return window.request_layout(style, {});
  }

  void prepaint(const fw::Bounds&, fw::Window& window, fw::App& app) override {
    visibility_ = bar_.visibility.value_or(theme::current_resolved_theme(app).scrollbar_visibility);
    rtl_ = window.layout_direction() == fw::layout::Direction::Rtl;
    // A shared pointer, so this frame's listeners and the next frame's element see the same flags
    // and a drag carries on through redraws.
    state_ = window.with_element_state<std::shared_ptr<ScrollbarState>>(
        "state", [](std::optional<std::shared_ptr<ScrollbarState>> existing, fw::Window&) {
          auto s = existing ? *existing : std::make_shared<ScrollbarState>();
          return std::pair(s, s);
        });
    hitbox_ = scrollbar_hitbox(bar_, visibility_, rtl_, window);
  }

  void paint(const fw::Bounds&, fw::Window& window, fw::App& app) override {
    paint_scrollbar(window, app);
  }

 private:
  // The thumb (and, expanded, the track) as the visibility says, and while the bar has a hit
  // area, its three pointer listeners for this frame.
  void paint_scrollbar(fw::Window& window, fw::App& app) {
    const auto& theme = theme::current_resolved_theme(app);
    auto& s = *state_;
    // `s.hovered` means the pointer is over the whole scroll area, so the thin thumb shows before
    // the bar is reached. Widening needs the pointer on the bar's own hit area or a drag in
    // progress, so the bar stays wide when a drag strays off it.
    bool visible =
        visibility_ == theme::ScrollbarVisibility::Always ||
        (visibility_ == theme::ScrollbarVisibility::Hover && (s.hovered || s.dragging));
    bool expanded = s.dragging || (hitbox_ && window.is_hovered(*hitbox_));
    if (visible) {
      float t = expanded ? 10 : 6;
      ScrollbarGeometry g = scrollbar_geometry(bar_.handle, bar_.axis, rtl_, t);
      fw::Corners<float> radii{t / 2, t / 2, t / 2, t / 2};
      if (expanded) {
        fw::Hsla track = theme.surface_raised;
        track.a *= 0.8f;
        window.paint_quad(fw::PaintQuad{g.track, radii, fw::Fill{track}, {}, {}, {}});
      }
      fw::Bounds thumb = g.track;
      if (bar_.axis == 0) {
        thumb.origin.y += g.thumb_offset;
        thumb.size.height = g.thumb_length;
      } else {
        thumb.origin.x += g.thumb_offset;
        thumb.size.width = g.thumb_length;
      }
      fw::Hsla color = theme.text_muted;
      color.a *= expanded ? 0.9f : 0.6f;
      window.paint_quad(fw::PaintQuad{thumb, radii, fw::Fill{color}, {}, {}, {}});
    }
    // Nothing to scroll, or never shown: no hit area, so nothing to hear.
    if (!hitbox_) return;
    // The listeners capture copies and not `this`, so they do not depend on the element still
    // existing when an event arrives.
    auto state = state_;
    auto handle = bar_.handle;
    auto axis = bar_.axis;
    bool rtl = rtl_;
    auto view = window.current_view();
    fw::HitboxId hitbox = *hitbox_;
    // Registered without a hit area, so a drag keeps following the pointer after it leaves the
    // bar.
    window.on_mouse_event(
        [state, handle, axis, rtl, view](const fw::PlatformInput& input, fw::DispatchPhase,
                                         fw::Window& w, fw::App&) {
          const auto* move = std::get_if<fw::MouseMoveEvent>(&input);
          if (!move) return;
          bool hovered = handle.bounds().contains(move->position);
          if (state->dragging) {
            ScrollbarGeometry g = scrollbar_geometry(handle, axis, rtl, 10);
            float room = g.track_length - g.thumb_length;
            // When the thumb fills the track there is no room to move, and dividing by it would
            // fail.
            if (room > 0) {
              float p = along(move->position, g, axis);
              // Inverts the placement in `scrollbar_geometry`. With a 196 px track, a 24 px thumb
              // and max 1800, the room is 172; a pointer at 96 that grabbed the thumb 10 px in
              // gives 86 / 172 = 0.5 and offset -900. Right to left, adding max turns a fraction
              // of 0.75 into -1350 + 1800 = 450.
              float fraction = std::clamp((p - state->grab_offset) / room, 0.0f, 1.0f);
              float value = -fraction * g.max;
              if (axis == 1 && handle.rtl()) value += g.max;
              write_axis(handle, axis, value);
            }
            w.redraw_view(view);
          } else if (hovered != state->hovered) {
            w.redraw_view(view);
          }
          // Stored last, because the branch above compares the new value with the old one to
          // redraw only on a change.
          state->hovered = hovered;
        },
        std::nullopt, fw::DispatchPhase::Bubble);
    window.on_mouse_event(
        [state, handle, axis, rtl, view](const fw::PlatformInput& input, fw::DispatchPhase,
                                         fw::Window& w, fw::App& a) {
          const auto* down = std::get_if<fw::MouseDownEvent>(&input);
          if (!down || down->button != fw::MouseButton::Left) return;
          // Running animations are stopped first; otherwise their next frame would move the offset
          // away from where this press puts it.
          cancel_wheel_animation(a, handle);
          cancel_spring_scroll(a, handle);
          ScrollbarGeometry g = scrollbar_geometry(handle, axis, rtl, 10);
          float p = along(down->position, g, axis);
          if (p >= g.thumb_offset && p <= g.thumb_offset + g.thumb_length) {
            state->dragging = true;
            // Remembers where inside the thumb it was gripped, so the first move does not make the
            // thumb jump to the pointer.
            state->grab_offset = p - g.thumb_offset;
          } else {
            fw::Bounds b = handle.bounds();
            float view_length = axis == 0 ? b.size.height : b.size.width;
            float current = axis == 0 ? handle.offset().y : handle.offset().x;
            // A press on the track moves one view length towards the pointer. From -900 in a 200
            // px view, a press past the thumb gives -1100 and one before it gives -700.
            bool back = p < g.thumb_offset;
            bool reversed = axis == 1 && handle.rtl();
            // The start is offset 0 (M right to left): towards it the offset grows either way.
            float value = current + (back ? view_length : -view_length);
            value = reversed ? std::clamp(value, 0.0f, g.max) : std::clamp(value, -g.max, 0.0f);
            write_axis(handle, axis, value);
          }
          w.stop_propagation();
          w.redraw_view(view);
        },
        hitbox, fw::DispatchPhase::Bubble);
    // Also without a hit area, so releasing any button anywhere ends the drag. Releases with no
    // drag in progress are ignored.
    window.on_mouse_event(
        [state, view](const fw::PlatformInput& input, fw::DispatchPhase, fw::Window& w, fw::App&) {
          if (!std::holds_alternative<fw::MouseUpEvent>(input) || !state->dragging) return;
          state->dragging = false;
          w.redraw_view(view);
        });
  }

  Scrollbar bar_;
  theme::ScrollbarVisibility visibility_ = theme::ScrollbarVisibility::Hover;
  bool rtl_ = false;
  std::shared_ptr<ScrollbarState> state_;
  // Empty when there is nothing to scroll or the bar is never shown. `paint` then registers no
  // listeners, so no drag can start.
  std::optional<fw::HitboxId> hitbox_;
};

}  // namespace

// Consumes the description: the bar moves into the element that lays it out and paints it.
fw::AnyElement Scrollbar::into_element() && {
  return fw::AnyElement(ScrollbarElement(std::move(*this)));
}

}  // namespace vorl::components
