/*
 * Holds the app's toasts in one signal and feeds them to the toaster of each window. `add_toast`
 * and `dismiss_toast` read the clock once and run a plain step on the store inside a signal
 * update. Closing takes two stages: a dismissal marks the toast, and a later add or dismissal
 * removes it once its exit time has passed. For drawing, `render_through_toast_host` stores the
 * settings in the window's host, whose render adds the current toasts and a dismiss that reaches
 * the store.
 */
#include "ui-library/components/toasts/store.h"

#include <algorithm>

#include "framework/window/view.h"
#include "ui-library/use/global_signal.h"

namespace vorl::components {

namespace {

using namespace std::chrono_literals;

// Used both as the time a closed toast stays in the store and as the shortest gap between two
// pulses.
constexpr fw::Duration kToastExit = 200ms;

// Time from `from` to `now`; zero when `from` lies ahead.
fw::Duration store_time_since(fw::Instant from, fw::Instant now) {
  return now < from ? fw::Duration::zero() : now - from;
}

}  // namespace

use::Signal<ToastStore> toast_store(fw::App& app) {
  return use::global_signal<ToastStoreSignal>(app);
}

void prune_closed_toasts(ToastStore& store, fw::Instant now) {
  std::erase_if(store.toasts, [now](const Toast& t) {
    return t.closed_at && store_time_since(*t.closed_at, now) >= kToastExit;
  });
}

std::string add_toast_to(ToastStore& store, Toast toast, fw::Instant now) {
  prune_closed_toasts(store, now);
  // The counter only grows, so a generated id is not handed out again after its toast is gone.
  if (toast.id.empty()) toast.id = "toast-" + std::to_string(++store.id_counter);
  std::string id = toast.id;
  // Pruning came first, so an id whose toast has finished its exit is added as new at the end. One
  // still within its exit time is replaced where it stands.
  auto same = std::ranges::find_if(store.toasts, [&](const Toast& t) { return t.id == id; });
  if (same != store.toasts.end()) {
    // A pulse only when the last update is old enough to be seen as a separate one.
    const bool fresh =
        !same->updated_at || (now >= *same->updated_at && now - *same->updated_at >= kToastExit);
    if (fresh) {
      toast.bump_count = same->bump_count + 1;
      toast.updated_at = now;
    } else {
      // The old time is kept so that quick updates cannot put off the pulse. With updates at 0,
      // 150 and 250 ms, the last is measured from 0 and pulses.
      toast.bump_count = same->bump_count;
      toast.updated_at = same->updated_at;
    }
    // The assignment below overwrites the whole toast, so the counters to keep are copied into the
    // new one first.
    toast.restart_count = same->restart_count;
    *same = std::move(toast);
    return id;
  }
  toast.updated_at = now;
  if (store.max == 0) {
    store.toasts.clear();
    return id;
  }
  store.toasts.push_back(std::move(toast));
  // Closed toasts not yet pruned count towards `max` as well. The surplus is cut from the front,
  // where the oldest are.
  if (store.toasts.size() > store.max) {
    store.toasts.erase(store.toasts.begin(),
                       store.toasts.end() - static_cast<std::ptrdiff_t>(store.max));
  }
  return id;
}

void dismiss_toast_in(ToastStore& store, const std::string& id, fw::Instant now) {
  prune_closed_toasts(store, now);
  auto it = std::ranges::find_if(store.toasts, [&](const Toast& t) { return t.id == id; });
  // A second dismissal must not move `closed_at`, or the toast would stay longer.
  if (it != store.toasts.end() && it->open) {
    it->open = false;
    it->closed_at = now;
  }
}

std::string add_toast(Toast toast, fw::App& app) {
  std::string id;
  const fw::Instant now = app.now();
  toast_store(app).update(
      app, [&](ToastStore& store) { id = add_toast_to(store, std::move(toast), now); });
  return id;
}

void dismiss_toast(const std::string& id, fw::App& app) {
  const fw::Instant now = app.now();
  toast_store(app).update(app, [&](ToastStore& store) { dismiss_toast_in(store, id, now); });
}

void host_dismiss(const std::shared_ptr<const ToastDismiss>& own, const std::string& id, bool keep,
                  fw::Window& window, fw::App& app) {
  if (!keep) dismiss_toast(id, app);
  if (own) (*own)(id, keep, window, app);
}

fw::AnyElement ToastHost::render(fw::Window& window, fw::Context<ToastHost>& cx) {
  return render_toast_host(settings, window, cx.app());
}

fw::AnyElement render_toast_host(const Toaster& settings, fw::Window& window, fw::App& app) {
  Toaster toaster = settings;
  toaster.toasts = toast_store(app).with(app, [](const ToastStore& s) { return s.toasts; });
  toaster.use_host = false;
  auto own = settings.on_dismiss;
  // The handler holds `own` by value, so it can still be called after this render has returned.
  toaster.on_dismiss = std::make_shared<const ToastDismiss>(
      [own](const std::string& id, bool keep, fw::Window& w, fw::App& a) {
        host_dismiss(own, id, keep, w, a);
      });
  return render_toaster_stack(std::move(toaster), window, app);
}

fw::AnyElement render_through_toast_host(Toaster toaster, fw::Window& window, fw::App& app) {
  // The key is fixed, so further calls in a window reach the same host and the latest settings
  // replace the earlier ones.
  auto host = window.with_keyed_state<ToastHost>(
      fw::ElementId("vorl-app-toaster"), app, [](fw::Context<ToastHost>&) { return ToastHost{}; });
  host.update(app, [&](ToastHost& h, fw::Context<ToastHost>&) { h.settings = std::move(toaster); });
  return fw::AnyView(host).into_element();
}

ToasterConfig app_toaster_config() {
  return ToasterConfig{.id = fw::ElementId("app-toaster"),
                       .drop_when_nested = true,
                       .build = [](fw::Window& window, fw::App& app) {
                         return Toaster(fw::ElementId("app-toaster")).render(window, app);
                       }};
}

}  // namespace vorl::components
