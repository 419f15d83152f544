/*
 * Checks discovery from the bottom up: address parsing and descriptor reading as plain functions,
 * then the whole exchange against a local HTTPS server. The fixture's client and server share one
 * io_context, which run_awaitable is given along with the coroutine under test. The server's
 * routes choose the descriptor or the failure, and its request log shows what was really sent. The
 * last test carries the discovered endpoints on into the browser sign-in URL.
 */
#include "src/remote_storage/discovery.h"

#include <gtest/gtest.h>

#include "src/net/testing/https_test_server.h"
#include "src/remote_storage/sign_in.h"
#include "src/remote_storage/testing/fake_storage.h"

namespace velpra::remote_storage {
namespace {

using net::testing::HttpsTestServer;
using net::testing::TestAnswer;
using testing::run_awaitable;

TEST(ParseStorageAddress, AcceptsOnlyPlainUserAtHost) {
  EXPECT_EQ(parse_storage_address("  Alice.B@Example.COM \n"),
            (UserAddress{"Alice.B", "example.com"}));
  // A trailing dot in the host is accepted and kept; only a leading dot is refused.
  EXPECT_EQ(parse_storage_address("a@b.c."), (UserAddress{"a", "b.c."}));
  std::string long_part(253, 'u');
  std::string longer_part(254, 'u');
  EXPECT_TRUE(parse_storage_address(long_part + "@x.example"));
  EXPECT_FALSE(parse_storage_address(longer_part + "@x.example"));
  // 249 letters and ".com" make exactly 253 characters, the longest host allowed; the extra "h"
  // below makes 254.
  std::string host = std::string(249, 'h') + ".com";
  EXPECT_TRUE(parse_storage_address("a@" + host));
  EXPECT_FALSE(parse_storage_address("a@h" + host));
  for (std::string bad : {"no-at.example", "a@b@c.example", "@c.example", "a@", "a b@c.example",
                          "a@localhost", "a@.example.com", "j\xC3\xBC@c.example", "a@c.ex:443"}) {
    EXPECT_FALSE(parse_storage_address(bad)) << bad;
  }
}

TEST(ReadStorageLink, UsesOnlyTheFirstRemoteStorageLink) {
  constexpr std::string_view kGood =
      R"({"links":[{"rel":"other","href":"https://o.example/"},
        {"rel":"http://tools.ietf.org/id/draft-dejong-remotestorage","href":"HTTPS://s.example/u",
         "properties":{"http://tools.ietf.org/html/rfc6749#section-4.2":"https://s.example/auth"}}]})";
  // The unrelated first link is skipped, and the upper-case scheme of the root comes back in lower
  // case from the parsed URL.
  auto endpoints = read_storage_link(kGood);
  ASSERT_TRUE(endpoints);
  EXPECT_EQ(endpoints->root.href(), "https://s.example/u");
  EXPECT_EQ(endpoints->authorize.href(), "https://s.example/auth");
  constexpr std::string_view kFirstLacksGrant =
      R"({"links":[{"rel":"http://tools.ietf.org/id/draft-dejong-remotestorage","href":"https://s.example/u"},
        {"rel":"http://tools.ietf.org/id/draft-dejong-remotestorage","href":"https://s.example/u",
         "properties":{"http://tools.ietf.org/html/rfc6749#section-4.2":"https://s.example/auth"}}]})";
  // The second link alone would be usable, but the first one with the right "rel" decides, and it
  // has no authorisation endpoint.
  EXPECT_FALSE(read_storage_link(kFirstLacksGrant));
  EXPECT_FALSE(read_storage_link(R"({"links":[{"rel":"other","href":"https://o.example/"}]})"));
  EXPECT_FALSE(read_storage_link(
      R"({"links":[{"rel":"http://tools.ietf.org/id/draft-dejong-remotestorage","href":"http://s.example/u",
         "properties":{"http://tools.ietf.org/html/rfc6749#section-4.2":"https://s.example/auth"}}]})"));
  // The case above has a plain http root, this one a plain http authorisation endpoint; either is
  // enough to refuse the link.
  EXPECT_FALSE(read_storage_link(
      R"({"links":[{"rel":"http://tools.ietf.org/id/draft-dejong-remotestorage","href":"https://s.example/u",
         "properties":{"http://tools.ietf.org/html/rfc6749#section-4.2":"http://s.example/auth"}}]})"));
}

class DiscoveryTest : public ::testing::Test {
 protected:
  // Declared before the server, which is built on it: members are constructed in this order and
  // destroyed in reverse.
  asio::io_context io;
  HttpsTestServer server{io};

  // Passing false keeps the client's refusal of loopback addresses, while the test server's CA is
  // still added.
  std::shared_ptr<net::HttpClient> client(bool loopback = true) {
    net::HttpClientConfig config;
    config.allow_loopback = loopback;
    config.extra_ca_pem = server.ca_pem();
    return *net::build_http_client(io, std::move(config));
  }
  // The root lies on the test server, so its port shows up in the expected URLs; the authorisation
  // endpoint already has a query, which the sign-in URL must keep.
  std::string descriptor() const {
    return R"({"links":[{"rel":"http://tools.ietf.org/id/draft-dejong-remotestorage","href":")" +
           server.base_url() +
           R"(/storage/Alice","properties":{"http://tools.ietf.org/html/rfc6749#section-4.2":"https://a.example/auth?x=1"}}]})";
  }
};

TEST_F(DiscoveryTest, AsksForTheAccountWithTheHostLowerCased) {
  server.route("/.well-known/webfinger", TestAnswer{.body = descriptor()});
  // The numeric host passes the address rules because it is digits and dots; "localhost" would be
  // refused for lack of a dot. The surrounding spaces are trimmed, and the user keeps its capital
  // letter in the request below.
  auto found = run_awaitable(io, discover_storage(client(), " Alice@127.0.0.1 ", server.port()));
  ASSERT_TRUE(found) << display(found.error());
  EXPECT_EQ(found->root.href(), server.base_url() + "/storage/Alice");
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].target,
            "/.well-known/webfinger?resource=acct%3AAlice%40127.0.0.1");
}

TEST_F(DiscoveryTest, FailuresByKind) {
  // One client serves all cases but the last, and each new route takes the place of the one
  // before, so the order of the steps matters.
  auto c = client();
  EXPECT_EQ(run_awaitable(io, discover_storage(c, "nobody", server.port())).error(),
            RemoteStorageError(InvalidAddress{}));
  const std::string invalid = display(RemoteStorageError(InvalidAddress{}));
  EXPECT_TRUE(invalid.starts_with("enter the address as user@provider, for example ")) << invalid;
  EXPECT_EQ(invalid.size(), 61u) << invalid;
  // No route: the test server answers 404.
  auto missing = run_awaitable(io, discover_storage(c, "a@127.0.0.1", server.port()));
  EXPECT_EQ(missing.error(), RemoteStorageError(NoStorage{"127.0.0.1"}));
  EXPECT_EQ(display(missing.error()), "127.0.0.1 has no remoteStorage for this address");
  server.route("/.well-known/webfinger", TestAnswer{.status = 500});
  // A status other than 404 must stay visible to the caller and not turn into NoStorage.
  EXPECT_TRUE(is_http_status(
      run_awaitable(io, discover_storage(c, "a@127.0.0.1", server.port())).error(), 500));
  server.route("/.well-known/webfinger", TestAnswer{.body = R"({"links":[]})"});
  // The request succeeds here, yet a descriptor without links gives the same error as the 404
  // above.
  EXPECT_EQ(run_awaitable(io, discover_storage(c, "a@127.0.0.1", server.port())).error(),
            RemoteStorageError(NoStorage{"127.0.0.1"}));
  // Under the program's own policy a local address is refused before anything is sent.
  auto refused = run_awaitable(io, discover_storage(client(false), "a@127.0.0.1", server.port()));
  ASSERT_TRUE(std::holds_alternative<Unreachable>(refused.error()));
  EXPECT_EQ(std::get<Unreachable>(refused.error()).error.kind, net::NetworkErrorKind::Policy);
  // The three requests are those answered with 404, 500 and the empty link list; neither "nobody"
  // nor the refused address reached the server.
  EXPECT_EQ(server.requests().size(), 3u);
}

TEST_F(DiscoveryTest, SignInUrlCarriesTheFivePairsInOrder) {
  server.route("/.well-known/webfinger", TestAnswer{.body = descriptor()});
  auto pending =
      run_awaitable(io, begin_browser_sign_in(client(), "Alice@127.0.0.1", server.port()));
  ASSERT_TRUE(pending) << display(pending.error());
  // The listener's port is known only once sign-in has begun, so the expected texts are built from
  // it afterwards.
  auto port = std::to_string(pending->listener->local_endpoint().port());
  EXPECT_EQ(pending->origin, "http://127.0.0.1:" + port);
  ASSERT_EQ(pending->state.size(), 32u);
  // Finding no other character means that all 32 are lower-case hexadecimal digits.
  EXPECT_EQ(pending->state.find_first_not_of("0123456789abcdef"), std::string::npos);
  // The endpoint's own "x=1" stays in front and the new pairs follow after "&". The redirect
  // address is the origin with a final "/", escaped as "%2F", while the client id is the origin
  // without it.
  EXPECT_EQ(pending->authorize_url.href(),
            "https://a.example/auth?x=1&redirect_uri=http%3A%2F%2F127.0.0.1%3A" + port +
                "%2F&client_id=http%3A%2F%2F127.0.0.1%3A" + port +
                "&scope=cubari%3Arw+velpra%3Arw&response_type=token&state=" + pending->state);
  EXPECT_EQ(pending->endpoints.root.href(), server.base_url() + "/storage/Alice");
  // A second state must differ, so a constant value would fail here.
  EXPECT_NE(new_sign_in_state(), pending->state);
}

}  // namespace
}  // namespace velpra::remote_storage
