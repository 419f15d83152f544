#pragma once
// Conventions shared by the library's components. A component is a record with
// `render(Window&, App&) &&`; what it keeps between frames is keyed element state named by a fixed
// id or by its own id plus a suffix. Listeners hold only a weak handle to the state they change
// and do nothing once it is gone. UI thread only.

#include <utility>

#include "framework/app/app.h"
#include "framework/window/window.h"

namespace vorl::components {

// A listener that runs `f(state, event, window, cx)` inside an update of `entity`, and does
// nothing once the entity was released.
template <class T, class F>
auto weak_listener(const fw::Entity<T>& entity, F f) {
  return [weak = entity.downgrade(), f = std::move(f)](const auto& event, fw::Window& window,
                                                       fw::App& app) mutable {
    (void)weak.update(app, [&](T& state, fw::Context<T>& cx) { f(state, event, window, cx); });
  };
}

}  // namespace vorl::components
