#pragma once
// The app's one toast store and the host that shows it. Toasts are raised from anywhere through
// `add_toast` and closed through `dismiss_toast`; the store is a reactive value of the app, so
// each window's `ToastHost` (a view that reads it tracked) renders its `Toaster` again whenever
// it changes. UI thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/app.h"
#include "framework/element/element.h"
#include "framework/time/instant.h"
#include "framework/window/window.h"
#include "ui-library/components/feedback/toast.h"
#include "ui-library/components/feedback/toaster.h"
#include "ui-library/components/providers.h"
#include "ui-library/use/signal.h"

namespace vorl::components {

struct ToastStore {
  std::vector<Toast> toasts;  // oldest first, closed ones until pruned
  std::size_t max = 5;
  std::uint64_t id_counter = 0;
};

// The marker of the app's store signal.
struct ToastStoreSignal {
  using Value = ToastStore;
  static ToastStore initial() { return ToastStore{}; }
};

// The app's store (made on first use).
use::Signal<ToastStore> toast_store(fw::App& app);

// Removes toasts closed at least 200 ms before `now` (a later `closed_at` stays).
void prune_closed_toasts(ToastStore& store, fw::Instant now);

// The store steps on a value, for the operations below.
std::string add_toast_to(ToastStore& store, Toast toast, fw::Instant now);
void dismiss_toast_in(ToastStore& store, const std::string& id, fw::Instant now);

// Adds the toast, or replaces the one with its id in place (a pulse when the last update is at
// least 200 ms old; the timer keeps running); returns the id it is held under. Readers are told.
std::string add_toast(Toast toast, fw::App& app);
// Closes the first toast with this id; readers are told even when nothing changed.
void dismiss_toast(const std::string& id, fw::App& app);

// The view that draws a window's toaster with the store's toasts.
struct ToastHost {
  Toaster settings{fw::ElementId("app-toaster")};
  fw::AnyElement render(fw::Window& window, fw::Context<ToastHost>& cx);
};

// The host's dismiss: closes the toast in the store unless `keep`, then tells the settings'
// own `on_dismiss`.
void host_dismiss(const std::shared_ptr<const ToastDismiss>& own, const std::string& id, bool keep,
                  fw::Window& window, fw::App& app);

// The host's render: a toaster with `settings`, the store's toasts (read tracked) and a dismiss
// that closes them in the store before the settings' own `on_dismiss`.
fw::AnyElement render_toast_host(const Toaster& settings, fw::Window& window, fw::App& app);

// `toaster`'s settings handed to this window's host (under "vorl-app-toaster"), drawn as its view.
fw::AnyElement render_through_toast_host(Toaster toaster, fw::Window& window, fw::App& app);

// The root's toaster: the toaster with id "app-toaster" through the host, dropped in a nested root.
ToasterConfig app_toaster_config();

}  // namespace vorl::components
