/*
 * Wraps a plain callback as a listener object of the data service and passes notices straight on
 * to that service. No state is kept here: the listeners are handed to the service's registry.
 */
#include "app/services/sync_notice.h"

#include <memory>
#include <utility>

#include "app/data/writes.h"
#include "framework/app/app.h"

namespace velpra::ui::services {
namespace {

// A sync's listener in the data service's registry, which every database write tells.
struct HeardChange final : data::LocalChangeListener {
  explicit HeardChange(std::function<void(fw::App&)> heard) : heard(std::move(heard)) {}
  void local_data_changed(fw::App& app) override { heard(app); }
  std::function<void(fw::App&)> heard;
};

data::SyncService service_of(SyncListener which) {
  return which == SyncListener::ListServer ? data::SyncService::ListServer
                                           : data::SyncService::Cubari;
}

}  // namespace

void set_sync_change_listener(fw::App& app, SyncListener which,
                              std::function<void(fw::App&)> heard) {
  std::shared_ptr<data::LocalChangeListener> listener;
  // An empty function stays a null pointer, which is what the registry gets for a removal;
  // wrapped, it would throw std::bad_function_call at the next notice.
  if (heard) listener = std::make_shared<HeardChange>(std::move(heard));
  data::set_sync_listener(app, service_of(which), std::move(listener));
}

void poke_list_server_sync(fw::App& app) {
  data::notify_sync_service(app, data::SyncService::ListServer);
}

void notify_sync_of_change(fw::App& app) { data::nudge_sync_controllers(app); }

}  // namespace velpra::ui::services
