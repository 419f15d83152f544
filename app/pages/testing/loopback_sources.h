#pragma once
// What tests and benchmarks of pages with sources share (header only): the program's source stack
// with every host below one loopback HTTPS server, laid out as for the test copy of the program
// (MangaDex "/md", Cubari the server itself with its proxy API "/read/api", the catalog sites
// "/wc" and "/mk", each scanlator site "/<its source id>"), and the services hub installed over it.

#include <fmt/format.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "app/start/services.h"
#include "app/start/testing/test_copy_sources.h"
#include "framework/app/app.h"
#include "framework/io/asio_bridge.h"
#include "src/sources/network_stack.h"
#include "src/storage/database.h"

namespace velpra::ui::testing {

// `base` is the server's "https://127.0.0.1:<port>", `ca_pem` the CA that signed it.
inline std::expected<std::shared_ptr<const sources::NetworkStack>, std::string>
loopback_source_stack(const std::string& base, const std::string& ca_pem,
                      const std::filesystem::path& data_folder,
                      std::shared_ptr<storage::LibraryDatabase> database) {
  sources::StackConfig config;
  config.data_folder = data_folder;
  config.database = std::move(database);
  config.hosts = start::testing::source_hosts_below(base);
  config.http.allow_loopback = true;
  config.http.extra_ca_pem = ca_pem;
  config.mangadex.spacing = std::chrono::milliseconds(0);
  return sources::build_source_stack(fw::io::io_context(), fw::io::io_context().get_executor(),
                                     config);
}

// Installs the services hub over `database` with `stack` as its network side.
inline void install_services_with_network(fw::App& app,
                                          std::shared_ptr<storage::LibraryDatabase> database,
                                          const std::filesystem::path& data_folder,
                                          std::shared_ptr<const sources::NetworkStack> stack) {
  start::install_services(
      app, std::move(database), data_folder,
      [stack](const std::filesystem::path&, std::shared_ptr<storage::LibraryDatabase>)
          -> std::expected<start::SharedNetworkStack, std::string> { return stack; });
}

// A MangaDex search answer of `count` safe series titled "`title` 1" and on, ids
// "00000000-0000-4000-8000-000000000001" and on, all of them on its one page.
inline std::string mangadex_series_page(std::string_view title, int count) {
  std::string items;
  for (int i = 1; i <= count; ++i) {
    items += fmt::format(
        R"({}{{"id":"00000000-0000-4000-8000-{:012}","type":"manga","attributes":{{"title":{{"en":"{} {}"}},"contentRating":"safe"}},"relationships":[]}})",
        i == 1 ? "" : ",", i, title, i);
  }
  return fmt::format(
      R"({{"result":"ok","response":"collection","data":[{}],"limit":{},"offset":0,"total":{}}})",
      items, count, count);
}

}  // namespace velpra::ui::testing
