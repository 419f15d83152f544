#pragma once
// Pieces every form control's render calls: the focus handle kept per element id and the value
// a caller may own or leave to the control. Listeners capture what the render saw, so two user
// actions before the next render compare against the same rendered value.
//
// UI thread only.

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "framework/app/app.h"
#include "framework/element/div.h"
#include "framework/element/element.h"
#include "framework/window/focus.h"
#include "framework/window/window.h"
#include "ui-library/components/controllable.h"

namespace vorl::components {

// The focus handle kept under `id` (a child id the control derives from its own) for as long as
// an element with that id is drawn in the view; made on first use, not a tab stop. The view
// draws again when the kept entity is notified.
fw::FocusHandle use_keyed_focus_handle(const fw::ElementId& id, fw::Window& window, fw::App& app);
// The handle `use_keyed_focus_handle` keeps when an id has none yet: not a tab stop, tab index 0.
fw::FocusHandle create_keyed_focus_handle(fw::Context<fw::FocusHandle>& cx);

// The click listener of a form field's label: moves keyboard focus to the control's handle.
fw::EventHandler<fw::ClickEvent> focus_form_control(fw::FocusHandle control);

// What a control's render captured for changing its value later: the owned entity (none when
// the caller owns the value), the value it drew, and whom to tell.
template <class T>
struct ControllableSetter {
  std::optional<fw::Entity<T>> owned;
  T rendered{};
  std::shared_ptr<const typename Controllable<T>::OnChange> on_change;
};

// The value to draw and the setter's captures. A binding's setter runs before `on_change`; a
// plain value is the caller's; with neither the control owns the value in an entity under the
// child id "value" of `id`, made from `default_value` on the first render (later defaults have
// no effect) and, with `keep_owned`, kept while the control is drawn, even through renders that
// the caller owns. Without it the owned value goes with the first such render, and a control
// handed back starts again from `default_value`.
template <class T>
std::pair<T, ControllableSetter<T>> resolve_controllable_value(
    const fw::ElementId& id, const std::optional<SignalBinding<T>>& binding,
    const std::optional<T>& value, const T& default_value,
    std::shared_ptr<const typename Controllable<T>::OnChange> on_change, fw::Window& window,
    fw::App& app, bool keep_owned = true) {
  using OnChange = typename Controllable<T>::OnChange;
  ControllableSetter<T> setter;
  const fw::ElementId own = fw::child_id(id, "value");
  // A control handed over to its caller keeps the value it owned, unread, for when it is handed
  // back; it makes none while the caller owns the value.
  if (keep_owned && (binding || value) && window.has_element_state<fw::Entity<T>>(own)) {
    (void)window.with_keyed_state<T>(own, app, default_value);
  }
  if (binding) {
    setter.rendered = (*binding->read)(app);
    setter.on_change = std::make_shared<const OnChange>(
        [write = binding->write, then = std::move(on_change)](const T& v, fw::Window& w,
                                                               fw::App& a) {
          (*write)(v, a);
          if (then) (*then)(v, w, a);
        });
  } else if (value) {
    setter.rendered = *value;
    setter.on_change = std::move(on_change);
  } else {
    setter.owned = window.with_keyed_state<T>(own, app, default_value);
    setter.rendered = setter.owned->read(app);
    setter.on_change = std::move(on_change);
  }
  T shown = setter.rendered;
  return {std::move(shown), std::move(setter)};
}

// A user action's new value: an owned value is compared with the entity and stored (which draws
// the control again); a caller's value is compared with the one drawn and never stored. Only a
// change reaches the callback.
template <class T>
void set_controllable_value(const ControllableSetter<T>& setter, T value, fw::Window& window,
                            fw::App& app) {
  change_controllable_value(setter.owned, setter.rendered, std::move(value), app, [&](const T& v) {
    if (setter.on_change) (*setter.on_change)(v, window, app);
  });
}

}  // namespace vorl::components
