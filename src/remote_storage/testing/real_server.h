#pragma once
// A real remoteStorage server for tests: armadietto run by node on 127.0.0.1 over https with a
// test certificate, its store in a temporary folder that goes with it, and an access to the
// account "velpra" found by discovery with a client that admits loopback and trusts the test CA.

#include <asio/io_context.hpp>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "src/remote_storage/documents.h"
#include "src/remote_storage/testing/node_process.h"

namespace velpra::remote_storage::testing {

struct RealServer {
  NodeSetup setup;
  std::filesystem::path folder;  // the store, the certificates
  std::unique_ptr<NodeServer> process;
  std::string port;
  std::string password;  // of the account "velpra"
  std::optional<StorageAccess> access;  // set once discovery found the storage

  RealServer() = default;
  RealServer(const RealServer&) = delete;
  RealServer& operator=(const RealServer&) = delete;
  ~RealServer();
};

struct RealServerUnavailable {
  bool skip = false;    // node or its packages are missing here: not a failure
  std::string reason;
};

// What a browser gets for a plain GET of `target` from the sign-in listener on 127.0.0.1:`port`:
// the whole answer, or what came before 30 s passed.
std::string browser_get(std::uint16_t port, const std::string& target);

// Starts the server and discovers the account's storage.
std::expected<std::unique_ptr<RealServer>, RealServerUnavailable> start_real_server(
    asio::io_context& io);

}  // namespace velpra::remote_storage::testing
