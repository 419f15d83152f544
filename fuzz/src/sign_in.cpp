// The remoteStorage sign-in listener on 127.0.0.1: whatever a local program sends as a request
// head, the listener answers or drops it, and goes on waiting for the real redirect, which a
// second connection then brings. "STATE" in the input stands for this sign-in's state, so that
// the fuzzer reaches the redirect's answers. The same bytes are also read as a redirect's query.

#include "src/remote_storage/sign_in.h"

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/read.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "fuzz/targets.h"

namespace velpra::fuzz {
namespace {

namespace rs = velpra::remote_storage;
using asio::ip::tcp;

std::string with_state(std::string_view text, std::string_view state) {
  std::string out;
  for (std::size_t at = 0;;) {
    const std::size_t mark = text.find("STATE", at);
    out.append(text.substr(at, mark - at));
    if (mark == std::string_view::npos) return out;
    out.append(state);
    at = mark + 5;
  }
}

// Sends the bytes, closes the sending side and gives whatever the listener answers.
asio::awaitable<std::string> exchange(std::uint16_t port, std::string request) {
  auto executor = co_await asio::this_coro::executor;
  tcp::socket socket(executor);
  std::error_code ec;
  co_await socket.async_connect({asio::ip::make_address("127.0.0.1"), port},
                                asio::redirect_error(asio::use_awaitable, ec));
  if (ec) std::abort();
  co_await asio::async_write(socket, asio::buffer(request),
                             asio::redirect_error(asio::use_awaitable, ec));
  socket.shutdown(tcp::socket::shutdown_send, ec);
  std::string answer;
  co_await asio::async_read(socket, asio::dynamic_buffer(answer),
                            asio::redirect_error(asio::use_awaitable, ec));
  // Reset rather than closed: a listener's port left waiting after every input would run the
  // system out of ports within a minute of fuzzing.
  socket.set_option(asio::socket_base::linger(true, 0), ec);
  socket.close(ec);
  co_return answer;
}

}  // namespace

void sign_in(Bytes data) {
  const std::string_view text = text_of(data);
  const auto redirect = rs::read_redirect_answer(text, "s1");
  if ((redirect.kind == rs::RedirectAnswer::Kind::Token) == redirect.token.empty()) std::abort();

  asio::io_context io;
  auto pending = rs::listen_for_sign_in(
      io.get_executor(), rs::StorageEndpoints{*url::parse("https://s.example/u"),
                                              *url::parse("https://s.example/auth?x=1")});
  if (!pending) std::abort();
  const std::uint16_t port = pending->listener->local_endpoint().port();
  const std::string state = pending->state;
  const std::string request = with_state(text, state);

  std::optional<rs::Result<std::string>> outcome;
  rs::SignInLimits limits;
  limits.time_limit = std::chrono::seconds(30);
  limits.per_connection = std::chrono::seconds(2);
  asio::co_spawn(io, rs::await_sign_in(std::move(*pending), limits),
                 [&](std::exception_ptr e, rs::Result<std::string> r) {
                   if (e) std::abort();
                   outcome = std::move(r);
                 });
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        const std::string first = co_await exchange(port, request);
        if (!first.empty() && !first.starts_with("HTTP/1.1 ")) std::abort();
        if (outcome) {
          // Only this sign-in's redirect ends the wait, with its token or as refused.
          if (outcome->has_value() ? outcome->value().empty()
                                   : !std::holds_alternative<rs::Denied>(outcome->error())) {
            std::abort();
          }
          co_return;
        }
        const std::string last = co_await exchange(
            port, "GET /done?access_token=fuzz&state=" + state + " HTTP/1.1\r\n\r\n");
        if (!last.starts_with("HTTP/1.1 200 OK\r\n")) std::abort();
      },
      [](std::exception_ptr e) {
        if (e) std::abort();
      });
  io.run();
  if (!outcome) std::abort();
  if (outcome->has_value() && outcome->value().empty()) std::abort();
}

}  // namespace velpra::fuzz
