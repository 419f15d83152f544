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
// The signal is held in one of two ways. By default the handle is itself the global
// `GlobalSignal<Marker>`, and installing it tells that global's observers. A marker that says
//
//     static constexpr bool in_registry = true;
//
// is held instead in the app's `GlobalSignalRegistry`, keyed by the marker's type; making the
// registry tells the registry's observers, adding a later marker to it tells nobody.
//
// UI thread only.

#include <any>
#include <typeindex>
#include <unordered_map>

#include "framework/app/app.h"
#include "ui-library/use/signal.h"

namespace vorl::use {

// The app's global that holds a marker's signal.
template <class Marker>
struct GlobalSignal {
  Signal<typename Marker::Value> signal;
};

// The app's global that holds the signals of the markers kept in the registry.
struct GlobalSignalRegistry {
  // A `Signal<Marker::Value>` under `typeid(Marker)`.
  std::unordered_map<std::type_index, std::any> signals;
};

// A handle to the app's signal of `Marker`, made with the marker's initial value on the first call.
template <class Marker>
Signal<typename Marker::Value> global_signal(fw::App& app) {
  using Value = typename Marker::Value;
  constexpr bool in_registry = [] {
    if constexpr (requires { Marker::in_registry; }) {
      return Marker::in_registry;
    } else {
      return false;
    }
  }();
  if constexpr (in_registry) {
    if (auto* registry = app.try_global<GlobalSignalRegistry>()) {
      auto found = registry->signals.find(typeid(Marker));
      if (found != registry->signals.end()) {
        return std::any_cast<const Signal<Value>&>(found->second);
      }
    }
  } else {
    if (auto* global = app.try_global<GlobalSignal<Marker>>()) return global->signal;
  }
  Value initial = [] {
    if constexpr (requires { Marker::initial(); }) {
      return Value(Marker::initial());
    } else {
      return Value{};
    }
  }();
  Signal<Value> signal(std::move(initial), app);
  if constexpr (in_registry) {
    app.global_or_default<GlobalSignalRegistry>().signals.insert_or_assign(typeid(Marker),
                                                                           std::any(signal));
  } else {
    app.set_global(GlobalSignal<Marker>{signal});
  }
  return signal;
}

}  // namespace vorl::use
