/*
 * Draws a slider as a track with a fill and one thumb per value, and leads pointer, key and
 * accessibility input to one shared setter. Each render settles the disabled state, size and
 * colours, then resolves the value list and normalizes it against the range; the drawing and the
 * listeners use the normalized list. A change passes through `set_thumb_value` and then
 * `set_controllable_value`, which stores or reports it. Between frames a keyed pointer entity
 * holds the drag state, the active thumb and the measured track bounds. A disabled slider gets
 * neither setter nor input listeners.
 */
#include "ui-library/components/forms/slider.h"

#include <algorithm>
#include <span>
#include <string_view>

#include "base/text/float_text.h"
#include "framework/element/div.h"
#include "framework/element/text.h"
#include "ui-library/components/forms/shared.h"
#include "ui-library/components/providers.h"

namespace vorl::components {
namespace {

// Rows follow the order of `ComponentSize`, whose value is the index. Each thumb is twice as thick
// as its track, so it overhangs by half a track on both sides.
constexpr SliderMetrics kSliderMetrics[] = {
    {6, 12},   // xs
    {7, 14},   // sm
    {8, 16},   // md
    {9, 18},   // lg
    {10, 20},  // xl
};

// Position along the range from 0 to 1: with `lo` 20 and `span` 80, the value 40 gives 0.25. The
// clamp keeps a value outside the range at an end of the track.
double slider_value_fraction(double value, const SliderRange& range) {
  return std::clamp((value - range.lo) / range.span, 0.0, 1.0);
}

// The label names a thumb only when it is alone; with more thumbs `render` puts the label on the
// group, and the thumbs are told apart as minimum and maximum or by position.
std::string slider_thumb_name(std::size_t index, std::size_t count,
                              const std::optional<std::string>& label, fw::App& app) {
  if (count == 1) {
    return label ? *label : translate_in_current_locale("slider.thumb", {}, app).str();
  }
  if (count == 2) {
    return translate_in_current_locale(index == 0 ? "slider.min" : "slider.max", {}, app);
  }
  // Positions are spoken from 1, so index 0 of 3 gives "1" and "3". `params` holds views into
  // these two strings, which must stay alive through the translate call.
  const std::string position = std::to_string(index + 1), total = std::to_string(count);
  const std::pair<std::string_view, std::string_view> params[] = {{"index", position},
                                                                  {"total", total}};
  return translate_in_current_locale("slider.value", params, app);
}

// Works on its own copy, so the caller's colour keeps its alpha.
fw::Hsla slider_alpha_times(fw::Hsla c, float factor) {
  c.a *= factor;
  return c;
}

// The bubble under a thumb: its value, centred below it.
fw::Div slider_value_bubble(double value, float diameter, bool shown,
                            const theme::ResolvedTheme& t) {
  fw::Div bubble = fw::div()
                       .flex()
                       .items_center()
                       .justify_center()
                       .flex_shrink(0)
                       .h(fw::px(24))
                       .pl(fw::px(10))
                       .pr(fw::px(10))
                       .rounded(t.radius_px * 2 / 3)
                       .border(1)
                       .border_color(t.line)
                       .bg(t.surface)
                       .text_color(t.text_strong)
                       .text_size(fw::rems(0.75f))
                       .line_height({fw::LineHeight::Unit::Rem, 1})
                       .whitespace_nowrap()
                       .child(fw::text(velpra::text::plain_decimal(value)));
  // The holder has no width and sits at the thumb's middle, so the centred bubble spills equally
  // to both sides whatever its text; `flex_shrink(0)` above stops it being squeezed to nothing.
  // For a 16 px thumb the holder is at left 8, top 24. Hiding works through opacity, so the bubble
  // stays in the tree.
  return fw::div()
      .id("bubble")
      .absolute()
      .top(fw::px(diameter + 8))
      .left(fw::px(diameter / 2))
      .w(fw::px(0))
      .flex()
      .justify_center()
      .opacity(shown ? 1 : 0)
      .child(std::move(bubble));
}

}  // namespace

SliderMetrics slider_metrics(ComponentSize size) {
  // A size value past the table falls back to the last row instead of reading beyond it.
  return kSliderMetrics[std::min<std::size_t>(static_cast<std::size_t>(size), 4)];
}

Slider new_slider(fw::ElementId id) { return Slider{.id = std::move(id)}; }

Slider slider_set_value(Slider slider, double value) {
  // The braces make a list holding this one number; parentheses would take it as the list's
  // length.
  slider.value = SliderValues{value};
  return slider;
}

fw::AnyElement new_slider_drag_preview(const SliderDragPreview&, fw::Window&, fw::App&) {
  return fw::div();
}

fw::AnyElement Slider::render(fw::Window& window, fw::App& app) && {
  // The field can only add the disabled state; it never enables a slider its caller disabled.
  if (field && field->disabled) disabled = true;
  if (!color_set || !size_set) {
    std::optional<theme::ColorRole> given_color;
    std::optional<ComponentSize> given_size;
    // For each property the first visited provider that gives it wins, so colour and size may come
    // from different providers.
    visit_component_defaults<SliderDefaults>(app, [&](const SliderDefaults& d) {
      if (!given_color) given_color = d.color;
      if (!given_size) given_size = d.size;
    });
    if (!color_set && given_color) color = *given_color;
    if (!size_set && given_size) size = *given_size;
  }
  // Comes after the defaults, so the floor also raises a size given by the caller or a provider.
  size = effective_size(size, app);
  const SliderMetrics m = slider_metrics(size);

  const theme::ResolvedTheme& t = theme::current_resolved_theme(app);
  fw::Hsla role = theme::role_color(t, color).value_or(t.surface_inverse);
  fw::Hsla track_color = t.surface_emphasis;
  if (disabled) {
    role = theme::mix_hsla(t.surface, role, 0.75f);
    track_color = theme::mix_hsla(t.surface, track_color, 0.75f);
  }

  // Where the values come from and where a change goes; the comparison is with the list drawn.
  auto [raw, changer] = resolve_controllable_value<SliderValues>(
      id, bound_value, value, default_value, on_change, window, app);
  const SliderRange range = slider_range(min, max, step, min_steps_between_thumbs);
  // At least one value is needed from here on: `count - 1`, `front()` and `back()` below have no
  // guard for an empty list.
  SliderValues values = normalize_slider_values(raw, range);
  const std::size_t count = values.size();
  const bool rtl = window.layout_direction() == fw::layout::Direction::Rtl;
  // True when the low end lies at the right or the top. Right-to-left layout mirrors only a
  // horizontal slider, so there `inverted` turns it back to growing from the left; a vertical one
  // follows `inverted` alone.
  const bool flipped = !vertical && rtl ? !inverted : inverted;

  fw::GlobalElementId row_id = window.with_id(id, [&] { return window.current_global_id(); });
  fw::Entity<SliderPointer> pointer =
      window.with_keyed_state<SliderPointer>(fw::child_id(id, "pointer"), app, SliderPointer{});
  const SliderPointer& ps = pointer.read(app);
  const bool dragging = ps.dragging;
  // The stored index may date from a render with more thumbs: 2 becomes 1 when only two remain.
  const std::size_t active = std::min(ps.active_thumb, count - 1);

  std::vector<fw::FocusHandle> thumbs;
  thumbs.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    // Handles are keyed by position in the list, so focus stays with the position when its value
    // changes. They are created as no tab stop, hence the setting on every render.
    thumbs.push_back(use_keyed_focus_handle(fw::child_id(id, std::to_string(i)), window, app));
    thumbs.back().tab_stop(!disabled);
  }
  // A form knows the slider by its first thumb.
  if (field) use_form_focus_events(id, *field, thumbs.front(), window, app);

  std::shared_ptr<const SliderSetThumb> set;
  if (!disabled) {
    // A caller's list that normalizing altered would otherwise be compared in its raw form, not as
    // drawn. This has to happen before `changer` is moved into the closure below.
    changer.rendered = values;
    auto forward = std::make_shared<const SliderChange>(
        [changer = std::move(changer)](std::span<const double> next, fw::Window& w, fw::App& a) {
          set_controllable_value(changer, SliderValues(next.begin(), next.end()), w, a);
        });
    // Thumb and pointer listeners share this one setter. It holds the pointer state weakly, so a
    // listener left over from an older frame does not keep that state alive.
    set = std::make_shared<const SliderSetThumb>(
        [setter =
             SliderThumbSetter{values, thumbs, pointer.downgrade(), range, std::move(forward)}](
            std::size_t thumb, double x, fw::Window& w, fw::App& a) {
          set_thumb_value(setter, thumb, x, w, a);
        });
  }

  // The fill runs from the start (one thumb) or the first thumb to the last.
  const double end = slider_value_fraction(values.back(), range);
  const double start = count == 1 ? 0.0 : slider_value_fraction(values.front(), range);
  // Flipping mirrors the fill, so its near edge becomes the mirrored last thumb. Values 20 and 60
  // on 0 to 100 give start 0.2 and end 0.6: the offset is 0.2, or 0.4 when flipped, and the length
  // is 0.4 both ways.
  const double fill_offset = flipped ? 1 - end : start;
  const double fill_length = end - start;
  fw::Div fill = fw::div().id("range").absolute().rounded(9999).bg(role);
  if (vertical) {
    // Measured from the bottom, so that values grow upwards unless flipped.
    fill = fw::Div(std::move(fill)
                       .left(fw::px(0))
                       .w(fw::percent(100))
                       .bottom(fw::percent(static_cast<float>(fill_offset * 100)))
                       .h(fw::percent(static_cast<float>(fill_length * 100))));
  } else {
    fill = fw::Div(std::move(fill)
                       .top(fw::px(0))
                       .h(fw::percent(100))
                       .left(fw::percent(static_cast<float>(fill_offset * 100)))
                       .w(fw::percent(static_cast<float>(fill_length * 100))));
  }
  fw::Div track = fw::div().relative().flex_grow(1).rounded(9999).bg(track_color);
  track = vertical ? fw::Div(std::move(track).w(fw::px(m.track)).h(fw::percent(100)))
                   : fw::Div(std::move(track).w(fw::percent(100)).h(fw::px(m.track)));
  track.child(std::move(fill));

  // Centres the thumb-wide hit area on the thinner track: a 16 px thumb on an 8 px track starts at
  // -4. The thumbs are its children and fill it across.
  const float reach = -(m.thumb - m.track) / 2;
  fw::Div hit = fw::div().id("hit-area").absolute();
  hit = vertical ? fw::Div(std::move(hit)
                               .top(fw::px(0))
                               .bottom(fw::px(0))
                               .left(fw::px(reach))
                               .w(fw::px(m.thumb)))
                 : fw::Div(std::move(hit)
                               .left(fw::px(0))
                               .right(fw::px(0))
                               .top(fw::px(reach))
                               .h(fw::px(m.thumb)));

  const fw::BoxShadow ring{.offset = {0, 0}, .blur = 0, .spread = 2, .color = role, .inset = false};
  for (std::size_t i = 0; i < count; ++i) {
    const double f = slider_value_fraction(values[i], range);
    // The thumb is placed at this share of the length and pulled back by the same share of its own
    // size, which keeps it inside the track at both ends. On 200 px with a 16 px thumb, 0 puts its
    // near edge at 0, 0.5 at 100 - 8 = 92 and 1 at 200 - 16 = 184.
    const float along = static_cast<float>(flipped ? 1 - f : f);
    fw::Div thumb = fw::div()
                        .id(fw::ElementId("slider-thumb-" + std::to_string(i)))
                        .absolute()
                        .w(fw::px(m.thumb))
                        .h(fw::px(m.thumb))
                        .rounded(9999)
                        .bg(t.surface)
                        .shadow({ring});
    if (vertical) {
      thumb = fw::Div(std::move(thumb)
                          .left(fw::px(0))
                          .bottom(fw::percent(along * 100))
                          .mb(fw::px(-along * m.thumb)));
    } else {
      thumb = fw::Div(std::move(thumb)
                          .left(fw::percent(along * 100))
                          .top(fw::px(0))
                          .ml(fw::px(-along * m.thumb)));
    }
    fw::StyleRefinement focused;
    // This assigns a whole shadow list, so the ring is listed again beside the halo. The halo's
    // spread of 5 shows 3 px beyond the ring's 2.
    focused.box_shadow =
        std::vector<fw::BoxShadow>{fw::BoxShadow{.offset = {0, 0},
                                                 .blur = 0,
                                                 .spread = 5,
                                                 .color = slider_alpha_times(role, 0.25f),
                                                 .inset = false},
                                   ring};
    thumb = fw::Div(std::move(thumb).focus_visible(std::move(focused)));
    if (tooltip) {
      const bool has_focus = thumbs[i].is_focused(window);
      // During a drag only the active thumb's bubble is called up this way; a focused thumb shows
      // its bubble with or without a drag.
      const bool shown = has_focus || (dragging && i == active);
      thumb.child(slider_value_bubble(values[i], m.thumb, shown, t));
    }

    fw::accessibility::Properties props;
    props.role = fw::accessibility::Role::Slider;
    props.name = slider_thumb_name(i, count, label, app);
    props.value_now = values[i];
    // Limits come from the computed range, the same one that places the thumb, and not from the
    // `min` and `max` fields.
    props.min = range.lo;
    props.max = range.hi;
    props.step = step;
    props.orientation = vertical ? fw::accessibility::Orientation::Vertical
                                 : fw::accessibility::Orientation::Horizontal;
    props.disabled = disabled;
    thumb = fw::Div(std::move(thumb).accessibility(std::move(props)));
    if (field) {
      // Only the first thumb takes the field's id, so that thumbs keep ids of their own.
      thumb = form_control_apply_field(std::move(thumb), field);
      if (i > 0)
        thumb = fw::Div(std::move(thumb).id(fw::ElementId("slider-thumb-" + std::to_string(i))));
    }

    if (!disabled) {
      // Holds this frame's value and the last thumb index, so it is built anew on each render.
      const SliderThumbListener listen{set, i, count - 1, values[i], range, vertical, flipped};
      thumb = fw::Div(
          std::move(thumb)
              .track_focus(thumbs[i])
              .on_key_down([listen](const fw::KeyDownEvent& e, fw::Window& w, fw::App& a) {
                slider_key_down(listen, e, w, a);
              })
              .on_accessibility_action({fw::accessibility::Action::Kind::Increment,
                                        fw::accessibility::Action::Kind::Decrement,
                                        fw::accessibility::Action::Kind::SetValue},
                                       [listen, target = &window, alive = window.lifetime()](
                                           const fw::accessibility::Action& action, fw::App& a) {
                                         // The handler belongs to a drawn frame of this window; it
                                         // may outlive it.
                                         if (alive.expired()) return;
                                         switch (action.kind) {
                                           case fw::accessibility::Action::Kind::Increment:
                                             slider_increment_action(listen, *target, a);
                                             break;
                                           case fw::accessibility::Action::Kind::Decrement:
                                             slider_decrement_action(listen, *target, a);
                                             break;
                                           case fw::accessibility::Action::Kind::SetValue:
                                             slider_set_value_action(listen, action, *target, a);
                                             break;
                                           // Not among the kinds registered above, so there is
                                           // nothing to do.
                                           case fw::accessibility::Action::Kind::Press:
                                             break;
                                         }
                                       }));
    }
    hit.child(std::move(thumb));
  }

  if (!disabled) {
    // Shared by the four pointer closures, which saves each a copy of the values and handles.
    const auto listen = std::make_shared<const SliderPointerListener>(SliderPointerListener{
        set, pointer.downgrade(), values, thumbs, row_id, range.lo, range.span, vertical, flipped});
    hit = fw::Div(
        std::move(hit)
            .on_mouse_down(fw::MouseButton::Left,
                           [listen](const fw::MouseDownEvent& e, fw::Window& w, fw::App& a) {
                             slider_pointer_down(*listen, e, w, a);
                           })
            .on_drag<SliderDragPreview>(SliderDragPreview{row_id}, new_slider_drag_preview)
            .on_drag_move<SliderDragPreview>(
                [listen](const fw::DragMoveEvent& e, const SliderDragPreview& d, fw::Window& w,
                         fw::App& a) { slider_drag_move(*listen, e, d, w, a); })
            .on_mouse_up(fw::MouseButton::Left,
                         [listen](const fw::MouseUpEvent&, fw::Window&, fw::App& a) {
                           slider_pointer_up(*listen, a);
                         })
            .on_mouse_up_out(fw::MouseButton::Left,
                             [listen](const fw::MouseUpEvent&, fw::Window&, fw::App& a) {
                               slider_pointer_up_outside(*listen, a);
                             }));
  }

  fw::Div row = fw::div().id(id).relative().flex().items_center();
  // Across its length the row is only as thick as the track; the thumbs overhang it and take no
  // layout space.
  row = vertical ? fw::Div(std::move(row).flex_col().h(fw::percent(100)).w(fw::px(m.track)))
                 : fw::Div(std::move(row).w(fw::percent(100)).h(fw::px(m.track)));
  if (disabled) row = fw::Div(std::move(row).cursor(fw::Cursor::NotAllowed));
  if (count > 1) {
    fw::accessibility::Properties group;
    group.role = fw::accessibility::Role::Group;
    if (label) group.name = *label;
    row = fw::Div(std::move(row).accessibility(std::move(group)));
  }
  row.child(std::move(track));
  row.child(std::move(hit));

  fw::Div outer;
  // Applied before the full length is set, so the caller's style cannot change the slider's length
  // along its axis, though its other properties hold.
  if (style) outer.refine_style(*style);
  outer = vertical ? fw::Div(std::move(outer).h(fw::percent(100)))
                   : fw::Div(std::move(outer).w(fw::percent(100)));
  outer = fw::Div(std::move(outer).on_children_bounds(
      [weak = pointer.downgrade()](std::span<const fw::Bounds> children, fw::Window&, fw::App& a) {
        std::optional<fw::Bounds> first;
        // The row is the only child, so its bounds give the track's place and length for pointer
        // input. They are known only after layout, hence the callback; the weak handle allows for
        // the state being gone by then, and no redraw is requested here.
        if (!children.empty()) first = children.front();
        (void)weak.update(
            a, [&](SliderPointer& p, fw::Context<SliderPointer>&) { p.track_bounds = first; });
      }));
  outer.child(std::move(row));
  return outer;
}

}  // namespace vorl::components
