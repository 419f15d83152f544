#pragma once
// The notice that library data changed. The list-server sync hears it first, then the Cubari
// sync; each installs its listener when it is installed, and until then the notice reaches
// nobody. The listeners are the data service's sync listeners, so the success of every database
// write reaches them too. UI thread only.

#include <functional>

namespace fw {
class App;
}

namespace velpra::ui::services {

enum class SyncListener { ListServer, Cubari };

// Installs (or, with an empty function, removes) the listener of one sync.
void set_sync_change_listener(fw::App& app, SyncListener which, std::function<void(fw::App&)> heard);

// Tells the list-server sync alone (a Cubari run that brought changes in).
void poke_list_server_sync(fw::App& app);

// Tells the list-server sync, then the Cubari sync, that library data changed.
void notify_sync_of_change(fw::App& app);

}  // namespace velpra::ui::services
