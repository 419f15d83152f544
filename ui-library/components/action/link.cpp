/*
 * Builds the link element and connects it to the router. Rendering settles whether the link is
 * active, fills in its accessibility properties and, unless it is disabled, attaches the preload
 * intent, focus tracking, cursor and click listeners. The free functions translate framework
 * windows and clicks into the router's terms. Those with an overload for a known window id let a
 * caller look the id up once and reuse it.
 */
#include "ui-library/components/action/link.h"

#include <utility>

#include "framework/window/window_host.h"
#include "ui-library/router/framework_windows.h"

namespace vorl::components {
namespace {

// Maps case by case, so the two enums need not agree in their numeric values. A value outside the
// enumerators counts as Left.
router::MouseButton router_button(fw::MouseButton b) {
  switch (b) {
    case fw::MouseButton::Left:
      return router::MouseButton::Left;
    case fw::MouseButton::Right:
      return router::MouseButton::Right;
    case fw::MouseButton::Middle:
      return router::MouseButton::Middle;
    case fw::MouseButton::Back:
      return router::MouseButton::Back;
    case fw::MouseButton::Forward:
      return router::MouseButton::Forward;
  }
  return router::MouseButton::Left;
}

}  // namespace

router::WindowId link_window_id(fw::Window& window, fw::App& app) {
  return router::router_window_of(window, app);
}

// The pressed and the released button are passed separately, so a press with one button that ends
// with another stays visible to the router. Control is the only modifier carried over.
router::LinkClick link_click_of(const fw::ClickEvent& event) {
  return router::LinkClick{.keyboard = event.from_keyboard,
                           .pressed = router_button(event.pressed_button),
                           .released = router_button(event.button),
                           .ctrl_at_release = event.modifiers.control};
}

bool link_is_active(const router::LinkTarget& target, bool exact,
                    const std::shared_ptr<router::Navigator>& navigator, fw::Window& window,
                    fw::App& app) {
  // Looks the window up even when the link has a navigator; render calls the other overload to
  // avoid that.
  return link_is_active(target, exact, navigator, link_window_id(window, app), app);
}

bool link_is_active(const router::LinkTarget& target, bool exact,
                    const std::shared_ptr<router::Navigator>& navigator, router::WindowId window_id,
                    fw::App& app) {
  // The navigator is borrowed for the call and may be null. When the router has no answer, the
  // link counts as not active.
  return router::link_target_is_active(target, exact, navigator.get(), window_id, app)
      .value_or(false);
}

bool link_is_current_page(const router::LinkTarget& target, fw::Window& window, fw::App& app) {
  // Passes no navigator of the link's own, so the window id alone says where to ask.
  return router::link_target_is_current_page(target, nullptr, link_window_id(window, app), app)
      .value_or(false);
}

bool follow_link_click(const router::LinkTarget& target,
                       const std::shared_ptr<router::Navigator>& navigator,
                       const fw::ClickEvent& event, fw::Window& window, fw::App& app) {
  return router::handle_link_activation(router::Link{target}, navigator.get(), link_click_of(event),
                                        link_window_id(window, app), app);
}

std::shared_ptr<router::IntentState> use_link_intent(const fw::ElementId& id,
                                                     const router::LinkTarget& target,
                                                     router::PreloadMode mode,
                                                     std::shared_ptr<router::Navigator> navigator,
                                                     fw::Window& window, fw::App& app) {
  return use_link_intent(id, target, mode, std::move(navigator), link_window_id(window, app),
                         window, app);
}

std::shared_ptr<router::IntentState> use_link_intent(const fw::ElementId& id,
                                                     const router::LinkTarget& target,
                                                     router::PreloadMode mode,
                                                     std::shared_ptr<router::Navigator> navigator,
                                                     router::WindowId window_id, fw::Window& window,
                                                     fw::App& app) {
  return router::link_preload_intent(window, id, target, mode, std::move(navigator), window_id,
                                     app);
}

// The callback receives the handle stored by an earlier render, or nothing the first time. Keeping
// it under a child id of the element gives the element the same handle on every render, so focus
// is not lost when the element is rebuilt.
fw::FocusHandle kept_focus_handle(const fw::ElementId& id, fw::Window& window) {
  return window.with_element_state<fw::FocusHandle>(
      fw::child_id(id, "focus"), [](std::optional<fw::FocusHandle> h, fw::Window&) {
        // Not value_or: a handle made only to be dropped costs an allocation every frame.
        fw::FocusHandle f = h ? std::move(*h) : fw::FocusHandle();
        // One copy is the result, the other goes back into the element state for the next render.
        return std::pair(f, f);
      });
}

fw::HoverHandler link_intent_hover(std::shared_ptr<router::IntentState> intent) {
  return [intent = std::move(intent)](bool hovered, fw::Window& window, fw::App& app) {
    // Looked up here rather than on every render of every link.
    if (hovered) intent->window = link_window_id(window, app);
    // Runs for leaving as well as entering. Leaving keeps the window that the last enter recorded.
    router::set_intent(intent, hovered, app);
  };
}

// Consumes the link: label, target, navigator, on_click and child are moved out along the way.
// Whatever reads the target, such as the active check, the announced value and the intent,
// therefore has to come before the click listeners take it.
fw::AnyElement LinkBase::render(fw::Window& window, fw::App& app) && {
  // Only a link without a navigator of its own needs its window's (for both the active check and
  // the intent); the hover looks the window up for the preload when it happens.
  const std::optional<router::WindowId> window_id =
      target && !navigator ? std::optional(link_window_id(window, app)) : std::nullopt;
  // An explicit value wins, even false. Otherwise a link without a target is not active, and one
  // with a target is compared with `exact` off. The id 0 is passed only when the link has its own
  // navigator, as the window lookup was skipped just for that case.
  const bool is_active =
      active ? *active
             : target && link_is_active(*target, false, navigator,
                                        window_id.value_or(router::WindowId{0}), app);

  // Built in its box: a div is large, and a link is built on every render.
  auto boxed = std::make_unique<fw::Div>();
  // Refers into the box, so the setters below change the boxed div in place; std::move on it is
  // only a cast, and the returned values are dropped.
  fw::Div& root = *boxed;
  root.id(id);
  fw::accessibility::Properties& props = root.accessibility_in_place();
  // With no target there is nowhere to go, so the element is announced as a button.
  props.role = target ? fw::accessibility::Role::Link : fw::accessibility::Role::Button;
  props.name = std::move(label);
  props.disabled = disabled;
  props.selected = is_active;
  if (target) props.value = router::fmt_link_target(*target);
  // A disabled link keeps its role, name, value and active state but gets no hover, focus, cursor
  // or click wiring.
  if (!disabled) {
    // The router keeps the intent under the link's child id "preload".
    std::shared_ptr<router::IntentState> intent =
        target ? router::link_preload_intent(window, id, *target, preload, navigator, window_id, app)
               : nullptr;
    if (intent) (void)std::move(root).on_hover(link_intent_hover(intent));
    // The caller's handle comes first, then the intent's, then one kept for this element. Only the
    // latter two are made tab stops here; a given handle keeps its owner's setting. Tracking the
    // intent's own handle is what lets keyboard focus start a preload, so a given handle gives
    // that up.
    if (focus_handle) {
      (void)std::move(root).track_focus(*focus_handle);
    } else if (intent) {
      (void)std::move(root).track_focus(intent->focus_handle.tab_stop(true));
    } else {
      (void)std::move(root).track_focus(kept_focus_handle(id, window).tab_stop(true));
    }
    if (pointer_cursor) (void)std::move(root).cursor(fw::Cursor::PointingHand);
    // Without a target no click listener is attached, so an on_click that was set does not run.
    if (target) {
      // Both listeners share one copy of what a click follows.
      struct Follow {
        router::LinkTarget target;
        std::shared_ptr<router::Navigator> navigator;
        std::function<void(const fw::ClickEvent&)> on_click;
      };
      // Target, navigator and on_click are empty shells after this and must not be read below. The
      // first listener copies the pointer; the second, evaluated after it, takes the remaining one
      // by move.
      auto follow = std::make_shared<const Follow>(
          Follow{std::move(*target), std::move(navigator), std::move(on_click)});
      (void)std::move(root)
          .on_click([follow](const fw::ClickEvent& e, fw::Window& w, fw::App& a) {
            // Runs before the link is followed, so the callback still sees the old location. The
            // check is needed because calling an empty std::function throws.
            if (follow->on_click) follow->on_click(e);
            follow_link_click(follow->target, follow->navigator, e, w, a);
          })
          .on_aux_click([follow = std::move(follow)](const fw::ClickEvent& e, fw::Window& w,
                                                      fw::App& a) {
            // Auxiliary clicks, such as the middle button, follow the target without running
            // on_click.
            follow_link_click(follow->target, follow->navigator, e, w, a);
          });
    }
  }
  root.child(std::move(child));
  // Last, so that the caller's style wins over what was set above, the cursor included.
  if (style) root.refine_style(*style);
  return fw::AnyElement(std::unique_ptr<fw::Element>(std::move(boxed)));
}

}  // namespace vorl::components
