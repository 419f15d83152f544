#pragma once
// One signal per marker type per app, created on first use and held by the app for its whole life
// (one count on the node). A marker names its value type and may give an initial value:
//
//   struct DrawerOpen {
//     using Value = bool;
//     static bool initial() { return false; }  // optional; Value{} otherwise
//   };
//   Signal<bool> open = global_signal<DrawerOpen>(app);
//
// Installing the signal tells the observers of the global `GlobalSignal<Marker>`. UI thread only.

#include "framework/app/app.h"
#include "ui-library/use/signal.h"

namespace vorl::use {

// The app's global that holds a marker's signal.
template <class Marker>
struct GlobalSignal {
  Signal<typename Marker::Value> signal;
};

// A handle to the app's signal of `Marker`, made with the marker's initial value on the first call.
template <class Marker>
Signal<typename Marker::Value> global_signal(fw::App& app) {
  using Value = typename Marker::Value;
  if (auto* global = app.try_global<GlobalSignal<Marker>>()) return global->signal;
  Value initial = [] {
    if constexpr (requires { Marker::initial(); }) {
      return Value(Marker::initial());
    } else {
      return Value{};
    }
  }();
  Signal<Value> signal(std::move(initial), app);
  app.set_global(GlobalSignal<Marker>{signal});
  return signal;
}

}  // namespace vorl::use
