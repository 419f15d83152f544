/*
 * Answers the library's window queries and commands from the framework's open windows and a
 * caller-supplied list of displays. Framework values are converted to the library's own types on
 * the way out. Operations on a single native window go through with_native, which looks the window
 * up by id for each call, so no window pointer is kept and a window that is gone simply gives an
 * empty result or no action.
 */
#include "ui-library/use/framework_window_system.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "framework/app/app.h"
#include "framework/window/window_host.h"

namespace vorl::use {
namespace {

Bounds to_use(const fw::Bounds& b) {
  return {{b.origin.x, b.origin.y}, {b.size.width, b.size.height}};
}

WindowMode to_use(fw::WindowMode mode) {
  // Windowed shares the final return with any value not listed. Leaving out a default lets
  // compilers warn when the framework's enum gains a mode.
  switch (mode) {
    case fw::WindowMode::Maximized:
      return WindowMode::Maximized;
    case fw::WindowMode::Fullscreen:
      return WindowMode::FullScreen;
    case fw::WindowMode::Windowed:
      break;
  }
  return WindowMode::Windowed;
}

// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" to its 16 bytes; none for any other text.
std::optional<std::array<std::uint8_t, 16>> uuid_bytes(std::string_view text) {
  // The fixed length keeps the i + 1 read below in range. The groups have 8, 4, 4, 4 and 12
  // digits, all even, so a pair never straddles a dash and the last one is at 34 and 35. The 32
  // digits fill the 16 bytes exactly.
  if (text.size() != 36) return std::nullopt;
  std::array<std::uint8_t, 16> out{};
  std::size_t n = 0;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < text.size();) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != '-') return std::nullopt;
      ++i;
      continue;
    }
    const int hi = nibble(text[i]), lo = nibble(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // The first digit is the high half: a7 gives 10 * 16 + 7 = 167.
    out[n++] = std::uint8_t(hi * 16 + lo);
    i += 2;
  }
  return out;
}

Display to_use(const fw::Display& d) {
  Display out{.id = d.id, .bounds = to_use(d.bounds), .visible_bounds = to_use(d.visible_bounds)};
  // A missing or malformed uuid leaves the field empty, and the display is still reported.
  if (d.uuid) out.uuid = uuid_bytes(*d.uuid);
  return out;
}

class FrameworkWindowSystem final : public WindowSystem {
 public:
  FrameworkWindowSystem(fw::App& app, std::function<std::vector<fw::Display>()> displays)
      : app_(app), displays_(std::move(displays)) {}

  std::optional<DisplayId> primary_display() override {
    // An empty function counts as a desktop without displays. The first entry is taken as primary,
    // so the supplier's order matters.
    const auto all = displays_ ? displays_() : std::vector<fw::Display>{};
    if (all.empty()) return std::nullopt;
    return all.front().id;
  }

  std::vector<Display> displays() override {
    std::vector<Display> out;
    if (displays_) {
      for (const auto& d : displays_()) out.push_back(to_use(d));
    }
    return out;
  }

  // Prefers the window that is active already and falls back to the first one listed; with no open
  // windows it does nothing.
  void activate_app() override {
    const auto target = fw::active_window(app_);
    const auto all = fw::windows(app_);
    if (target) {
      activate_window(target->id);
    } else if (!all.empty()) {
      activate_window(all.front().id);
    }
  }

  std::optional<WindowId> active_window() override {
    const auto active = fw::active_window(app_);
    if (!active) return std::nullopt;
    return active->id;
  }

  std::vector<WindowId> windows() override {
    std::vector<WindowId> out;
    for (const auto& w : fw::windows(app_)) out.push_back(w.id);
    return out;
  }

  // True means that a native window was found and asked to activate, not that it has gained focus.
  bool activate_window(WindowId window) override {
    return with_native(window, [](fw::PlatformWindow& native) { native.activate(); });
  }

  std::optional<WindowBoundsState> window_bounds(WindowId window) override {
    std::optional<WindowBoundsState> out;
    with_native(window, [&](fw::PlatformWindow& native) {
      // Mode and bounds are read in one visit to the window. The bounds come from restore_bounds
      // whatever the mode is.
      out = WindowBoundsState{.mode = to_use(native.mode()),
                              .bounds = to_use(native.restore_bounds())};
    });
    return out;
  }

  // Empty in two cases: the native window can't be reached, or it reports no display.
  std::optional<DisplayId> window_display(WindowId window) override {
    std::optional<DisplayId> out;
    with_native(window, [&](fw::PlatformWindow& native) {
      if (auto display = native.display()) out = display->id;
    });
    return out;
  }

  // The result of with_native is dropped here and in the three commands below, so a caller isn't
  // told when the window is gone.
  void move_window(WindowId window, Point origin) override {
    with_native(window, [&](fw::PlatformWindow& n) { n.move_to({origin.x, origin.y}); });
  }
  void resize_window(WindowId window, Size size) override {
    with_native(window, [&](fw::PlatformWindow& n) { n.resize({size.width, size.height}); });
  }
  void maximize_window(WindowId window) override {
    with_native(window, [](fw::PlatformWindow& n) { n.maximize(); });
  }
  void toggle_full_screen(WindowId window) override {
    with_native(window, [](fw::PlatformWindow& n) { n.toggle_fullscreen(); });
  }

  fw::Subscription observe_window_bounds(WindowId window,
                                         std::function<void(fw::App&)> callback) override {
    return fw::observe_window_bounds(app_, fw::WindowHandle{window}, std::move(callback));
  }

  fw::Subscription observe_window_closed(
      std::function<void(WindowId, fw::App&)> callback) override {
    // The framework reports a handle and callers expect an id, so the callback is wrapped; it is
    // moved into the lambda, which then owns it.
    return fw::on_window_closed(app_,
                                [callback = std::move(callback)](fw::WindowHandle h, fw::App& app) {
                                  callback(h.id, app);
                                });
  }

 private:
  template <class F>
  bool with_native(WindowId window, F&& f) {
    // Called from inside updates as well: reach the native window without starting another one.
    const auto found = fw::detail::find_window(app_, fw::WindowHandle{window});
    // A window can be listed without a native one, so both are checked before the dereference. The
    // reference given to f is meant for that call alone and must not be stored.
    if (!found || found->native == nullptr) return false;
    f(*found->native);
    return true;
  }

  // Held by reference, so the app must outlive this object and every shared pointer to it.
  fw::App& app_;
  // Called afresh for each query, with nothing cached, so answers follow what the supplier returns
  // at that moment.
  std::function<std::vector<fw::Display>()> displays_;
};

}  // namespace

std::shared_ptr<WindowSystem> framework_window_system(
    fw::App& app, std::function<std::vector<fw::Display>()> displays) {
  return std::make_shared<FrameworkWindowSystem>(app, std::move(displays));
}

}  // namespace vorl::use
