// Chapter links against a loopback HTTPS server standing in for MangaDex's API.
#include "app/links/chapter_link.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "framework/async/channel.h"
#include "framework/io/asio_bridge.h"
#include "framework/io/io_runtime.h"
#include "src/net/testing/https_test_server.h"
#include "ui-library/router/search_params.h"

namespace velpra::ui::links {
namespace {

using net::testing::HttpsTestServer;
using net::testing::TestAnswer;

// Has the canonical id shape, 36 characters in hyphenated groups of 8-4-4-4-12. The server routes,
// the faked answers and the expected references share it, so changing its shape breaks the id
// check in the tests that need a request to go out.
constexpr std::string_view kChapter = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";

// Both text arguments go into the JSON unescaped. `number_field` stands directly before "pages",
// so it must be empty or end with a comma, and empty `relationships` gives an empty array. Doubled
// braces are literal ones for fmt.
std::string chapter_answer(std::string_view number_field, std::string_view relationships,
                           int pages = 12) {
  return fmt::format(
      R"({{"result":"ok","data":{{"id":"{}","type":"chapter","attributes":{{{}"pages":{}}},)"
      R"("relationships":[{}]}}}})",
      kChapter, number_field, pages, relationships);
}

constexpr std::string_view kSeriesRelation = R"({"id":"m-77","type":"manga"})";

class ChapterLinkTest : public ::testing::Test {
 protected:
  // The server member already runs when this is called, so its address and certificate can go into
  // the client's configuration. The client trusts that certificate only through `extra_ca_pem`.
  void SetUp() override {
    mangadex::ClientConfig config;
    config.hosts.api = server.base_url() + "/api";
    config.spacing = std::chrono::milliseconds(0);
    config.http.allow_loopback = true;
    config.http.extra_ca_pem = server.ca_pem();
    auto stack = std::make_shared<sources::NetworkStack>();
    stack->io = &fw::io::io_context();
    stack->mangadex = *mangadex::build_mangadex_client(fw::io::io_context(), config);
    stack_ = std::move(stack);
  }

  // The fetch is detached and lets go of the client on an I/O thread after its answer is out;
  // the client must be ours alone again before it and the server go.
  void TearDown() override {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Both counts are watched because a fetch may hold the whole stack or just the client inside
    // it. A count of 1 is the fixture's own pointer, or the stack's own pointer to its client.
    while (stack_.use_count() > 1 || stack_->mangadex.use_count() > 1) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "a link fetch kept the client";
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  start::Services services() { return start::Services{.network = stack_}; }

  // Blocks the test thread until the route task ends. The outer value only says that the task
  // finished; the returned route holds either a location or an error text. EXPECT is used because
  // ASSERT needs a function that returns void.
  LinkRoute resolve(std::string id) {
    auto outcome = fw::io::io_runtime()->block_on(resolve_link_route(services(), std::move(id)));
    EXPECT_TRUE(outcome.has_value());
    return *std::move(outcome);
  }

  // Declared before `stack_`, so it is destroyed after it: members go in reverse order, and the
  // client never outlives the server it talks to.
  HttpsTestServer server{fw::io::io_context()};
  std::shared_ptr<sources::NetworkStack> stack_;
};

TEST(ChapterLinkId, OnlyMangaDexIdsPass) {
  struct Case {
    std::string_view id;
    bool valid;
  };
  // The last five texts have the right length of 36 and fail on their characters alone, so a check
  // of the length is not enough.
  const Case cases[] = {
      {kChapter, true},
      {"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0", true},
      {"", false},
      {"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f", false},    // 35
      {"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f00", false},  // 37
      {"0f1e2d3c-4b5a-6978-8796/a5b4c3d2e1f0", false},
      {"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e/..", false},
      {"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f?", false},
      {"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1fg", false},
      {"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e%2f", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_mangadex_chapter_id(c.id), c.valid) << c.id;
}

TEST(ChapterLinkReference, ANumberIsKeptAsWrittenElseTheId) {
  struct Case {
    std::string_view number;
    std::string_view reference;
  };
  // The whole text must read as a number: "12a" and " 12" fall back to the id, while "1e2" passes
  // as an exponent. A number is never reformatted, so "12.50" keeps its last zero.
  const Case cases[] = {
      {"12", "ch-12"},   {"12.50", "ch-12.50"}, {"+3", "ch-+3"},   {"-1", "ch--1"},
      {"0", "ch-0"},     {"Oneshot", "cid"},    {"", "cid"},       {"12a", "cid"},
      {"+-3", "cid"},    {"+", "cid"},          {" 12", "cid"},    {"1e2", "ch-1e2"},
  };
  for (const auto& c : cases) EXPECT_EQ(chapter_reference(c.number, "cid"), c.reference) << c.number;
}

TEST_F(ChapterLinkTest, AChapterLeadsToTheReaderWithNoPage) {
  struct Case {
    std::string number_field;
    std::string chapter;
  };
  // The third answer has no chapter number, so the link refers to the chapter by its id, without
  // the "ch-" prefix.
  const Case cases[] = {
      {R"("chapter":"12",)", "ch-12"},
      {R"("chapter":"12.50",)", "ch-12.50"},
      {"", std::string(kChapter)},
  };
  for (const auto& c : cases) {
    // Each turn sets this route's answer before it asks, so the same address serves all the cases.
    server.route("/api/chapter/" + std::string(kChapter),
                 TestAnswer{.body = chapter_answer(c.number_field, kSeriesRelation)});
    const auto route = resolve(std::string(kChapter));
    ASSERT_TRUE(route) << route.error();
    EXPECT_EQ(route->path, "/read");
    EXPECT_EQ(route->fragment, "");
    // The query is compared as a full parameter list, so an extra "page" would fail the test as
    // surely as a wrong value.
    const vorl::router::SearchParams expected{
        {"source", "mangadex"}, {"manga", "m-77"}, {"chapter", c.chapter}};
    EXPECT_EQ(vorl::router::parse_search_params(route->query), expected) << route->query;
  }
}

TEST_F(ChapterLinkTest, FailuresComeBackAsTheirTexts) {
  const std::string path = "/api/chapter/" + std::string(kChapter);
  struct Case {
    TestAnswer answer;
    std::string error;
  };
  // The first case leaves the relationships empty and the second has 0 pages. The third keeps the
  // default 12 pages, which shows that an external address alone is enough to refuse the chapter.
  const Case cases[] = {
      {{.body = chapter_answer(R"("chapter":"1",)", "")}, "chapter has no manga relation"},
      {{.body = chapter_answer(R"("chapter":"1",)", kSeriesRelation, 0)},
       "the chapter is external, unavailable, or has no pages"},
      {{.body = chapter_answer(R"("externalUrl":"https://example.org/c","chapter":"1",)",
                               kSeriesRelation)},
       "the chapter is external, unavailable, or has no pages"},
  };
  for (const auto& c : cases) {
    server.route(path, c.answer);
    const auto route = resolve(std::string(kChapter));
    ASSERT_FALSE(route);
    EXPECT_EQ(route.error(), c.error);
  }
  // An id MangaDex does not know: the client's own text.
  const std::string unknown = "00000000-0000-0000-0000-000000000000";
  // The unknown id is well formed, so it passes the id check and the request really reaches the
  // server, which answers 404.
  server.route("/api/chapter/" + unknown,
               TestAnswer{.status = 404, .body = R"({"result":"error","errors":[]})"});
  const auto route = resolve(unknown);
  ASSERT_FALSE(route);
  EXPECT_EQ(route.error(), sources::display(sources::NotFound{})) << route.error();
}

TEST_F(ChapterLinkTest, AnIdThatIsNoMangaDexIdAsksNothing) {
  // The third text starts with a complete, valid id, so checking only the beginning would let it
  // through.
  for (const std::string id : {"../../auth/token", "0f1e2d3c-4b5a-6978-8796-a5b4c3d/../x1",
                               "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0/..", ""}) {
    const auto route = resolve(id);
    ASSERT_FALSE(route) << id;
    EXPECT_EQ(route.error(), "the chapter is not valid");
  }
  // The error text alone would not show when the check ran. An empty request list proves that the
  // id was refused before anything was sent.
  EXPECT_TRUE(server.requests().empty());
}

TEST(ChapterLinkTask, AThrowingFetchIsABackgroundFailure) {
  // The `co_return` is never reached, but it makes the lambda a coroutine. The exception is
  // therefore raised inside the task that `resolve_fetched_link` awaits, not out of the call
  // `throwing()`.
  auto throwing = []() -> fw::Task<mangadex::Result<mangadex::ChapterLinkTarget>> {
    throw std::runtime_error("socket exploded");
    co_return std::unexpected(sources::NotFound{});
  };
  auto outcome = fw::io::io_runtime()->block_on(resolve_fetched_link(throwing()));
  // The outer value shows that the awaiting task ended normally although the fetch threw; the
  // failure sits in the inner result as text.
  ASSERT_TRUE(outcome.has_value());
  ASSERT_FALSE(*outcome);
  EXPECT_EQ(outcome->error(), "background task failed: task panicked: socket exploded");
}

// Three one-shot channels fix the order: the fetch says it has started, waits for its release,
// then says it has finished. The caller is dropped between the first two steps.
TEST(ChapterLinkTask, ACallerThatStopsWaitingLeavesTheFetchToFinish) {
  auto [started_tx, started_rx] = fw::oneshot<bool>();
  auto [release_tx, release_rx] = fw::oneshot<bool>();
  auto [finished_tx, finished_rx] = fw::oneshot<bool>();
  // The channel ends are parameters, not captures, so they move into the coroutine's own frame and
  // live as long as the fetch does.
  auto fetch = [](fw::OneshotSender<bool> started, fw::OneshotReceiver<bool> release,
                  fw::OneshotSender<bool> finished)
      -> fw::Task<mangadex::Result<mangadex::ChapterLinkTarget>> {
    started.send(true);
    co_await std::move(release);
    finished.send(true);
    co_return mangadex::ChapterLinkTarget{{"m"}, {"c"}, "1"};
  };
  {
    auto waiting = fw::io::run_on_io(resolve_fetched_link(
        fetch(std::move(started_tx), std::move(release_rx), std::move(finished_tx))));
    // Without this wait the caller could be dropped before the fetch had begun, and the test would
    // not cover a fetch left halfway.
    ASSERT_EQ(started_rx.recv_blocking(std::chrono::seconds(10)), true);
  }  // the caller is gone while the fetch waits
  release_tx.send(true);
  // The fetch can send this only after its release, which comes after the caller is gone. Had
  // dropping the caller cancelled the fetch, no `true` would arrive here.
  EXPECT_EQ(finished_rx.recv_blocking(std::chrono::seconds(10)), true);
}

}  // namespace
}  // namespace velpra::ui::links
