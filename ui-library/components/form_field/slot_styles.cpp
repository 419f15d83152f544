/*
 * Keeps one app-wide map from a component type and slot name to a style refinement; registering
 * creates the map, looking up does not.
 */
#include "ui-library/components/form_field/slot_styles.h"

#include <map>
#include <utility>

#include "framework/app/app.h"

namespace vorl::components {
namespace {

struct ComponentSlotStyles {
  std::map<std::pair<std::type_index, std::string>, fw::StyleRefinement> styles;
};

}  // namespace

void set_component_slot_style(fw::App& app, std::type_index component, std::string slot,
                              fw::StyleRefinement style) {
  app.global_or_default<ComponentSlotStyles>().styles.insert_or_assign({component, std::move(slot)},
                                                                       std::move(style));
}

const fw::StyleRefinement* component_slot_style(std::type_index component, std::string_view slot,
                                                fw::App& app) {
  const auto* kept = app.try_global<ComponentSlotStyles>();
  // Before the first registration this returns without building a string key.
  if (kept == nullptr || kept->styles.empty()) return nullptr;
  // The map's key owns its text, so the view is copied into a string for the search.
  auto found = kept->styles.find(std::pair(component, std::string(slot)));
  return found == kept->styles.end() ? nullptr : &found->second;
}

}  // namespace vorl::components
