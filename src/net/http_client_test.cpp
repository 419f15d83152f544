/*
 * Exercises the HTTP client against a local HTTPS server and checks size caps, address policy,
 * redirects, header redaction, cancellation and the record of unreachable hosts. The fixture's
 * io_context drives both server and client, so nothing moves until a test pumps it through run()
 * or run_until. A fixture test typically registers routes, builds a client from a config, sends,
 * then compares the result with the requests the server recorded. Tests without the fixture cover
 * policy, probing and status text, plus process exit and a cancellation slot that outlives its
 * io_context. The record behind failed_hosts() is shared state, so the test that counts it clears
 * it first.
 */
#include "src/net/http_client.h"

#include <gtest/gtest.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <array>
#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/ip/tcp.hpp>
#include <cstdlib>
#include <set>

#include "src/net/http_async.h"
#include "src/net/testing/https_test_server.h"
#include "src/net/testing/run_operation.h"

namespace velpra::net {
namespace {

using namespace std::chrono_literals;
using testing::HttpsTestServer;
using testing::TestAnswer;

// Dereferences the parse result unchecked, so a test may pass only text that is known to be a
// valid URL.
url::Url parse_url(const std::string& text) { return *url::parse(text); }

class HttpClientTest : public ::testing::Test {
 protected:
  // Declared before the server, which is built on it and therefore has to be destroyed first.
  asio::io_context io;
  HttpsTestServer server{io};

  HttpClientConfig test_config() {
    HttpClientConfig config;
    config.allow_loopback = true;
    config.extra_ca_pem = server.ca_pem();
    config.timeout = 10s;
    config.connect_timeout = 5s;
    return config;
  }
  std::shared_ptr<HttpClient> client(HttpClientConfig config) {
    return *build_http_client(io, std::move(config));
  }
  std::shared_ptr<HttpClient> client() { return client(test_config()); }
  std::string at(std::string_view path) { return server.base_url() + std::string(path); }

  // Runs the io_context until the operation completes (bounded).
  template <class R, class Start>
  R run(Start start) {
    // Stays empty until the completion handler runs, which is what the run_until predicate
    // watches. On a timeout the caller gets a default NetworkError, so its own assertions fail
    // instead of reading an empty optional.
    std::optional<R> out;
    start([&](R r) { out = std::move(r); });
    if (!testing::run_until(io, [&] { return out.has_value(); })) {
      ADD_FAILURE() << "the request did not complete";
    }
    return out ? std::move(*out) : R(std::unexpected(NetworkError{}));
  }
  BytesResult fetch(std::shared_ptr<HttpClient> c, const std::string& url, std::uint64_t cap) {
    return run<BytesResult>(
        [&](auto done) { fetch_bytes(c, parse_url(url), cap, std::move(done)); });
  }
  SendResult send(std::shared_ptr<HttpClient> c, HttpRequest request) {
    return run<SendResult>([&](auto done) { async_send(c, std::move(request), std::move(done)); });
  }
};

TEST_F(HttpClientTest, BodyCapIsExactAndHoldsWhileStreaming) {
  // 64 MiB, that is 64 * 1024 * 1024. One byte more has to fail, which pins the comparison in
  // write_cb as "greater than" and not "greater or equal".
  constexpr std::uint64_t kCap = 67'108'864;
  server.route("/exact", TestAnswer{.generated_bytes = kCap});
  server.route("/over", TestAnswer{.generated_bytes = kCap + 1});
  // A chunked answer states no length up front, so curl cannot refuse it by size; the running
  // count in write_cb has to stop it midway.
  server.route("/over-chunked", TestAnswer{.generated_bytes = kCap + 1, .chunked = true});
  auto c = client();

  auto exact = fetch(c, at("/exact"), kCap);
  ASSERT_TRUE(exact) << display(exact.error());
  EXPECT_EQ(exact->size(), kCap);

  for (const char* path : {"/over", "/over-chunked"}) {
    auto over = fetch(c, at(path), kCap);
    ASSERT_FALSE(over) << path;
    EXPECT_EQ(over.error().kind, NetworkErrorKind::TooLarge);
    // The number in the message is the cap carried in the error's limit field, not the size of the
    // answer.
    EXPECT_EQ(display(over.error()), "response exceeds the 67108864 byte limit");
  }
}

TEST_F(HttpClientTest, ProductionPolicyRefusesBeforeConnecting) {
  HttpClientConfig production;
  std::string port = std::to_string(server.port());
  // The name itself passes the URL check and then resolves to a private address, so this case is
  // refused later than the others, when curl asks open_cb for a socket.
  production.resolve_overrides = {"inside.test:" + port + ":10.0.0.5"};
  auto c = client(production);
  const std::string urls[] = {
      "https://127.0.0.1:" + port + "/",
      "http://example.org/",
      "https://u:p@example.org/",
      "https://inside.test:" + port + "/",
      "https://[::1]:" + port + "/",
  };
  for (const auto& url : urls) {
    auto result = fetch(c, url, 1000);
    ASSERT_FALSE(result) << url;
    EXPECT_EQ(result.error().kind, NetworkErrorKind::Policy) << url << ": "
                                                             << display(result.error());
  }
  // Zero connections shows that the refusals happen before any TCP connect, not after a handshake
  // or a response.
  EXPECT_EQ(server.connections(), 0u);
}

// Ends the process with 0 while OpenSSL is still usable, 3 once it was cleaned up.
extern "C" void exit_with_tls_state() { std::_Exit(OPENSSL_init_crypto(0, nullptr) == 1 ? 0 : 3); }

// The I/O threads are never stopped, and one may be in a TLS handshake while the program exits:
// OpenSSL must not clean itself up at exit under it. An exit handler registered before the client
// starts runs after any handler OpenSSL registers then.
TEST(TlsAtExitDeathTest, TheLibraryOutlivesTheProcessExit) {
  // The threadsafe style runs the test binary again for the child, so OpenSSL starts there without
  // the state that earlier tests left in this process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::atexit(&exit_with_tls_state);
        asio::io_context io;
        static_cast<void>(build_http_client(io, HttpClientConfig{}));
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(NetworkPolicy, AddressesAreJudgedByTheirRange) {
  struct Case {
    std::string host;
    bool allowed;
  };
  const Case cases[] = {
      {"93.184.216.34", true},  {"10.0.0.5", false},      {"172.16.4.1", false},
      {"192.168.1.1", false},   {"169.254.1.1", false},   {"100.64.0.1", false},
      {"0.0.0.0", false},       {"224.0.0.1", false},     {"127.0.0.1", false},
      {"[::1]", false},         {"[::ffff:10.0.0.5]", false}, {"[::ffff:93.184.216.34]", true},
      {"[fd00::1]", false},     {"[fe80::1]", false},     {"[2001:db8::1]", false},
      {"[2606:4700::1111]", true}, {"[2002:0a00:0005::1]", false},
  };
  for (const auto& c : cases) {
    auto url = url::parse("https://" + c.host + "/");
    ASSERT_TRUE(url) << c.host;
    EXPECT_EQ(check_url_policy(*url, false).has_value(), c.allowed) << c.host;
  }
  EXPECT_TRUE(check_url_policy(*url::parse("https://127.0.0.1/"), true));
  EXPECT_FALSE(check_url_policy(*url::parse("https://10.0.0.1/"), true));
}

TEST_F(HttpClientTest, RedirectsArePolicedOnEveryHop) {
  std::string port = std::to_string(server.port());
  auto config = test_config();
  config.resolve_overrides = {"inside.test:" + port + ":10.0.0.5",
                              "localhost:" + port + ":127.0.0.1"};
  auto c = client(config);
  server.route("/to-private", TestAnswer{.status = 302,
                                         .headers = {{"Location", "https://inside.test:" + port + "/x"}}});
  server.route("/to-http", TestAnswer{.status = 301, .headers = {{"Location", "http://example.org/"}}});
  server.route("/to-other-host",
               TestAnswer{.status = 302,
                          .headers = {{"Location", "https://localhost:" + port + "/land"}}});
  server.route("/to-same-host", TestAnswer{.status = 307, .headers = {{"Location", "/land"}}});
  server.route("/loop", TestAnswer{.status = 302, .headers = {{"Location", "/loop"}}});
  server.route("/land", TestAnswer{.body = "landed"});

  // The two hops fail at different points: the http address is refused by the URL check in
  // start(), the private one by open_cb once its name is resolved.
  for (const char* path : {"/to-private", "/to-http"}) {
    auto refused = fetch(c, at(path), 1000);
    ASSERT_FALSE(refused) << path;
    EXPECT_EQ(refused.error().kind, NetworkErrorKind::Policy) << path;
  }
  // One request per path: the first hop reached the server and the redirect target was not
  // contacted.
  EXPECT_EQ(server.requests().size(), 2u);

  auto loop = fetch(c, at("/loop"), 1000);
  ASSERT_FALSE(loop);
  EXPECT_EQ(display(loop.error()), "too many redirects");

  // The third value marks the header as sensitive, which makes it subject to removal when a
  // redirect leaves the origin.
  HttpHeader secret{"Authorization", "Basic c2VjcmV0", true};
  for (const char* path : {"/to-other-host", "/to-same-host"}) {
    auto landed = send(c, HttpRequest{.url = parse_url(at(path)), .headers = {secret}});
    ASSERT_TRUE(landed) << display(landed.error());
    EXPECT_EQ(landed->body, "landed");
    auto last = server.requests().back();
    EXPECT_EQ(last.path(), "/land");
    // Same origin keeps the header, another origin loses it. Both land on the same route, so the
    // header is the only thing that tells the two cases apart.
    EXPECT_EQ(last.has_header("authorization"), std::string(path) == "/to-same-host") << path;
  }

  // A request that carries a token gets the redirect itself back.
  std::size_t before = server.requests().size();
  auto held = send(c, HttpRequest{.url = parse_url(at("/to-other-host")), .bearer_token = "tok"});
  ASSERT_TRUE(held);
  EXPECT_EQ(held->status, 302);
  // Exactly one more request: the token was sent to the first address and not carried on to the
  // Location.
  EXPECT_EQ(server.requests().size(), before + 1);
}

TEST_F(HttpClientTest, JsonRequestSendsItsHeadersAndKeepsOnlyVisibleEtags) {
  // The escape ends after \x80 because z is not a hex digit, so the tag holds one byte outside
  // ASCII. The next route uses a tab instead, which is accepted.
  server.route("/bad-etag", TestAnswer{.headers = {{"ETag", "\"a\x80z\""}}, .body = "{}"});
  server.route("/tab-etag", TestAnswer{.headers = {{"ETag", "\"a\tz\""}}, .body = "{}"});
  server.route("/missing", TestAnswer{.status = 412});
  auto c = client();
  auto request = [&](JsonRequest r) {
    return run<JsonResult>([&](auto done) { request_json(c, r, std::move(done)); });
  };

  auto bad = request({.url = parse_url(at("/bad-etag"))});
  // An unusable ETag is dropped from the response and does not fail the request.
  ASSERT_TRUE(bad);
  EXPECT_FALSE(bad->etag);
  auto tab = request({.url = parse_url(at("/tab-etag")),
                     .method = HttpMethod::Put,
                                   .body = "{\"a\":1}",
                                   .bearer_token = "t0k",
                                   .if_match = "\"v1\""});
  ASSERT_TRUE(tab);
  EXPECT_EQ(tab->etag, "\"a\tz\"");
  auto sent = server.requests().back();
  EXPECT_EQ(sent.method, "PUT");
  EXPECT_EQ(sent.body, "{\"a\":1}");
  EXPECT_EQ(sent.header("authorization"), "Bearer t0k");
  EXPECT_EQ(sent.header("accept"), "application/json");
  EXPECT_EQ(sent.header("content-type"), "application/json");
  EXPECT_EQ(sent.header("if-match"), "\"v1\"");
  // Tied to the text user_agent() returns; a change there has to be repeated here.
  EXPECT_EQ(sent.header("user-agent"), "Velpra/0.3.1");

  // A status outside 200 to 299 becomes an error for JSON callers, while plain send() hands such
  // an answer back as a result, as the 302 above shows.
  auto missing = request({.url = parse_url(at("/missing")), .if_none_match_any = true});
  ASSERT_FALSE(missing);
  EXPECT_EQ(display(missing.error()), "server returned HTTP 412");
  EXPECT_EQ(server.requests().back().header("if-none-match"), "*");
}

TEST_F(HttpClientTest, ConnectionFailuresMarkHostsAndOnlyAnAnswerClearsThem) {
  // Binding to port 0 lets the system choose a free port. The acceptor closes when the lambda
  // returns, so nothing listens there and a connect is refused.
  std::uint16_t closed = [&] {
    asio::ip::tcp::acceptor probe(io, {asio::ip::make_address("127.0.0.1"), 0});
    return probe.local_endpoint().port();
  }();
  auto config = test_config();
  config.resolve_overrides = {"localhost:" + std::to_string(closed) + ":127.0.0.1"};
  auto c = client(config);
  server.route("/ok", TestAnswer{.body = "ok"});
  // Earlier tests may have left entries in this shared record, and the exact counts below depend
  // on starting empty.
  failed_hosts().clear();

  // Both names lead to the same closed port, yet the record keeps one entry for each name.
  for (std::string host : {"127.0.0.1", "localhost"}) {
    auto failed = fetch(c, "https://" + host + ":" + std::to_string(closed) + "/", 100);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, NetworkErrorKind::Connection) << display(failed.error());
  }
  EXPECT_EQ(failed_hosts().hosts(), (std::vector<std::string>{"127.0.0.1", "localhost"}));
  // A request the policy refuses before sending says nothing about the connection.
  auto strict = client(HttpClientConfig{});
  auto refused = fetch(strict, at("/ok"), 100);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, NetworkErrorKind::Policy) << display(refused.error());
  EXPECT_EQ(failed_hosts().size(), 2u);
  ASSERT_TRUE(fetch(c, at("/ok"), 100));
  EXPECT_EQ(failed_hosts().size(), 0u);

  // An HTTP error status is an answer: it clears the record too.
  FailedHosts record;
  record.note("a.example", std::unexpected(NetworkError{.kind = NetworkErrorKind::Timeout}));
  record.note("b.example", std::unexpected(NetworkError{.kind = NetworkErrorKind::NameResolution}));
  EXPECT_EQ(record.size(), 2u);
  record.note("c.example", std::unexpected(NetworkError{.kind = NetworkErrorKind::HttpStatus,
                                                        .status = 503}));
  EXPECT_EQ(record.size(), 0u);
}

TEST_F(HttpClientTest, DebugLogNeverHoldsTheToken) {
  std::string log;
  auto config = test_config();
  config.debug_log = [&](std::string_view text) { log += text; };
  auto c = client(config);
  server.route("/me", TestAnswer{.body = "{}"});
  // Marked sensitive by the caller because its name is not among those redact_headers knows. The
  // bearer token is covered by the Authorization name instead.
  HttpHeader other{"X-Api-Key", "key-1234", true};
  auto result = send(c, HttpRequest{.url = parse_url(at("/me")),
                                    .headers = {other},
                                    .bearer_token = "secret-token-5678"});
  ASSERT_TRUE(result);
  // Checks that something was logged at all; with an empty log the two searches for secrets below
  // would pass without proving anything.
  EXPECT_NE(log.find("GET /me"), std::string::npos) << log;
  EXPECT_NE(log.find("Authorization: [redacted]"), std::string::npos) << log;
  EXPECT_EQ(log.find("secret-token-5678"), std::string::npos);
  EXPECT_EQ(log.find("key-1234"), std::string::npos);
}

TEST_F(HttpClientTest, ProgressRefererAndStatusErrors) {
  server.route("/file", TestAnswer{.generated_bytes = 600'000, .chunked = true});
  server.route("/gone", TestAnswer{.status = 404});
  auto config = test_config();
  config.referer_hosts = {{"127.0.0.1", "https://reader.example/"}};
  auto c = client(config);

  std::vector<std::uint64_t> progress;
  auto done = run<SendResult>([&](auto handler) {
    execute_request(c,
                    HttpRequest{.url = parse_url(at("/file")),
                                .body_cap = 1'000'000,
                                .on_progress = [&](std::uint64_t n) { progress.push_back(n); }},
                    std::move(handler));
  });
  ASSERT_TRUE(done);
  ASSERT_FALSE(progress.empty());
  // Progress reports the total received so far, not the size of each piece, so the last value
  // equals the body size and the sequence cannot fall.
  EXPECT_EQ(progress.back(), 600'000u);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  // The host has a configured referer, but this request did not ask for one. The fetch of /gone
  // below passes true and does get it.
  EXPECT_FALSE(server.requests().back().has_header("referer"));

  auto gone = run<BytesResult>([&](auto handler) {
    read_response_bytes(c, parse_url(at("/gone")), 100, true, std::move(handler));
  });
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), (NetworkError{.kind = NetworkErrorKind::HttpStatus, .status = 404}));
  EXPECT_EQ(server.requests().back().header("referer"), "https://reader.example/");
}

TEST_F(HttpClientTest, CancellingStopsTheTransfer) {
  server.route("/slow", TestAnswer{.body = "late", .delay = 3s});
  auto c = client();
  asio::cancellation_signal signal;
  std::optional<SendResult> out;
  async_send(c, HttpRequest{.url = parse_url(at("/slow"))},
             asio::bind_cancellation_slot(signal.slot(), [&](SendResult r) { out = std::move(r); }));
  // Waits until the server has seen the request, so that the cancel meets an exchange in progress.
  testing::run_until(io, [&] { return !server.requests().empty(); }, 5s);
  signal.emit(asio::cancellation_type::terminal);
  auto start = std::chrono::steady_clock::now();
  testing::run_until(io, [&] { return out.has_value(); }, 5s);
  ASSERT_TRUE(out);
  ASSERT_FALSE(*out);
  EXPECT_EQ(out->error().kind, NetworkErrorKind::Cancelled);
  // The answer is held back for 3 seconds, so finishing within 2 shows that the cancel ended the
  // transfer and not the late response.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

// A caller's slot may outlive the io_context: what the request leaves in it holds no strand,
// whose last copy would reach the io_context's strand service after it went.
TEST(HttpCancel, ASlotThatOutlivesTheIoContextHoldsNothingOfIt) {
  // Lives outside the inner block, so it is still there after the io_context and the client are
  // destroyed.
  asio::cancellation_signal signal;
  {
    asio::io_context io;
    auto client = build_http_client(io, HttpClientConfig{});
    ASSERT_TRUE(client);
    // Nothing runs this io_context, so the queued start of the request is destroyed with it,
    // unrun.
    async_send(*client, HttpRequest{.url = parse_url("https://example.com/")},
               asio::bind_cancellation_slot(signal.slot(), [](SendResult) {}));
  }
  // The canceller finds its weak client pointer expired and returns without touching a strand.
  signal.emit(asio::cancellation_type::terminal);
}

TEST(FailedHostProbe, ClearsAtTheFirstHostThatResolves) {
  FailedHosts record;
  auto fail = std::unexpected(NetworkError{.kind = NetworkErrorKind::Connection});
  std::vector<std::string> asked;
  auto probe_with = [&](std::set<std::string> resolving) {
    // Answers at once, inside the call, so the whole chain of probes ends before
    // probe_failed_hosts returns and the results can be checked on the next line.
    return [&asked, resolving](const std::string& host, std::function<void(bool)> done) {
      asked.push_back(host);
      done(resolving.contains(host));
    };
  };
  // Noted in reverse order on purpose: the expected list below shows that hosts are asked in
  // sorted order.
  record.note("b.example", fail);
  record.note("a.example", fail);
  std::optional<bool> cleared;
  probe_failed_hosts(record, probe_with({}), [&](bool c) { cleared = c; });
  EXPECT_EQ(cleared, false);
  EXPECT_EQ(record.size(), 2u);
  EXPECT_EQ(asked, (std::vector<std::string>{"a.example", "b.example"}));

  asked.clear();
  // The first name asked resolves, so b.example is not probed and its entry is cleared all the
  // same.
  probe_failed_hosts(record, probe_with({"a.example"}), [&](bool c) { cleared = c; });
  EXPECT_EQ(cleared, true);
  EXPECT_EQ(record.size(), 0u);
  EXPECT_EQ(asked, (std::vector<std::string>{"a.example"}));
}

TEST(ReasonPhrase, StandardCodesAndUnknownOnes) {
  EXPECT_EQ(status_with_reason(422), "422 Unprocessable Entity");
  EXPECT_EQ(status_with_reason(429), "429 Too Many Requests");
  // An unassigned code still yields readable text instead of an empty reason.
  EXPECT_EQ(status_with_reason(799), "799 <unknown status code>");
}

}  // namespace
}  // namespace velpra::net
