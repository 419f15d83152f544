/*
 * Checks the address rules directly and the requests against the fixture's loopback server. A
 * request test sets a route with a canned answer, points a client at the server, runs the
 * coroutine to its end and then looks at the result and at the requests the server recorded. This
 * lets paging, sent headers and the exact error texts be checked without a real server. The last
 * test builds its own HTTP client, because it is about an address that must not be reached.
 */
#include "src/tamsel/client.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "src/tamsel/client_async.h"
#include "src/tamsel/testing/loopback.h"

namespace velpra::tamsel {
namespace {

using net::testing::RecordedRequest;
using net::testing::TestAnswer;

// The text for a refused address is the same whichever rule the address broke.
constexpr std::string_view kAddressText =
    "enter the address of your Tamsel, like https://tamsel.example.com";

TEST(TamselAddress, IsMadeHttpsWithATrailingSlashOrRefused) {
  struct Case {
    const char* typed;
    const char* base;  // "" when refused
  } cases[] = {
      {"tamsel.example.com", "https://tamsel.example.com/"},
      {"  tamsel.example.com/sub \n", "https://tamsel.example.com/sub/"},
      {"https://tamsel.example.com:8443/a/b/", "https://tamsel.example.com:8443/a/b/"},
      {"", ""},
      {" \t ", ""},
      {"http://tamsel.example.com", ""},
      {"ftp://tamsel.example.com", ""},
      {"https://user@tamsel.example.com", ""},
      {"https://user:pw@tamsel.example.com", ""},
      {"https://tamsel.example.com/?list=1", ""},
      {"https://tamsel.example.com/#top", ""},
      {"https://", ""},
      {"tamsel example", ""},
  };
  for (const auto& c : cases) {
    auto base = parse_tamsel_address(c.typed);
    // Looks at the first character, which is the terminating zero for "", the mark of a refused
    // address.
    if (*c.base) {
      ASSERT_TRUE(base) << c.typed;
      EXPECT_EQ(base->href(), c.base);
    } else {
      // The streamed href is evaluated only if the assertion fails, which is just when `base`
      // holds a URL.
      ASSERT_FALSE(base) << c.typed << " gave " << base->href();
      EXPECT_EQ(display(base.error()), kAddressText) << c.typed;
    }
  }
}

TEST(TamselAddress, QueryPairsAreFormEncoded) {
  // The HTTP client may be null here, because tamsel_url reads nothing but the base address.
  TamselClient client{nullptr, *parse_tamsel_address("tamsel.example.com/sub"), "t"};
  // The "&" inside the value has to become %26, or the server would see a third pair begin there.
  auto address = tamsel_url(client, "providers/search",
                            {{"filter[provider]", "jikan"}, {"query", "Blue Period: 2 & more"}});
  ASSERT_TRUE(address);
  EXPECT_EQ(address->href(),
            "https://tamsel.example.com/sub/api/v1/providers/search"
            "?filter%5Bprovider%5D=jikan&query=Blue+Period%3A+2+%26+more");
  EXPECT_EQ(tamsel_url(client, "lists")->href(), "https://tamsel.example.com/sub/api/v1/lists");
}

class TamselClientTest : public testing::LoopbackTest {};

// Doubled braces are fmt's escape for single ones. The data is the inside of the array, objects
// split by commas or nothing: lists_page(2, 3, "") gives
// `{"data":[],"meta":{"current_page":2,"last_page":3}}`.
std::string lists_page(int current, int last, std::string_view data) {
  return fmt::format(R"({{"data":[{}],"meta":{{"current_page":{},"last_page":{}}}}})", data,
                     current, last);
}

TEST_F(TamselClientTest, ListsArePagedBelowTheSubPathWithTheToken) {
  server.route("/sub/api/v1/lists", [](const RecordedRequest& r) {
    // Tests the end of the target, since "per_page=100" also contains "page=1" and a plain search
    // would match the second page too. It relies on the page number being the last pair.
    if (r.target.ends_with("page=1")) {
      return TestAnswer{.body = lists_page(1, 2, R"({"id":4,"name":"Manga"},{"id":9,"name":"B"})")};
    }
    return TestAnswer{.body =
                          lists_page(2, 2, R"({"id":2,"name":"C","allowed_providers":["jikan"]})")};
  });
  auto lists = run(fetch_tamsel_lists(client("/sub")));
  ASSERT_TRUE(lists) << display(lists.error());
  // Two records from the first page and one from the second. The index checks below show that the
  // pages are joined in the order they were read.
  ASSERT_EQ(lists->size(), 3u);
  EXPECT_EQ((*lists)[0].id, 4u);
  EXPECT_EQ((*lists)[2].allowed_providers, std::vector<std::string>{"jikan"});
  EXPECT_EQ(targets(), (std::vector<std::string>{"/sub/api/v1/lists?per_page=100&page=1",
                                                 "/sub/api/v1/lists?per_page=100&page=2"}));
  const auto first = server.requests().front();
  EXPECT_EQ(first.method, "GET");
  EXPECT_EQ(first.header("authorization"), "Bearer t0k");
  EXPECT_EQ(first.header("accept"), "application/json");
  // A request without a body must not announce a content type.
  EXPECT_FALSE(first.has_header("content-type"));
}

// The answer's own numbers decide when to stop: 3 of 1 ends the listing just as 1 of 1 does. When
// the last page moves from 2 to 3 during paging, the third page is fetched as well. The server
// that keeps saying 1 of 3 is asked for pages 1, 2 and 3, and fails because it still announces
// more after page 3.
TEST_F(TamselClientTest, PagingEnds) {
  struct Case {
    const char* name;
    std::vector<std::string> pages;  // answers to page 1, 2, …
    std::size_t requests;
    // The number of records over all pages, looked at only when the case succeeds.
    std::size_t lists;
    const char* error;  // "" for success
  } cases[] = {
      {"current equals last", {lists_page(1, 1, R"({"id":1,"name":"a"})")}, 1, 1, ""},
      {"current above last", {lists_page(3, 1, R"({"id":1,"name":"a"})")}, 1, 1, ""},
      {"a page without records before the last",
       {lists_page(1, 3, R"({"id":1,"name":"a"})"), lists_page(2, 3, ""),
        lists_page(3, 3, R"({"id":3,"name":"c"})")},
       3,
       2,
       ""},
      {"a list that grows while it is paged",
       {lists_page(1, 2, R"({"id":1,"name":"a"})"), lists_page(2, 3, R"({"id":2,"name":"b"})"),
        lists_page(3, 3, R"({"id":3,"name":"c"})")},
       3,
       3,
       ""},
      {"a server that never moves on",
       std::vector<std::string>(5, lists_page(1, 3, R"({"id":1,"name":"a"})")), 3, 0,
       "Tamsel answered in a way Velpra does not understand: the list server announced further "
       "pages after page 3, which it named its last page"},
      {"meta missing",
       {R"({"data":[]})"},
       1,
       0,
       "Tamsel answered in a way Velpra does not understand: missing field `meta`"},
      {"meta doubled",
       {R"({"data":[],"meta":{"current_page":1,"last_page":2},"meta":{"current_page":1,"last_page":1}})"},
       1,
       0,
       "Tamsel answered in a way Velpra does not understand: duplicate field `meta`"},
      {"data doubled",
       {R"({"data":[{"id":1,"name":"a"}],"data":[],"meta":{"current_page":1,"last_page":1}})"},
       1,
       0,
       "Tamsel answered in a way Velpra does not understand: duplicate field `data`"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // Each case gets a sub-path of its own, so its route cannot answer for another case.
    const std::string sub = "/case" + std::to_string(i);
    std::size_t asked = 0;
    // The handler refers to `asked` and `c` of this round, so its route must not be requested
    // after the round ends.
    server.route(sub + "/api/v1/lists", [&](const RecordedRequest&) {
      // Requests beyond the prepared pages get the last one again. With one page, a second request
      // takes min(1, 0) = 0, so paging that runs on shows up as a wrong count below and not as an
      // exception from at().
      return TestAnswer{.body = c.pages.at(std::min(asked++, c.pages.size() - 1))};
    });
    auto lists = run(fetch_tamsel_lists(client(sub)));
    // Checked before the result, so it also covers the failing cases: a page that cannot be read
    // must not be followed by another request.
    EXPECT_EQ(asked, c.requests) << c.name;
    if (*c.error) {
      ASSERT_FALSE(lists) << c.name;
      EXPECT_EQ(display(lists.error()), c.error) << c.name;
    } else {
      ASSERT_TRUE(lists) << c.name << ": " << display(lists.error());
      EXPECT_EQ(lists->size(), c.lists) << c.name;
    }
  }
}

// The list id is the largest unsigned 64-bit number, which would show any detour through a signed
// or narrower type. lists_page serves here as well, because items come in the same envelope of
// data and meta.
TEST_F(TamselClientTest, ItemsAreAskedForTheProviderAndMediaType) {
  server.route(
      "/api/v1/lists/18446744073709551615/items",
      TestAnswer{.body = lists_page(
                     1, 1, R"({"id":3,"external_id":"21","status":"in_progress","progress":4})")});
  auto items = run(fetch_tamsel_items(client(), 18446744073709551615u));
  ASSERT_TRUE(items) << display(items.error());
  ASSERT_EQ(items->size(), 1u);
  EXPECT_EQ((*items)[0].external_id, "21");
  EXPECT_EQ(targets(), std::vector<std::string>{
                           "/api/v1/lists/18446744073709551615/items?filter%5Bprovider%5D=jikan"
                           "&filter%5Bmedia_type%5D=manga&per_page=100&page=1"});
}

TEST_F(TamselClientTest, StatusesBecomeErrors) {
  struct Case {
    std::uint16_t status;
    const char* text;
  } cases[] = {
      {401,
       "Tamsel did not accept the token: check it, and that it allows read:lists, read:items "
       "and write:items"},
      {403,
       "Tamsel did not accept the token: check it, and that it allows read:lists, read:items "
       "and write:items"},
      {422, "Tamsel refused the change (422 Unprocessable Entity)"},
      {429, "Tamsel asked Velpra to slow down"},
      {404, "server returned HTTP 404"},
      {500, "server returned HTTP 500"},
  };
  for (const auto& c : cases) {
    // The status doubles as the path, so one loop can set up a route for each row and the next can
    // ask for it by number.
    server.route("/api/v1/" + std::to_string(c.status), TestAnswer{.status = c.status});
  }
  auto tamsel = client();
  for (const auto& c : cases) {
    auto address = tamsel_url(tamsel, std::to_string(c.status));
    ASSERT_TRUE(address);
    // Passes a copy of the client, so the token is still there for the following rows. The body
    // "{}" is what brings in the content type checked at the end.
    auto answer = run(tamsel_request(tamsel, *address, net::HttpMethod::Patch, "{}"));
    ASSERT_FALSE(answer) << c.status;
    EXPECT_EQ(display(answer.error()), c.text) << c.status;
    // Of these rows only 404 may match. It stays a network error with its status, while 401, 403,
    // 422 and 429 become kinds of their own.
    EXPECT_EQ(is_http_status(answer.error(), 404), c.status == 404);
  }
  EXPECT_TRUE(std::holds_alternative<errors::SlowDown>(
      from_network_error({.kind = net::NetworkErrorKind::HttpStatus, .status = 429})));
  const auto sent = server.requests().front();
  EXPECT_EQ(sent.method, "PATCH");
  EXPECT_EQ(sent.header("content-type"), "application/json");
  EXPECT_EQ(sent.body, "{}");
}

TEST_F(TamselClientTest, AnAnswerThatIsNotJsonIsUnexpectedWithItsPosition) {
  server.route("/api/v1/lists", TestAnswer{.body = "{\"data\": [\n  oops]}"});
  auto lists = run(fetch_tamsel_lists(client()));
  ASSERT_FALSE(lists);
  const std::string text = display(lists.error());
  EXPECT_TRUE(text.starts_with("Tamsel answered in a way Velpra does not understand: ")) << text;
  EXPECT_TRUE(text.ends_with(" at line 2 column 3")) << text;
}

// A server on the user's own network is refused by the network policy, before any connection.
TEST_F(TamselClientTest, APrivateAddressIsRefusedByThePolicy) {
  // Built with default options and not taken from the fixture, whose client does reach a server on
  // this machine.
  auto http = net::build_http_client(io, {});
  ASSERT_TRUE(http);
  auto lists = run(fetch_tamsel_lists({*http, *parse_tamsel_address("192.168.1.20:8443"), "t"}));
  ASSERT_FALSE(lists);
  // The refusal comes through as a network error, whose text is shown without a prefix of its own.
  EXPECT_EQ(display(lists.error()), "the address 192.168.1.20 is not public");
}

}  // namespace
}  // namespace velpra::tamsel
