/*
 * These tests drive the scanlator client over HTTPS against a local test server and judge it by
 * its answers and by the requests the server recorded. The fixture gives both sites one server and
 * one hand-moved clock, so a test decides what a site answers and when a kept listing grows old. A
 * test first sets its routes, then builds a client, starts operations and runs the io context
 * until their callbacks have filled in the results. Request counts carry much of the proof: they
 * show when searches share a fetch, when paging stops and when an input is refused before it
 * reaches the network.
 */
#include "src/scanlators/client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/executor_work_guard.hpp>
#include <atomic>
#include <thread>

#include "src/net/testing/https_test_server.h"
#include "src/net/testing/run_operation.h"
#include "src/scanlators/client_async.h"

namespace velpra::scanlators {
namespace {

using namespace std::chrono_literals;
using net::testing::HttpsTestServer;
using net::testing::RecordedRequest;
using net::testing::TestAnswer;

// Members are destroyed in reverse order, so the server goes before the io context it was built
// on.
class ScanlatorClientTest : public ::testing::Test {
 protected:
  asio::io_context io;
  HttpsTestServer server{io};
  // The client reads this through `config.now`, so time stands still until a test adds to it. The
  // lambda holds `this`, so a client must not ask for the time once the fixture is gone.
  std::chrono::steady_clock::time_point clock{};

  // `on` picks the context the client runs on, while the server stays on `io`. A test that passes
  // its own context has to run both. The result is dereferenced unchecked, so the config must be
  // one that builds.
  std::shared_ptr<ScanlatorSites> client(int max_pages = 100, asio::io_context* on = nullptr) {
    ClientConfig config;
    config.max_pages = max_pages;
    // Both sites live on one server; the `/ma` prefix on the second root keeps their routes apart.
    config.sites = {
        ScanlatorSite{"guya", "Guya", *url::parse(server.base_url()), SiteApi::Guya},
        ScanlatorSite{"ma", "Ma Scans", *url::parse(server.base_url() + "/ma"), SiteApi::Ma},
    };
    config.http.allow_loopback = true;
    config.http.extra_ca_pem = server.ca_pem();
    config.now = [this] { return clock; };
    return *build_scanlator_sites(on ? *on : io, config);
  }

  template <class T, class Start>
  Result<T> run(Start start) {
    return net::testing::run_operation<Result<T>>(io, std::move(start),
                                                  std::unexpected(sources::NotFound{}));
  }

  // Searches started together; each lands in `results` at its place.
  struct Searches {
    // An empty optional means no answer yet, which keeps a search that failed distinct from one
    // still waiting.
    std::vector<std::optional<Result<records::SearchPage>>> results;
    bool done() const {
      return std::ranges::all_of(results, [](const auto& r) { return r.has_value(); });
    }
  };
  // The callback keeps a reference to `searches`, so that object must outlive every search started
  // on it. A default slot is not connected to a signal, so such a search cannot be cancelled
  // through it.
  void start_search(const std::shared_ptr<ScanlatorSites>& c, Searches& searches, std::string query,
                    asio::cancellation_slot slot = {}) {
    // The callback remembers an index and not a pointer, because a later `emplace_back` may move
    // the vector's elements.
    const auto at = searches.results.size();
    searches.results.emplace_back();
    auto done = [&searches, at](std::exception_ptr e, Result<records::SearchPage> page) {
      if (e) ADD_FAILURE() << "the search threw";
      searches.results[at] = std::move(page);
    };
    search_scanlator_site(c, "guya", std::move(query), std::nullopt,
                          asio::bind_cancellation_slot(slot, std::move(done)));
  }

  // The path leaves out the query, so requests for `page=1` and `page=2` of one listing count
  // together.
  std::size_t requests_to(std::string_view path) {
    std::size_t n = 0;
    for (const auto& r : server.requests()) n += r.path() == path;
    return n;
  }
};

// The 40 titles all begin with "sea" and so rank alike, which puts the newest, `sea-39`, first.
// The pages hold 30, then 10, then nothing at offset 40, all cut from one fetched listing. The
// entry with a slash in its slug must not spoil the rest.
TEST_F(ScanlatorClientTest, GuyaListingIsFetchedOncePerLifetime) {
  std::string body = "{";
  for (int i = 0; i < 40; ++i) {
    body += (i ? "," : "") + ("\"Sea " + std::to_string(i) + "\":{\"slug\":\"sea-" +
                              std::to_string(i) + "\",\"last_updated\":" + std::to_string(i) + "}");
  }
  body += R"(,"Bad":{"slug":"a/b"}})";
  server.route("/api/get_all_series/", TestAnswer{.body = body});
  auto c = client();
  auto search = [&](std::optional<std::string> cursor) {
    return run<records::SearchPage>(
        [&](auto done) { search_scanlator_site(c, "guya", "sea", cursor, std::move(done)); });
  };
  auto first = search(std::nullopt);
  ASSERT_TRUE(first) << sources::display(first.error());
  EXPECT_EQ(first->items.size(), 30u);
  EXPECT_EQ(first->next_cursor, "30");
  EXPECT_EQ(first->items[0].id.text, "sea-39");
  auto second = search("30");
  ASSERT_TRUE(second);
  EXPECT_EQ(second->items.size(), 10u);
  EXPECT_FALSE(second->next_cursor);
  auto past = search("40");
  ASSERT_TRUE(past);
  EXPECT_TRUE(past->items.empty());
  EXPECT_EQ(requests_to("/api/get_all_series/"), 1u);

  // The clock has not moved until here, so the earlier searches saw a listing of age zero. At
  // exactly 300 seconds it already counts as too old and is fetched again.
  clock += 300s;
  ASSERT_TRUE(search(std::nullopt));
  EXPECT_EQ(requests_to("/api/get_all_series/"), 2u);
}

constexpr std::string_view kTwoSeries =
    R"({"Sea":{"slug":"sea","last_updated":2},"Sky":{"slug":"sky","last_updated":1}})";

// Cancelling one search must end only that search, even when it is the one that started the fetch.
// The other three still get their pages from that single request.
TEST_F(ScanlatorClientTest, SimultaneousSearchesShareOneListingFetch) {
  asio::cancellation_signal drop;
  // Every search is waiting by the time the site is asked; the one that started the fetch leaves.
  server.route("/api/get_all_series/", [&](const RecordedRequest&) {
    // Emitting from inside the route handler fixes the moment: the request has reached the server,
    // but no answer has gone out.
    drop.emit(asio::cancellation_type::terminal);
    return TestAnswer{.body = std::string(kTwoSeries)};
  });
  auto c = client();
  Searches searches;
  start_search(c, searches, "sea", drop.slot());
  for (const char* query : {"sea", "sky", ""}) start_search(c, searches, query);
  ASSERT_TRUE(net::testing::run_until(io, [&] { return searches.done(); }));

  const auto& dropped = *searches.results[0];
  ASSERT_FALSE(dropped);
  EXPECT_EQ(sources::display(dropped.error()), "network request failed: the request was cancelled");
  // Index 0 is the cancelled search. The others follow in start order, so 2 is "sky" and 3 is the
  // empty query, which matches both series.
  for (std::size_t i = 1; i < searches.results.size(); ++i) {
    const auto& page = *searches.results[i];
    ASSERT_TRUE(page) << sources::display(page.error());
    EXPECT_FALSE(page->items.empty());
  }
  EXPECT_EQ((*searches.results[2])->items.at(0).id.text, "sky");
  EXPECT_EQ((*searches.results[3])->items.size(), 2u);
  EXPECT_EQ(requests_to("/api/get_all_series/"), 1u);
}

// One 429 answer must fail all three waiting searches. The later search succeeds with the clock
// unmoved, so the failure was not stored as a listing would be.
TEST_F(ScanlatorClientTest, FailedListingFetchIsSharedAndNotKept) {
  int asked = 0;
  server.route("/api/get_all_series/", [&](const RecordedRequest&) {
    // Only the first request is refused; a second one gets a good listing, so an unwanted retry
    // would show up as a success.
    return ++asked == 1 ? TestAnswer{.status = 429} : TestAnswer{.body = std::string(kTwoSeries)};
  });
  auto c = client();
  Searches searches;
  for (const char* query : {"sea", "sky", "sea"}) start_search(c, searches, query);
  ASSERT_TRUE(net::testing::run_until(io, [&] { return searches.done(); }));
  for (const auto& page : searches.results) {
    ASSERT_FALSE(*page);
    EXPECT_EQ(sources::display(page->error()), sources::kRateLimitedText);
  }
  EXPECT_EQ(requests_to("/api/get_all_series/"), 1u);

  Searches again;
  start_search(c, again, "sea");
  ASSERT_TRUE(net::testing::run_until(io, [&] { return again.done(); }));
  ASSERT_TRUE(*again.results[0]);
  EXPECT_EQ(requests_to("/api/get_all_series/"), 2u);
}

// The client runs on its own context with two threads, while this thread runs `io` for the server.
// The searches are started before either thread exists, so they are all pending when the threads
// begin.
TEST_F(ScanlatorClientTest, SearchesOnATwoThreadRuntimeShareOneFetch) {
  server.route("/api/get_all_series/", TestAnswer{.body = std::string(kTwoSeries)});
  asio::io_context runtime;
  auto c = client(100, &runtime);
  constexpr int kSearches = 8;
  std::atomic<int> answered = 0;
  std::atomic<int> found = 0;
  for (int i = 0; i < kSearches; ++i) {
    search_scanlator_site(c, "guya", "sea", std::nullopt,
                          [&](std::exception_ptr e, Result<records::SearchPage> page) {
                            // `found` is raised before `answered`. Once the waiting thread reads 8
                            // from `answered`, every addition to `found` has been made.
                            found += !e && page && page->items.size() == 1;
                            ++answered;
                          });
  }
  // Without the guard, `run()` would return whenever the context ran out of work, and the threads
  // could end early.
  auto work = asio::make_work_guard(runtime);
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i) threads.emplace_back([&] { runtime.run(); });
  // The outcome is kept and asserted after the joins: a failed ASSERT returns at once, and
  // destroying a thread that is still joinable terminates the program.
  const bool all = net::testing::run_until(io, [&] { return answered == kSearches; });
  runtime.stop();
  for (auto& t : threads) t.join();
  ASSERT_TRUE(all);
  EXPECT_EQ(found, kSearches);
  EXPECT_EQ(requests_to("/api/get_all_series/"), 1u);
}

// Callbacks that own the client must not keep it alive once its context is destroyed. They are
// dropped without being called, so `answered` stays 0 and the weak pointer expires.
TEST_F(ScanlatorClientTest, StoppingWithAListingFetchInFlightLetsTheClientGo) {
  std::weak_ptr<ScanlatorSites> weak;
  // This sits outside the inner block because the callbacks refer to it until the context has
  // destroyed them.
  int answered = 0;
  {
    asio::io_context stopping;
    // Declared after the context, this pointer goes first; the copies inside the callbacks are
    // then the test's last owners.
    auto c = client(100, &stopping);
    weak = c;
    // Callers that hold the client until their answer comes.
    for (const char* query : {"sea", "sky"}) {
      search_scanlator_site(
          c, "guya", query, std::nullopt,
          [c, &answered](std::exception_ptr, Result<records::SearchPage>) { ++answered; });
    }
    // Both searches wait; the fetch they started has not run yet when the runtime goes.
    stopping.poll_one();
    stopping.poll_one();
  }
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(answered, 0);
}

// No page here says it is the last, so paging ends at the empty third page: three requests for two
// series. The slug ".." is left out of the listing.
TEST_F(ScanlatorClientTest, MaListingPagesUntilTheLastOrAnEmptyPage) {
  server.route("/ma/api/v2/series", [](const RecordedRequest& r) {
    if (r.target.ends_with("page=1")) {
      return TestAnswer{
          .body = R"({"results":[{"slug":"sea","title":"Sea"},{"slug":"..","title":"Up"}]})"};
    }
    if (r.target.ends_with("page=2")) {
      return TestAnswer{.body = R"({"results":[{"slug":"glass","title":"Sea Glass"}]})"};
    }
    return TestAnswer{.body = R"({"results":[]})"};
  });
  auto c = client();
  auto listing =
      run<Listing>([&](auto done) { fetch_scanlator_listing(c, "ma", std::move(done)); });
  ASSERT_TRUE(listing) << sources::display(listing.error());
  EXPECT_EQ((*listing)->size(), 2u);
  EXPECT_EQ(requests_to("/ma/api/v2/series"), 3u);
}

// The site repeats the same page without end, so only `max_pages` stops the loop, after 4
// requests. The size of 4 also shows that equal entries from different pages are not merged.
TEST_F(ScanlatorClientTest, MaListingStopsAtTheHardCap) {
  server.route("/ma/api/v2/series", [](const RecordedRequest&) {
    return TestAnswer{.body = R"({"results":[{"slug":"sea","title":"Sea"}]})"};
  });
  auto c = client(4);
  auto listing =
      run<Listing>([&](auto done) { fetch_scanlator_listing(c, "ma", std::move(done)); });
  ASSERT_TRUE(listing);
  EXPECT_EQ((*listing)->size(), 4u);
  EXPECT_EQ(requests_to("/ma/api/v2/series"), 4u);
}

// Chapters arrive as 12.5, 12 and 1 over two pages and come out as 1, 12 and 12.5, so index 1 is
// id 7. The `last` flag on page 2 ends the paging without a request for a third.
TEST_F(ScanlatorClientTest, MaSeriesWithPagedChaptersAndPages) {
  server.route("/ma/api/v2/series/sea", TestAnswer{.body = R"({"slug":"sea","title":"Sea"})"});
  server.route("/ma/api/v2/series/sea/chapters", [](const RecordedRequest& r) {
    if (r.target.ends_with("page=1")) {
      return TestAnswer{.body = R"({"results":[{"id":9,"number":12.5},{"id":7,"number":12}]})"};
    }
    return TestAnswer{.body = R"({"last":true,"results":[{"id":3,"number":1}]})"};
  });
  server.route("/ma/api/v2/pages", TestAnswer{.body = R"({"results":[
      {"image":"/m/2.png","number":2},{"image":"/m/3.png","number":3},{"image":"/m/1.png","number":1}]})"});
  auto c = client();
  auto series = run<records::ParsedManifest>(
      [&](auto done) { fetch_scanlator_series(c, "ma", "sea", std::move(done)); });
  ASSERT_TRUE(series) << sources::display(series.error());
  ASSERT_EQ(series->chapters.size(), 3u);
  EXPECT_EQ(series->chapters[1].id.text, "7");
  EXPECT_EQ(series->chapters[1].number, "12");
  EXPECT_EQ(series->chapters[2].number, "12.5");
  EXPECT_EQ(requests_to("/ma/api/v2/series/sea/chapters"), 2u);

  auto pages = run<std::vector<records::Page>>(
      [&](auto done) { fetch_scanlator_pages(c, "ma", "7", std::move(done)); });
  ASSERT_TRUE(pages) << sources::display(pages.error());
  ASSERT_EQ(pages->size(), 3u);
  // The image links begin with a slash, so they resolve from the host and lose the `/ma` of the
  // site's root.
  EXPECT_EQ((*pages)[0].url.href(), server.base_url() + "/m/1.png");
  EXPECT_EQ((*pages)[2].url.href(), server.base_url() + "/m/3.png");
  EXPECT_TRUE(server.requests().back().target.ends_with("?chapter=7"));
}

// The file name that climbs out with `../` is dropped while the other keeps its query, leaving one
// page. The series has no group table, so the group goes by its id, "2".
TEST_F(ScanlatorClientTest, GuyaSeriesAndFailures) {
  server.route("/api/series/kaguya/", TestAnswer{.body = R"({"title":"Kaguya","chapters":{
      "1":{"folder":"f1","groups":{"2":["01.png?token=1","../x.jpg"]}}}})"});
  server.route("/api/series/slow/", TestAnswer{.status = 429});
  server.route("/api/series/bad/", TestAnswer{.body = "[]"});
  auto c = client();
  auto series = run<records::ParsedManifest>(
      [&](auto done) { fetch_scanlator_series(c, "guya", "kaguya", std::move(done)); });
  ASSERT_TRUE(series) << sources::display(series.error());
  const auto& pages = std::get<records::GroupPages::Direct>(series->chapters.at(0).groups.at("2"));
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].url.href(),
            server.base_url() + "/media/manga/kaguya/chapters/f1/2/01.png?token=1");

  struct Case {
    std::string source, slug, text;
  };
  // The successful fetch above is already in the record, so the count is taken from here. Of the
  // five cases, the slug ".." and the unknown site send nothing, which leaves three requests.
  const std::size_t before = server.requests().size();
  for (const Case& k :
       {Case{"guya", "slow", "the source asked to slow down. Try again in a moment."},
        Case{"guya", "gone", "source item was not found"},
        Case{"guya", "bad", "source response was invalid: invalid length 0"},
        Case{"guya", "..", "source item was not found"},
        Case{"nowhere", "x", "this source does not support the site nowhere"}}) {
    auto failed = run<records::ParsedManifest>(
        [&](auto done) { fetch_scanlator_series(c, k.source, k.slug, std::move(done)); });
    ASSERT_FALSE(failed) << k.slug;
    // Only the beginning is compared, since an error text may go on with further detail.
    EXPECT_TRUE(sources::display(failed.error()).starts_with(k.text))
        << sources::display(failed.error());
  }
  EXPECT_EQ(server.requests().size(), before + 3);
}

}  // namespace
}  // namespace velpra::scanlators
