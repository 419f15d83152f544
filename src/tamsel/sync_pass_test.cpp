/*
 * Runs whole sync passes against a scripted HTTPS server on loopback and an in-memory database,
 * then checks the summary, the requests sent and the rows left behind. A test seeds reading
 * history, library entries, cached MyAnimeList ids or ledger rows, sets the server's routes and
 * starts the pass with the fixture's inputs. The clock is a constant and waits are recorded
 * instead of slept, so dates, ages and pauses compare exactly. Some tests run several passes over
 * one database to show what stored matches and ledger rows spare the next one. The last test
 * covers only the gathering of candidates and needs no server.
 */
#include "src/tamsel/sync_pass.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "src/mangadex/client.h"
#include "src/storage/history.h"
#include "src/storage/library.h"
#include "src/storage/list_server_ledger.h"
#include "src/tamsel/testing/loopback.h"
#include "src/testing/storage/test_database.h"
#include "base/url/form_urlencoded.h"

namespace velpra::tamsel {
namespace {

using net::testing::RecordedRequest;
using net::testing::TestAnswer;
using records::LibraryStatus;
using std::chrono::nanoseconds;
namespace db_testing = storage::testing;

constexpr std::int64_t kNow = 1'800'000'000;  // 2027-01-15 08:00 UTC
constexpr std::int64_t kDay = 24 * 60 * 60;
constexpr std::string_view kToday = "2027-01-15";
const std::string kItems = "/api/v1/lists/7/items";
const std::string kSearch = "/api/v1/providers/search";

// `data` is zero or more items already joined with commas. Page 1 of 1 makes the listing end after
// a single request, which the request counts below rely on.
std::string page(std::string_view data) {
  return fmt::format(R"({{"data":[{}],"meta":{{"current_page":1,"last_page":1}}}})", data);
}

// The fixed start date matters: an item that already has one gets updates such as {"progress":5},
// with no "started_at" in the body.
std::string item_json(std::uint64_t id, std::string_view mal, std::string_view status,
                      int progress) {
  return fmt::format(
      R"({{"id":{},"external_id":"{}","status":"{}","progress":{},"started_at":"2026-01-01"}})", id,
      mal, status, progress);
}

// An empty string gives an empty result list, the answer for a title that nothing matches.
std::string found(std::string_view candidates) {
  return fmt::format(R"({{"data":{{"results":[{}]}}}})", candidates);
}

// The query value of a recorded request.
std::string query_value(const RecordedRequest& request, std::string_view name) {
  // The parser also undoes the form encoding, so "query=Blue+Period" compares equal to "Blue
  // Period". A missing query and a missing name both give "", and the first of repeated names
  // wins.
  const auto q = request.target.find('?');
  if (q == std::string::npos) return "";
  for (auto& [key, value] : url::form_urlencoded::parse(request.target.substr(q + 1))) {
    if (key == name) return value;
  }
  return "";
}

// GoogleTest builds a new fixture for each test, so the database, waits and warnings start empty.
// Within one test they pile up over repeated sync() calls, as do the server's recorded requests.
class TamselSyncTest : public testing::LoopbackTest {
 protected:
  storage::LibraryDatabase db = db_testing::memory_database();
  std::vector<std::pair<nanoseconds, std::size_t>> waits;  // with the searches made before
  std::vector<std::string> warnings;

  // Takes the fixture as a parameter because a coroutine copies its parameters into its own frame,
  // while the captures of a lambda live only as long as the lambda. The body runs when the pass
  // awaits it, so the search count is the one at the moment of the wait.
  static asio::awaitable<void> record_wait(TamselSyncTest* test, nanoseconds duration) {
    test->waits.emplace_back(duration, test->count(kSearch));
    co_return;
  }

  // Compares the path without the query and ignores the method: for kItems, the listing and an
  // addition both count. It covers the whole test, not just the latest pass.
  std::size_t count(std::string_view path) const {
    std::size_t n = 0;
    for (const auto& request : server.requests()) n += request.path() == path;
    return n;
  }

  // With `add_since` 0, every read time used here lies after the link, so matched titles may be
  // added. The callbacks capture the fixture, so the inputs must not outlive it.
  SyncInputs inputs(std::int64_t add_since = 0) {
    mangadex::ClientConfig config;
    // MangaDex calls go to the same server under "/md", which keeps their routes apart from
    // Tamsel's.
    config.hosts.api = server.base_url() + "/md";
    config.spacing = std::chrono::milliseconds(0);
    config.http = http_config();
    SyncInputs in{.client = client(),
                  .mangadex = *mangadex::build_mangadex_client(io, config),
                  .list = 7,
                  .add_since = add_since,
                  .now = kNow};
    in.sleep = [this](nanoseconds duration) { return record_wait(this, duration); };
    in.warn = [this](const SyncWarning& w) {
      // Gives lines such as "Tamsel refused an item mal=1", which the tests compare as a whole.
      warnings.push_back(fmt::format("{} {}={}", w.message, w.field, w.value));
    };
    return in;
  }

  // For passes that should succeed: an error fails the test and comes back as an empty summary.
  // Tests that expect an error call run_tamsel_sync themselves.
  SyncSummary sync(std::int64_t add_since = 0) {
    auto summary = run(run_tamsel_sync(db, inputs(add_since)));
    if (!summary) ADD_FAILURE() << display(summary.error());
    return summary.value_or(SyncSummary{});
  }

  // A series read up to chapter `number` at `at`.
  void read(std::string_view source, std::string_view id, std::string_view title, int number,
            std::int64_t at) {
    // Chapter 12 becomes id "c12" with number "12". Only that one chapter is stored, so a pushed
    // progress of 12 comes from the chapter's number and not from a count of rows. The arguments
    // go into the SQL unescaped and must hold no single quote.
    db_testing::exec(db, fmt::format("INSERT INTO series_chapters VALUES ('{0}', '{1}', 'c{2}', "
                                     "'{2}'); INSERT INTO read_chapters VALUES ('{0}', '{1}', "
                                     "'c{2}', {3})",
                                     source, id, number, at));
    // The visit is what puts the series into the history, with `at` as its last read time. Larger
    // times are handled first by the pass.
    ASSERT_TRUE(storage::record_history_visit(db, db_testing::manga(source, id, title),
                                              records::ChapterId{fmt::format("c{}", number)}, "",
                                              at));
  }
  void keep(std::string_view source, std::string_view id, LibraryStatus status,
            std::int64_t added_at) {
    records::LibraryEntry entry;
    entry.manga = db_testing::manga(source, id, "kept");
    entry.status = status;
    entry.added_at_unix = added_at;
    ASSERT_TRUE(storage::add_to_library(db, entry));
  }
  // An empty `mal` stands for a look-up that found nothing, and `checked_at` decides how long that
  // holds. Ids that were found are used here even with a check time of 1. A second call for the
  // same series replaces the first.
  void cache(std::string_view source, std::string_view id, std::optional<std::int64_t> mal,
             std::int64_t checked_at) {
    ASSERT_TRUE(storage::upsert_mal_match(db, db_testing::key(source, id), mal, checked_at));
  }
  // Rows read id, progress, status: "1|5|reading" is id 1 pushed at chapter 5 as reading. The
  // status is NULL for a series that is not in the library.
  std::vector<std::string> ledger() {
    return db_testing::rows(db, "SELECT * FROM tamsel_pushed ORDER BY mal_id");
  }
};

TEST_F(TamselSyncTest, SearchesWaitFirstAndMatchedTitlesAreAdded) {
  read("weebcentral", "bp", "Blue Period", 12, 200);
  read("weebcentral", "fr", "Frieren", 3, 100);
  // Both searches return the exact title, but the second candidate is a light novel. It is turned
  // down, which makes Frieren the one unmatched series.
  server.route(kSearch, [](const RecordedRequest& r) {
    if (query_value(r, "query") == "Blue Period") {
      return TestAnswer{.body = found(R"({"external_id":"10","title":"Blue Period"})")};
    }
    return TestAnswer{
        .body =
            found(R"({"external_id":"11","title":"Frieren","metadata":{"format":"Light Novel"}})")};
  });
  server.route(
      "/api/v1/providers/item",
      TestAnswer{.body = R"({"data":{"item":{"title":"Blue Period","total_chapters":0}}})"});
  // One path serves two requests: GET lists the items, here none, and POST adds one.
  server.route(kItems, [](const RecordedRequest& r) {
    if (r.method == "POST") {
      return TestAnswer{.status = 201, .body = R"({"data":)" + item_json(1, "10", "x", 12) + "}"};
    }
    return TestAnswer{.body = page("")};
  });

  EXPECT_EQ(sync(), (SyncSummary{.added = 1, .updated = 0, .unmatched = 1, .incomplete = false}));
  // The second number of each pair is the count of searches already sent. 0 and then 1 show that a
  // pause comes before each search, the first included.
  EXPECT_EQ(waits,
            (std::vector<std::pair<nanoseconds, std::size_t>>{
                {std::chrono::milliseconds(1100), 0}, {std::chrono::milliseconds(1100), 1}}));
  // The order is part of the check: all searches come first, then the listing, and details are
  // fetched just for the title about to be added. Blue Period leads because it was read later, at
  // 200 against 100.
  EXPECT_EQ(targets(),
            (std::vector<std::string>{
                "/api/v1/providers/search?provider=jikan&type=manga&query=Blue+Period",
                "/api/v1/providers/search?provider=jikan&type=manga&query=Frieren",
                "/api/v1/lists/7/items?filter%5Bprovider%5D=jikan&filter%5Bmedia_type%5D=manga"
                "&per_page=100&page=1",
                "/api/v1/providers/item?provider=jikan&type=manga&external_id=10",
                "/api/v1/lists/7/items"}));
  // A total of 0 chapters is sent as a null "progress_total", while the details themselves are
  // passed on unchanged. Without a library status the item starts as "in_progress", dated by the
  // pass's clock.
  EXPECT_EQ(server.requests().back().body,
            R"({"provider":"jikan","external_id":"10","media_type":"manga","cached_data":)"
            R"({"title":"Blue Period","total_chapters":0},"status":"in_progress","progress":12,)"
            R"("progress_total":null,"started_at":"2027-01-15"})");
  // The failed match is stored too, as NULL with the time of the check, so that later passes can
  // skip the search.
  EXPECT_EQ(
      db_testing::rows(db, "SELECT * FROM mal_matches ORDER BY manga_id"),
      (std::vector<std::string>{"weebcentral|bp|10|1800000000", "weebcentral|fr|NULL|1800000000"}));
  EXPECT_EQ(ledger(), std::vector<std::string>{"10|12|NULL"});
}

TEST_F(TamselSyncTest, ALookUpThatFoundNothingIsTrustedForSevenDays) {
  read("weebcentral", "x", "Nothing Here", 1, 100);
  server.route(kSearch, TestAnswer{.body = found("")});

  // Six days old is still within the seven, so the series counts as unmatched without a search.
  // With no target left the item listing is not read either, hence no request at all.
  cache("weebcentral", "x", std::nullopt, kNow - 6 * kDay);
  EXPECT_EQ(sync(), (SyncSummary{.unmatched = 1}));
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(waits.empty());

  // Eight days old is past the limit, so the title is searched again. The result is still nothing,
  // and the stored check time moves up to kNow, which starts a new period.
  cache("weebcentral", "x", std::nullopt, kNow - 8 * kDay);
  EXPECT_EQ(sync(), (SyncSummary{.unmatched = 1}));
  EXPECT_EQ(count(kSearch), 1u);
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(db_testing::rows(db, "SELECT * FROM mal_matches"),
            std::vector<std::string>{"weebcentral|x|NULL|1800000000"});
}

// m1 has its id in the links of its MangaDex record. The look-up of m2 fails with a 500: that
// gives a warning, but no search by title in its place and no stored row, so m2 stays open for a
// later pass.
TEST_F(TamselSyncTest, MangaDexLinksGiveTheIdWithoutASearch) {
  read("mangadex", "m1", "Linked", 5, 200);
  read("mangadex", "m2", "Broken", 2, 100);
  server.route("/md/manga/m1", TestAnswer{.body = R"({"data":{"id":"m1","type":"manga",
      "attributes":{"title":{"en":"Linked"},"links":{"mal":"123"}}}})"});
  server.route("/md/manga/m2", TestAnswer{.status = 500});
  // The PATCH must go to the item's own path. One sent to the collection would get this 404 and
  // leave the summary without its update.
  server.route(kItems, [](const RecordedRequest& r) {
    if (r.method == "PATCH") return TestAnswer{.status = 404};
    return TestAnswer{.body = page(item_json(55, "123", "in_progress", 2))};
  });
  server.route(kItems + "/55", [](const RecordedRequest&) {
    return TestAnswer{.body = R"({"data":)" + item_json(55, "123", "in_progress", 5) + "}"};
  });

  EXPECT_EQ(sync(), (SyncSummary{.updated = 1}));
  EXPECT_EQ(count(kSearch), 0u);
  EXPECT_TRUE(waits.empty());
  ASSERT_EQ(warnings.size(), 1u);
  // Only the start is compared, because the rest is the text of the HTTP error.
  EXPECT_TRUE(warnings[0].starts_with("could not look up a MangaDex series' MyAnimeList id error="))
      << warnings[0];
  const auto patch = server.requests().back();
  EXPECT_EQ(patch.method, "PATCH");
  // The item already is "in_progress" and has a start date, so going from 2 to 5 chapters sends
  // the progress alone.
  EXPECT_EQ(patch.body, R"({"progress":5})");
  EXPECT_EQ(db_testing::rows(db, "SELECT * FROM mal_matches"),
            std::vector<std::string>{"mangadex|m1|123|1800000000"});
  EXPECT_EQ(ledger(), std::vector<std::string>{"123|5|NULL"});
}

// Searches and additions draw on one budget of 25 a pass. With 24 series the searches leave 1,
// which the first addition uses, and the other 23 additions wait. With 26 series the searches use
// up all 25 and nothing is pushed. Both passes end as incomplete, not as errors.
TEST_F(TamselSyncTest, TheBudgetEndsTheRunAsIncomplete) {
  struct Case {
    int series;
    std::size_t searches;
    std::uint64_t added;
  } cases[] = {
      // Budget 1 left for the first addition, which still takes place.
      {24, 24, 1},
      // The 26th series waits for the next run, and so does every push.
      {26, 25, 0},
  };
  server.route(kSearch, [](const RecordedRequest& r) {
    const std::string title = query_value(r, "query");
    // Title "S7" gets id "7", so no two series share an id and each would need its own addition.
    return TestAnswer{.body = found(fmt::format(R"({{"external_id":"{}","title":"{}"}})",
                                                title.substr(1), title))};
  });
  server.route("/api/v1/providers/item", TestAnswer{.body = R"({"data":{"item":{}}})"});
  server.route(kItems, [](const RecordedRequest& r) {
    if (r.method == "POST")
      return TestAnswer{.body = R"({"data":)" + item_json(1, "1", "x", 0) + "}"};
    return TestAnswer{.body = page("")};
  });
  for (const auto& c : cases) {
    // A new database drops the matches and ledger rows of the previous case, which would otherwise
    // save searches. The server keeps its request log, so `before` marks where this case starts.
    db = db_testing::memory_database();
    const std::size_t before = server.requests().size();
    // Falling read times, 1000, 999 and so on, fix the order in which the series are handled.
    for (int i = 0; i < c.series; ++i)
      read("weebcentral", fmt::format("s{}", i), fmt::format("S{}", i), 1, 1000 - i);
    const auto summary = sync();
    EXPECT_EQ(summary, (SyncSummary{.added = c.added, .incomplete = true})) << c.series;
    std::size_t searches = 0, posts = 0;
    const auto requests = server.requests();
    for (std::size_t i = before; i < requests.size(); ++i) {
      searches += requests[i].path() == kSearch;
      posts += requests[i].method == "POST";
    }
    EXPECT_EQ(searches, c.searches) << c.series;
    EXPECT_EQ(posts, c.added) << c.series;
    EXPECT_EQ(ledger().size(), c.added) << c.series;
  }
}

// A equals its ledger row and costs nothing. B was pushed as reading but is now completed, so it
// needs an update. C has no ledger row and was last read at 50, before the link at 100.
TEST_F(TamselSyncTest, TheLedgerKeepsUnchangedTargetsFromCostingRequests) {
  read("weebcentral", "a", "A", 5, 300);
  read("weebcentral", "b", "B", 5, 200);
  read("weebcentral", "c", "C", 9, 50);
  keep("weebcentral", "a", LibraryStatus::Reading, 1);
  keep("weebcentral", "b", LibraryStatus::Completed, 1);
  cache("weebcentral", "a", 1, 1);
  cache("weebcentral", "b", 2, 1);
  cache("weebcentral", "c", 3, 1);
  ASSERT_TRUE(storage::record_tamsel_push(db, 1, 5, LibraryStatus::Reading));
  ASSERT_TRUE(storage::record_tamsel_push(db, 2, 5, LibraryStatus::Reading));
  // Of two items of one id the later counts.
  server.route(kItems, TestAnswer{.body = page(item_json(40, "2", "completed", 5) + "," +
                                               item_json(42, "2", "in_progress", 5))});
  server.route(kItems + "/42",
               TestAnswer{.body = R"({"data":)" + item_json(42, "2", "completed", 5) + "}"});

  // C was last read before the link was made: it is recorded, never added.
  EXPECT_EQ(sync(100), (SyncSummary{.updated = 1}));
  // One listing and one update. The update goes to item 42, since item 40 of the same id is
  // already completed and would have needed none.
  EXPECT_EQ(server.requests().size(), 2u);
  // The progress is 5 on both sides and is left out. Moving to completed adds today as the finish
  // date.
  EXPECT_EQ(server.requests().back().body,
            fmt::format(R"({{"status":"completed","finished_at":"{}"}})", kToday));
  EXPECT_EQ(ledger(), (std::vector<std::string>{"1|5|reading", "2|5|completed", "3|9|NULL"}));

  // All three targets now equal their ledger rows, C's included, so the second pass does not even
  // read the listing and the count stays at 2.
  EXPECT_EQ(sync(100), SyncSummary{});
  EXPECT_EQ(server.requests().size(), 2u);
}

// The item has the 10 chapters the series has; reading on past them changes nothing there, and
// the ledger keeps the 15 read so that later runs do not ask again.
TEST_F(TamselSyncTest, TheLedgerKeepsTheProgressBeforeItIsClampedToTheItemsTotal) {
  // 15 clamped to the total of 10 equals the item's progress, so there is nothing to send. Were 10
  // recorded, the next pass would compare 15 with 10, see a change and read the listing again.
  read("weebcentral", "a", "A", 15, 300);
  cache("weebcentral", "a", 1, 1);
  server.route(kItems, TestAnswer{.body = page(R"({"id":41,"external_id":"1","status":)"
                                               R"("in_progress","progress":10,"progress_total":10})")});

  EXPECT_EQ(sync(), SyncSummary{});
  EXPECT_EQ(server.requests().size(), 1u) << "the items are read, nothing is sent";
  EXPECT_EQ(ledger(), std::vector<std::string>{"1|15|NULL"});
  EXPECT_EQ(sync(), SyncSummary{});
  EXPECT_EQ(server.requests().size(), 1u);
}

// Id 1 has an item whose update gets a 404, id 2 is updated, and id 3 has no item, so its addition
// gets a 422. Neither refusal stops the pass.
TEST_F(TamselSyncTest, RefusedPushesAreLoggedAndRecordedAndTheRunGoesOn) {
  read("weebcentral", "a", "A", 4, 400);
  read("weebcentral", "b", "B", 5, 300);
  // A second series cached under id 2. Its 8 chapters win over the 5 of "b", and the pair makes
  // one push.
  read("weebcentral", "b2", "B again", 8, 250);
  read("weebcentral", "c", "C", 2, 200);
  cache("weebcentral", "a", 1, 1);
  cache("weebcentral", "b", 2, 1);
  cache("weebcentral", "b2", 2, 1);
  cache("weebcentral", "c", 3, 1);
  server.route(kItems, [](const RecordedRequest& r) {
    if (r.method == "POST") return TestAnswer{.status = 422};
    return TestAnswer{.body = page(item_json(41, "1", "in_progress", 1) + "," +
                                   item_json(42, "2", "in_progress", 1))};
  });
  server.route(kItems + "/41", TestAnswer{.status = 404});
  server.route(kItems + "/42",
               TestAnswer{.body = R"({"data":)" + item_json(42, "2", "x", 8) + "}"});
  // An empty object is enough as details, so the addition gets as far as the POST.
  server.route("/api/v1/providers/item", TestAnswer{.body = R"({"data":{"item":{}}})"});

  EXPECT_EQ(sync(), (SyncSummary{.updated = 1}));
  EXPECT_EQ(warnings, (std::vector<std::string>{"Tamsel refused an item mal=1",
                                                "Tamsel refused an item mal=3"}));
  // Two groups of one id push the larger progress.
  EXPECT_EQ(server.requests()[2].body, R"({"progress":8})");
  // The refused pushes for 1 and 3 are recorded like the accepted one, so they are not sent again
  // until their target changes.
  EXPECT_EQ(ledger(), (std::vector<std::string>{"1|4|NULL", "2|8|NULL", "3|2|NULL"}));
}

// B's search gets the 429, so C is not searched at all. A has a cached id and is still pushed, and
// the pass reports itself incomplete.
TEST_F(TamselSyncTest, SlowDownStopsTheSearchesButWhatWasFoundIsPushed) {
  read("weebcentral", "a", "A", 4, 400);
  read("weebcentral", "b", "B", 5, 300);
  read("weebcentral", "c", "C", 6, 200);
  cache("weebcentral", "a", 1, 1);
  server.route(kSearch, TestAnswer{.status = 429});
  server.route(kItems, TestAnswer{.body = page(item_json(41, "1", "in_progress", 1))});
  server.route(kItems + "/41",
               TestAnswer{.body = R"({"data":)" + item_json(41, "1", "x", 4) + "}"});

  EXPECT_EQ(sync(), (SyncSummary{.updated = 1, .incomplete = true}));
  EXPECT_EQ(count(kSearch), 1u);
  EXPECT_EQ(ledger(), std::vector<std::string>{"1|4|NULL"});
  // A 429 says nothing about the title. A NULL row would pass for "nothing found" and hold back
  // the search for seven days.
  EXPECT_TRUE(db_testing::rows(db, "SELECT * FROM mal_matches WHERE mal_id IS NULL").empty());
}

// Unlike a 429, a 500 only skips this one title: the pass counts as complete, and the series is
// not counted as unmatched. No match row is stored, so the second pass searches again.
TEST_F(TamselSyncTest, AFailedSearchIsLoggedAndTriedAgainNextRun) {
  read("weebcentral", "a", "A", 4, 400);
  server.route(kSearch, TestAnswer{.status = 500});

  EXPECT_EQ(sync(), SyncSummary{});
  EXPECT_EQ(warnings,
            std::vector<std::string>{"Tamsel could not search MyAnimeList error=server returned "
                                     "HTTP 500"});
  EXPECT_TRUE(db_testing::rows(db, "SELECT * FROM mal_matches").empty());
  EXPECT_EQ(sync(), SyncSummary{});
  EXPECT_EQ(count(kSearch), 2u);
}

// Nothing may enter the ledger here, or the next pass would take the push as done. The empty
// ledger also lets the second case start from the same state without a new database.
TEST_F(TamselSyncTest, SlowDownOnAPushEndsTheRunWithoutRecordingIt) {
  read("weebcentral", "a", "A", 4, 400);
  read("weebcentral", "b", "B", 5, 300);
  cache("weebcentral", "a", 1, 1);
  cache("weebcentral", "b", 2, 1);
  const std::string items = page(item_json(41, "1", "in_progress", 1) + "," +
                                 item_json(42, "2", "in_progress", 1));
  struct Case {
    const char* name;
    std::uint16_t listing;  // the status of the item listing
    // Not reached in the first case, where the pass already ends at the listing.
    std::uint16_t first_push;
  } cases[] = {
      {"the item listing", 429, 200},
      {"the first update", 200, 429},
  };
  for (const Case& c : cases) {
    server.route(kItems, TestAnswer{.status = c.listing, .body = items});
    server.route(kItems + "/41", TestAnswer{.status = c.first_push});
    EXPECT_EQ(sync(), (SyncSummary{.incomplete = true})) << c.name;
    EXPECT_EQ(count(kItems + "/42"), 0u) << c.name;
    EXPECT_TRUE(ledger().empty()) << c.name;
  }
}

// A has an item and is updated first, then B has to be added and its details are a string instead
// of an object. A's row survives the error because a push is recorded before the next one begins.
TEST_F(TamselSyncTest, AnEntryWithoutDetailsEndsTheRunKeepingWhatWasPushed) {
  read("weebcentral", "a", "A", 4, 400);
  read("weebcentral", "b", "B", 5, 300);
  cache("weebcentral", "a", 1, 1);
  cache("weebcentral", "b", 2, 1);
  server.route(kItems, [](const RecordedRequest& r) {
    if (r.method == "POST") ADD_FAILURE() << "an item was added without details";
    return TestAnswer{.body = page(item_json(41, "1", "in_progress", 1))};
  });
  server.route(kItems + "/41",
               TestAnswer{.body = R"({"data":)" + item_json(41, "1", "x", 4) + "}"});
  server.route("/api/v1/providers/item", TestAnswer{.body = R"({"data":{"item":"x"}})"});

  auto summary = run(run_tamsel_sync(db, inputs()));
  ASSERT_FALSE(summary);
  EXPECT_EQ(display(summary.error()),
            "Tamsel answered in a way Velpra does not understand: the item has no details");
  EXPECT_EQ(ledger(), std::vector<std::string>{"1|4|NULL"});
}

// A 401 would meet every further request as well, so it comes back as an error, unlike the 429 and
// 500 above.
TEST_F(TamselSyncTest, ARefusedTokenEndsTheRun) {
  read("weebcentral", "a", "A", 4, 400);
  server.route(kSearch, TestAnswer{.status = 401});
  auto summary = run(run_tamsel_sync(db, inputs()));
  ASSERT_FALSE(summary);
  EXPECT_TRUE(std::holds_alternative<errors::Token>(summary.error()));
}

TEST(TamselGathering, HistoryFirstThenTheLibrary) {
  auto db = db_testing::memory_database();
  // Links "md", "cb" and "wc" as copies of one title, with "md" preferred.
  db_testing::seed_three_copy_title(db);
  ASSERT_TRUE(storage::record_history_visit(db, db_testing::manga("weebcentral", "wc", "W"),
                                            records::ChapterId{"w-2"}, "", 50));
  ASSERT_TRUE(storage::record_history_visit(db, db_testing::manga("loose", "l", "L"),
                                            records::ChapterId{"x"}, "", 80));
  // All three are kept in the library, but "md" belongs to the title already visited through "wc".
  for (auto [source, id, added] : {std::tuple{"mangadex", "md", 10}, std::tuple{"other", "o", 20},
                                   std::tuple{"late", "z", 30}}) {
    records::LibraryEntry entry;
    entry.manga = db_testing::manga(source, id);
    entry.status = LibraryStatus::OnHold;
    entry.added_at_unix = added;
    ASSERT_TRUE(storage::add_to_library(db, entry));
  }
  auto groups = gather_tamsel_candidates(db);
  ASSERT_TRUE(groups) << storage::display(groups.error());
  std::vector<std::pair<std::string, std::int64_t>> order;
  for (const auto& g : *groups) order.emplace_back(g.manga.id.text, g.at);
  // The linked title appears once, as "md", with the time 50 of the visit to its "wc" copy and not
  // its library time 10. The titles known only from the library follow, the latest added first:
  // 30, then 20.
  EXPECT_EQ(order, (std::vector<std::pair<std::string, std::int64_t>>{
                       {"l", 80}, {"md", 50}, {"z", 30}, {"o", 20}}));
  // The status comes from the library entry of "md" although the visit was to "wc". "l" is in no
  // library and has none.
  EXPECT_EQ((*groups)[1].status, LibraryStatus::OnHold);
  EXPECT_EQ((*groups)[0].status, std::nullopt);
}

}  // namespace
}  // namespace velpra::tamsel
