/*
 * Runs searches against a loopback HTTPS server that stands in for both sites and answers with
 * saved pages or bare status codes. Each search builds a new client that points at this server and
 * shares its io_context. The requests the server records show what was asked, or that nothing was.
 */
#include "base/testing/testdata_dir.h"
#include "src/catalog/client.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "src/catalog/client_async.h"
#include "src/net/testing/https_test_server.h"
#include "src/net/testing/run_operation.h"

namespace velpra::catalog {
namespace {

using namespace std::chrono_literals;
using net::testing::HttpsTestServer;
using net::testing::RecordedRequest;
using net::testing::TestAnswer;

// A file that can't be opened gives an empty text rather than an error.
std::string fixture(const char* name) {
  std::ifstream file(VELPRA_TESTDATA_DIR + "/catalog/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

class CatalogClientTest : public ::testing::Test {
 protected:
  // Declared before the server, which is built from it and must be destroyed first.
  asio::io_context io;
  HttpsTestServer server{io};

  std::shared_ptr<CatalogSearch> client() {
    ClientConfig config;
    // The "/wc" prefix keeps the two sites' paths apart on the one server.
    config.hosts.weebcentral = server.base_url() + "/wc";
    config.hosts.mangakatana = server.base_url();
    config.http.allow_loopback = true;
    config.http.extra_ca_pem = server.ca_pem();
    return *build_catalog_search(io, config);
  }

  Result<records::SearchPage> search(std::string key, std::string query,
                                     std::optional<std::string> cursor = std::nullopt) {
    return net::testing::run_operation<Result<records::SearchPage>>(
        io, [&](auto done) { search_catalog(client(), key, query, cursor, std::move(done)); },
        std::unexpected(sources::NotFound{}));
  }
};

TEST_F(CatalogClientTest, PagesByNumberWhileTheSiteOffersMore) {
  std::string html = fixture("mangakatana_search.html");
  // The fixture links to the real site; here the site is the loopback server.
  for (std::size_t at; (at = html.find("https://mangakatana.com")) != std::string::npos;) {
    html.replace(at, 23, server.base_url());
  }
  server.route("/page/1", TestAnswer{.body = html});
  server.route("/page/2", TestAnswer{.body = fixture("mangakatana_empty.html")});
  auto first = search("mangakatana", "harbor");
  ASSERT_TRUE(first) << sources::display(first.error());
  EXPECT_EQ(first->items.size(), 2u);
  // Two items and an offer of more on page 1 give the cursor "2", which the next search passes
  // back.
  EXPECT_EQ(first->next_cursor, "2");
  auto second = search("mangakatana", "harbor", "2");
  ASSERT_TRUE(second) << sources::display(second.error());
  EXPECT_TRUE(second->items.empty());
  EXPECT_FALSE(second->next_cursor);
  EXPECT_EQ(server.requests()[0].target, "/page/1?search=harbor&search_by=book_name");
}

TEST_F(CatalogClientTest, AnEmptySearchGivesAnEmptyPageWithoutARequest) {
  server.route("/page/1", TestAnswer{.body = fixture("mangakatana_empty.html")});
  for (const char* key : {"mangakatana", "weebcentral"}) {
    auto page = search(key, "  ");
    ASSERT_TRUE(page) << sources::display(page.error());
    EXPECT_TRUE(page->items.empty());
    EXPECT_FALSE(page->next_cursor);
  }
  // This check is the one that counts: a request sent by mistake would also have been answered
  // with a page without items.
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(CatalogClientTest, RateLimitsAndBlocksGiveTheRateLimitText) {
  // The search words are part of the request target, so "slow" gets 429 and "blocked" gets 403.
  server.route("/page/1", [](const RecordedRequest& r) {
    return TestAnswer{.status = static_cast<std::uint16_t>(
                          r.target.find("slow") != std::string::npos ? 429 : 403)};
  });
  server.route("/wc/search/data", TestAnswer{.status = 500});
  for (auto query : {"slow", "blocked"}) {
    auto failed = search("mangakatana", query);
    ASSERT_FALSE(failed);
    EXPECT_EQ(sources::display(failed.error()),
              "the source asked to slow down. Try again in a moment.");
  }
  // A 500 is no rate limit and keeps its status in the text.
  auto broken = search("weebcentral", "x");
  ASSERT_FALSE(broken);
  EXPECT_EQ(sources::display(broken.error()), "network request failed: server returned HTTP 500");
  // Three searches made three requests, so no failed one was repeated.
  EXPECT_EQ(server.requests().size(), 3u);

  auto unknown = search("foo", "x");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(sources::display(unknown.error()), "this source does not support searching foo");
}

}  // namespace
}  // namespace velpra::catalog
