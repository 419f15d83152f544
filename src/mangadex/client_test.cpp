/*
 * Drives the MangaDex client against a local HTTPS server and checks what it sends as well as what
 * it returns. Two tests reserve times on the gates directly; the rest use the fixture, whose
 * clients and server share one `io`. Such a test sets a route's answer, starts an operation, runs
 * `io` until it completes, then reads the result, the client's health or the recorded requests.
 * Setting a route again replaces its answer, so one client can be led through several replies. Two
 * tests of waiting use a virtual clock that the client's own sleep moves forward.
 */
#include "base/testing/testdata_dir.h"
#include "src/mangadex/client.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "src/mangadex/client_async.h"
#include "src/net/testing/https_test_server.h"
#include "src/net/testing/run_operation.h"
#include "base/url/form_urlencoded.h"

namespace velpra::mangadex {
namespace {

using namespace std::chrono_literals;
using net::testing::HttpsTestServer;
using net::testing::RecordedRequest;
using net::testing::TestAnswer;

TEST(RequestSpacing, StartsAreSpacedAndHeldAfterASlowDown) {
  using T = std::chrono::steady_clock::time_point;
  RequestSpacing spacing(250ms);
  T t0{};
  EXPECT_EQ(spacing.reserve(t0), t0);
  // Asking twice at the same moment queues the second start one gap later. The third asks at 100
  // ms but goes one gap after the second, at 500 ms.
  EXPECT_EQ(spacing.reserve(t0), t0 + 250ms);
  EXPECT_EQ(spacing.reserve(t0 + 100ms), t0 + 500ms);
  // Idle time leaves no backlog: once the last slot is long past, a request starts at once.
  EXPECT_EQ(spacing.reserve(t0 + 2s), t0 + 2s);
  spacing.hold_until(t0 + 5s);
  // The hold overrides an earlier request time, and spacing goes on from the held start, so the
  // next one is at 5,250 ms.
  EXPECT_EQ(spacing.reserve(t0 + 3s), t0 + 5s);
  EXPECT_EQ(spacing.reserve(t0 + 3s), t0 + 5250ms);
}

TEST(RequestWindow, AtMostTheLimitStartInAnyPeriod) {
  using T = std::chrono::steady_clock::time_point;
  RequestWindow window(3, 60s);
  T t0{};
  EXPECT_EQ(window.reserve(t0), t0);
  // Below the limit nothing is spaced: the first three start exactly when they ask.
  EXPECT_EQ(window.reserve(t0 + 10s), t0 + 10s);
  EXPECT_EQ(window.reserve(t0 + 20s), t0 + 20s);
  EXPECT_EQ(window.reserve(t0 + 21s), t0 + 60s);  // the fourth waits for the first to age out
  // The window slides by single starts: the fifth waits for the second, 10 s + 60 s = 70 s, not
  // for a whole new minute.
  EXPECT_EQ(window.reserve(t0 + 21s), t0 + 70s);
  EXPECT_EQ(window.reserve(t0 + 200s), t0 + 200s);
  // A caller with an older clock reading never starts before a start already given.
  EXPECT_EQ(window.reserve(t0 + 100s), t0 + 200s);
}

// The offset a request asked for, or "" when it has none. For a target without '?', `npos + 1`
// wraps to 0 and the whole target is parsed.
std::string offset_of(const RecordedRequest& r) {
  for (const auto& [k, v] : url::form_urlencoded::parse(r.target.substr(r.target.find('?') + 1))) {
    if (k == "offset") return v;
  }
  return "";
}

// One feed entry. An empty `number` leaves the "chapter" attribute out altogether, and `pages` = 0
// makes an entry the feed drops. The group id is "g" every time, so only the name tells groups
// apart. Texts go in unescaped and must not hold quotes or backslashes.
std::string chapter_json(std::string id, std::string number, std::string group, int pages = 5) {
  return fmt::format(
      R"({{"id":"{}","type":"chapter","attributes":{{{}"pages":{},"readableAt":"2024-01-01T00:00:00+00:00"}},)"
      R"("relationships":[{{"id":"g","type":"scanlation_group","attributes":{{"name":"{}"}}}}]}})",
      id, number.empty() ? "" : "\"chapter\":\"" + number + "\",", pages, group);
}

// Wraps entries as one page of a listing. `offset` and `total` are written as given, not checked
// against `items`, so a test can claim more entries than it sends.
std::string collection(const std::vector<std::string>& items, std::uint64_t offset,
                       std::uint64_t total) {
  std::string data;
  for (const auto& i : items) data += (data.empty() ? "" : ",") + i;
  return fmt::format(
      R"({{"result":"ok","response":"collection","data":[{}],"limit":100,"offset":{},"total":{}}})",
      data, offset, total);
}

class MangaDexClientTest : public ::testing::Test {
 protected:
  // Declared before `server`, which is built on it and so must be destroyed first.
  asio::io_context io;
  HttpsTestServer server{io};

  // A client pointed at the test server. Spacing is 0 by default so that tests don't wait.
  // `adjust` runs last and can override any setting made here.
  std::shared_ptr<MangaDexClient> client(std::chrono::milliseconds spacing = 0ms,
                                         std::function<void(ClientConfig&)> adjust = {}) {
    ClientConfig config;
    config.hosts.api = server.base_url() + "/api";
    config.hosts.auth = server.base_url() + "/auth";
    config.spacing = spacing;
    // The server runs on this machine and signs with its own authority, so the client has to
    // accept a loopback address and that extra certificate.
    config.http.allow_loopback = true;
    config.http.extra_ca_pem = server.ca_pem();
    if (adjust) adjust(config);
    return *build_mangadex_client(io, config);
  }

  // `start` receives the completion handler and must launch one operation with it. `T` comes first
  // because it can't be deduced: callers name it and leave `Start` to the compiler.
  template <class T, class Start>
  Result<T> run(Start start) {
    return net::testing::run_operation<Result<T>>(io, std::move(start),
                                                  std::unexpected(sources::NotFound{}));
  }
};

TEST_F(MangaDexClientTest, FeedFoldsGroupsAndFollowsPagesToTheTotal) {
  // Five entries over two pages become three chapters: c5a and c5b fold into one, and c4 is
  // dropped for having no pages.
  server.route("/api/manga/m1/feed", [](const RecordedRequest& r) {
    std::string offset = offset_of(r);
    if (offset == "0") {
      return TestAnswer{
          .body = collection({chapter_json("c5a", "5", "Alpha"), chapter_json("one", "", "Beta"),
                              chapter_json("c4", "4", "Alpha", 0)},
                             0, 150)};
    }
    return TestAnswer{
        .body = collection({chapter_json("c5b", "5", "Beta"), chapter_json("c1", "1", "Alpha")},
                           100, 150)};
  });
  auto c = client();
  auto chapters = run<std::vector<records::Chapter>>(
      [&](auto done) { fetch_mangadex_feed(c, "m1", std::move(done)); });
  ASSERT_TRUE(chapters) << sources::display(chapters.error());
  ASSERT_EQ(chapters->size(), 3u);
  EXPECT_EQ((*chapters)[0].id.text, "ch-1");
  // A numbered chapter gets its id from the number, so the uploads of both groups share "ch-5".
  // One without a number keeps its own id and sorts last.
  EXPECT_EQ((*chapters)[1].id.text, "ch-5");
  EXPECT_EQ((*chapters)[1].groups.size(), 2u);
  EXPECT_EQ((*chapters)[2].id.text, "one");
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  // The feed steps by its page size of 100 although the first page held three entries. The follows
  // list, tested next, steps by the entries received instead.
  EXPECT_EQ(offset_of(requests[1]), "100");
  // The brackets are expected as they are, not percent-encoded.
  EXPECT_NE(requests[0].target.find("translatedLanguage[]=en"), std::string::npos);
  EXPECT_NE(requests[0].target.find("includes[]=scanlation_group"), std::string::npos);
  EXPECT_EQ(requests[0].header("user-agent"), "Velpra/0.3.1");
}

// The next page starts after the entries a page held, so a short page before the end skips
// nothing; the walk stops at the total, on an empty page, or past the offset 9,900.
TEST_F(MangaDexClientTest, FollowsStepByTheEntriesEachPageHeld) {
  int status_calls = 0;
  // Only s0 has a status, and "re_reading" has to come out as `Reading`.
  server.route("/api/manga/status", [&](const RecordedRequest&) {
    ++status_calls;
    return TestAnswer{.body = R"({"result":"ok","statuses":{"s0":"re_reading"}})"};
  });
  // The route below captures these three by reference, so changing them between fetches changes
  // the server's answers.
  std::uint64_t total = 0;
  std::uint64_t short_first_page = 0;   // entries of the page at offset 0, when not 0
  // The largest value, which no offset here reaches, so by default no page is forced empty.
  std::uint64_t empty_from = ~0ull;     // offsets from here answer an empty page
  server.route("/api/user/follows/manga", [&](const RecordedRequest& r) {
    const std::uint64_t offset = std::stoull(offset_of(r));
    // The check for `offset >= total` comes first because the unsigned subtraction would wrap
    // round. With a total of 250, offset 160 gives min(100, 90) = 90 entries.
    std::uint64_t count = offset >= total ? 0 : std::min<std::uint64_t>(100, total - offset);
    if (offset == 0 && short_first_page != 0) count = short_first_page;
    if (offset >= empty_from) count = 0;
    std::vector<std::string> items;
    for (std::uint64_t k = 0; k < count; ++k) {
      // Ids continue from the offset, so an entry's id shows its place in the whole list, and a
      // skipped or repeated stretch would show in the last id.
      items.push_back(fmt::format(
          R"({{"id":"s{}","type":"manga","attributes":{{"title":{{"en":"T"}},"contentRating":"erotica"}}}})",
          offset + k));
    }
    return TestAnswer{.body = collection(items, offset, total)};
  });
  auto c = client();
  auto fetch = [&] {
    // The server keeps the requests of earlier fetches, so only those recorded from this index on
    // belong to this one.
    const std::size_t before = server.requests().size();
    auto follows = run<std::vector<FollowedSeries>>(
        [&](auto done) { fetch_mangadex_follows(c, "tok", std::move(done)); });
    std::vector<std::string> offsets;
    const auto requests = server.requests();
    for (std::size_t i = before; i < requests.size(); ++i) {
      // Leaves out the status request, which each fetch also makes.
      if (requests[i].target.find("/user/follows/manga") != std::string::npos) {
        offsets.push_back(offset_of(requests[i]));
      }
    }
    return std::pair{std::move(follows), std::move(offsets)};
  };

  // A total far out of reach, so that only the offset limit can end the walk: 100 pages of 100.
  total = 1'000'000;
  auto [all, offsets] = fetch();
  ASSERT_TRUE(all) << sources::display(all.error());
  ASSERT_EQ(all->size(), 10'000u);  // offsets 0, 100, …, 9,900
  EXPECT_EQ(offsets.size(), 100u);
  EXPECT_EQ(offsets.back(), "9900");
  EXPECT_EQ(all->front().status, FollowStatus::Reading);
  // The rating "erotica" already counts as adult.
  EXPECT_TRUE(all->front().adult);
  // The caller passes the bare token; the client adds "Bearer ".
  EXPECT_EQ(server.requests().back().header("authorization"), "Bearer tok");

  total = 250;
  short_first_page = 60;
  auto [short_page, short_offsets] = fetch();
  ASSERT_TRUE(short_page);
  EXPECT_EQ(short_page->size(), 250u);
  // 60 entries lead to offset 60, then 100 more to 160, and the last 90 reach the total of 250, so
  // no fourth request is made.
  EXPECT_EQ(short_offsets, (std::vector<std::string>{"0", "60", "160"}));
  EXPECT_EQ(short_page->back().manga.id.text, "s249");

  total = 1000;
  short_first_page = 0;
  // The total still claims 1,000, so the empty page at offset 200 is what has to stop the walk.
  empty_from = 200;
  auto [until_empty, empty_offsets] = fetch();
  ASSERT_TRUE(until_empty);
  EXPECT_EQ(until_empty->size(), 200u);
  EXPECT_EQ(empty_offsets, (std::vector<std::string>{"0", "100", "200"}));
  // The statuses are fetched once for each of the three fetches, not once per page.
  EXPECT_EQ(status_calls, 3);
}

TEST_F(MangaDexClientTest, SlowDownIsReportedAndHoldsLaterRequests) {
  // The header holds a time in Unix seconds. 0 is long past, so the slow-down is reported without
  // making the second lookup wait on the real clock.
  server.route("/api/at-home/server/c1",
               TestAnswer{.status = 429, .headers = {{"X-RateLimit-Retry-After", "0"}}});
  auto c = client();
  EXPECT_EQ(read_mangadex_health(*c).kind, 0);
  auto pages = run<std::vector<records::Page>>(
      [&](auto done) { fetch_mangadex_pages(c, "c1", std::move(done)); });
  ASSERT_FALSE(pages);
  EXPECT_EQ(sources::display(pages.error()),
            "the source asked to slow down. Try again in a moment.");
  auto health = read_mangadex_health(*c);
  EXPECT_EQ(health.kind, 2);
  EXPECT_EQ(health.count, 1u);

  server.route(
      "/api/at-home/server/c1",
      TestAnswer{
          .body =
              R"({"result":"ok","baseUrl":"https://img.example","chapter":{"hash":"h","data":[],"dataSaver":[]}})"});
  pages = run<std::vector<records::Page>>(
      [&](auto done) { fetch_mangadex_pages(c, "c1", std::move(done)); });
  ASSERT_FALSE(pages);
  // A good status with no files listed is an invalid response, not an empty chapter.
  EXPECT_EQ(sources::display(pages.error()),
            "source response was invalid: MangaDex returned no readable page files");
  // Health clears although this lookup failed too: the service answered without asking to slow
  // down, and unusable content is no sign of trouble.
  EXPECT_EQ(read_mangadex_health(*c).kind, 0);
}

TEST_F(MangaDexClientTest, ConcurrentRequestsStartSpacedApart) {
  server.route("/api/manga/m", TestAnswer{.status = 404});
  constexpr auto kGap = 60ms;
  auto c = client(kGap);
  // Taken before the first request is made, so the lower bounds checked below hold however long
  // the setup takes.
  const auto started = std::chrono::steady_clock::now();
  int done = 0;
  for (int i = 0; i < 4; ++i) {
    // These handlers refer to locals of the test, so `io` has to run until all four have finished.
    fetch_mangadex_entity(c, "m", [&](std::exception_ptr, Result<payloads::MangaEntity> r) {
      if (r) {
        ADD_FAILURE() << "a missing series was found";
      } else {
        EXPECT_EQ(sources::display(r.error()), "source item was not found");
      }
      ++done;
    });
  }
  net::testing::run_until(io, [&] { return done >= 4; }, 10s);
  ASSERT_EQ(done, 4);
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 4u);
  // The order of recording need not be the order of connecting, and the bounds below depend on the
  // latter.
  std::ranges::sort(requests, {}, &RecordedRequest::connected_at);
  // Scheduling on a loaded machine only ever delays a connection, so the i-th one can come no
  // earlier than i gaps after the requests were made; without spacing all four come at once.
  for (std::size_t i = 1; i < requests.size(); ++i) {
    EXPECT_GE(requests[i].connected_at - started, kGap * static_cast<int>(i)) << i;
  }
}

TEST_F(MangaDexClientTest, ImageServerLookupsAreLimitedPerMinuteOnTheirOwn) {
  // A virtual clock that moves only when the client waits.
  auto now = std::make_shared<std::chrono::steady_clock::time_point>();
  // The clock is held by shared pointer because the client keeps these functions, and they must
  // all see the same time.
  auto c = client(250ms, [now](ClientConfig& config) {
    config.at_home_per_minute = 2;
    config.clock.now = [now] { return *now; };
    // Moves the time by the whole delay and completes at once, so a minute's wait costs no real
    // time. It has to be replaced together with `clock.now`, or the client would wait without
    // seeing time pass.
    config.sleep = [now](std::chrono::steady_clock::duration d, std::function<void()> done) {
      *now += d;
      done();
    };
  });
  server.route(
      "/api/at-home/server/c1",
      TestAnswer{
          .body =
              R"({"result":"ok","baseUrl":"https://img.example","chapter":{"hash":"h","data":["1.png"],"dataSaver":[]}})"});
  server.route("/api/manga/m", TestAnswer{.status = 404});
  auto lookup = [&] {
    auto pages = run<std::vector<records::Page>>(
        [&](auto done) { fetch_mangadex_pages(c, "c1", std::move(done)); });
    EXPECT_TRUE(pages) << sources::display(pages.error());
  };
  const auto t0 = *now;
  lookup();
  lookup();
  EXPECT_EQ(*now - t0, 250ms);  // the spacing alone
  // Other requests are not held by the lookup's limit.
  run<payloads::MangaEntity>([&](auto done) { fetch_mangadex_entity(c, "m", std::move(done)); });
  // The lookup limit of two is already used up, yet this request waits only for the spacing, from
  // 250 to 500 ms.
  EXPECT_EQ(*now - t0, 500ms);
  lookup();
  // Spacing alone would have let it start at 750 ms.
  EXPECT_EQ(*now - t0, 60s);  // the third lookup waits a minute after the first
  // Three lookups and one series request: the limit delays a lookup but doesn't refuse it.
  EXPECT_EQ(server.requests().size(), 4u);
}

// The time MangaDex names for taking requests again is read on the client's clock: on a virtual
// one, whose wall time is far from the machine's, the hold is what the date says, capped at an
// hour.
TEST_F(MangaDexClientTest, ASlowDownHoldsUntilTheNamedTimeOnTheClientsClock) {
  struct Case {
    std::int64_t retry_in;  // seconds after the virtual wall time
    std::chrono::seconds held;
  };
  // A time now or in the past holds nothing, and two hours is cut to one.
  const Case cases[] = {{30, 30s}, {0, 0s}, {-90, 0s}, {7200, 3600s}};
  for (const auto& [retry_in, held] : cases) {
    SCOPED_TRACE(retry_in);
    const auto origin = std::chrono::sys_seconds(std::chrono::seconds(2'000'000'000));
    auto now = std::make_shared<std::chrono::steady_clock::time_point>();
    const auto t0 = *now;
    // Each case gets a new client and clock, so no hold carries over from the case before.
    auto c = client(0ms, [&](ClientConfig& config) {
      config.clock.now = [now] { return *now; };
      // Wall time is the origin plus the steady time passed. The cast is needed because the system
      // clock's unit may be coarser than the steady clock's.
      config.clock.wall_now = [now, origin, t0] {
        return origin + std::chrono::duration_cast<std::chrono::system_clock::duration>(*now - t0);
      };
      config.sleep = [now](std::chrono::steady_clock::duration d, std::function<void()> done) {
        *now += d;
        done();
      };
    });
    *now += 100s;  // both readings of the clock move together
    // The header names an absolute time: for the first case 2,000,000,000 + 100 + 30. A client
    // that had read the wall time only when it was built would hold for 130 s instead of 30.
    const auto retry_at =
        std::chrono::duration_cast<std::chrono::seconds>((origin + 100s).time_since_epoch())
            .count() +
        retry_in;
    server.route("/api/manga/m",
                 TestAnswer{.status = 429,
                            .headers = {{"X-RateLimit-Retry-After", std::to_string(retry_at)}}});
    auto slowed = run<payloads::MangaEntity>(
        [&](auto done) { fetch_mangadex_entity(c, "m", std::move(done)); });
    ASSERT_FALSE(slowed);
    EXPECT_EQ(sources::display(slowed.error()),
              "the source asked to slow down. Try again in a moment.");
    // Time moves only in `sleep` and the spacing is 0, so the difference measured below is the
    // hold alone.
    const auto asked = *now;
    server.route("/api/manga/m", TestAnswer{.status = 404});
    run<payloads::MangaEntity>([&](auto done) { fetch_mangadex_entity(c, "m", std::move(done)); });
    EXPECT_EQ(*now - asked, held);
  }
}

// Reads the file's bytes unchanged. A file that can't be opened gives an empty string, so a wrong
// name shows up as an unreadable answer rather than a file error.
std::string read_fixture(const char* name) {
  std::ifstream in(VELPRA_TESTDATA_DIR + "/payloads/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST_F(MangaDexClientTest, SeriesDetailsAndChapterLinksFromDocumentedAnswers) {
  const std::string id = "4f1c2a9e-7b3d-4c5e-9a1b-2d3e4f5a6b7c";
  server.route("/api/manga/" + id, TestAnswer{.body = read_fixture("mangadex_manga.json")});
  server.route("/api/manga/" + id + "/feed",
               TestAnswer{.body = read_fixture("mangadex_feed.json")});
  auto c = client();
  auto details = run<records::ParsedManifest>(
      [&](auto done) { fetch_series_details(c, id, std::move(done)); });
  ASSERT_TRUE(details) << sources::display(details.error());
  EXPECT_EQ(details->manga.title, "Lanterns Over Kestrel Bay");
  ASSERT_EQ(details->chapters.size(), 1u);  // the external and the unavailable one are left out
  EXPECT_EQ(details->chapters[0].id.text, "ch-1");
  EXPECT_EQ(details->chapters[0].groups.begin()->first, "Harbor Lights Scans");
  EXPECT_NE(server.requests().front().target.find("includes[]=cover_art"), std::string::npos);

  // An answer for chapter c9 in which only the relationships and the page count vary, the two
  // things that decide whether the link leads anywhere.
  auto chapter = [](std::string relationships, int pages) {
    return fmt::format(
        R"({{"result":"ok","data":{{"id":"c9","type":"chapter","attributes":{{"chapter":"9","pages":{}}},"relationships":[{}]}}}})",
        pages, relationships);
  };
  server.route("/api/chapter/c9", TestAnswer{.body = chapter(R"({"id":"m9","type":"manga"})", 3)});
  auto link = [&] {
    return run<ChapterLinkTarget>(
        [&](auto done) { fetch_chapter_link_target(c, "c9", std::move(done)); });
  };
  auto target = link();
  ASSERT_TRUE(target) << sources::display(target.error());
  EXPECT_EQ(target->series.text, "m9");
  // A link target keeps MangaDex's own chapter id, not the "ch-9" form that the feed derives from
  // the number.
  EXPECT_EQ(target->chapter.text, "c9");
  EXPECT_EQ(target->number, "9");
  server.route("/api/chapter/c9", TestAnswer{.body = chapter("", 3)});
  EXPECT_EQ(sources::display(link().error()),
            "source response was invalid: chapter has no manga relation");
  // The series relation is back, so only the page count of 0 can cause this failure.
  server.route("/api/chapter/c9", TestAnswer{.body = chapter(R"({"id":"m9","type":"manga"})", 0)});
  EXPECT_EQ(sources::display(link().error()),
            "source response was invalid: the chapter is external, unavailable, or has no pages");
}

TEST_F(MangaDexClientTest, SearchPagesByCursorWithTheAdultRatingsOnRequest) {
  server.route("/api/manga", TestAnswer{.body = read_fixture("mangadex_search.json")});
  auto c = client();
  auto page = run<SearchPage>(
      [&](auto done) { search_mangadex(c, "kestrel bay", "40", true, std::move(done)); });
  ASSERT_TRUE(page) << sources::display(page.error());
  EXPECT_EQ(page->items.size(), 2u);
  // The cursor moves on by the page size, 40 + 20, not by the two items received.
  EXPECT_EQ(page->next_cursor, "60");
  auto target = server.requests().back().target;
  EXPECT_NE(target.find("title=kestrel+bay&limit=20&offset=40"), std::string::npos) << target;
  EXPECT_NE(target.find("contentRating[]=pornographic"), std::string::npos);
  page = run<SearchPage>(
      [&](auto done) { search_mangadex(c, "x", std::nullopt, false, std::move(done)); });
  ASSERT_TRUE(page);
  // Without the adult flag the request must not name that rating at all.
  EXPECT_EQ(server.requests().back().target.find("erotica"), std::string::npos);
}

TEST_F(MangaDexClientTest, AnEmptySearchListsTheLatestUpdatesWithTheAdultFlagHonoured) {
  server.route("/api/manga", TestAnswer{.body = read_fixture("mangadex_search.json")});
  auto c = client();
  for (const bool adult : {false, true}) {
    auto page = run<SearchPage>(
        [&](auto done) { search_mangadex(c, "", std::nullopt, adult, std::move(done)); });
    ASSERT_TRUE(page) << sources::display(page.error());
    EXPECT_EQ(page->items.size(), 2u);
    const auto target = server.requests().back().target;
    EXPECT_EQ(target.find("title="), std::string::npos) << target;
    // With no title to match, the order is by latest upload. The text is matched as a whole, so
    // the order of the parameters counts too.
    EXPECT_NE(target.find("/manga?order[latestUploadedChapter]=desc&limit=20&offset=0"),
              std::string::npos)
        << target;
    // Compares two truth values, so the rating must be present with the flag and absent without
    // it.
    EXPECT_EQ(target.find("pornographic") != std::string::npos, adult) << target;
  }
}

TEST_F(MangaDexClientTest, SignInSendsTheFormAndReadsRejections) {
  int status = 401;
  std::string body;
  server.route("/auth/realms/mangadex/protocol/openid-connect/token", [&](const RecordedRequest&) {
    return TestAnswer{.status = static_cast<std::uint16_t>(status), .body = body};
  });
  auto c = client();
  // Each field has spaces around it to show which are trimmed: the user name, client id and secret
  // are, but the password is sent as typed because spaces may belong to it.
  Credentials credentials{" reader ", " pass word ", " personal-client ", " secret "};
  auto sign_in = [&] {
    return run<std::string>([&](auto done) { sign_in_mangadex(c, credentials, std::move(done)); });
  };
  auto rejected = sign_in();
  ASSERT_FALSE(rejected);
  EXPECT_EQ(sources::display(rejected.error()),
            "the source rejected the request: MangaDex didn't accept the client or the sign-in. "
            "Check them, and that the client is approved.");
  auto sent = server.requests().back();
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.body,
            "grant_type=password&username=reader&password=+pass+word+&client_id=personal-client"
            "&client_secret=secret");

  status = 200;
  // A success status with an empty token must fail here, or the caller would take "" for a working
  // sign-in.
  body = R"({"access_token":"","expires_in":900})";
  auto empty = sign_in();
  ASSERT_FALSE(empty);
  EXPECT_EQ(sources::display(empty.error()), "source response was invalid: MangaDex sent no token");
  body = R"({"access_token":"abc","expires_in":900})";
  auto token = sign_in();
  ASSERT_TRUE(token);
  EXPECT_EQ(*token, "abc");
}

}  // namespace
}  // namespace velpra::mangadex
