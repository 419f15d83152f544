#pragma once
// Drag and drop inside the app: a press on a drag source that moves a few px starts a drag
// carrying a typed payload and drawing a preview under the pointer; drop targets of the payload's
// type take it on release. Files dragged in from the desktop arrive as an `ExternalPaths` drag.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "framework/geometry/geometry.h"

namespace fw {

class App;
class Window;
class AnyElement;

// The paths of files dragged in from the desktop.
struct ExternalPaths {
  std::vector<std::string> paths;
};

// A drag on its way (or one that may start): its payload and the view drawn under the pointer.
struct ActiveDrag {
  std::type_index type = typeid(void);
  std::shared_ptr<const void> payload;
  // Builds the preview each frame; none draws nothing.
  std::shared_ptr<std::function<AnyElement(Window&, App&)>> preview;
  Point pointer_offset;  // where the pointer holds the preview, from its top-left corner

  template <class T>
  const T* get() const {
    return type == std::type_index(typeid(T)) ? static_cast<const T*>(payload.get()) : nullptr;
  }
};

// Where a drag is, for drag-move listeners: the pointer and the listening element's bounds.
struct DragMoveEvent {
  Point position;
  Bounds bounds;
};

}  // namespace fw
