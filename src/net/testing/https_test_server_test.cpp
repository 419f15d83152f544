#include "src/net/testing/https_test_server.h"

#include <gtest/gtest.h>

#include <asio/executor_work_guard.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/ssl.hpp>
#include <memory>
#include <optional>
#include <thread>

namespace velpra::net::testing {
namespace {

using asio::ip::tcp;

// The server on an io_context that a thread of its own runs, as the program's I/O runtime does.
class HttpsTestServerOnAThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.emplace(io);
    serving = std::thread([this] { io.run(); });
  }
  void TearDown() override {
    work.reset();
    io.stop();
    serving.join();
  }

  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
  std::optional<HttpsTestServer> server;
  std::thread serving;
};

TEST_F(HttpsTestServerOnAThreadTest, GoingClosesEveryConnectionAndLetsNoneRunOn) {
  // The routes live as long as the server: this says when the last of it has gone.
  auto marker = std::make_shared<int>(0);
  const std::weak_ptr<int> server_alive = marker;
  server->route("/", [marker = std::move(marker)](const RecordedRequest&) { return TestAnswer{}; });

  // A client done with its handshake and not yet asking: the server's connection waits to read.
  asio::io_context client_io;
  asio::ssl::context tls(asio::ssl::context::tls_client);
  tls.add_certificate_authority(asio::buffer(server->ca_pem()));
  tls.set_verify_mode(asio::ssl::verify_peer);
  asio::ssl::stream<tcp::socket> client(client_io, tls);
  client.lowest_layer().connect({asio::ip::make_address("127.0.0.1"), server->port()});
  client.handshake(asio::ssl::stream_base::client);

  server.reset();
  ASSERT_TRUE(server_alive.expired()) << "a connection still runs on the io_context's thread";
  char byte = 0;
  asio::error_code closed;
  client.read_some(asio::buffer(&byte, 1), closed);
  EXPECT_TRUE(closed) << "the client still has a connection";
}

}  // namespace
}  // namespace velpra::net::testing
