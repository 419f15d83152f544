#pragma once
// Runs a test's io_context until an asynchronous operation completes, for tests of the clients
// built on the HTTP client.

#include <gtest/gtest.h>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <chrono>
#include <exception>
#include <optional>
#include <utility>

namespace velpra::net::testing {

// Runs `io` until `done()` holds or `limit` passes; false on a time-out. Completions may be
// posted from other threads (decoders, test servers) while `io` has nothing else to do, so it is
// kept from stopping while it waits, and restarted if an earlier run left it stopped.
template <class Done>
bool run_until(asio::io_context& io, Done done,
               std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  using namespace std::chrono_literals;
  auto guard = asio::make_work_guard(io);
  if (io.stopped()) io.restart();
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < deadline) io.run_one_for(20ms);
  return done();
}

// Starts the operation with `start(handler)`, where the handler takes (std::exception_ptr, R),
// and runs `io` until it completes or 30 s pass. A throw or a time-out fails the test; a
// time-out gives `on_timeout`.
template <class R, class Start>
R run_operation(asio::io_context& io, Start start, R on_timeout) {
  std::optional<R> out;
  start([&](std::exception_ptr e, R r) {
    if (e) ADD_FAILURE() << "the operation threw";
    out = std::move(r);
  });
  if (!run_until(io, [&] { return out.has_value(); })) {
    ADD_FAILURE() << "the operation did not complete";
    return on_timeout;
  }
  return std::move(*out);
}

}  // namespace velpra::net::testing
