/*
 * Turns the switch's settings into an element tree in one consuming call. Size and colour are
 * settled first, then the current value and its setter, and the drawing, accessibility and click
 * code all read those results. The slide, the focus handle and a value the switch keeps itself are
 * keyed by child ids of the switch's id, so that id has to stay the same between renders. A click
 * only asks for a new value through the setter; the picture changes when a later render resolves
 * that value.
 */
#include "ui-library/components/forms/switch.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#include "framework/element/div.h"
#include "framework/element/text.h"
#include "ui-library/components/forms/shared.h"
#include "ui-library/components/icon.h"
#include "ui-library/components/layout/helpers.h"
#include "ui-library/components/motion/animated.h"
#include "ui-library/components/providers.h"

namespace vorl::components {
namespace {

// Indexed by the numeric value of `ComponentSize`, so the rows must keep the enum's order. Each
// row has a track width of twice the thumb plus 4: for md, 2 × 16 + 4 = 36. The slide in `render`
// moves by one thumb diameter and would miss the track's end without this.
constexpr std::array<SwitchMetrics, 5> kSwitchMetrics = {{
    {28, 12, 12, 16},  // xs
    {32, 14, 12, 16},  // sm
    {36, 16, 14, 20},  // md
    {40, 18, 14, 20},  // lg
    {44, 20, 16, 24},  // xl
}};

// Both sides together make the 4 px in the track widths above, so a change here needs new widths
// there too.
constexpr float kSwitchPadding = 2;
constexpr float kFullyRounded = 9999;
constexpr std::uint64_t kSwitchSlideMs = 200;

// A switch part that eases to its new look over 200 ms from wherever it stands.
fw::AnyElement switch_motion(fw::ElementId id, fw::AnyElement child, motion::MotionValues look) {
  motion::AnimatedElement e = motion::animated(std::move(id), std::move(child));
  e.animate = look;
  e.transition = motion::timed_ms(kSwitchSlideMs);
  return std::move(e).into_element();
}

}  // namespace

Switch new_switch(fw::ElementId id) { return Switch{.id = std::move(id)}; }

SwitchMetrics switch_metrics(ComponentSize size) {
  // A value past the last row is held at index 4 and gets the xl sizes instead of reading beyond
  // the table.
  return kSwitchMetrics[std::min<std::size_t>(static_cast<std::size_t>(size), 4)];
}

fw::AnyElement Switch::render(fw::Window& window, fw::App& app) && {
  // The field's size is marked as set, which keeps the provider's default from replacing it below.
  // The order is therefore caller, field, provider, then the member's initial value.
  if (field && field->size && !size_set) {
    size = *field->size;
    size_set = true;
  }
  std::optional<ComponentSize> given_size;
  std::optional<theme::ColorRole> given_color;
  // The first value met for each property stays. If an inner provider sets only the colour and an
  // outer one sets both, the colour comes from the inner and the size from the outer.
  visit_component_defaults<SwitchDefaults>(app, [&](const SwitchDefaults& d) {
    if (!given_size) given_size = d.size;
    if (!given_color) given_color = d.color;
  });
  // An invalid field shuts out the provider's colour but not a colour the caller set.
  if (given_color && !color_set && !(field && field->invalid)) color = *given_color;
  if (given_size && !size_set) size = *given_size;
  // Has to follow the merging above and precede the metrics, which must match the size finally
  // used.
  size = effective_size(size, app);
  const SwitchMetrics m = switch_metrics(size);

  // Adapts the by-value callback to the const-reference signature of `Controllable`. The lambda
  // shares ownership of the callback, so it can still be called after this switch has been
  // consumed. Without a callback the pointer stays null.
  std::shared_ptr<const Controllable<bool>::OnChange> change;
  if (on_change) {
    change = std::make_shared<const Controllable<bool>::OnChange>(
        [told = on_change](const bool& v, fw::Window& w, fw::App& a) { (*told)(v, w, a); });
  }
  auto [on, setter] = resolve_controllable_value<bool>(id, bound_value, checked, default_value,
                                                       std::move(change), window, app);
  const bool inert = disabled || loading;
  // Kept while inert too, so the handle (and a focus on it) outlives a loading spell.
  const fw::FocusHandle focus = use_keyed_focus_handle(fw::child_id(id, "focus"), window, app);
  // Uses the same handle that the root tracks below, so the field hears about the focus of this
  // very control.
  if (field) use_form_focus_events(id, *field, focus, window, app);

  const theme::ResolvedTheme& t = theme::current_resolved_theme(app);
  const fw::Hsla accent = theme::role_color(t, color).value_or(t.text_strong);
  const bool rtl = window.layout_direction() == fw::layout::Direction::Rtl;

  // Track: the fill fades, the thumb slides its own diameter.
  fw::Div fill = fw::div().absolute().inset(fw::px(0)).rounded(kFullyRounded).bg(accent);
  // The fill stays in the tree while off and only its opacity changes, which leaves something to
  // fade in both directions.
  motion::MotionValues fill_look;
  fill_look.opacity = on ? 1 : 0;

  fw::Div thumb = fw::div()
                      .id("thumb-body")
                      .flex()
                      .items_center()
                      .justify_center()
                      .flex_none()
                      .size(fw::px(m.thumb))
                      .rounded(kFullyRounded)
                      .bg(t.surface)
                      .shadow({fw::BoxShadow{.offset = {0, 10},
                                             .blur = 15,
                                             .spread = -3,
                                             .color = fw::Hsla{0, 0, 0, 0.1f},
                                             .inset = false},
                               fw::BoxShadow{.offset = {0, 4},
                                             .blur = 6,
                                             .spread = -4,
                                             .color = fw::Hsla{0, 0, 0, 0.1f},
                                             .inset = false}});
  // The icon keeps the same proportion at every size: 10 px in the 12 px thumb, about 13.3 px in
  // the 16 px one.
  const float icon_size = m.thumb * 10 / 12;
  const fw::Hsla icon_color = on ? accent : t.text_faint;
  // Loading wins over the on and off icons, whichever way the switch stands.
  if (loading) {
    thumb.child(fw::AnyElement(Icon(loading_icon)
                                   .size(icon_size)
                                   .color(icon_color)
                                   .spin_key(fw::child_id(id, "loading"))));
  } else if (const auto& glyph = on ? checked_icon : unchecked_icon) {
    thumb.child(fw::AnyElement(Icon(*glyph).size(icon_size).color(icon_color)));
  }
  motion::MotionValues thumb_look;
  // The free run equals the thumb's diameter: for md, 36 − 4 − 16 = 16. In a right-to-left layout
  // the thumb rests at the right edge, so turning on moves it by −16.
  thumb_look.x = on ? (rtl ? -m.thumb : m.thumb) : 0;

  // No height is given: it results from the thumb and the padding, 16 + 2 × 2 = 20 for md.
  // `relative` makes the track the box that the absolute fill stretches over, and the fill comes
  // first so the thumb is painted on top of it.
  fw::Div track = fw::div()
                      .id("track-body")
                      .flex()
                      .items_center()
                      .flex_none()
                      .relative()
                      .w(fw::px(m.track_width))
                      .p(fw::px(kSwitchPadding))
                      .rounded(kFullyRounded)
                      .bg(t.surface_emphasis)
                      .child(switch_motion(fw::child_id(id, "track"),
                                           fw::AnyElement(std::move(fill)), fill_look))
                      .child(switch_motion(fw::child_id(id, "thumb"),
                                           fw::AnyElement(std::move(thumb)), thumb_look));

  fw::Div root;
  // The track sits in a box of the fixed row height and the row aligns to its start, so a long
  // description grows downwards without pulling the track away from the first line.
  root.id(id);
  (void)std::move(root).relative().flex().flex_row().items_start().child(fw::AnyElement(
      fw::div().flex().items_center().h(fw::px(m.row)).child(fw::AnyElement(std::move(track)))));

  if (!label.empty() || description) {
    fw::Div column =
        fw::div()
            .margin_start(fw::rems(0.5f))
            .text_size(fw::px(m.text))
            .line_height({fw::LineHeight::Unit::Px, line_height_for_text_size(m.text)});
    if (!label.empty()) {
      fw::Div row = fw::div()
                        .id("label")
                        .flex()
                        .font_weight(500)
                        .text_color(t.text_body)
                        .child(fw::text(label));
      if (required) {
        row.child(fw::AnyElement(
            fw::div().margin_start(fw::rems(0.125f)).text_color(t.error).child(fw::text("*"))));
      }
      column.child(fw::AnyElement(std::move(row)));
    }
    if (description) {
      column.child(fw::AnyElement(
          fw::div().id("description").text_color(t.text_muted).child(fw::text(*description))));
    }
    root.child(fw::AnyElement(std::move(column)));
  }

  fw::accessibility::Properties& props = root.accessibility_in_place();
  props.role = fw::accessibility::Role::Switch;
  // The explicit name comes first, then the visible label, then the field's label. With none of
  // them the name is left untouched.
  if (accessible_label) {
    props.name = *accessible_label;
  } else if (!label.empty()) {
    props.name = label;
  } else if (field && field->label) {
    props.name = *field->label;
  }
  props.checked = on ? fw::accessibility::Toggle::True : fw::accessibility::Toggle::False;
  props.disabled = inert;

  // An inert switch gets neither focus tracking nor a click handler, so pointer and keyboard both
  // leave its value alone.
  if (inert) {
    (void)std::move(root).opacity(0.75f).cursor(fw::Cursor::NotAllowed);
  } else {
    fw::StyleRefinement ring;
    ring.box_shadow = std::vector<fw::BoxShadow>{
        fw::BoxShadow{.offset = {0, 0},
                      .blur = 0,
                      .spread = 3,
                      .color = {accent.h, accent.s, accent.l, accent.a * 0.25f},
                      .inset = false}};
    (void)std::move(root)
        .cursor(theme::pointer_cursor_enabled(app) ? fw::Cursor::PointingHand : fw::Cursor::Arrow)
        .track_focus(focus.tab_stop(true))
        .focus_visible(std::move(ring))
        .on_click([setter = std::move(setter), next = !on](const fw::ClickEvent&, fw::Window& w,
                                                           fw::App& a) {
          // `next` was fixed when this tree was built. If the caller keeps passing false, each
          // click asks for true again rather than alternating.
          set_controllable_value(setter, next, w, a);
        });
  }
  return fw::AnyElement(form_control_apply_field(std::move(root), field));
}

}  // namespace vorl::components
