#pragma once
// Links: the app-wide registry of each window's `Navigator`, the platform's URL opener, and what a
// click or key press on a link does: follow it in place, open it in a new window, or hand an
// outside URL to the platform.
//
// Links whose text comes from content (descriptions, markdown) open only http, https and mailto
// URLs outside the app, and URLs of the router's own deep-link scheme inside it; any other
// scheme is refused, so that a text written by someone else cannot start arbitrary handlers on
// the user's desktop. Links the app builds itself are not limited.
//
// UI thread only: the registry and the opener are App globals.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "ui-library/router/location.h"
#include "ui-library/router/navigator.h"

namespace fw {
class App;
}

namespace vorl::router {

// A window's identity. Stands for the framework's window handle until windows exist there.
enum class WindowId : std::uint64_t {};

// Where a link's target came from.
enum class LinkSource : std::uint8_t {
  App,      // built by the app: every target is followed
  Content,  // written in content: outside URLs limited to http, https, mailto and the deep-link
            // scheme
};

// A link as a component holds it.
struct Link {
  LinkTarget target;
  LinkSource source = LinkSource::App;
};

enum class MouseButton : std::uint8_t { Left, Right, Middle, Back, Forward };

// What link activation reads of a click. Stands for the framework's click event until the input
// layer exists.
struct LinkClick {
  bool keyboard = false;  // activated by a key, not the mouse
  MouseButton pressed = MouseButton::Left;
  MouseButton released = MouseButton::Left;
  bool ctrl_at_release = false;
};

// The `Navigator` of each window, an App global made on first registration.
struct LinkNavigators {
  std::unordered_map<WindowId, std::shared_ptr<Navigator>> by_window;
};

// Registers the window's navigator, replacing an earlier one, and drops the entries of windows
// that are no longer among `open_windows`. Observers of the `LinkNavigators` global are told.
void register_link_navigator(WindowId window, std::shared_ptr<Navigator> navigator,
                             std::span<const WindowId> open_windows, fw::App& app);

// The navigator registered for the window; null when there is none.
std::shared_ptr<Navigator> window_link_navigator(WindowId window, fw::App& app);

// The platform's URL opener, an App global the platform layer installs. `open` answers whether
// the platform took the URL.
struct UrlOpener {
  std::function<bool(std::string_view url)> open;
};
void set_url_opener(std::function<bool(std::string_view url)> open, fw::App& app);

// Hands the URL to the platform's opener; false when no opener is installed or it refused.
bool open_external_url(std::string_view url, fw::App& app);

// Whether a content link may open this outside URL: http, https and mailto (scheme in any case),
// or a URL that `location_from_scheme_url` accepts for the app's own `deep_link_scheme`.
bool content_may_open(std::string_view url, const std::optional<std::string>& deep_link_scheme);

// The rule of `Navigator::follow`, for routers to implement it with: an `External` URL of the
// navigator's deep-link scheme is navigated to in the app with `mode`; any other `External` URL
// goes to the URL opener (the opener's answer is the result); a `History` step goes to `go`;
// anything else is resolved against the current location and navigated to, false when it does not
// resolve.
bool follow_link_target(Navigator& navigator, const LinkTarget& target, HistoryMode mode,
                        fw::App& app);

// Follows the target with Push through the given navigator, else the window's. Without one, an
// `External` target goes to the URL opener (its answer is the result) and anything else gives
// false. A content link to an
// outside URL that `content_may_open` refuses does nothing and gives false.
bool activate_link_target(const LinkTarget& target, Navigator* navigator, WindowId window,
                          fw::App& app, LinkSource source = LinkSource::App);

// A click or key press on a link; true when something happened. A middle click (middle button at
// press and release) or a Ctrl click (Ctrl held at release) on a `Location` or `Href` opens a new
// window when the navigator can; otherwise a middle click does nothing and a Ctrl click is a
// plain activation. Keys and all other clicks activate the link.
bool handle_link_activation(const Link& link, Navigator* navigator, const LinkClick& click,
                            WindowId window, fw::App& app);

// Whether the target is the current location (`Navigator::is_active`), an `Href` resolved against
// the tracked location so that the view is drawn again when it changes. None without a navigator
// (given, else the window's), for `External` and `History` targets.
std::optional<bool> link_target_is_active(const LinkTarget& target, bool exact,
                                          Navigator* navigator, WindowId window, fw::App& app);

// Whether the target is the page shown now: active as above (not exact) and, when the target's
// location has a query, every pair of it among the current location's (pages of one path told
// apart by their query, such as one series of many). None as above.
std::optional<bool> link_target_is_current_page(const LinkTarget& target, Navigator* navigator,
                                                WindowId window, fw::App& app);

}  // namespace vorl::router
