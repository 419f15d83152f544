#include "app/services/list_server_connect.h"

#include <utility>

#include "framework/app/app.h"

namespace velpra::ui::services {
namespace {

struct InstalledListServerConnector {
  std::shared_ptr<ListServerConnector> connector;
};

}  // namespace

void set_list_server_connector(fw::App& app, std::shared_ptr<ListServerConnector> connector) {
  app.set_global(InstalledListServerConnector{std::move(connector)});
}

std::shared_ptr<ListServerConnector> list_server_connector(fw::App& app) {
  if (const auto* installed = app.try_global<InstalledListServerConnector>()) {
    return installed->connector;
  }
  return nullptr;
}

}  // namespace velpra::ui::services
