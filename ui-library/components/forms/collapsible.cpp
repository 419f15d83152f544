/*
 * Draws a trigger with content below it that opens and closes by an animated height. Each render
 * resolves the open state once, into a value and a setter; the value sets the trigger's look and
 * the tween's target, the setter goes to the click listener. The tween's progress then picks
 * closed, partly open or fully open content. While content is shown, the bounds of its children
 * are stored in keyed state, from which later frames take the height to animate.
 */
#include "ui-library/components/forms/collapsible.h"

#include <chrono>
#include <span>
#include <utility>

#include "framework/element/div.h"
#include "ui-library/components/action/button.h"
#include "ui-library/components/motion/tween.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

using namespace std::chrono_literals;

// Moves the elements out of the vector, so it may be called only once per render; each content
// branch calls it at most once.
fw::Div collapsible_children(std::vector<fw::AnyElement>& children) {
  fw::Div box;
  for (fw::AnyElement& c : children) box.child(std::move(c));
  return box;
}

}  // namespace

Collapsible new_collapsible(fw::ElementId id, std::string label) {
  Collapsible c{.id = std::move(id)};
  c.label = std::move(label);
  return c;
}

// Negates the value the setter was rendered with, not the live one. Two clicks before the next
// render therefore ask for the same state: drawn closed, both ask for open.
void toggle_collapsible(const ControllableSetter<bool>& setter, fw::Window& window, fw::App& app) {
  set_controllable_value(setter, !setter.rendered, window, app);
}

void store_collapse_height(const fw::Entity<motion::CollapseHeight>& height,
                           std::span<const fw::Bounds> children, fw::App& app) {
  if (!children.empty()) {
    motion::set_collapse_height(height, children, app);
    return;
  }
  // Unlike the motion module's measurement, a clip with no child forgets the kept height.
  height.update(app, [](motion::CollapseHeight& kept, fw::Context<motion::CollapseHeight>& cx) {
    // Notifies only when there was a height to forget, so repeated reports of empty content don't
    // notify again.
    if (!kept.height) return;
    kept.height.reset();
    cx.notify();
  });
}

fw::AnyElement Collapsible::render(fw::Window& window, fw::App& app) && {
  return render_collapsible(std::move(*this), window, app);
}

fw::AnyElement render_collapsible(Collapsible c, fw::Window& window, fw::App& app) {
  // These names bind by position to the members of `Collapsible`, so their order must follow its
  // declaration. They refer into `c`, which this function owns.
  auto& [id, label, icon, rotate_icon, trigger, children, bound_value, open, default_open,
         on_change, disabled, unmount_when_closed] = c;
  auto [is_open, setter] =
      resolve_controllable_value<bool>(id, bound_value, open, default_open, on_change, window, app);
  // Stays null when disabled, which leaves both kinds of trigger without a click listener.
  // Otherwise the listener shares ownership, as it is used after this render has returned.
  std::shared_ptr<const ControllableSetter<bool>> toggle;
  if (!disabled) toggle = std::make_shared<const ControllableSetter<bool>>(std::move(setter));

  // Trigger.
  fw::AnyElement trigger_element;
  if (!trigger) {
    Button button = new_button(id, label)
                        .with_color(theme::ColorRole::Neutral)
                        .with_variant(theme::ColorVariant::Subtle)
                        .with_disabled(disabled);
    if (icon) button.trailing_icon = *icon;
    button.trailing_turn = is_open && rotate_icon ? 0.5f : 0.0f;
    button.block = true;
    button.expanded = is_open;
    if (toggle) {
      button = button_on_click(std::move(button),
                               [toggle](const fw::ClickEvent&, fw::Window& w, fw::App& a) {
                                 toggle_collapsible(*toggle, w, a);
                               });
    }
    trigger_element = fw::AnyElement(std::move(button));
  } else {
    const theme::ResolvedTheme& t = theme::current_resolved_theme(app);
    fw::ElementId trigger_id = fw::child_id(id, "trigger");
    // Must come before `trigger_id` is moved into the box.
    const fw::FocusHandle handle = use_keyed_focus_handle(trigger_id, window, app);
    handle.tab_stop(!disabled);
    fw::Div box;
    box.id(std::move(trigger_id));
    fw::accessibility::Properties& props = box.accessibility_in_place();
    props.role = fw::accessibility::Role::Button;
    props.name = label;
    props.disabled = disabled;
    props.expanded = is_open;
    fw::Hsla ring = t.primary;
    ring.a *= 0.25f;
    fw::StyleRefinement focused;
    focused.box_shadow = std::vector<fw::BoxShadow>{
        fw::BoxShadow{.offset = {0, 0}, .blur = 0, .spread = 3, .color = ring}};
    (void)std::move(box).track_focus(handle).rounded(t.radius_px).focus_visible(std::move(focused));
    if (disabled) {
      (void)std::move(box).cursor(fw::Cursor::NotAllowed);
    } else {
      (void)std::move(box).cursor(theme::pointer_cursor_enabled(app) ? fw::Cursor::PointingHand
                                                                     : fw::Cursor::Arrow);
    }
    if (toggle) {
      (void)std::move(box).on_click([toggle](const fw::ClickEvent&, fw::Window& w, fw::App& a) {
        toggle_collapsible(*toggle, w, a);
      });
    }
    // The caller's trigger draws only the inside; focus, role and clicks belong to the box around
    // it.
    box.child(trigger(is_open, window, app));
    trigger_element = fw::AnyElement(std::move(box));
  }

  // Content. None of the boxes around the children has an id, so the children keep their
  // element state whether they are hidden or shown.
  const fw::ElementId content_id = fw::child_id(id, "content");
  const float target = is_open ? 1.0f : 0.0f;
  const float progress = motion::use_tween(fw::child_id(content_id, "progress"),
                                           std::span(&target, 1), 200ms, window, app)
                             .front();
  // Kept while closed too, so opening again starts from the last measured height and a stable
  // content is not measured anew.
  const fw::Entity<motion::CollapseHeight> height = window.with_keyed_state<motion::CollapseHeight>(
      fw::child_id(content_id, "height"), app,
      [](fw::Context<motion::CollapseHeight>&) { return motion::CollapseHeight{}; });
  std::optional<fw::AnyElement> content;
  // Fully closed: the children are either left out altogether or kept in the tree but hidden.
  if (progress <= 0) {
    if (!unmount_when_closed) {
      content = fw::AnyElement(fw::div()
                                   .pt(fw::rems(0.5f))
                                   .child(fw::AnyElement(collapsible_children(children).hidden())));
    }
  } else {
    fw::Div inner = collapsible_children(children);
    // The gap is inside the clip for unmounted content, so it shrinks away with it. Kept content
    // has the gap outside, as in the closed branch, so it doesn't jump when opening starts.
    if (unmount_when_closed) (void)std::move(inner).pt(fw::rems(0.5f));
    fw::Div clip = fw::div().overflow_hidden().child(
        fw::AnyElement(fw::div().flex_shrink(0).child(fw::AnyElement(std::move(inner)))));
    // At progress 0.25 and a measured 120 px the clip is 30 px high; with nothing measured yet it
    // is 0. Once fully open no height is set, so the content can grow.
    if (progress < 1) {
      (void)std::move(clip).h(fw::px(progress * height.read(app).height.value_or(0)));
    }
    (void)std::move(clip).on_children_bounds(
        [weak = height.downgrade()](std::span<const fw::Bounds> bounds, fw::Window&, fw::App& a) {
          // The weak handle doesn't keep the height state alive; bounds that arrive after it is
          // gone are dropped.
          if (auto kept = weak.upgrade()) store_collapse_height(*kept, bounds, a);
        });
    content =
        unmount_when_closed
            ? fw::AnyElement(std::move(clip))
            : fw::AnyElement(fw::div().pt(fw::rems(0.5f)).child(fw::AnyElement(std::move(clip))));
  }

  fw::Div root;
  root.id(id);
  (void)std::move(root).flex().flex_col().child(std::move(trigger_element));
  if (content) root.child(std::move(*content));
  return fw::AnyElement(std::move(root));
}

}  // namespace vorl::components
