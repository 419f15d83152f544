#pragma once
// Where the cache's outside inputs meet the UI thread: application focus and visibility across
// windows, and the process's I/O runtime.
//
// Focus: the application counts as focused while some watched window is active, allowing a gap of
// 50 ms so that switching between two of its windows is not a loss of focus; regaining focus
// tells every entry `window_focused`, losing it tells none. It counts as visible while some
// watched window is not hidden; every change of visibility tells every entry.
//
// UI thread only. Before the client exists, focus and visibility changes update `Focus` alone.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

#include "framework/app/app.h"
#include "framework/app/subscription.h"
#include "framework/async/task.h"
#include "framework/io/io_runtime.h"

namespace vorl::query {

// The process's I/O runtime (two worker threads named after the query library), for the network
// and file work of fetchers.
using fw::io::io_runtime;

// What the focus tracker needs of a window: its id, its current activation and hidden state, and
// subscriptions to their changes and to its release. Each callback runs on the UI thread inside an
// update, with the new value.
class WatchedWindow {
 public:
  virtual ~WatchedWindow() = default;
  virtual std::uint64_t window_id() const = 0;
  virtual bool is_active() const = 0;
  // True while the system window is not visible or is minimised.
  virtual bool is_hidden() const = 0;
  virtual fw::Subscription observe_activation(
      std::function<void(bool active, fw::App&)> callback) = 0;
  virtual fw::Subscription observe_hidden(std::function<void(bool hidden, fw::App&)> callback) = 0;
  virtual fw::Subscription on_release(std::function<void(fw::App&)> callback) = 0;
};

// The app's focus state, created on first use.
struct Focus {
  static constexpr std::chrono::milliseconds kBlurDelay{50};

  struct Window {
    fw::Subscription activation;
    fw::Subscription hidden;
    fw::Subscription release;
    bool active = false;
    bool visible = true;
  };
  std::unordered_map<std::uint64_t, Window> windows;
  fw::Task<void> pending_blur;
  bool focused = true;
  bool visible = true;
};

// Starts watching a window (its activation, hidden state and release). Registering changes neither
// focus nor visibility; a window already watched is not watched twice.
void watch_window(WatchedWindow& window, fw::App& app);

// Focus from the windows' activation: gained at once, lost only after 50 ms without an active
// window.
void recompute_focus(fw::App& app);
// Stores the focus; becoming focused tells every entry `window_focused`.
void set_app_focused(bool focused, fw::App& app);
// Stores the visibility; every change tells every entry `visibility_changed`.
void set_app_visible(bool visible, fw::App& app);
// The app's visibility; true when `Focus` does not exist.
bool query_app_visible(fw::App& app);

}  // namespace vorl::query
