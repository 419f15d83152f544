#pragma once
// The chip a dragged table row or explorer entry shows under the pointer: its label on the raised
// surface, in the theme's colours and corner radius. UI thread only.

#include <string>

#include "framework/element/element.h"

namespace vorl::components {

struct DragPreviewChip {
  std::string label;
  fw::AnyElement render(fw::Window& window, fw::App& app) &&;
};

inline DragPreviewChip drag_preview_chip(std::string label) { return {std::move(label)}; }

}  // namespace vorl::components
