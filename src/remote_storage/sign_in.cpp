/*
 * Runs a browser sign-in through a small HTTP listener on the loopback address.
 * `listen_for_sign_in` opens the port first, because the authorisation URL has to name it, and
 * returns listener, state and URL together as a `PendingSignIn`. `await_sign_in` then serves one
 * connection at a time: "/" delivers a page whose script sends the URL fragment back to "/done",
 * and that request carries the token or the refusal. Only an answer with the expected state ends
 * the wait; the others are answered or dropped and the loop goes on until the time limit.
 */
#include "src/remote_storage/sign_in.h"

// g++ 12 pairs Asio's coroutine-frame allocator with the wrong delete when it inlines; the frames
// are allocated and freed by Asio's own operators.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
// g++ 12 sees the error variant moved out of a coroutine frame as uninitialised (a false alarm).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// g++ 12 gives a coroutine's frame type a linkage of its own, whatever the linkage of the types
// it holds (GCC bug 101118), and warns outside the main file (so in every file of a unity batch)
// when a frame holds a lambda or a type of an anonymous namespace; no frame is named across files.
#pragma GCC diagnostic ignored "-Wsubobject-linkage"

#include <array>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>
#include <optional>

#include "base/text/utf8.h"
#include "base/url/form_urlencoded.h"
#include "src/crypto/random.h"
#include "src/crypto/sha256.h"
#include "src/net/site_url.h"

namespace velpra::remote_storage {
namespace {

using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kReadChunk = 1024;
// The limit covers all bytes received, including those after the head. A total of exactly 8192 is
// accepted, and one byte more drops the connection.
constexpr std::size_t kMaxHead = 8192;

// Browsers do not send the fragment to a server, so the script reads it and passes it on as the
// query of "/done". It replaces the address with "/" before the fetch, which takes the token out
// of the address bar and the history entry.
constexpr std::string_view kLandingPage =
    "<!DOCTYPE html>\n"
    "<html><head><meta charset=\"utf-8\"><title>Velpra</title></head>\n"
    "<body style=\"font: 16px system-ui, sans-serif; margin: 3em\">\n"
    "<p id=\"m\">Finishing the sign-in\xE2\x80\xA6</p>\n"
    "<script>\n"
    "var fragment = location.hash.slice(1);\n"
    "history.replaceState(null, \"\", \"/\");\n"
    "var m = document.getElementById(\"m\");\n"
    "fetch(\"/done?\" + fragment)\n"
    "  .then(function (r) { return r.text(); })\n"
    "  .then(function (t) { m.textContent = t; }, function () {\n"
    "    m.textContent = \"Velpra stopped waiting. Start the sign-in again from the app.\";\n"
    "  });\n"
    "</script>\n"
    "</body></html>\n";

// Adding a huge limit to the current time would overflow. Comparing it with the time left to the
// clock's maximum avoids that, so `Clock::duration::max()` gives the latest time point.
Clock::time_point saturating_deadline(Clock::duration limit) {
  auto now = Clock::now();
  if (limit > Clock::time_point::max() - now) return Clock::time_point::max();
  return now + limit;
}

// The request target of a complete head, or none when the head is not a GET in UTF-8.
std::optional<std::string> get_target(std::string_view head) {
  if (!text::is_valid_utf8(head)) return std::nullopt;
  std::string_view line = head.substr(0, head.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  if (!line.starts_with("GET ")) return std::nullopt;
  line.remove_prefix(4);
  // "GET /done?state=1 HTTP/1.1" gives "/done?state=1". When no second space follows, the rest of
  // the line is the target.
  return std::string(line.substr(0, line.find(' ')));
}

// The head of one request, or none when the connection is to be dropped unanswered.
asio::awaitable<std::optional<std::string>> read_head(std::shared_ptr<tcp::socket> socket,
                                                      Clock::duration limit) {
  auto executor = co_await asio::this_coro::executor;
  // The flag and the socket are shared with the timer's handler, which can run after this
  // coroutine has finished.
  auto expired = std::make_shared<bool>(false);
  asio::steady_timer timer(executor, saturating_deadline(limit));
  timer.async_wait([socket, expired](std::error_code ec) {
    // A cancelled timer also calls the handler, with an error code, and must not touch the socket
    // then.
    if (ec) return;
    *expired = true;
    std::error_code ignored;
    socket->cancel(ignored);
  });
  std::string received;
  std::string chunk(kReadChunk, '\0');
  // The search covers everything received so far, because the blank line can be split between two
  // reads.
  while (received.find("\r\n\r\n") == std::string::npos) {
    std::error_code ec;
    std::size_t n = co_await socket->async_read_some(asio::buffer(chunk),
                                                     asio::redirect_error(asio::use_awaitable, ec));
    // The flag is tested besides the error code: a read may complete just before the timer fires
    // and then report no error.
    if (ec || *expired || received.size() + n > kMaxHead) co_return std::nullopt;
    received.append(chunk, 0, n);
  }
  timer.cancel();
  co_return received;
}

// The answer is taken by value so that it lives in the coroutine frame until the write is done.
// Errors are ignored, since a browser that has gone away must not change the result of the
// sign-in.
asio::awaitable<void> answer_and_close(std::shared_ptr<tcp::socket> socket, std::string answer) {
  std::error_code ec;
  co_await asio::async_write(*socket, asio::buffer(answer),
                             asio::redirect_error(asio::use_awaitable, ec));
  socket->shutdown(tcp::socket::shutdown_send, ec);
  socket->close(ec);
}

}  // namespace

std::string new_sign_in_state() {
  // 16 random bytes give a state of 32 hex digits.
  std::array<std::uint8_t, 16> bytes{};
  crypto::random_bytes(bytes);
  return crypto::to_hex(bytes);
}

Result<PendingSignIn> listen_for_sign_in(asio::any_io_executor executor,
                                         StorageEndpoints endpoints) {
  auto listener = std::make_shared<tcp::acceptor>(executor);
  std::error_code ec;
  // Port 0 lets the system choose a free port, so its number is known only after the bind. The
  // address accepts connections from this machine only.
  tcp::endpoint local(asio::ip::make_address("127.0.0.1", ec), 0);
  // Each step runs only when the ones before it succeeded, so `ec` still holds the first failure
  // when it is reported below.
  if (!ec) listener->open(local.protocol(), ec);
  if (!ec) listener->bind(local, ec);
  if (!ec) listener->listen(asio::socket_base::max_listen_connections, ec);
  std::uint16_t port = 0;
  if (!ec) port = listener->local_endpoint(ec).port();
  if (ec) return std::unexpected(WaitFailed{ec.message()});
  std::string origin = "http://127.0.0.1:" + std::to_string(port);
  std::string state = new_sign_in_state();
  // The provider's address may already carry query parameters. They are kept in front, joined by
  // "&" only when there are any.
  std::string query(endpoints.authorize.query().value_or(""));
  if (!query.empty()) query += '&';
  query += url::form_urlencoded::serialize({{"redirect_uri", origin + "/"},
                                            {"client_id", origin},
                                            {"scope", std::string(kSignInScope)},
                                            {"response_type", "token"},
                                            {"state", state}});
  auto authorize_url = net::with_query(endpoints.authorize, query);
  if (!authorize_url) return std::unexpected(BadAnswer{});
  return PendingSignIn{std::move(listener), std::move(state), std::move(origin),
                       std::move(*authorize_url), std::move(endpoints)};
}

asio::awaitable<Result<PendingSignIn>> begin_browser_sign_in(
    std::shared_ptr<net::HttpClient> client, std::string address, std::uint16_t port) {
  auto endpoints = co_await discover_storage(std::move(client), std::move(address), port);
  if (!endpoints) co_return std::unexpected(std::move(endpoints.error()));
  // The executor is taken only after discovery has succeeded, so a failed discovery opens no port.
  auto executor = co_await asio::this_coro::executor;
  co_return listen_for_sign_in(executor, std::move(*endpoints));
}

RedirectAnswer read_redirect_answer(std::string_view query, std::string_view expected_state) {
  bool error = false;
  bool state_matches = false;
  std::string token;
  for (auto& [key, value] : url::form_urlencoded::parse(query)) {
    if (key == "error") {
      error = true;
    } else if (key == "state") {
      // This assigns and does not accumulate, so with a repeated "state" the last one decides. The
      // parameters may come in any order because nothing is judged until the loop ends.
      state_matches = value == expected_state;
    } else if (key == "access_token" && !value.empty()) {
      token = std::move(value);
    }
  }
  // The state is checked before the error: a bare "error=x" without the matching state is
  // `Foreign` and cannot end this sign-in as refused.
  if (!state_matches) return {RedirectAnswer::Kind::Foreign, {}};
  // A matching state with neither an error nor a token counts as refused as well.
  if (error || token.empty()) return {RedirectAnswer::Kind::Refused, {}};
  return {RedirectAnswer::Kind::Token, std::move(token)};
}

std::string_view landing_page() { return kLandingPage; }

std::string listener_answer(std::string_view status, std::string_view content_type,
                            std::string_view body) {
  std::string out = "HTTP/1.1 ";
  out += status;
  out += "\r\nContent-Type: ";
  out += content_type;
  out += "; charset=utf-8\r\nContent-Length: ";
  // The length is counted in bytes, so the three-byte ellipsis of the landing page is covered
  // correctly.
  out += std::to_string(body.size());
  out += "\r\nCache-Control: no-store\r\nReferrer-Policy: no-referrer\r\nConnection: close\r\n\r\n";
  out += body;
  return out;
}

asio::awaitable<Result<std::string>> await_sign_in(PendingSignIn pending, SignInLimits limits) {
  auto executor = co_await asio::this_coro::executor;
  auto listener = pending.listener;
  auto expired = std::make_shared<bool>(false);
  // The connection whose head is being read: the deadline ends that read too, so that a redirect
  // finished after the time limit is not taken.
  auto reading = std::make_shared<std::shared_ptr<tcp::socket>>();
  // One deadline spans all connections, while `per_connection` limits the reading of each head.
  asio::steady_timer deadline(executor, saturating_deadline(limits.time_limit));
  deadline.async_wait([listener, expired, reading](std::error_code ec) {
    if (ec) return;
    *expired = true;
    std::error_code ignored;
    listener->cancel(ignored);
    if (*reading) (*reading)->cancel(ignored);
  });
  // The listener closes with the wait, whatever ends it.
  struct CloseListener {
    std::shared_ptr<tcp::acceptor> listener;
    // The destructor runs on each `co_return` and also when the coroutine is destroyed before it
    // finishes.
    ~CloseListener() {
      std::error_code ignored;
      listener->close(ignored);
    }
  } close_listener{listener};

  while (true) {
    // The deadline may pass while an answer is being written, when no accept is pending for it to
    // cancel. Without this test the next accept would wait with no time limit.
    if (*expired) co_return std::unexpected(TimedOut{});
    auto socket = std::make_shared<tcp::socket>(executor);
    std::error_code ec;
    co_await listener->async_accept(*socket, asio::redirect_error(asio::use_awaitable, ec));
    // The flag is tested before `ec`: the deadline's cancel also makes the accept fail, and that
    // would otherwise be reported as `WaitFailed`.
    if (*expired) co_return std::unexpected(TimedOut{});
    if (ec) co_return std::unexpected(WaitFailed{ec.message()});

    *reading = socket;
    auto head = co_await read_head(socket, limits.per_connection);
    // From here on the deadline no longer cancels this socket, so an answer being written is not
    // cut off by it.
    reading->reset();
    if (*expired) co_return std::unexpected(TimedOut{});
    std::optional<std::string> target;
    if (head) target = get_target(*head);
    // A connection that sends nothing useful costs only its own time limit; the wait goes on with
    // the next one.
    if (!target) {
      socket->close(ec);
      continue;
    }
    // The views below point into `target`, which stays in place for the rest of this round.
    // "/done?a=1" splits into "/done" and "a=1".
    std::string_view full(*target);
    auto mark = full.find('?');
    std::string_view path = full.substr(0, mark);
    std::string_view query = mark == std::string_view::npos ? "" : full.substr(mark + 1);

    // The outcome is held back until the answer is sent, so the browser tab gets its final text
    // before the listener closes. While it is empty, the loop continues.
    std::optional<Result<std::string>> outcome;
    std::string answer;
    if (path == "/") {
      answer = listener_answer("200 OK", "text/html", kLandingPage);
    } else if (path == "/done") {
      auto redirect = read_redirect_answer(query, pending.state);
      switch (redirect.kind) {
        case RedirectAnswer::Kind::Token:
          answer = listener_answer("200 OK", "text/plain",
                                   "Signed in. You can close this tab and go back to Velpra.");
          outcome = std::move(redirect.token);
          break;
        case RedirectAnswer::Kind::Refused:
          answer = listener_answer("200 OK", "text/plain",
                                   "Access was not granted. You can close this tab.");
          outcome = std::unexpected(Denied{});
          break;
        // No outcome is set, so an answer meant for another sign-in leaves this one waiting.
        case RedirectAnswer::Kind::Foreign:
          answer =
              listener_answer("400 Bad Request", "text/plain", "This sign-in is not Velpra's.");
          break;
      }
    } else {
      // Browsers ask for other paths on their own, such as a site icon; those requests must not
      // end the wait.
      answer = listener_answer("404 Not Found", "text/plain", "Not found.");
    }
    co_await answer_and_close(socket, std::move(answer));
    if (outcome) co_return std::move(*outcome);
  }
}

}  // namespace velpra::remote_storage
