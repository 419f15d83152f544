#pragma once
// Where the list-server sync takes the account the settings page connects: the sync installs its
// connector here; until then a connect reaches nobody. UI thread only.

#include <memory>
#include <string>

namespace fw {
class App;
}

namespace velpra::ui::services {

class ListServerConnector {
 public:
  virtual ~ListServerConnector() = default;
  // Checking the address, keeping the token and connecting are the sync's work.
  virtual void connect(std::string address, std::string token, fw::App& app) = 0;
};

// Installs (or, with null, removes) the connector.
void set_list_server_connector(fw::App& app, std::shared_ptr<ListServerConnector> connector);

// The installed connector, or null.
std::shared_ptr<ListServerConnector> list_server_connector(fw::App& app);

}  // namespace velpra::ui::services
