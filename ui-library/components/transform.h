#pragma once
// The app-wide registry of element transforms: a component publishes, frame by frame, how an
// element of its own is transformed (a drawer its animated amount), and clears it again. Every
// change tells the observers of the registry global. UI thread only.

#include <cstdint>
#include <utility>
#include <vector>

#include "framework/app/app.h"
#include "framework/element/element_id.h"

namespace vorl::components {

// Kind 2 clears; amount, flag and other kinds belong to the component that writes them.
struct ElementTransform {
  float amount = 0;
  std::uint8_t flag = 0;
  std::uint8_t kind = 0;
  friend bool operator==(const ElementTransform&, const ElementTransform&) = default;
};
inline constexpr std::uint8_t kClearTransform = 2;

// In the order the ids were first registered; an id at most once.
struct ElementTransformRegistry {
  std::vector<std::pair<fw::ElementId, ElementTransform>> records;
};

// Sets (or, with kind 2, clears) the record of `id`. Clearing before anything was registered
// neither creates the registry nor tells anybody.
void register_element_transform(const fw::ElementId& id, ElementTransform value, fw::App& app);

}  // namespace vorl::components
