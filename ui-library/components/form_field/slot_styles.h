#pragma once
// App-wide style overrides of a component's named parts ("root", "wrapper"…), registered once by
// the application and applied by the component over its own styles. UI thread only.

#include <string>
#include <string_view>
#include <typeindex>

#include "framework/style/style.h"

namespace fw {
class App;
}

namespace vorl::components {

// Registers (or replaces) the override of `slot` of the component whose record type is `C`.
void set_component_slot_style(fw::App& app, std::type_index component, std::string slot,
                              fw::StyleRefinement style);
template <class C>
void set_component_slot_style(fw::App& app, std::string slot, fw::StyleRefinement style) {
  set_component_slot_style(app, std::type_index(typeid(C)), std::move(slot), std::move(style));
}

// The override of `slot` of component `C`; null when none is registered. Valid until the next
// registration.
const fw::StyleRefinement* component_slot_style(std::type_index component, std::string_view slot,
                                                fw::App& app);
template <class C>
const fw::StyleRefinement* component_slot_style(std::string_view slot, fw::App& app) {
  return component_slot_style(std::type_index(typeid(C)), slot, app);
}

}  // namespace vorl::components
