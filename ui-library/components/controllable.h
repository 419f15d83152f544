#pragma once
// A component value that is either controlled (the program passes it on every render and learns
// of changes through a callback) or kept by the component in a state entity, starting from a
// default. Components read it and ask for changes only through `set_controllable`, which decides
// whether anything changed, whether to store it and whom to tell. UI thread only.
//
// Equality is the value type's `==`: lists element by element, ordered and unordered maps and sets
// by content (so insertion order does not matter), optionals by presence then value, floats as
// floats (a NaN never equals anything, so it is always a change).

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "framework/app/app.h"
#include "framework/window/window.h"
#include "ui-library/use/signal.h"

namespace vorl::components {

// A value read from and written to a reactive signal: the program's controlled value, kept in a
// signal instead of being passed on every render.
template <class T>
struct SignalBinding {
  std::shared_ptr<const std::function<T(fw::App&)>> read;         // a tracked read
  std::shared_ptr<const std::function<void(T, fw::App&)>> write;  // sets the signal
};

// The read and write pair of `signal`. A computed signal is brought up to date by the read.
template <class T>
SignalBinding<T> signal_value_callbacks(use::Signal<T> signal) {
  return {std::make_shared<const std::function<T(fw::App&)>>(
              [signal](fw::App& app) { return signal.get(app); }),
          std::make_shared<const std::function<void(T, fw::App&)>>(
              [signal](T value, fw::App& app) { signal.set(std::move(value), app); })};
}

template <class T>
struct Controllable {
  using OnChange = std::function<void(const T&, fw::Window&, fw::App&)>;

  T value{};                                  // the controlled value
  std::optional<fw::Entity<T>> state;         // present exactly when uncontrolled
  std::shared_ptr<const OnChange> on_change;  // told every change
  std::optional<SignalBinding<T>> binding;    // the controlled value lives in a signal

  // Binds the controlled value to a signal; the previous pair is released.
  void bind(SignalBinding<T> next) { binding = std::move(next); }
};

// The value to show: the state's when uncontrolled, else the signal's when bound, else the
// controlled value.
template <class T>
T current_controllable_value(const Controllable<T>& c, fw::App& app) {
  if (c.state) return c.state->read(app);
  if (c.binding) return (*c.binding->read)(app);
  return c.value;
}

// Replaces the state's value and tells its observers, so the owning component draws again.
template <class T>
void store_controllable_value(const fw::Entity<T>& state, T value, fw::App& app) {
  state.update(app, [&](T& stored, fw::Context<T>& cx) {
    stored = std::move(value);
    cx.notify();
  });
}

// The rule of every change, for a value kept in `state` when uncontrolled and else shown as
// `controlled`: a value equal to the current one changes nothing; a new one is stored when kept,
// then `tell` hears of it.
template <class T, class Tell>
void change_controllable_value(const std::optional<fw::Entity<T>>& state, const T& controlled,
                               T value, fw::App& app, Tell&& tell) {
  if (value == (state ? state->read(app) : controlled)) return;
  if (state) store_controllable_value(*state, value, app);
  tell(value);
}

// Changes the value: nothing when it equals the current one; else stores it when uncontrolled,
// writes it through a bound signal, then calls the change callback.
template <class T>
void set_controllable(const Controllable<T>& c, T value, fw::Window& window, fw::App& app) {
  const bool bound = !c.state && c.binding;
  auto tell = [&](const T& v) {
    if (bound) (*c.binding->write)(v, app);
    if (c.on_change) (*c.on_change)(v, window, app);
  };
  if (bound) {
    change_controllable_value<T>(std::nullopt, (*c.binding->read)(app), std::move(value), app,
                                 tell);
  } else {
    change_controllable_value(c.state, c.value, std::move(value), app, tell);
  }
}

}  // namespace vorl::components
