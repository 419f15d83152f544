#include "ui-library/use/window_hook.h"

#include <memory>
#include <optional>

#include "framework/app/app.h"
#include "ui-library/use/storage.h"
#include "ui-library/use/window_placement.h"

namespace vorl::use {
namespace {

// The bounds change not yet recorded, shared by the observers and the delayed recording.
struct PendingPlacement {
  std::optional<WindowBoundsState> state;
  std::optional<DisplayId> display_id;
};

struct Hook {
  WindowId window = 0;
  Signal<StoredForm> form;
  Signal<WindowBoundsState> state;
  PendingPlacement pending;
  fw::Task<void> recording;  // the recording scheduled last; replacing it cancels it
};

std::optional<Display> display_with_id(WindowSystem& windows, std::optional<DisplayId> id) {
  if (!id) return std::nullopt;
  for (auto& display : windows.displays()) {
    if (display.id == *id) return display;
  }
  return std::nullopt;
}

void record_current(Hook& hook, WindowSystem& windows, fw::App& app) {
  auto state = windows.window_bounds(hook.window);
  if (!state) return;
  set_window_placement_signal(hook.form, *state,
                              display_with_id(windows, windows.window_display(hook.window)), app);
}

fw::Task<void> record_placement_after_delay(std::weak_ptr<Hook> weak, fw::AsyncApp cx) {
  co_await cx.foreground().timer(kPlacementRecordDelay);
  static_cast<void>(cx.update([&](fw::App& app) {
    auto hook = weak.lock();
    auto* windows = window_system(app);
    if (!hook || windows == nullptr || app.shutting_down()) return;
    if (!windows->window_bounds(hook->window)) return;
    hook->pending = {};
    record_current(*hook, *windows, app);
  }));
}

void on_main_window_bounds_changed(const std::shared_ptr<Hook>& hook, fw::App& app) {
  auto* windows = window_system(app);
  if (windows == nullptr) return;
  auto state = windows->window_bounds(hook->window);
  if (!state) return;
  hook->state.set(*state, app);
  hook->pending = {*state, windows->window_display(hook->window)};
  auto replaced = std::exchange(
      hook->recording, app.foreground().spawn(record_placement_after_delay(hook, app.to_async())));
}

void on_main_window_closed(const std::shared_ptr<Hook>& hook, WindowId closed, fw::App& app) {
  if (closed != hook->window) return;
  auto pending = std::exchange(hook->pending, {});
  if (!pending.state) return;
  auto* windows = window_system(app);
  auto display = windows != nullptr ? display_with_id(*windows, pending.display_id) : std::nullopt;
  set_window_placement_signal(hook->form, *pending.state, display, app);
  // The store learns of the change from its watch, which runs in the reactive flush; run it now so
  // that the placement is written with the rest.
  flush_effects(*reactive_runtime_for_app(app), app);
  flush_pending_settings(app);
}

}  // namespace

Signal<WindowBoundsState> create_main_window_setting(WindowId window, fw::App& app) {
  auto form = window_placement_signal(kMainWindowKey, app);
  auto* windows = window_system(app);
  if (windows == nullptr) return Signal<WindowBoundsState>(WindowBoundsState{}, app);
  if (auto restored = bind_window_placement(kMainWindowKey, app)) {
    apply_window_placement(*restored, window, *windows);
  } else if (auto state = windows->window_bounds(window)) {
    set_window_placement_signal(form, *state,
                                display_with_id(*windows, windows->window_display(window)), app);
  }
  Signal<WindowBoundsState> state(windows->window_bounds(window).value_or(WindowBoundsState{}),
                                  app);
  auto hook = std::make_shared<Hook>(Hook{window, form, state, {}, {}});
  windows
      ->observe_window_bounds(window,
                              [hook](fw::App& app) { on_main_window_bounds_changed(hook, app); })
      .detach();
  windows
      ->observe_window_closed(
          [hook](WindowId closed, fw::App& app) { on_main_window_closed(hook, closed, app); })
      .detach();
  return state;
}

}  // namespace vorl::use
