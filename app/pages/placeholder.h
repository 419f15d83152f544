#pragma once
// The page of a route whose own page is not built yet: its title as a level-1 heading, on the
// theme's surface. Each page's work replaces it on its route; the last one removes this file.

#include <string>

#include "framework/element/element.h"

namespace fw {
class App;
class Window;
}  // namespace fw

namespace velpra::ui::pages {

struct PlaceholderPage {
  std::string title;
  fw::AnyElement render(fw::Window& window, fw::App& app) &&;
};

}  // namespace velpra::ui::pages
