/*
 * Runs the Cubari client's requests against a local HTTPS server that shares the test's
 * io_context. Each test sets routes with fixed answers, starts an operation through the fixture
 * and checks the records or the error that come back. Where it matters how often the client asked,
 * the server's list of requests is counted as well.
 */
#include "src/cubari/client.h"

#include <gtest/gtest.h>

#include "src/cubari/client_async.h"
#include "src/net/testing/https_test_server.h"
#include "src/net/testing/run_operation.h"

namespace velpra::cubari {
namespace {

using namespace std::chrono_literals;
using net::testing::HttpsTestServer;
using net::testing::TestAnswer;

class CubariClientTest : public ::testing::Test {
 protected:
  // Must stay ahead of the server, which is built from it; members are initialised in the order
  // they are declared.
  asio::io_context io;
  HttpsTestServer server{io};

  std::shared_ptr<CubariClient> client() {
    // Both hosts point at the test server, so relative paths in answers resolve to it as well. The
    // HTTP client also has to accept a loopback address and the server's own certificate
    // authority. Each call builds a new client.
    ClientConfig config;
    config.hosts.site = server.base_url();
    config.hosts.proxy_api = server.base_url() + "/read/api";
    config.http.allow_loopback = true;
    config.http.extra_ca_pem = server.ca_pem();
    return *build_cubari_client(io, config);
  }

  // The start callback receives the completion handler and passes it on as the operation's token,
  // so one helper serves all three requests. T is the type on success, and the error type is the
  // same for each.
  template <class T, class Start>
  Result<T> run(Start start) {
    return net::testing::run_operation<Result<T>>(io, std::move(start),
                                                  std::unexpected(sources::NotFound{}));
  }
};

TEST_F(CubariClientTest, ProxySeriesIsAskedWithTheWordAsWritten) {
  server.route("/read/api/mk/series/abc/", TestAnswer{.body = R"({"slug":"abc","title":"Shore",
    "chapters":{"2":{"groups":{"g":"/read/api/mk/chapter/2/"}},"1":{"groups":{"g":[]}}}})"});
  auto m = run<records::ParsedManifest>(
      [&](auto done) { resolve_cubari_proxy(client(), "mk", "abc", std::move(done)); });
  ASSERT_TRUE(m) << sources::display(m.error());
  // The alias "mk" is kept in the source id too, not replaced by a full name for the kind.
  EXPECT_EQ(m->manga.attribution.source.text, "cubari-proxy:mk");
  ASSERT_EQ(m->chapters.size(), 2u);
  // The answer lists chapter 2 first, but the chapters come back ordered by number, so it is at
  // index 1. Its group held a relative path, which has become a full address on the site.
  EXPECT_EQ(std::get<records::GroupPages::AdapterPath>(m->chapters[1].groups.at("g")),
            server.base_url() + "/read/api/mk/chapter/2/");
}

TEST_F(CubariClientTest, StatusesBecomeSourceErrors) {
  server.route("/read/api/imgur/series/slow/", TestAnswer{.status = 429});
  server.route("/read/api/imgur/series/gone/", TestAnswer{.status = 404});
  // This body is well-formed JSON without a title, so it fails in parsing and not on its status.
  server.route("/read/api/imgur/series/bad/", TestAnswer{.body = R"({"slug":"x"})"});
  auto c = client();
  for (auto [slug, text] :
       {std::pair{"slow", "the source asked to slow down. Try again in a moment."},
        std::pair{"gone", "source item was not found"},
        std::pair{"bad", "source response was invalid: missing field `title`"}}) {
    auto m = run<records::ParsedManifest>(
        [&](auto done) { resolve_cubari_proxy(c, "imgur", slug, std::move(done)); });
    ASSERT_FALSE(m);
    // Only the start is compared, so a message may carry further detail after it.
    EXPECT_TRUE(sources::display(m.error()).starts_with(text)) << sources::display(m.error());
  }
  // One request for each slug: a failed one is not repeated, not even after the 429.
  EXPECT_EQ(server.requests().size(), 3u);
}

TEST_F(CubariClientTest, EndpointPagesOnlyFromTheCubariSite) {
  // The list mixes the two forms a page can take, a bare address and an object with a description.
  server.route(
      "/read/api/imgur/chapter/x/",
      TestAnswer{
          .body =
              R"(["https://i.example/1.png",{"src":"https://i.example/2.png","description":"two"}])"});
  auto c = client();
  auto pages = run<std::vector<records::Page>>([&](auto done) {
    fetch_cubari_endpoint_pages(c, "/read/api/imgur/chapter/x/", std::move(done));
  });
  ASSERT_TRUE(pages) << sources::display(pages.error());
  ASSERT_EQ(pages->size(), 2u);
  EXPECT_EQ((*pages)[1].description, "two");

  auto foreign = run<std::vector<records::Page>>([&](auto done) {
    fetch_cubari_endpoint_pages(c, "https://elsewhere.example/chapter/", std::move(done));
  });
  ASSERT_FALSE(foreign);
  // std::get throws if the error is of another kind, so this line checks the kind along with the
  // text.
  EXPECT_EQ(std::get<sources::Rejected>(foreign.error()).message,
            "chapter endpoint is not hosted by Cubari");
  // The count still stands at the one request from the first part; the refused endpoint added
  // none.
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(CubariClientTest, GistManifestIsFetchedAndRead) {
  // The time of the last update is given as text here, and the chapter must carry it as the number
  // 12.
  server.route("/gist/m.json", TestAnswer{.body = R"({"title":"T","description":"D",
    "chapters":{"1":{"groups":{"g":["https://i.example/1.png"]},"last_updated":"12"}}})"});
  auto address = *url::parse(server.base_url() + "/gist/m.json");
  auto m = run<records::ParsedManifest>(
      [&](auto done) { fetch_gist_manifest(client(), address, std::move(done)); });
  ASSERT_TRUE(m) << sources::display(m.error());
  // A series from a gist has the address of its manifest as its id.
  EXPECT_EQ(m->manga.id.text, address.href());
  ASSERT_EQ(m->chapters.size(), 1u);
  EXPECT_EQ(m->chapters[0].published_at_unix, 12);
}

}  // namespace
}  // namespace velpra::cubari
