/*
 * Runs the façade's operations from end to end against a loopback HTTPS server that answers for
 * the remote sites. The fixture builds a network stack whose configured hosts point at that
 * server, and its helpers run one operation and return the result. A test sets routes with canned
 * answers, calls the helpers, then checks the parsed records or the exact error text. Some tests
 * also read the server's request log to show that a refusal sent nothing or that a request did go
 * out.
 */
#include "base/testing/testdata_dir.h"
#include "src/sources/fetch.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "src/net/testing/https_test_server.h"
#include "src/net/testing/run_operation.h"
#include "src/sources/adapter.h"
#include "src/storage/database.h"

namespace velpra::sources {
namespace {

using namespace std::chrono_literals;
using net::testing::HttpsTestServer;
using net::testing::TestAnswer;

// Binary mode keeps the bytes unchanged; a file that cannot be opened gives an empty string, not
// an error.
std::string read_fixture(const char* name, const char* area = "payloads") {
  std::ifstream in(VELPRA_TESTDATA_DIR + "/" + area + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The fixture with its links to the real site pointed at the loopback server.
std::string relinked(std::string html, std::string_view site, const std::string& to) {
  // Each search starts again from the front, so `to` must not contain `site`, or the loop would
  // never end.
  for (std::size_t at; (at = html.find(site)) != std::string::npos;) {
    html.replace(at, site.size(), to);
  }
  return html;
}

// An adapter whose every operation throws, standing for one with a fault.
class ThrowingAdapter final : public SourceAdapter {
 public:
  bool reads_source(std::string_view source_id) const override { return source_id == "broken"; }
  bool searches(std::string_view provider) const override { return provider == "broken"; }
  asio::awaitable<TextResult<records::ParsedManifest>> series(std::string,
                                                              std::string) const override {
    throw std::runtime_error("fault");
    // Never reached, but the co_return makes this a coroutine, so the throw happens when the
    // operation is awaited, not when the function is called.
    co_return std::unexpected(std::string());
  }
  asio::awaitable<TextResult<records::SearchPage>> search(
      std::string, std::string, bool, std::optional<std::string>) const override {
    throw std::runtime_error("fault");
    co_return std::unexpected(std::string());
  }
  asio::awaitable<TextResult<std::vector<records::Page>>> endpoint_pages(
      std::string, std::string) const override {
    throw std::runtime_error("fault");
    co_return std::unexpected(std::string());
  }
};

class SourceFacadeTest : public ::testing::Test {
 protected:
  // Declaration order matters: the server is built on `io`, and build() reads the server's address
  // and certificate.
  asio::io_context io;
  HttpsTestServer server{io};
  std::shared_ptr<const NetworkStack> stack = build();

  std::shared_ptr<const NetworkStack> build() {
    StackConfig config;
    config.data_folder = ::testing::TempDir();
    config.database =
        std::make_shared<storage::LibraryDatabase>(std::move(*storage::open_memory_database()));
    // One server answers for several sites, so path prefixes keep their routes apart; Cubari sits
    // at the root with its API under /read/api.
    const std::string base = server.base_url();
    config.hosts.mangadex.api = base + "/md";
    config.hosts.cubari.site = base;
    config.hosts.cubari.proxy_api = base + "/read/api";
    config.hosts.catalog.weebcentral = base + "/wc";
    config.hosts.catalog.mangakatana = base + "/mk";
    // danke is absent here, which the scanlator test relies on for its refusal.
    config.hosts.scanlator_sites = {
        {"guya", "Guya", *url::parse(base + "/guya"), scanlators::SiteApi::Guya},
        {"assortedscans", "Assorted Scans", *url::parse(base + "/ma"), scanlators::SiteApi::Ma},
    };
    // The server sits on loopback with a certificate from its own CA, so the client has to be told
    // to accept both.
    config.http.allow_loopback = true;
    config.http.extra_ca_pem = server.ca_pem();
    config.mangadex.spacing = 0ms;
    auto built = build_source_stack(io, io.get_executor(), config);
    EXPECT_TRUE(built) << built.error();
    if (built) {
      EXPECT_EQ(downloads::download_folder((*built)->downloads),
                std::filesystem::path(::testing::TempDir()) / "downloads");
    }
    return *built;
  }

  template <class T, class Start>
  FetchResult<T> run(Start start) {
    return net::testing::run_operation<FetchResult<T>>(
        io, std::move(start), std::unexpected(std::string("did not complete")));
  }

  FetchResult<records::ParsedManifest> series(std::string source, std::string id, bool adult) {
    return run<records::ParsedManifest>(
        [&](auto done) { fetch_series_details(stack, source, id, adult, std::move(done)); });
  }
  FetchResult<records::SearchPage> search(std::string provider, std::string query) {
    return run<records::SearchPage>([&](auto done) {
      search_sources(stack, provider, query, false, std::nullopt, std::move(done));
    });
  }
  FetchResult<std::vector<records::Page>> pages(std::string endpoint, std::string source) {
    return run<std::vector<records::Page>>(
        [&](auto done) { fetch_endpoint_pages(endpoint, stack, source, std::move(done)); });
  }
};

TEST_F(SourceFacadeTest, RefusalsBeforeAnyRequest) {
  struct Case {
    std::function<std::string()> run;
    std::string want;
  };
  auto error_of = [](const auto& result) {
    // An unexpected success turns into a text no case wants, so it fails the comparison instead of
    // reading an absent error.
    return result ? std::string("(succeeded)") : result.error();
  };
  // The refusals come from different depths: search keys, the adult check and unknown or local
  // sources are settled in the façade, while the last three reach an adapter, which rejects the
  // endpoint. "MangaDex" shows that a key in the wrong case is as unknown as a made-up one.
  const Case cases[] = {
      {[&] { return error_of(search("foo", "x")); }, "foo cannot be searched."},
      {[&] { return error_of(search("MangaDex", "x")); }, "MangaDex cannot be searched."},
      {[&] { return error_of(series("cubari-proxy:nhentai", "nhentai:1", false)); },
       "adult content is disabled in Settings"},
      {[&] { return error_of(series("cubari-proxy:nope", "nope:1", true)); },
       "unknown source: cubari-proxy:nope"},
      {[&] { return error_of(series("local", "0123", true)); },
       "this source does not support reading over the network"},
      {[&] {
         return error_of(
             pages("https://elsewhere.example/read/api/imgur/chapter/1/", "cubari-proxy:imgur"));
       },
       "chapter endpoint is not hosted by Cubari"},
      {[&] { return error_of(pages("https://[", "cubari-manifest")); }, "the chapter is not valid"},
      {[&] { return error_of(pages("../x", "mangadex")); }, "the chapter is not valid"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.run(), c.want);
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(SourceFacadeTest, AnAdapterThatThrowsEndsAsPanicked) {
  // The shared stack is const, so the extra adapter goes into a copy; at the front of the list it
  // is asked before the others. The exception's own text, "fault", must not show up in the
  // results.
  auto with_fault = std::make_shared<NetworkStack>(*stack);
  with_fault->adapters.insert(with_fault->adapters.begin(), std::make_shared<ThrowingAdapter>());
  stack = with_fault;
  EXPECT_EQ(series("broken", "x", true).error(), "source adapter panicked");
  EXPECT_EQ(search("broken", "x").error(), "source adapter panicked");
  EXPECT_EQ(pages("x", "broken").error(), "source adapter panicked");
}

TEST_F(SourceFacadeTest, MangaDexSeriesSearchAndPages) {
  const std::string id = "4f1c2a9e-7b3d-4c5e-9a1b-2d3e4f5a6b7c";
  server.route("/md/manga/" + id, TestAnswer{.body = read_fixture("mangadex_manga.json")});
  server.route("/md/manga/" + id + "/feed", TestAnswer{.body = read_fixture("mangadex_feed.json")});
  auto details = series("mangadex", id, false);
  ASSERT_TRUE(details) << details.error();
  EXPECT_EQ(details->manga.title, "Lanterns Over Kestrel Bay");
  ASSERT_EQ(details->chapters.size(), 1u);

  const std::string chapter = "0b1c2a9e-7b3d-4c5e-9a1b-2d3e4f5a6b7c";
  server.route("/md/at-home/server/" + chapter,
               TestAnswer{.body = read_fixture("mangadex_at_home.json")});
  // For MangaDex the endpoint is the bare chapter id, not an address.
  auto got = pages(chapter, "mangadex");
  ASSERT_TRUE(got) << got.error();
  EXPECT_FALSE(got->empty());

  // Last: the client then holds its requests for a second.
  server.route("/md/manga", TestAnswer{.status = 429});
  EXPECT_EQ(search("mangadex", "kestrel").error(),
            "the source asked to slow down. Try again in a moment.");
}

TEST_F(SourceFacadeTest, CubariSeriesAndEndpointPages) {
  server.route("/read/api/mk/series/abc/", TestAnswer{.body = R"({"slug":"abc","title":"Shore",
    "chapters":{"1":{"groups":{"g":"/read/api/mk/chapter/1/"}}}})"});
  server.route("/read/api/mk/chapter/1/",
               TestAnswer{.body = R"(["https://img.example/1.png","https://img.example/2.png"])"});
  // The id repeats the alias: "mk:abc" is fetched from /read/api/mk/series/abc/.
  auto details = series("cubari-proxy:mk", "mk:abc", false);
  ASSERT_TRUE(details) << details.error();
  EXPECT_EQ(details->manga.attribution.source.text, "cubari-proxy:mk");
  // The group holds a path rather than pages, so that path goes into a second call, which yields
  // the two image addresses. std::get throws if the group has another form.
  auto endpoint = std::get<records::GroupPages::AdapterPath>(details->chapters[0].groups.at("g"));
  auto got = pages(endpoint, "cubari-proxy:mk");
  ASSERT_TRUE(got) << got.error();
  ASSERT_EQ(got->size(), 2u);
  EXPECT_EQ((*got)[1].url.href(), "https://img.example/2.png");

  // An id whose prefix names another alias is turned away with the same text as a 404 from the
  // server.
  EXPECT_EQ(series("cubari-proxy:mk", "imgur:abc", false).error(), "source item was not found");
  server.route("/read/api/nhentai/series/7/", TestAnswer{.status = 404});
  EXPECT_EQ(series("cubari-proxy:nhentai", "nhentai:7", true).error(), "source item was not found");
  // With `adult` on the request really went out, so the text above came from the 404 and not from
  // an early refusal.
  EXPECT_EQ(server.requests().back().path(), "/read/api/nhentai/series/7/");
}

TEST_F(SourceFacadeTest, ScanlatorSitesSeriesSearchAndMaPages) {
  server.route("/guya/api/get_all_series/",
               TestAnswer{.body = R"({"Sea Glass":{"slug":"sea-glass","last_updated":5}})"});
  server.route("/guya/api/series/sea-glass/", TestAnswer{.body = R"({"title":"Sea Glass",
      "chapters":{"1":{"folder":"f1","groups":{"2":["01.png"]}}}})"});
  auto found = search("guya", "sea");
  ASSERT_TRUE(found) << found.error();
  ASSERT_EQ(found->items.size(), 1u);
  EXPECT_EQ(found->items[0].attribution.source.text, "guya");
  auto details = series("guya", "sea-glass", false);
  ASSERT_TRUE(details) << details.error();
  EXPECT_EQ(details->manga.title, "Sea Glass");
  ASSERT_EQ(details->chapters.size(), 1u);
  // A list of file names in the answer gives Direct pages, where the path string in the Cubari
  // test gives an AdapterPath.
  EXPECT_TRUE(
      std::holds_alternative<records::GroupPages::Direct>(details->chapters[0].groups.at("2")));
  EXPECT_EQ(search("danke", "sea").error(), "danke cannot be searched.");  // not configured here

  server.route("/ma/api/v2/pages", TestAnswer{.body = R"({"results":[
      {"image":"/m/2.png","number":2},{"image":"/m/1.png","number":1}]})"});
  auto got = pages("7", "assortedscans");
  ASSERT_TRUE(got) << got.error();
  ASSERT_EQ(got->size(), 2u);
  // The answer lists page 2 first, so this shows the result ordered by number; "/m/1.png" resolves
  // against the server's root, not under /ma.
  EXPECT_EQ((*got)[0].url.href(), server.base_url() + "/m/1.png");
  // Earlier calls have filled the log, so counts are compared rather than emptiness: "7a" must be
  // refused with no new request.
  const auto before = server.requests().size();
  EXPECT_EQ(pages("7a", "assortedscans").error(), "the chapter is not valid");
  EXPECT_EQ(server.requests().size(), before);
}

TEST_F(SourceFacadeTest, CatalogSitesGiveCubariSeriesAndTheRateLimitText) {
  server.route("/wc/search/data",
               TestAnswer{.body = relinked(read_fixture("weebcentral_search.html", "catalog"),
                                           "https://weebcentral.com", server.base_url() + "/wc")});
  auto found = search("weebcentral", "blue harbor");
  ASSERT_TRUE(found) << found.error();
  ASSERT_FALSE(found->items.empty());
  const auto& first = found->items[0];
  EXPECT_TRUE(first.id.text.starts_with("weebcentral:")) << first.id.text;
  // The id is the prefix plus 26 characters, and the source is the Cubari proxy, so a series found
  // on this site is then read through Cubari.
  EXPECT_EQ(first.id.text.size(), std::string_view("weebcentral:").size() + 26);
  EXPECT_EQ(first.attribution.source.text, "cubari-proxy:weebcentral");
  EXPECT_EQ(first.attribution.source_name, "WeebCentral");

  server.route("/mk/page/1", TestAnswer{.status = 429});
  EXPECT_EQ(search("mangakatana", "harbor").error(),
            "the source asked to slow down. Try again in a moment.");
}

}  // namespace
}  // namespace velpra::sources
