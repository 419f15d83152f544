#pragma once
// A test's list server on loopback: the test HTTPS server, a client of it and a runner that
// drives the io_context until an awaitable completes.

#include <gtest/gtest.h>

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <chrono>
#include <exception>
#include <optional>
#include <string>

#include "src/net/testing/https_test_server.h"
#include "src/net/testing/run_operation.h"
#include "src/tamsel/client.h"

namespace velpra::tamsel::testing {

class LoopbackTest : public ::testing::Test {
 protected:
  asio::io_context io;
  net::testing::HttpsTestServer server{io};

  // HTTP settings that trust the test server on loopback.
  net::HttpClientConfig http_config() const;
  // A client of the server at `sub` ("" or "/sub") with the token "t0k".
  TamselClient client(std::string_view sub = "");

  // Runs the awaitable to its end (bounded by 30 s of real time); a throw fails the test.
  template <class T>
  T run(asio::awaitable<T> work) {
    std::optional<T> out;
    asio::co_spawn(io, std::move(work), [&](std::exception_ptr e, T result) {
      if (e) ADD_FAILURE() << "the operation threw";
      out = std::move(result);
    });
    if (!net::testing::run_until(io, [&] { return out.has_value(); })) {
      ADD_FAILURE() << "the operation did not complete";
      return T{};
    }
    return std::move(*out);
  }

  // The request targets the server received, in order.
  std::vector<std::string> targets() const;
};

}  // namespace velpra::tamsel::testing
