#pragma once
// The window's own title bar: the library's title bar with the logo, "Velpra" and a breadcrumb of
// the current page's title (head, and the tail after the last " – ") leading, and the appearance
// menu as its tool.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "framework/app/app.h"
#include "framework/element/element.h"
#include "framework/layout/layout_style.h"
#include "framework/scene/scene.h"
#include "framework/window/window.h"
#include "ui-library/router/outlet.h"

namespace velpra::ui {

// A page title as the title bar shows it: the part before the last " – " (the whole title when
// there is none) and, only when there is one, the part after it.
struct TitleCrumbs {
  std::string head;
  std::optional<std::string> tail;
  friend bool operator==(const TitleCrumbs&, const TitleCrumbs&) = default;
};
TitleCrumbs split_page_title(std::string_view title);

// The program's logo, one SVG document made on first use and shared by every title bar and
// sidebar; and it as an element of size × size under `id`.
const fw::SvgDocument& app_logo_image();
fw::AnyElement app_logo_element(const char* id, fw::layout::Length size);

// The title bar of a window; reads the page title of the window's router (tracked).
struct WindowTitle {
  fw::Entity<vorl::router::RouterView> outlet;
  fw::AnyElement render(fw::Window& window, fw::Context<WindowTitle>& cx);
};

// The title bar element ("titlebar", 40 px high).
fw::AnyElement render_title_bar(const WindowTitle& view, fw::Window& window, fw::App& app);

}  // namespace velpra::ui
