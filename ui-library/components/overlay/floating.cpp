/*
 * Places floating content beside a trigger or at a window point, using measurements that each
 * frame leaves for the next. During prepaint the recorder callbacks write the trigger's bounds,
 * the transform around it and the content's size into a `FloatingLayout` entity; a later render
 * reads that record to choose the side. The chosen placement then drives the attach corner, the
 * offset, the arrow and the motion origin, so all of them must be given the same resolved value.
 * The content goes into a measuring box, the box into an anchor, and the anchor into a deferred
 * layer. Recorders notify only when a value changed, which lets the loop between render and
 * prepaint settle.
 */
#include "ui-library/components/overlay/floating.h"

#include <algorithm>
#include <utility>

#include "framework/element/canvas.h"
#include "framework/scene/scene.h"
#include "ui-library/components/caret_marks.h"

namespace vorl::components {
namespace {

// For these two sides the content's height decides whether it fits, and alignment runs along the
// width; for Left and Right it is the reverse.
bool is_vertical_side(FloatingSide side) {
  return side == FloatingSide::Top || side == FloatingSide::Bottom;
}

// The share of the trigger's edge that lies before the attach point: on a 40 px edge Start, Center
// and End give 0, 20 and 40 px.
float align_fraction(FloatingAlign align) {
  switch (align) {
    case FloatingAlign::Start:
      return 0.0f;
    case FloatingAlign::Center:
      return 0.5f;
    case FloatingAlign::End:
      return 1.0f;
  }
  return 0.5f;
}

// The uniform transform in force where an element is prepainted: static transforms and the
// sampled motion layers around it.
fw::Transform transform_in_force(const fw::Window& window) {
  // `record_trigger_bounds` keeps only `tx`, `ty` and `a` of the result, which is enough only as
  // long as the transform is uniform.
  return fw::compose(window.layer_transform_in_force(), window.element_transform());
}

// The content wrapped so that its size is recorded, then positioned by `anchor`, then deferred.
fw::Anchored attach_by_placement(fw::Anchored anchor, const FloatingPlacement& placement) {
  // The margin is the constant that `resolve_floating_placement` adds to the needed room. Change
  // both together, or the flip rule and the final fit will disagree about what fits.
  return std::move(anchor)
      .anchor(floating_attach_corner(placement))
      .offset(floating_offset(placement))
      .fit_margin(kFloatingFitMargin);
}

}  // namespace

FloatingSide opposite_side(FloatingSide side) {
  switch (side) {
    case FloatingSide::Left:
      return FloatingSide::Right;
    case FloatingSide::Right:
      return FloatingSide::Left;
    case FloatingSide::Top:
      return FloatingSide::Bottom;
    case FloatingSide::Bottom:
      return FloatingSide::Top;
  }
  return side;
}

// The position is scaled first and shifted after; the size is only scaled. A trigger at (10, 20)
// under scale 0.5 and origin (100, 0) starts at (105, 10). Empty until a trigger has been
// recorded.
std::optional<fw::Bounds> trigger_in_window(const FloatingLayout& layout) {
  if (!layout.trigger) return std::nullopt;
  const fw::Bounds& t = *layout.trigger;
  return fw::Bounds{
      {t.origin.x * layout.scale + layout.origin.x, t.origin.y * layout.scale + layout.origin.y},
      {t.size.width * layout.scale, t.size.height * layout.scale}};
}

fw::Bounds floating_boundary(const fw::Window& window) { return window.visible_area(); }

FloatingPlacement mirror_floating_alignment(FloatingPlacement placement,
                                            fw::layout::Direction direction) {
  if (direction != fw::layout::Direction::Rtl || !is_vertical_side(placement.side)) {
    return placement;
  }
  // The `else` matters: two separate tests would turn Start into End and straight back.
  // `align_offset` stays as it is because `floating_offset` negates it for End, so 6 px in from
  // the left becomes 6 px in from the right.
  if (placement.align == FloatingAlign::Start) {
    placement.align = FloatingAlign::End;
  } else if (placement.align == FloatingAlign::End) {
    placement.align = FloatingAlign::Start;
  }
  return placement;
}

FloatingPlacement resolve_floating_placement(const FloatingPlacement& request,
                                             const FloatingLayout& layout,
                                             const fw::Bounds& boundary) {
  auto trigger = trigger_in_window(layout);
  // Until both have been measured there is nothing to compare, so the first frame of a new record
  // uses the requested side.
  if (!trigger || !layout.content) return request;
  // Distances are taken from the boundary's own corner, which need not be (0, 0): a trigger at x =
  // 300 in a boundary starting at -200 has 500 px to its left.
  const float l = trigger->origin.x - boundary.origin.x;
  const float t = trigger->origin.y - boundary.origin.y;
  const float r = l + trigger->size.width;
  const float b = t + trigger->size.height;
  // Free room between the trigger and the boundary on one side. It is negative when the trigger
  // reaches past that edge.
  auto space = [&](FloatingSide side) {
    switch (side) {
      case FloatingSide::Left:
        return l;
      case FloatingSide::Right:
        return boundary.size.width - r;
      case FloatingSide::Top:
        return t;
      case FloatingSide::Bottom:
        return boundary.size.height - b;
    }
    return 0.0f;
  };
  const float extent =
      is_vertical_side(request.side) ? layout.content->height : layout.content->width;
  // Content 100 px high with a gap of 4 needs 100 + 4 + 8 = 112 px. `align_offset` is left out
  // because it moves the content along the other axis.
  const float needed = extent + request.side_offset + kFloatingFitMargin;
  const float here = space(request.side);
  const FloatingSide other = opposite_side(request.side);
  FloatingPlacement out = request;
  // Both comparisons are strict, so an exact fit or equal room keeps the requested side. The test
  // starts from the request and not from the side used last, so an earlier flip cannot influence
  // this one.
  if (needed > here && space(other) > here) out.side = other;
  return out;
}

// The record starts out empty, and the recorders fill it during prepaint. Pass the same `id` on
// each render, since the state is found by that key.
fw::Entity<FloatingLayout> use_floating_layout(const fw::ElementId& id, fw::Window& window,
                                               fw::App& app) {
  // The transform is the one the trigger was prepainted under (`record_trigger_bounds`): the
  // render's own would undo it each frame, and the change would ask for the next.
  return window.with_keyed_state<FloatingLayout>(fw::child_id(id, "layout"), app,
                                                 FloatingLayout{});
}

// `open` is captured by value, so a change of it takes effect only once a render has installed a
// new callback.
fw::ChildrenBoundsCallback record_trigger_bounds(fw::Entity<FloatingLayout> layout, bool open) {
  return [layout = std::move(layout), open](std::span<const fw::Bounds> children,
                                            fw::Window& window, fw::App& app) {
    // Stays empty when the wrapper has no children, which clears the stored trigger and puts
    // placement back on the request.
    std::optional<fw::Bounds> first;
    if (!children.empty()) first = children.front();
    // Read inside the callback, because the transform in force belongs to the moment of prepaint
    // and not to the render that created the callback.
    const fw::Transform t = transform_in_force(window);
    const fw::Point origin{t.tx, t.ty};
    (void)layout.update(app, [&](FloatingLayout& l, fw::Context<FloatingLayout>& cx) {
      // Must be worked out before the fields are overwritten. Origin and scale count too: an
      // enclosing layer can move the trigger on screen while its own bounds stay equal.
      const bool changed = l.trigger != first || l.origin != origin || l.scale != t.a;
      l.trigger = first;
      l.origin = origin;
      l.scale = t.a;
      // The values are stored even while closed, so opening starts from a current record without
      // closed triggers causing renders as the page moves.
      if (changed && open) cx.notify();
    });
  };
}

fw::ChildrenBoundsCallback record_content_size(fw::Entity<FloatingLayout> layout) {
  return [layout = std::move(layout)](std::span<const fw::Bounds> children, fw::Window&,
                                      fw::App& app) {
    // Only the size is kept. The content's position is itself a result of the placement, so
    // recording it would feed the output back in as input.
    std::optional<fw::Size> first;
    if (!children.empty()) first = children.front().size;
    (void)layout.update(app, [&](FloatingLayout& l, fw::Context<FloatingLayout>& cx) {
      // Ends the cycle of notify, render and prepaint: once the same size is measured twice, no
      // further render is asked for.
      if (l.content == first) return;
      l.content = first;
      cx.notify();
    });
  };
}

fw::ChildrenBoundsCallback record_measured_size(fw::Entity<MeasuredSize> size) {
  return [size = std::move(size)](std::span<const fw::Bounds> children, fw::Window&, fw::App& app) {
    std::optional<fw::Size> last;
    // Takes the last child, unlike the trigger and content recorders, so whatever is measured here
    // must come after its siblings.
    if (!children.empty()) last = children.back().size;
    (void)size.update(app, [&](MeasuredSize& m, fw::Context<MeasuredSize>& cx) {
      if (m.size == last) return;
      m.size = last;
      cx.notify();
    });
  };
}

fw::AnchorCorner floating_attach_corner(const FloatingPlacement& placement) {
  using C = fw::AnchorCorner;
  const int a = static_cast<int>(placement.align);
  // Rows follow the numeric values of `FloatingSide` and columns those of `FloatingAlign`, so
  // reordering either enum breaks the lookup. Top with End gives BottomRight: the content's bottom
  // right corner lands on the anchor.
  static constexpr C kBySide[4][3] = {
      {C::TopRight, C::RightCenter, C::BottomRight},     // Left
      {C::TopLeft, C::LeftCenter, C::BottomLeft},        // Right
      {C::BottomLeft, C::BottomCenter, C::BottomRight},  // Top
      {C::TopLeft, C::TopCenter, C::TopRight},           // Bottom
  };
  return kBySide[static_cast<int>(placement.side)][a];
}

fw::Point floating_offset(const FloatingPlacement& placement) {
  // For End a positive offset moves the content back towards the start. Top with End, a gap of 4
  // and an align offset of 6 gives (-6, -4).
  const float a =
      placement.align == FloatingAlign::End ? -placement.align_offset : placement.align_offset;
  const float s = placement.side_offset;
  switch (placement.side) {
    case FloatingSide::Left:
      return {-s, a};
    case FloatingSide::Right:
      return {s, a};
    case FloatingSide::Top:
      return {a, -s};
    case FloatingSide::Bottom:
      return {a, s};
  }
  return {};
}

// On a 40 × 20 trigger, Bottom with End gives (40, 20) and Left with Center gives (0, 10). This
// point and the corner from `floating_attach_corner` are meant to meet, so the two must treat
// sides alike.
fw::Point floating_trigger_anchor(const FloatingPlacement& placement, fw::Size size) {
  const float f = align_fraction(placement.align);
  switch (placement.side) {
    case FloatingSide::Left:
      return {0, f * size.height};
    case FloatingSide::Right:
      return {size.width, f * size.height};
    case FloatingSide::Top:
      return {f * size.width, 0};
    case FloatingSide::Bottom:
      return {f * size.width, size.height};
  }
  return {};
}

fw::Anchored trigger_anchored_element(const FloatingPlacement& placement,
                                      std::optional<fw::Size> trigger_size) {
  // The anchor is a zero-size box on the trigger where the content attaches: in px once the
  // trigger is measured, before that as a fraction of the wrapper.
  fw::Anchored anchor = fw::anchored().absolute().w(fw::px(0)).h(fw::px(0));
  if (trigger_size) {
    const fw::Point at = floating_trigger_anchor(placement, *trigger_size);
    anchor.left(fw::px(at.x)).top(fw::px(at.y));
  } else {
    // With a size of 100 × 100 the same function yields percentages: Bottom with Center gives 50%
    // and 100%. They refer to the wrapper, so the spot is off if the wrapper is larger than the
    // trigger.
    const fw::Point at = floating_trigger_anchor(placement, {100, 100});
    anchor.left(fw::percent(at.x)).top(fw::percent(at.y));
  }
  return attach_by_placement(std::move(anchor), placement);
}

// The point acts like a trigger of zero size: Bottom with Center hangs the content below it,
// centred on it.
fw::Anchored point_anchored_element(fw::Point at, const FloatingPlacement& placement) {
  return attach_by_placement(fw::anchored().position(at), placement);
}

fw::Anchored append_floating_content(fw::Anchored anchored, fw::AnyElement content,
                                     const fw::Entity<FloatingLayout>& layout) {
  // Absolute, so that it takes its content's size instead of the window's width. Presses on the
  // content stop there: the page beneath it gets none.
  fw::Div measured =
      fw::Div().absolute().block_mouse().on_children_bounds(record_content_size(layout));
  // The content has to be the first child, since that is the one `record_content_size` measures.
  measured.child(std::move(content));
  return std::move(anchored).child(std::move(measured));
}

fw::AnyElement render_trigger_anchored_layer(const FloatingPlacement& placement,
                                             std::int32_t priority, fw::AnyElement content,
                                             const fw::Entity<FloatingLayout>& layout,
                                             std::optional<fw::Size> trigger_size) {
  return wrap_in_deferred_layer(
      append_floating_content(trigger_anchored_element(placement, trigger_size),
                              std::move(content), layout),
      priority);
}

fw::AnyElement render_point_anchored_layer(fw::Point at, const FloatingPlacement& placement,
                                           std::int32_t priority, fw::AnyElement content,
                                           const fw::Entity<FloatingLayout>& layout) {
  return wrap_in_deferred_layer(
      append_floating_content(point_anchored_element(at, placement), std::move(content), layout),
      priority);
}

fw::AnyElement render_blocker_layer(fw::AnyElement element, const fw::Window& window) {
  return viewport_layer(std::move(element), window, kLayerPopover);
}

fw::AnyElement viewport_layer(fw::AnyElement element, const fw::Window& window,
                              std::int32_t priority) {
  const fw::Size viewport = window.viewport_size();
  fw::Div box = fw::Div().w(fw::px(viewport.width)).h(fw::px(viewport.height));
  box.child(std::move(element));
  // The margin is 0 because a box as large as the viewport could not keep free space around itself
  // and still start at (0, 0).
  return wrap_in_deferred_layer(fw::anchored()
                                    .position({0, 0})
                                    .anchor(fw::AnchorCorner::TopLeft)
                                    .fit_margin(0.0f)
                                    .child(std::move(box)),
                                priority);
}

fw::AnyElement wrap_in_deferred_layer(fw::AnyElement element, std::int32_t priority) {
  return fw::deferred(std::move(element), priority);
}

std::optional<float> floating_arrow_offset(const FloatingPlacement& placement,
                                           const FloatingLayout& layout) {
  if (placement.align == FloatingAlign::Center) return std::nullopt;
  if (!layout.trigger) return 12.0f;
  const float t =
      is_vertical_side(placement.side) ? layout.trigger->size.width : layout.trigger->size.height;
  // The 5 is half the arrow's 10 px length, so its middle meets the trigger's centre.
  // `align_offset` is subtracted because the content's edge has already moved that far: a 40 px
  // trigger with an offset of 3 gives 20 - 5 - 3 = 12.
  return std::max(t / 2 - 5 - placement.align_offset, 4.0f);
}

std::optional<fw::AnyElement> render_floating_arrow(bool show, const FloatingPlacement& placement,
                                                    const theme::ResolvedTheme& theme,
                                                    const FloatingLayout& layout) {
  if (!show) return std::nullopt;
  const bool vertical = is_vertical_side(placement.side);
  // The arrow is 10 px along the content's edge and 5 px deep, so the two swap with the axis. The
  // 5 px in `floating_arrow_offset` and in the centring margins below depend on that length.
  const float w = vertical ? 10 : 5;
  const float h = vertical ? 5 : 10;
  // Pointing away from the content, at the trigger: `s` is the box's height, `t` its width.
  OverlayArrow mark{.s = h, .t = w, .fill = theme.surface, .border = theme.line};
  switch (placement.side) {
    case FloatingSide::Left:
      mark.direction = ArrowDirection::Right;
      break;
    case FloatingSide::Right:
      mark.direction = ArrowDirection::Left;
      break;
    case FloatingSide::Top:
      mark.direction = ArrowDirection::Down;
      break;
    case FloatingSide::Bottom:
      mark.direction = ArrowDirection::Up;
      break;
  }
  // The first callback's result, the box's origin, is handed to the second as `o`. `mark` is
  // captured by value because painting happens after this function has returned.
  auto arrow = fw::canvas([](const fw::Bounds& b, fw::Window&, fw::App&) { return b.origin; },
                          [mark](const fw::Bounds&, fw::Point& o, fw::Window& window, fw::App&) {
                            WindowMarkCanvas canvas(window);
                            paint_overlay_arrow(mark, {o.x, o.y}, canvas);
                          });
  arrow.size_full();
  fw::Div holder;
  holder.id("arrow");
  holder.absolute().w(fw::px(w)).h(fw::px(h));
  holder.child(std::move(arrow));
  // At -4 px a 5 px deep arrow keeps 1 px over the content's edge, so no gap shows between the
  // two.
  switch (placement.side) {
    case FloatingSide::Left:
      holder.right(fw::px(-4));
      break;
    case FloatingSide::Right:
      holder.left(fw::px(-4));
      break;
    case FloatingSide::Top:
      holder.bottom(fw::px(-4));
      break;
    case FloatingSide::Bottom:
      holder.top(fw::px(-4));
      break;
  }
  if (auto along = floating_arrow_offset(placement, layout)) {
    // Center never gets here, as it has no offset, so anything but Start means End and is measured
    // from the far edge.
    const bool from_start = placement.align == FloatingAlign::Start;
    if (vertical) {
      from_start ? holder.left(fw::px(*along)) : holder.right(fw::px(*along));
    } else {
      from_start ? holder.top(fw::px(*along)) : holder.bottom(fw::px(*along));
    }
  } else if (vertical) {
    // 50% puts the arrow's near edge at the middle; the margin of -5 px, half its length, then
    // centres it.
    holder.left(fw::percent(50)).ml(fw::px(-5));
  } else {
    holder.top(fw::percent(50)).mt(fw::px(-5));
  }
  return fw::AnyElement(std::move(holder));
}

fw::AnyElement animate_floating_content(const OverlayPresence& presence, fw::AnyElement content,
                                        const fw::ElementId& id, FloatingSide side) {
  // In fractions of the content's box. Content to the left of the trigger faces it with its right
  // edge, hence x = 1. Pass the resolved side: after a flip the requested one would scale about
  // the far edge.
  fw::Point origin{0.5f, 0.5f};
  switch (side) {
    case FloatingSide::Left:
      origin = {1, 0.5f};
      break;
    case FloatingSide::Right:
      origin = {0, 0.5f};
      break;
    case FloatingSide::Top:
      origin = {0.5f, 1};
      break;
    case FloatingSide::Bottom:
      origin = {0.5f, 0};
      break;
  }
  // At scale 0.95 an 80 px wide menu shrinks to 76 px, with the point at `origin` staying where it
  // is.
  return overlay_motion(presence, std::move(content), id, {0, 0, 0.95f, 0, 0, 0}, true, origin)
      .into_element();
}

}  // namespace vorl::components
