/*
 * Turns a click, a key press or a direct request on a link into a navigation, a history step, a
 * new window or a call to the platform's URL opener, and answers whether a link points at the page
 * shown. A click enters at handle_link_activation, which tries a new window or passes on to
 * activate_link_target. That applies the limit on content links and calls the navigator's
 * `follow`, which a router can build on follow_link_target. The navigators and the opener live in
 * App globals, so a lookup before they are set finds nothing and the caller gets false or none.
 */
#include "ui-library/router/links.h"

#include <algorithm>

#include "framework/app/app.h"
#include "framework/log/log.h"
#include "ui-library/router/search_params.h"

namespace vorl::router {
namespace {

// Folds A to Z only, whatever the locale. Texts of different length are unequal, so "httpx" does
// not pass for "http".
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return lower(x) == lower(y);
  });
}

// The given navigator, else the window's; `held` keeps the window's alive for the call.
Navigator* navigator_for(Navigator* given, WindowId window, fw::App& app,
                         std::shared_ptr<Navigator>& held) {
  // A given navigator is borrowed: `held` stays empty and the caller must keep the object alive.
  if (given != nullptr) return given;
  held = window_link_navigator(window, app);
  return held.get();
}

bool is_new_window_click(const LinkClick& click) {
  return click.pressed == MouseButton::Middle && click.released == MouseButton::Middle;
}

}  // namespace

void register_link_navigator(WindowId window, std::shared_ptr<Navigator> navigator,
                             std::span<const WindowId> open_windows, fw::App& app) {
  // Makes the registry on first use, so that the update below has one to change.
  app.global_or_default<LinkNavigators>();
  app.update_global<LinkNavigators>([&](LinkNavigators& navigators, fw::App&) {
    // Pruning comes before the insert, so the window being registered gets its entry even when
    // `open_windows` leaves it out.
    std::erase_if(navigators.by_window, [&](const auto& entry) {
      return std::find(open_windows.begin(), open_windows.end(), entry.first) == open_windows.end();
    });
    navigators.by_window.insert_or_assign(window, std::move(navigator));
  });
}

// Hands out shared ownership, so a navigator replaced in the registry while a caller uses it lives
// until that caller lets go.
std::shared_ptr<Navigator> window_link_navigator(WindowId window, fw::App& app) {
  const auto* navigators = app.try_global<LinkNavigators>();
  if (navigators == nullptr) return nullptr;
  const auto found = navigators->by_window.find(window);
  return found == navigators->by_window.end() ? nullptr : found->second;
}

void set_url_opener(std::function<bool(std::string_view url)> open, fw::App& app) {
  app.set_global(UrlOpener{std::move(open)});
}

bool open_external_url(std::string_view url, fw::App& app) {
  const auto* opener = app.try_global<UrlOpener>();
  // An empty function counts as no opener; calling one would throw std::bad_function_call.
  if (opener == nullptr || !opener->open) {
    fw::log::warn("vorl::router", "no URL opener to open {}", url);
    return false;
  }
  return opener->open(url);
}

bool content_may_open(std::string_view url, const std::optional<std::string>& deep_link_scheme) {
  if (deep_link_scheme && location_from_scheme_url(url, *deep_link_scheme)) return true;
  const auto colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view scheme = url.substr(0, colon);
  return equals_ignoring_ascii_case(scheme, "http") ||
         equals_ignoring_ascii_case(scheme, "https") ||
         equals_ignoring_ascii_case(scheme, "mailto");
}

bool follow_link_target(Navigator& navigator, const LinkTarget& target, HistoryMode mode,
                        fw::App& app) {
  if (const auto* external = std::get_if<External>(&target)) {
    if (const auto scheme = navigator.deep_link_scheme()) {
      if (auto location = location_from_scheme_url(external->view(), *scheme)) {
        return navigator.navigate(*location, mode);
      }
    }
    return open_external_url(external->view(), app);
  }
  // `mode` has no part in a history step.
  if (const auto* history = std::get_if<History>(&target)) return navigator.go(history->step);
  const auto location = resolve_link_target(target, navigator.location());
  return location && navigator.navigate(*location, mode);
}

bool activate_link_target(const LinkTarget& target, Navigator* navigator, WindowId window,
                          fw::App& app, LinkSource source) {
  std::shared_ptr<Navigator> held;
  Navigator* nav = navigator_for(navigator, window, app, held);
  // This check has to come before `follow`, which is not told the link's source. Without a
  // navigator there is no deep-link scheme to compare with, so only http, https and mailto pass.
  if (const auto* external = std::get_if<External>(&target);
      external != nullptr && source == LinkSource::Content &&
      !content_may_open(external->view(), nav ? nav->deep_link_scheme() : std::nullopt)) {
    fw::log::warn("vorl::router", "refused to open a content link: {}", external->view());
    return false;
  }
  if (nav != nullptr) return nav->follow(target, HistoryMode::push());
  if (const auto* external = std::get_if<External>(&target)) {
    return open_external_url(external->view(), app);
  }
  return false;
}

bool handle_link_activation(const Link& link, Navigator* navigator, const LinkClick& click,
                            WindowId window, fw::App& app) {
  // A key press rules out both forms, so Enter with Ctrl held is a plain activation.
  const bool middle = !click.keyboard && is_new_window_click(click);
  const bool ctrl = !click.keyboard && click.ctrl_at_release;
  if (!middle && !ctrl)
    return activate_link_target(link.target, navigator, window, app, link.source);
  // `External` targets skip this block, so a Ctrl click on a content URL still meets the check in
  // activate_link_target.
  if (std::holds_alternative<Location>(link.target) || std::holds_alternative<Href>(link.target)) {
    std::shared_ptr<Navigator> held;
    if (Navigator* nav = navigator_for(navigator, window, app, held);
        nav != nullptr && nav->open_in_new_window(link.target)) {
      return true;
    }
  }
  if (middle) return false;
  return activate_link_target(link.target, navigator, window, app, link.source);
}

namespace {

// The location a link to the app names: a `Location` as given, an `Href` resolved against the
// tracked location (so the view is drawn again when it changes); none for other targets.
std::optional<Location> link_location(const LinkTarget& target, Navigator& nav) {
  if (const auto* given = std::get_if<Location>(&target)) return *given;
  if (!std::holds_alternative<Href>(target)) return std::nullopt;
  return resolve_link_target(target, nav.watch_location());
}

}  // namespace

std::optional<bool> link_target_is_active(const LinkTarget& target, bool exact,
                                          Navigator* navigator, WindowId window, fw::App& app) {
  std::shared_ptr<Navigator> held;
  Navigator* nav = navigator_for(navigator, window, app, held);
  if (nav == nullptr) return std::nullopt;
  const auto location = link_location(target, *nav);
  if (!location) return std::nullopt;
  return nav->is_active(*location, exact);
}

std::optional<bool> link_target_is_current_page(const LinkTarget& target, Navigator* navigator,
                                                WindowId window, fw::App& app) {
  std::shared_ptr<Navigator> held;
  Navigator* nav = navigator_for(navigator, window, app, held);
  if (nav == nullptr) return std::nullopt;
  const auto location = link_location(target, *nav);
  if (!location) return std::nullopt;
  if (!nav->is_active(*location, false)) return false;
  // A link without a query matches its path whatever query the page has now.
  if (location->query.empty()) return true;
  const SearchParams wanted = parse_search_params(location->query);
  const SearchParams now = parse_search_params(nav->watch_location().query);
  // Name and value must both match, in any order, and extra pairs of the current page are ignored:
  // "manga=x" is found in "manga=x&tab=2", but "tab=3" is not.
  return std::ranges::all_of(
      wanted, [&](const auto& pair) { return std::ranges::find(now, pair) != now.end(); });
}

}  // namespace vorl::router
