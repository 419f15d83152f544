/*
 * Keeps at most one record per element id in an app global, which the first set creates; later
 * sets append or overwrite in place, and clears erase.
 */
#include "ui-library/components/transform.h"

#include <algorithm>

namespace vorl::components {

void register_element_transform(const fw::ElementId& id, ElementTransform value, fw::App& app) {
  bool clearing = value.kind == kClearTransform;
  if (clearing && !app.has_global<ElementTransformRegistry>()) return;
  if (!app.has_global<ElementTransformRegistry>()) {
    // Made and told in one change.
    ElementTransformRegistry registry;
    registry.records.emplace_back(id, value);
    app.set_global(std::move(registry));
    return;
  }
  app.update_global<ElementTransformRegistry>([&](ElementTransformRegistry& registry, fw::App&) {
    auto& records = registry.records;
    auto found = std::find_if(records.begin(), records.end(),
                              [&](const auto& record) { return record.first == id; });
    if (found == records.end()) {
      // Clearing an id that has no record changes nothing here, but the update around it still
      // tells the observers.
      if (!clearing) records.emplace_back(id, value);
    } else if (clearing) {
      records.erase(found);
    } else {
      found->second = value;
    }
  });
}

}  // namespace vorl::components
