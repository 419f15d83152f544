#pragma once
// The two parts of the shell's main column that show only when needed: the connection notice
// above the page ("source-trouble", closable) and, in narrow windows in touch mode, the tab bar
// at the bottom (Home, Library, Updates, Explore, More). UI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/shell/pages.h"
#include "framework/app/app.h"
#include "framework/element/element.h"
#include "framework/style/style.h"
#include "framework/window/window.h"
#include "src/sources/connectivity.h"

namespace vorl::router {
class RouterState;
}

namespace velpra::ui::shell {

struct TroubleText {
  std::string_view icon;
  std::string_view title;
  std::string_view description;
};
// What the notice says for a connection state; none for no trouble.
std::optional<TroubleText> trouble_text(sources::ConnectivityState state);

// The notice of `state` (which must be trouble); its close button calls `dismiss`.
fw::AnyElement connection_notice(sources::ConnectivityState state,
                                 std::function<void(fw::App&)> dismiss, fw::Window& window,
                                 fw::App& app);

// A notice above the page (an alert), in its row `id`: padded like the page below it, never grown.
fw::AnyElement shell_notice_row(std::string_view id, fw::AnyElement notice);

// `colour` with its alpha scaled by `share` (the shell's tints: 10 %, 16 %, 25 %).
inline fw::Hsla shell_tint(fw::Hsla colour, float share) {
  colour.a *= share;
  return colour;
}

// A count as a tab badge shows it: the number below 100, else "99+".
std::string tab_badge_text(std::uint64_t count);

struct TabBarInput {
  std::shared_ptr<vorl::router::RouterState> router;
  Tab marked = Tab::Home;
  std::optional<Tab> current;  // the tab the current path maps to
  std::uint32_t unseen_updates = 0;
  std::uint64_t downloads = 0;
  bool update_waiting = false;
};

// The bar "tab-bar" ("Pages"): the page tabs navigate (replacing the entry) unless their page is
// the current one; More opens the sidebar drawer.
fw::AnyElement tab_bar(const TabBarInput& input, fw::Window& window, fw::App& app);

}  // namespace velpra::ui::shell
