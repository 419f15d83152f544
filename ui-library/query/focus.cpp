/*
 * Keeps the global Focus record in step with window callbacks. A callback finds its window's
 * record by id, updates or removes it, and has the app-wide value worked out again from all
 * records; entries are told only when that value changes. Gaining focus takes effect within the
 * same call, while losing it goes through a delayed task held in pending_blur, which looks at the
 * windows afresh when its timer ends.
 */
#include "ui-library/query/focus.h"

#include <algorithm>

#include "ui-library/query/client.h"

namespace vorl::query {
namespace {

bool any_active(const Focus& focus) {
  return std::any_of(focus.windows.begin(), focus.windows.end(),
                     [](const auto& w) { return w.second.active; });
}

bool any_visible(const Focus& focus) {
  return std::any_of(focus.windows.begin(), focus.windows.end(),
                     [](const auto& w) { return w.second.visible; });
}

void blur_check(fw::App& app) {
  auto& focus = app.global_or_default<Focus>();
  // Emptying the slot lets recompute_focus() start a new delay later; detaching keeps this task
  // from being ended by its own handle while it runs.
  std::exchange(focus.pending_blur, {}).detach();  // the running check's own handle
  if (any_active(focus)) return;
  focus.focused = false;  // losing focus tells no entry
}

fw::Task<void> blur_after_delay(fw::AsyncApp app) {
  co_await app.foreground().timer(Focus::kBlurDelay);
  static_cast<void>(app.update([](fw::App& a) { blur_check(a); }));
}

}  // namespace

void watch_window(WatchedWindow& window, fw::App& app) {
  auto& focus = app.global_or_default<Focus>();
  const std::uint64_t id = window.window_id();
  if (focus.windows.contains(id)) return;
  Focus::Window record;
  record.active = window.is_active();
  record.visible = !window.is_hidden();
  record.activation = window.observe_activation([id](bool active, fw::App& a) {
    auto& f = a.global_or_default<Focus>();
    auto it = f.windows.find(id);
    if (it == f.windows.end()) return;
    it->second.active = active;
    recompute_focus(a);
  });
  record.hidden = window.observe_hidden([id](bool hidden, fw::App& a) {
    auto& f = a.global_or_default<Focus>();
    auto it = f.windows.find(id);
    if (it == f.windows.end()) return;
    it->second.visible = !hidden;
    set_app_visible(any_visible(f), a);
  });
  record.release = window.on_release([id](fw::App& a) {
    auto& f = a.global_or_default<Focus>();
    auto it = f.windows.find(id);
    if (it == f.windows.end()) return;
    // Ending the subscriptions later: this callback belongs to one of them.
    Focus::Window gone = std::move(it->second);
    f.windows.erase(it);
    a.defer([gone = std::make_shared<Focus::Window>(std::move(gone))](fw::App&) {});
    // With no records left this is false, so releasing the last window makes the app count as
    // hidden.
    const bool visible = any_visible(f);
    recompute_focus(a);
    set_app_visible(visible, a);
  });
  focus.windows.emplace(id, std::move(record));
}

void recompute_focus(fw::App& app) {
  auto& focus = app.global_or_default<Focus>();
  if (any_active(focus)) {
    // Dropping the handle ends a delay still running: one window inactive at 0 ms and another
    // active at 30 ms leave `focused` true, so no entry is told.
    focus.pending_blur = {};
    if (!focus.focused) set_app_focused(true, app);
    return;
  }
  // A running delay is not restarted: a window released 20 ms into it leaves the check at 50 ms
  // instead of moving it to 70.
  if (focus.focused && !focus.pending_blur) {
    focus.pending_blur = app.foreground().spawn(blur_after_delay(app.to_async()));
  }
}

void set_app_focused(bool focused, fw::App& app) {
  auto& focus = app.global_or_default<Focus>();
  if (focus.focused == focused) return;
  focus.focused = focused;
  if (!focused) return;
  auto client = existing_query_client(app);
  if (!client) return;
  for (const auto& entry : client->snapshot_entries()) entry->window_focused(app);
}

void set_app_visible(bool visible, fw::App& app) {
  auto& focus = app.global_or_default<Focus>();
  if (focus.visible == visible) return;
  focus.visible = visible;
  auto client = existing_query_client(app);
  if (!client) return;
  for (const auto& entry : client->snapshot_entries()) entry->visibility_changed(visible, app);
}

bool query_app_visible(fw::App& app) {
  const auto* focus = app.try_global<Focus>();
  return focus == nullptr || focus->visible;
}

}  // namespace vorl::query
