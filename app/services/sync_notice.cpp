#include "app/services/sync_notice.h"

#include <utility>

#include "framework/app/app.h"

namespace velpra::ui::services {
namespace {

struct SyncChangeListeners {
  std::function<void(fw::App&)> list_server;
  std::function<void(fw::App&)> cubari;
};

}  // namespace

void set_sync_change_listener(fw::App& app, SyncListener which,
                              std::function<void(fw::App&)> heard) {
  auto& listeners = app.global_or_default<SyncChangeListeners>();
  (which == SyncListener::ListServer ? listeners.list_server : listeners.cubari) = std::move(heard);
}

void poke_list_server_sync(fw::App& app) {
  const auto* listeners = app.try_global<SyncChangeListeners>();
  if (listeners == nullptr || !listeners->list_server) return;
  auto list_server = listeners->list_server;
  list_server(app);
}

void notify_sync_of_change(fw::App& app) {
  const auto* listeners = app.try_global<SyncChangeListeners>();
  if (listeners == nullptr) return;
  // Copies: a listener may install another.
  auto list_server = listeners->list_server;
  auto cubari = listeners->cubari;
  if (list_server) list_server(app);
  if (cubari) cubari(app);
}

}  // namespace velpra::ui::services
