#pragma once
// A window's root: its router outlet (the app's routes, starting at "/"), its own title bar when
// the launch asked for one, and the frame around them (locale, tooltips, the app's toaster, the
// title row and the navigation progress over the page area).
//
// The desktop's opened links, notification answers and shares are heard once for the app, not
// once per root: each goes to the window that was active last, so a shared archive is imported
// once and a link moves one window.

#include <optional>
#include <string>
#include <string_view>

#include "app/window_title.h"
#include "base/text/case_mapping.h"
#include "framework/app/app.h"
#include "framework/app/subscription.h"
#include "framework/element/element.h"
#include "framework/window/window.h"
#include "ui-library/router/outlet.h"

namespace velpra::ui {

struct Root {
  fw::Entity<vorl::router::RouterView> outlet;
  std::optional<fw::Entity<WindowTitle>> title_view;
  // Whether the window draws its own title bar, as the launch said: absent, off or on.
  std::optional<bool> launch_flag;
  // As the window's last mode notification said (full-screen changes arrive late on X11).
  bool full_screen = false;
  std::optional<fw::Subscription> mode_listener;
  // Each activation asks the library-folder scanner for its throttled check.
  std::optional<fw::Subscription> activation_listener;

  fw::AnyElement render(fw::Window& window, fw::Context<Root>& cx);
};

// The window's router at `start_href` over the app's routes, and its view.
fw::Entity<vorl::router::RouterView> create_window_outlet(fw::Window& window,
                                                          std::string_view start_href,
                                                          fw::App& app);

// The root of a new window, its outlet at "/". UI thread, before the window's first frame.
fw::Entity<Root> new_root(fw::Window& window, std::optional<bool> launch_flag, fw::App& app);
// The same around an outlet made by the caller.
fw::Entity<Root> new_root_around(fw::Entity<vorl::router::RouterView> outlet, fw::Window& window,
                                 std::optional<bool> launch_flag, fw::App& app);

fw::AnyElement render_root(const Root& root, fw::Window& window, fw::App& app);

// The text with its first character upper-cased by the full Unicode mapping ("ßa" → "SSa"); the
// rest as it is.
inline std::string capitalize_first(std::string_view text) {
  return velpra::text::uppercase_first(text);
}

}  // namespace velpra::ui
