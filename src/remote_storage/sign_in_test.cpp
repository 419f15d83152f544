/*
 * Exercises the sign-in over real loopback sockets, and its query parser separately by a table.
 * The fixture spawns the wait on its own io_context, and the clients that send requests are
 * coroutines on that same context, so both sides take turns while a test pumps it. `start` has to
 * come first, because it fills in the port and state that requests are built from. `send` then
 * plays one connection until it closes, and `finish` pumps until the wait has ended and left its
 * result in `outcome`.
 */
#include "src/remote_storage/sign_in.h"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/connect.hpp>
#include <asio/detached.hpp>
#include <asio/read.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include "src/net/testing/run_operation.h"

namespace velpra::remote_storage {
namespace {

using namespace std::chrono_literals;
using asio::ip::tcp;

TEST(ReadRedirectAnswer, StateDecidesThenErrorAndToken) {
  using Kind = RedirectAnswer::Kind;
  // Each row is read with "s1" as the expected state. Repeated pairs show which one counts:
  // "state=s1…state=s2" is foreign because the last state is s2, and the tokens A, empty, B give
  // B, so an empty one neither wins nor turns the answer into a refusal.
  struct Case {
    std::string_view query;
    RedirectAnswer answer;
  } cases[] = {
      {"access_token=T%2B1&state=s1", {Kind::Token, "T+1"}},
      {"access_token=T&state=other", {Kind::Foreign, ""}},
      {"access_token=T", {Kind::Foreign, ""}},
      {"error=access_denied&state=s1", {Kind::Refused, ""}},
      {"error&state=s1", {Kind::Refused, ""}},
      {"access_token=&state=s1", {Kind::Refused, ""}},
      {"access_token=T&error=x&state=s1", {Kind::Refused, ""}},
      {"state=s1&access_token=T&state=s2", {Kind::Foreign, ""}},
      {"state=s2&access_token=T&state=s1", {Kind::Token, "T"}},
      {"access_token=A&access_token=&access_token=B&state=s1", {Kind::Token, "B"}},
  };
  for (const auto& c : cases) EXPECT_EQ(read_redirect_answer(c.query, "s1"), c.answer) << c.query;
}

class SignInTest : public ::testing::Test {
 protected:
  asio::io_context io;
  // Empty while the wait is still running. Once set, the inner result holds the token or the
  // error, hence the double dereference in the tests.
  std::optional<Result<std::string>> outcome;
  std::uint16_t port = 0;
  std::string state;

  void start(SignInLimits limits) {
    auto endpoints =
        StorageEndpoints{*url::parse("https://s.example/u"), *url::parse("https://s.example/auth")};
    auto pending = listen_for_sign_in(io.get_executor(), std::move(endpoints));
    ASSERT_TRUE(pending);
    // Port and state are copied out here because the next step moves the whole pending sign-in
    // into the coroutine.
    port = pending->listener->local_endpoint().port();
    state = pending->state;
    asio::co_spawn(io, await_sign_in(std::move(*pending), limits),
                   [this](std::exception_ptr e, Result<std::string> r) {
                     // Rethrowing in the completion handler lets the exception leave the
                     // io_context's run call and reach the test instead of being lost.
                     if (e) std::rethrow_exception(e);
                     outcome = std::move(r);
                   });
  }

  // Sends the bytes (none for a silent client) and gives everything the listener answers
  // before it closes.
  asio::awaitable<std::string> exchange(std::string request) {
    tcp::socket socket(io);
    co_await socket.async_connect({asio::ip::make_address("127.0.0.1"), port}, asio::use_awaitable);
    if (!request.empty())
      co_await asio::async_write(socket, asio::buffer(request), asio::use_awaitable);
    std::string answer;
    std::error_code ec;
    // With no completion condition the read goes on until an error, normally end of file when the
    // listener closes. Catching it in `ec` keeps that from throwing, so a connection dropped
    // unanswered simply gives "".
    co_await asio::async_read(socket, asio::dynamic_buffer(answer),
                              asio::redirect_error(asio::use_awaitable, ec));
    co_return answer;
  }

  std::string send(std::string request) {
    std::optional<std::string> answer;
    asio::co_spawn(io, exchange(std::move(request)), [&](std::exception_ptr e, std::string a) {
      if (e) std::rethrow_exception(e);
      answer = std::move(a);
    });
    net::testing::run_until(
        io, [&] { return answer.has_value(); }, 20s);
    // The placeholder keeps a client that never finished apart from one whose connection was
    // closed without an answer, which gives "".
    return answer.value_or("<no answer>");
  }

  void finish() {
    net::testing::run_until(
        io, [&] { return outcome.has_value(); }, 20s);
  }

  // A redirect whose head is finished only after `pause`.
  asio::awaitable<void> slow_redirect(std::chrono::milliseconds pause) {
    tcp::socket socket(io);
    co_await socket.async_connect({asio::ip::make_address("127.0.0.1"), port}, asio::use_awaitable);
    // The request line is complete but the blank line that ends the head is not sent yet, so the
    // listener has to keep reading.
    const std::string begun = "GET /done?access_token=T&state=" + state + " HTTP/1.1\r\n";
    co_await asio::async_write(socket, asio::buffer(begun), asio::use_awaitable);
    asio::steady_timer pause_timer(io, pause);
    co_await pause_timer.async_wait(asio::use_awaitable);
    // The listener may have closed the connection during the pause, so a failing write is expected
    // here and ignored.
    std::error_code ec;
    co_await asio::async_write(socket, asio::buffer(std::string_view("\r\n")),
                               asio::redirect_error(asio::use_awaitable, ec));
  }

  static std::string get(std::string_view target) {
    // The target goes in verbatim: an empty one leaves two spaces in a row, "GET  HTTP/1.1", which
    // the tests use for a request without a path.
    return "GET " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  }
};

TEST_F(SignInTest, LandingPageThenForeignThenToken) {
  start({});
  std::string page(landing_page());
  EXPECT_EQ(send(get("/")),
            "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                std::to_string(page.size()) +
                "\r\nCache-Control: no-store\r\nReferrer-Policy: no-referrer\r\nConnection: "
                "close\r\n\r\n" +
                page);
  EXPECT_NE(page.find("<p id=\"m\">Finishing the sign-in\xE2\x80\xA6</p>"), std::string::npos);
  // "ffff" cannot equal a state of 32 digits. The redirect is answered as foreign and must not end
  // the wait, which the check that `outcome` is still empty confirms.
  EXPECT_EQ(send(get("/done?access_token=T&state=ffff")),
            "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain; charset=utf-8\r\n"
            "Content-Length: 29\r\nCache-Control: no-store\r\nReferrer-Policy: no-referrer\r\n"
            "Connection: close\r\n\r\nThis sign-in is not Velpra's.");
  // Paths are matched whole: something below "/done" is not a redirect.
  EXPECT_TRUE(send(get("/done/x")).starts_with("HTTP/1.1 404 Not Found\r\n"));
  EXPECT_TRUE(send(get("")).starts_with("HTTP/1.1 404 Not Found\r\n"));
  EXPECT_FALSE(outcome);
  std::string last = send(get("/done?access_token=tok%20en&state=" + state));
  EXPECT_TRUE(last.ends_with("\r\n\r\nSigned in. You can close this tab and go back to Velpra."));
  finish();
  ASSERT_TRUE(outcome);
  ASSERT_TRUE(*outcome);
  EXPECT_EQ(**outcome, "tok en");
  // The listener closed with the sign-in.
  tcp::socket late(io);
  // `finish` has already seen the wait end, so the port has no listener. The connect is
  // synchronous and needs no pumping.
  std::error_code refused;
  late.connect({asio::ip::make_address("127.0.0.1"), port}, refused);
  EXPECT_EQ(refused, asio::error::connection_refused);
}

TEST_F(SignInTest, BadHeadsAreDroppedUnanswered) {
  // The silent and the incomplete client below each last until this limit, so 50 ms replaces the
  // default of 5 s.
  start({.per_connection = 50ms});
  // The state is the right one, so the method alone is what keeps this token from being taken.
  EXPECT_EQ(send("POST /done?access_token=T&state=" + state + " HTTP/1.1\r\n\r\n"), "");
  // 8189 bytes and the 4 of the blank line make 8193, one more than a head may have.
  EXPECT_EQ(send(std::string(8189, 'a') + "\r\n\r\n"), "");
  EXPECT_EQ(send("GET\t/ HTTP/1.1\r\n\r\n"), "");
  EXPECT_EQ(send("GET /\xFF HTTP/1.1\r\n\r\n"), "");
  EXPECT_EQ(send(""), "");                    // silent: dropped when its time is up
  EXPECT_EQ(send("GET / HTTP/1.1\r\n"), "");  // incomplete
  EXPECT_FALSE(outcome);
  auto head = get("/done?error=access_denied&state=" + state);
  EXPECT_TRUE(send(head).ends_with("Access was not granted. You can close this tab."));
  finish();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->error(), RemoteStorageError(Denied{}));
}

TEST_F(SignInTest, HeadOfExactlyTheLimitIsServed) {
  start({});
  std::string head = "GET / HTTP/1.1\r\nX: ";
  // The start of the head is 19 bytes, so 8192 - 19 - 4 = 8169 filler bytes bring it to the limit
  // exactly.
  head += std::string(8192 - head.size() - 4, 'x') + "\r\n\r\n";
  ASSERT_EQ(head.size(), 8192u);
  EXPECT_TRUE(send(head).starts_with("HTTP/1.1 200 OK\r\n"));
}

TEST_F(SignInTest, NoRedirectInTimeIsASignInTimeout) {
  start({.time_limit = 30ms});
  finish();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->error(), RemoteStorageError(TimedOut{}));
  EXPECT_EQ(display(outcome->error()), "the sign-in was not finished in time");
}

// The time limit also ends the connection being read: a redirect it finishes later is not taken.
TEST_F(SignInTest, ARedirectFinishedAfterTheTimeLimitIsATimeout) {
  // An hour per connection leaves the overall limit of 100 ms as the one that can end the read,
  // well before the head is completed at 300 ms.
  start({.time_limit = 100ms, .per_connection = 1h});
  asio::co_spawn(io, slow_redirect(300ms), asio::detached);
  finish();
  ASSERT_TRUE(outcome);
  // The message is evaluated only when the assertion fails, which is when a token exists to be
  // printed.
  ASSERT_FALSE(*outcome) << "taken: " << **outcome;
  EXPECT_EQ(outcome->error(), RemoteStorageError(TimedOut{}));
}

TEST_F(SignInTest, HugeLimitSaturates) {
  // Adding the largest duration to the current time would overflow the clock's signed count, so
  // the wait has to cap its deadline and still accept a redirect.
  start({.time_limit = std::chrono::steady_clock::duration::max()});
  EXPECT_TRUE(send(get("/done?access_token=T&state=" + state)).starts_with("HTTP/1.1 200 OK"));
  finish();
  ASSERT_TRUE(outcome && *outcome);
}

}  // namespace
}  // namespace velpra::remote_storage
