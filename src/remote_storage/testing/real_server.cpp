/*
 * Runs a storage server under node in a temporary folder of its own and works out how to reach it.
 * The certificates are written before the process starts, since their paths are its arguments; the
 * first line it prints supplies the port, token and password; discovery on that port then yields
 * the storage root. `access` is filled in last, so a returned server has it set. `browser_get`
 * stands apart and speaks plain HTTP over a bare socket.
 */
#include "src/remote_storage/testing/real_server.h"

#include <stdlib.h>

#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>
#include <chrono>
#include <fstream>

#include "base/json/json.h"
#include "src/net/testing/https_test_server.h"
#include "src/remote_storage/discovery.h"
#include "src/remote_storage/testing/fake_storage.h"

namespace velpra::remote_storage::testing {
namespace {

void write_file(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::unexpected<RealServerUnavailable> failed(std::string reason) {
  return std::unexpected(RealServerUnavailable{false, std::move(reason)});
}

}  // namespace

RealServer::~RealServer() {
  // The process handle goes first, because the folder below holds the files the server was started
  // with.
  process.reset();
  std::error_code ignored;
  // `folder` is still empty when the start ended before `mkdtemp`. The error code overload keeps a
  // failed removal from throwing out of the destructor.
  if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
}

std::expected<std::unique_ptr<RealServer>, RealServerUnavailable> start_real_server(
    asio::io_context& io) {
  auto server = std::make_unique<RealServer>();
  server->setup = find_node_setup();
  if (!server->setup.missing.empty()) {
    // The only outcome marked as a skip; the later ones go through `failed`, and returning there
    // destroys `server` and with it the folder.
    return std::unexpected(RealServerUnavailable{true, server->setup.missing});
  }
  std::string pattern = (std::filesystem::temp_directory_path() / "velpra-rs-XXXXXX").string();
  // `mkdtemp` replaces the six X characters in place, so `pattern` holds the real path afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) return failed("no temporary folder");
  server->folder = pattern;
  std::filesystem::create_directory(server->folder / "store");
  auto certificates = net::testing::make_test_certificates();
  write_file(server->folder / "ca.pem", certificates.ca_pem);
  write_file(server->folder / "cert.pem", certificates.cert_pem);
  write_file(server->folder / "key.pem", certificates.key_pem);
  server->process = NodeServer::start(
      server->setup.folder, {"rs_server.js", (server->folder / "store").string(),
                             (server->folder / "cert.pem").string(),
                             (server->folder / "key.pem").string()});
  if (!server->process) return failed("node did not start");
  const auto line = server->process->first_line(std::chrono::seconds(30));
  if (!line) return failed("the server said nothing: " + server->process->errors());
  const auto started = json::parse(*line);
  // Each lookup depends on the one before, so a line without `token` also leaves `password` null,
  // and the single test of `password` below covers all three.
  const json::Value* port = started && started->as_object() ? started->find("port") : nullptr;
  const json::Value* token = port ? started->find("token") : nullptr;
  const json::Value* password = token ? started->find("password") : nullptr;
  if (!password || !token->as_string() || !password->as_string()) {
    return failed("unexpected first line: " + *line);
  }
  server->port = json::write(*port);
  server->password = *password->as_string();

  net::HttpClientConfig config;
  config.allow_loopback = true;
  config.extra_ca_pem = certificates.ca_pem;
  auto client = net::build_http_client(io, std::move(config));
  if (!client) return failed("no HTTP client");
  auto endpoints = run_awaitable(
      io, discover_storage(*client, "velpra@127.0.0.1",
                           static_cast<std::uint16_t>(std::stoi(server->port))));
  if (!endpoints) return failed("discovery: " + display(endpoints.error()));
  server->access.emplace(StorageAccess{*client, endpoints->root, *token->as_string()});
  return server;
}

// The request doesn't ask for the connection to be closed, so the read ends when the server closes
// it or at the time limit. A failed connect or write gives an empty string.
std::string browser_get(std::uint16_t port, const std::string& target) {
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  // Named rather than built in the call, because `asio::buffer` only points at it and the write
  // finishes later.
  const std::string head = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  std::string answer;
  socket.async_connect({asio::ip::make_address("127.0.0.1"), port}, [&](std::error_code ec) {
    if (ec) return;
    asio::async_write(socket, asio::buffer(head), [&](std::error_code ec, std::size_t) {
      if (ec) return;
      asio::async_read(socket, asio::dynamic_buffer(answer), [](std::error_code, std::size_t) {});
    });
  });
  io.run_for(std::chrono::seconds(30));
  return answer;
}

}  // namespace velpra::remote_storage::testing
