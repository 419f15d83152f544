#include "ui-library/components/action/link.h"

#include <utility>

#include "framework/window/window_host.h"
#include "ui-library/router/framework_windows.h"

namespace vorl::components {
namespace {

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
  auto handle = fw::window_handle_of(app, window);
  return handle ? router::router_window_id(*handle) : router::WindowId{0};
}

router::LinkClick link_click_of(const fw::ClickEvent& event) {
  return router::LinkClick{.keyboard = event.from_keyboard,
                           .pressed = router_button(event.pressed_button),
                           .released = router_button(event.button),
                           .ctrl_at_release = event.modifiers.control};
}

bool link_is_active(const router::LinkTarget& target, bool exact,
                    const std::shared_ptr<router::Navigator>& navigator, fw::Window& window,
                    fw::App& app) {
  return link_is_active(target, exact, navigator, link_window_id(window, app), app);
}

bool link_is_active(const router::LinkTarget& target, bool exact,
                    const std::shared_ptr<router::Navigator>& navigator, router::WindowId window_id,
                    fw::App& app) {
  return router::link_target_is_active(target, exact, navigator.get(), window_id, app)
      .value_or(false);
}

bool link_is_current_page(const router::LinkTarget& target, fw::Window& window, fw::App& app) {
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

fw::FocusHandle kept_focus_handle(const fw::ElementId& id, fw::Window& window) {
  return window.with_element_state<fw::FocusHandle>(
      fw::child_id(id, "focus"), [](std::optional<fw::FocusHandle> h, fw::Window&) {
        // Not value_or: a handle made only to be dropped costs an allocation every frame.
        fw::FocusHandle f = h ? std::move(*h) : fw::FocusHandle();
        return std::pair(f, f);
      });
}

fw::HoverHandler link_intent_hover(std::shared_ptr<router::IntentState> intent) {
  return [intent = std::move(intent)](bool hovered, fw::Window& window, fw::App& app) {
    // Looked up here rather than on every render of every link.
    if (hovered) intent->window = link_window_id(window, app);
    router::set_intent(intent, hovered, app);
  };
}

namespace {

// What a link keeps between renders: the focus handle it tracks, its preload intent, and what its
// click handlers follow, so that a render makes neither a state id nor a copy for the handlers.
struct LinkState {
  fw::FocusHandle focus;
  std::shared_ptr<router::IntentState> intent;
  std::optional<router::LinkTarget> target;
  std::string target_text;  // what the link announces as its value, made when the target changes
  std::shared_ptr<router::Navigator> navigator;
  std::function<void(const fw::ClickEvent&)> on_click;
  // The click handlers the frames' listeners share; kept only while a frame holds them, since
  // they hold the state.
  std::weak_ptr<fw::ClickHandlers> clicks;
};

// Handlers that follow what the state says at the time of the click.
std::shared_ptr<fw::ClickHandlers> link_click_handlers(const std::shared_ptr<LinkState>& state) {
  auto clicks = std::make_shared<fw::ClickHandlers>();
  clicks->click = [state](const fw::ClickEvent& e, fw::Window& w, fw::App& a) {
    if (state->on_click) state->on_click(e);
    if (state->target) follow_link_click(*state->target, state->navigator, e, w, a);
  };
  clicks->aux = [state](const fw::ClickEvent& e, fw::Window& w, fw::App& a) {
    if (state->target) follow_link_click(*state->target, state->navigator, e, w, a);
  };
  return clicks;
}

}  // namespace

fw::AnyElement LinkBase::render(fw::Window& window, fw::App& app) && {
  // Only a link without a navigator of its own needs its window's (for both the active check and
  // the intent); the hover looks the window up for the preload when it happens.
  const std::optional<router::WindowId> window_id =
      target && !navigator ? std::optional(link_window_id(window, app)) : std::nullopt;
  const bool is_active =
      active ? *active
             : target && link_is_active(*target, false, navigator,
                                        window_id.value_or(router::WindowId{0}), app);

  // Built in its box: a div is large, and a link is built on every render.
  auto boxed = std::make_unique<fw::Div>();
  fw::Div& root = *boxed;
  root.id(id);
  fw::accessibility::Properties& props = root.accessibility_in_place();
  props.role = target ? fw::accessibility::Role::Link : fw::accessibility::Role::Button;
  props.name = std::move(label);
  props.disabled = disabled;
  props.selected = is_active;
  if (!disabled) {
    const bool linked = target.has_value();
    auto state = window.with_element_state<std::shared_ptr<LinkState>>(
        id, [&](std::optional<std::shared_ptr<LinkState>> kept, fw::Window& w) {
          auto s = kept ? std::move(*kept) : std::make_shared<LinkState>();
          if (linked) {
            // The intent's target follows the kept one, so one comparison serves both. Only a
            // new intent takes the focus handle: a copy on every render costs a reference count.
            const bool same_target = s->target == target;
            router::link_preload_intent(s->intent,
                                        s->intent ? std::nullopt : std::optional(s->focus), w,
                                        *target, preload, navigator, window_id, app, same_target);
            if (!same_target) {
              s->target_text = router::fmt_link_target(*target);
              s->target = std::move(target);
            }
            s->navigator = std::move(navigator);
            s->on_click = std::move(on_click);
          } else {
            s->intent.reset();
            s->target.reset();
          }
          return std::pair(s, std::move(s));
        });
    if (linked) props.value = state->target_text;
    if (state->intent) (void)std::move(root).on_hover(link_intent_hover(state->intent));
    (void)std::move(root).track_focus(focus_handle ? *focus_handle : state->focus.tab_stop(true));
    if (pointer_cursor) (void)std::move(root).cursor(fw::Cursor::PointingHand);
    if (linked) {
      // The last frame's listeners still hold the handlers, so a link drawn on every frame makes
      // them once.
      auto clicks = state->clicks.lock();
      if (!clicks) {
        clicks = link_click_handlers(state);
        state->clicks = clicks;
      }
      (void)std::move(root).on_clicks(std::move(clicks));
    }
  }
  if (disabled && target) props.value = router::fmt_link_target(*target);
  root.child(std::move(child));
  if (style) root.refine_style(*style);
  return fw::AnyElement(std::unique_ptr<fw::Element>(std::move(boxed)));
}

}  // namespace vorl::components
