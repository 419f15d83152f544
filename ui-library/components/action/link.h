#pragma once
// `LinkBase`: the plain, unstyled link. It wraps one content element and makes it something that
// can be clicked, focused and announced as a link: a click follows the target in the app through
// the router's navigator or outside through the platform, and hovering or focusing it tells the
// router to preload the target. It draws nothing of its own. Also the link steps the Button's
// link mode shares. UI thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "framework/element/div.h"
#include "framework/element/element.h"
#include "framework/element/element_id.h"
#include "framework/style/style.h"
#include "framework/window/focus.h"
#include "framework/window/input.h"
#include "ui-library/router/links.h"
#include "ui-library/router/location.h"
#include "ui-library/router/navigator.h"
#include "ui-library/router/preload_intent.h"

namespace vorl::components {

struct LinkBase {
  fw::ElementId id;
  fw::AnyElement child;
  std::optional<router::LinkTarget> target;
  std::string label = "Link";  // accessible name
  std::shared_ptr<router::Navigator> navigator;
  std::function<void(const fw::ClickEvent&)> on_click;  // wired only with a target
  std::optional<fw::FocusHandle> focus_handle;
  bool disabled = false;
  bool pointer_cursor = true;
  router::PreloadMode preload = router::PreloadMode::RouterDefault;
  std::optional<bool> active;  // none: asks the navigator
  // Boxed: few links set one, and a link is built and moved on every render.
  std::unique_ptr<fw::StyleRefinement> style;

  LinkBase(fw::ElementId id, fw::AnyElement child) : id(std::move(id)), child(std::move(child)) {}

  LinkBase&& with_target(router::LinkTarget t) && {
    return (target = std::move(t), std::move(*this));
  }
  LinkBase&& with_label(std::string text) && { return (label = std::move(text), std::move(*this)); }
  LinkBase&& with_navigator(std::shared_ptr<router::Navigator> nav) && {
    return (navigator = std::move(nav), std::move(*this));
  }
  LinkBase&& with_on_click(std::function<void(const fw::ClickEvent&)> f) && {
    return (on_click = std::move(f), std::move(*this));
  }
  LinkBase&& with_focus_handle(fw::FocusHandle h) && {
    return (focus_handle = std::move(h), std::move(*this));
  }
  LinkBase&& with_disabled(bool on) && { return (disabled = on, std::move(*this)); }
  LinkBase&& with_pointer_cursor(bool on) && { return (pointer_cursor = on, std::move(*this)); }
  LinkBase&& with_preload(router::PreloadMode mode) && {
    return (preload = mode, std::move(*this));
  }
  LinkBase&& with_active(bool on) && { return (active = on, std::move(*this)); }
  LinkBase&& with_style(fw::StyleRefinement s) && {
    return (style = std::make_unique<fw::StyleRefinement>(std::move(s)), std::move(*this));
  }

  fw::AnyElement render(fw::Window& window, fw::App& app) &&;
};

// The router's window id of a framework window (0 for a window the app did not open).
router::WindowId link_window_id(fw::Window& window, fw::App& app);

// What link activation reads of a click.
router::LinkClick link_click_of(const fw::ClickEvent& event);

// Whether the target is the current location; a link with no navigator to ask is not active.
bool link_is_active(const router::LinkTarget& target, bool exact,
                    const std::shared_ptr<router::Navigator>& navigator, fw::Window& window,
                    fw::App& app);
// The same for the window of `window_id`, for a render that asks twice.
bool link_is_active(const router::LinkTarget& target, bool exact,
                    const std::shared_ptr<router::Navigator>& navigator,
                    router::WindowId window_id, fw::App& app);
// Whether the target is the page shown now, its query included (`link_target_is_current_page`);
// false with no navigator to ask.
bool link_is_current_page(const router::LinkTarget& target, fw::Window& window, fw::App& app);

// Follows `target` as the click says (in place, in a new window, or outside); true when
// something happened.
bool follow_link_click(const router::LinkTarget& target,
                       const std::shared_ptr<router::Navigator>& navigator,
                       const fw::ClickEvent& event, fw::Window& window, fw::App& app);

// The link's preload intent state for this render (kept as element state of `id`), or null when
// it does not preload.
std::shared_ptr<router::IntentState> use_link_intent(const fw::ElementId& id,
                                                     const router::LinkTarget& target,
                                                     router::PreloadMode mode,
                                                     std::shared_ptr<router::Navigator> navigator,
                                                     fw::Window& window, fw::App& app);
std::shared_ptr<router::IntentState> use_link_intent(const fw::ElementId& id,
                                                     const router::LinkTarget& target,
                                                     router::PreloadMode mode,
                                                     std::shared_ptr<router::Navigator> navigator,
                                                     router::WindowId window_id,
                                                     fw::Window& window, fw::App& app);

// The focus handle kept for the element `id` (child state "focus"), made on first use.
fw::FocusHandle kept_focus_handle(const fw::ElementId& id, fw::Window& window);

// A hover listener that reports hover changes to the intent state, for the window the pointer is
// in.
fw::HoverHandler link_intent_hover(std::shared_ptr<router::IntentState> intent);

}  // namespace vorl::components
