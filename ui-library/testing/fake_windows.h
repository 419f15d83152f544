/*
 * Stands in for the desktop's window system with plain maps that a test fills and reads. Requests
 * from the code under test are logged as text and, where the window is open, change its stored
 * state without telling observers. Observers run only when the test calls change or close, which
 * store the new state first and then call back inside an app update.
 */
#pragma once
// A window system for tests: displays and windows the test sets up, requests kept in a log, and
// bounds and close events the test raises (header only).

#include <fmt/core.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/app.h"
#include "ui-library/use/window_system.h"

namespace vorl::testing {

class FakeWindows final : public use::WindowSystem {
 public:
  struct Window {
    use::WindowBoundsState state;
    std::optional<use::DisplayId> display;
    // A closed window stays in the map with this false; find then treats it as if it had never
    // been there.
    bool open = true;
  };

  std::vector<use::Display> display_list;
  std::optional<use::DisplayId> primary;
  // Ordered by id, and so is the list that windows() gives.
  std::map<use::WindowId, Window> window_map;
  std::optional<use::WindowId> active;
  std::vector<std::string> requests;

  std::optional<use::DisplayId> primary_display() override { return primary; }
  std::vector<use::Display> displays() override { return display_list; }
  void activate_app() override { requests.push_back("activate app"); }
  std::optional<use::WindowId> active_window() override { return active; }
  std::vector<use::WindowId> windows() override {
    std::vector<use::WindowId> ids;
    for (auto& [id, w] : window_map) {
      if (w.open) ids.push_back(id);
    }
    return ids;
  }
  bool activate_window(use::WindowId window) override {
    // Logged before the lookup, so a request for a closed or unknown window still shows in the
    // log.
    requests.push_back(fmt::format("activate {}", window));
    return find(window) != nullptr;
  }
  std::optional<use::WindowBoundsState> window_bounds(use::WindowId window) override {
    if (auto* w = find(window)) return w->state;
    return std::nullopt;
  }
  std::optional<use::DisplayId> window_display(use::WindowId window) override {
    if (auto* w = find(window)) return w->display;
    return std::nullopt;
  }
  void move_window(use::WindowId window, use::Point origin) override {
    requests.push_back(fmt::format("move {},{}", origin.x, origin.y));
    // Bounds observers do not run here; a test that wants the echo of a move calls change
    // afterwards.
    if (auto* w = find(window)) w->state.bounds.origin = origin;
  }
  void resize_window(use::WindowId window, use::Size size) override {
    requests.push_back(fmt::format("resize {}x{}", size.width, size.height));
    if (auto* w = find(window)) w->state.bounds.size = size;
  }
  void maximize_window(use::WindowId window) override {
    requests.push_back("maximize");
    if (auto* w = find(window)) w->state.mode = use::WindowMode::Maximized;
  }
  void toggle_full_screen(use::WindowId window) override {
    requests.push_back("toggle full screen");
    if (auto* w = find(window)) w->state.mode = use::WindowMode::FullScreen;
  }
  fw::Subscription observe_window_bounds(use::WindowId window,
                                         std::function<void(fw::App&)> callback) override {
    // Both observer maps draw keys from one rising counter, so a key is not handed out twice and
    // ending a subscription removes just its own entry.
    auto key = next_++;
    bounds_observers_[key] = {window, std::move(callback)};
    // Captures this, so the fake must still exist when the subscription ends.
    return fw::Subscription([this, key] { bounds_observers_.erase(key); });
  }
  fw::Subscription observe_window_closed(
      std::function<void(use::WindowId, fw::App&)> callback) override {
    auto key = next_++;
    closed_observers_[key] = std::move(callback);
    return fw::Subscription([this, key] { closed_observers_.erase(key); });
  }

  // The window moved, resized or changed its mode (or display); its observers run.
  void change(fw::App& app, use::WindowId window, use::WindowBoundsState state,
              std::optional<use::DisplayId> display) {
    // at() throws for an id the test never added; a closed window is still accepted.
    auto& w = window_map.at(window);
    w.state = state;
    w.display = display;
    app.update([&](fw::App& app) {
      // Iterates over a copy, so a callback may add or end subscriptions. One ended during the
      // pass still runs from the copy, and one added waits for the next change.
      auto observers = bounds_observers_;
      for (auto& [key, observer] : observers) {
        if (observer.first == window) observer.second(app);
      }
    });
  }

  void close(fw::App& app, use::WindowId window) {
    // Marked closed before the observers run, so a callback that lists the windows no longer finds
    // this one. Unlike bounds observers, these hear of every window.
    window_map.at(window).open = false;
    app.update([&](fw::App& app) {
      auto observers = closed_observers_;
      for (auto& [key, observer] : observers) observer(window, app);
    });
  }

 private:
  Window* find(use::WindowId window) {
    auto found = window_map.find(window);
    return found != window_map.end() && found->second.open ? &found->second : nullptr;
  }

  int next_ = 0;
  std::map<int, std::pair<use::WindowId, std::function<void(fw::App&)>>> bounds_observers_;
  std::map<int, std::function<void(use::WindowId, fw::App&)>> closed_observers_;
};

}  // namespace vorl::testing
