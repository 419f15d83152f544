/*
 * Checks how paths read as routes, how queries read as records, and how both are written back. The
 * first three tests run tables of cases, each traced by its input so that a failure names the row;
 * the last builds whole locations and reads their queries back. Parsing and writing are checked
 * against each other: what a builder emits must give the same record again. No window or router is
 * started, so the tests share no state and can run in any order.
 */
#include "app/routes/route_query.h"

#include <gtest/gtest.h>

#include "framework/app/test_app.h"
#include "ui-library/router/router.h"
#include "ui-library/router/search_params.h"
#include "ui-library/use/effect.h"
#include "ui-library/use/signal.h"

namespace velpra::ui {
namespace {

// Returns what `write_route_path` puts into its out parameter, so that a case can compare it in
// one expression.
std::string written_path(const Route& route) {
  std::string out;
  write_route_path(route, out);
  return out;
}

// Each row goes both ways, and `written` may differ from `path`: a trailing or doubled slash is
// lost, so "/library/" comes back as "/library", and the home page comes back as an empty string.
// Matching is case-sensitive, and a known page with a further segment is unmatched.
TEST(RoutePaths, PathsReadAsRoutesAndWriteBack) {
  struct Case {
    std::string_view path;
    Route route;
    std::string_view written;
  };
  const Case cases[] = {
      {"/", Route::Page{PageRoute::Home}, ""},
      {"", Route::Page{PageRoute::Home}, ""},
      {"/library/", Route::Page{PageRoute::Library}, "/library"},
      {"//library", Route::Page{PageRoute::Library}, "/library"},
      {"/series", Route::Page{PageRoute::Series}, "/series"},
      {"/read", Route::Reader{}, "/read"},
      {"/Library", Route::Unmatched{"/Library"}, "/Library"},
      // The home page is only the root.
      {"/home", Route::Unmatched{"/home"}, "/home"},
      {"/read/extra", Route::Unmatched{"/read/extra"}, "/read/extra"},
      {"/library/x", Route::Unmatched{"/library/x"}, "/library/x"},
      // Decoded when read, encoded again when written.
      {"/a%20b//c", Route::Unmatched{"/a b/c"}, "/a%20b/c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const Route route = route_from_path(c.path);
    EXPECT_EQ(route, c.route);
    EXPECT_EQ(written_path(route), c.written);
  }
}

// The query is decoded before the number is read: "%2B7" becomes "+7" and "+7" becomes " 7", and
// both give 7. 4294967295 is the largest 32-bit value; one more is absent, not clamped. Among
// repeated pages the last decides even if it does not read: "page=3&page=x" gives no page, not 3.
TEST(RouteQueries, ReaderRecordReadsEachFieldOnItsOwn) {
  struct Case {
    std::string_view query;
    ReaderQuery expected;
  };
  // Fixes the three texts, so that a row shows only the group and page it is about.
  const auto reader = [](std::optional<std::string> group, std::optional<std::uint32_t> page) {
    return ReaderQuery{
        .source = "md", .manga = "m1", .chapter = "c9", .group = group, .page = page};
  };
  const Case cases[] = {
      {"source=md&manga=m1&chapter=c9&page=%2B7", reader(std::nullopt, 7)},
      {"source=md&manga=m1&chapter=c9&page=+7", reader(std::nullopt, 7)},  // "+" is a blank
      {"source=md&manga=m1&chapter=c9&page=%207", reader(std::nullopt, 7)},
      {"source=md&manga=m1&chapter=c9&page=0", reader(std::nullopt, 0)},
      {"source=md&manga=m1&chapter=c9&page=4294967295", reader(std::nullopt, 4294967295u)},
      // A page that does not read is absent; the other fields keep their values.
      {"page=-1&source=md&manga=m1&chapter=c9", reader(std::nullopt, std::nullopt)},
      {"source=md&page=7a&manga=m1&chapter=c9", reader(std::nullopt, std::nullopt)},
      {"source=md&manga=m1&chapter=c9&page=4294967296", reader(std::nullopt, std::nullopt)},
      {"source=md&manga=m1&chapter=c9&page=+++", reader(std::nullopt, std::nullopt)},
      {"source=md&manga=m1&chapter=c9&page=%2B", reader(std::nullopt, std::nullopt)},
      {"source=md&manga=m1&chapter=c9&page=", reader(std::nullopt, std::nullopt)},
      {"source=md&manga=m1&chapter=c9&group=", reader(std::nullopt, std::nullopt)},
      {"source=md&manga=m1&chapter=c9&group=Team+A&page=2", reader("Team A", 2)},
      // A repeated parameter: the last one wins.
      {"source=other&manga=m1&chapter=c9&source=md&page=3&page=x",
       reader(std::nullopt, std::nullopt)},
      {"source=other&manga=m1&chapter=c9&source=md", reader(std::nullopt, std::nullopt)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(parse_reader_query(vorl::router::parse_search_params(c.query)), c.expected);
  }
  EXPECT_EQ(parse_search_query(vorl::router::parse_search_params("q=a&q=b")).q, "b");
  // The order in the query does not matter, and the foreign `x` is ignored.
  EXPECT_EQ(parse_series_query(vorl::router::parse_search_params("manga=x&source=s&x=1")),
            (SeriesQuery{.source = "s", .manga = "x"}));
}

// Own parameters come out in the record's order, whatever order they came in:
// "manga=m&z=0&source=s" becomes "z=0&source=s&manga=m". A page of 0 stays, being a value, while
// an empty group reads as absent and goes. The library route owns no parameters, so even `q` and
// an unreadable `page` pass through it.
TEST(RouteQueries, RewritingKeepsForeignParametersFirst) {
  struct Case {
    Route route;
    std::string_view query;
    std::string_view rewritten;
  };
  const Case cases[] = {
      {Route::Reader{}, "page=abc&source=mangadex&x=1", "x=1&source=mangadex"},
      {Route::Reader{}, "page=0&group=&chapter=c&x=1", "x=1&chapter=c&page=0"},
      {Route::Reader{}, "x=1&y=2", "x=1&y=2"},
      {Route::Page{PageRoute::Explore}, "q=&x=1&q=one+piece", "x=1&q=one+piece"},
      {Route::Page{PageRoute::Series}, "manga=m&z=0&source=s", "z=0&source=s&manga=m"},
      {Route::Page{PageRoute::Library}, "q=1&page=x", "q=1&page=x"},
      {Route::Unmatched{"/x"}, "source=&b=2", "source=&b=2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    // Not const: the rewrite happens in place.
    auto params = vorl::router::parse_search_params(c.query);
    normalize_route_query(c.route, params);
    EXPECT_EQ(vorl::router::encode_search_params(params), c.rewritten);
  }
}

TEST(RouteQueries, ChapterAndSeriesLocations) {
  EXPECT_EQ(vorl::router::fmt_location(reader_route_path("mangadex", "m1", "c9", 3)),
            "/read?source=mangadex&manga=m1&chapter=c9&page=3");
  // An unescaped "&" in the chapter would end the value at "c" and start a new parameter "d".
  EXPECT_EQ(vorl::router::fmt_location(reader_route_path("local", "a b", "c&d", 0)),
            "/read?source=local&manga=a+b&chapter=c%26d&page=0");
  // With nothing to write the query is empty, but the path still opens the reader.
  const auto empty = reader_route_path("", "", "", std::nullopt);
  EXPECT_EQ(empty.path, "/read");
  EXPECT_EQ(empty.query, "");
  EXPECT_EQ(empty.fragment, "");
  EXPECT_EQ(vorl::router::fmt_location(series_route_path("mangadex", "m1")),
            "/series?source=mangadex&manga=m1");
  // What a builder writes reads back to the same record.
  const auto written = reader_route_path("md", "m", "c", 0);
  EXPECT_EQ(route_from_path(written.path), Route{Route::Reader{}});
  EXPECT_EQ(parse_reader_query(vorl::router::parse_search_params(written.query)),
            (ReaderQuery{.source = "md", .manga = "m", .chapter = "c", .group = {}, .page = 0}));

  // Empty ids are left out; reserved and non-ASCII bytes are escaped and read back unchanged.
  EXPECT_EQ(vorl::router::fmt_location(series_route_path("local", "")), "/series?source=local");
  EXPECT_EQ(vorl::router::fmt_location(reader_route_path("md", "m", "", std::nullopt)),
            "/read?source=md&manga=m");
  // Holds a delimiter of each kind, a blank and a two-byte UTF-8 letter. The "&" also ends the hex
  // escape: a "d" straight after \xA9 would be read as a further hex digit.
  const std::string odd = "a=b/c \xC3\xA9&d";
  const auto series = series_route_path("local", odd);
  EXPECT_EQ(series.query.find(' '), std::string::npos);
  EXPECT_EQ(parse_series_query(vorl::router::parse_search_params(series.query)).manga, odd);
  // The same text in all three fields shows that each of them is escaped, not just the first.
  const auto reader = reader_route_path(odd, odd, odd, std::nullopt);
  EXPECT_EQ(parse_reader_query(vorl::router::parse_search_params(reader.query)),
            (ReaderQuery{.source = odd, .manga = odd, .chapter = odd, .group = {}, .page = {}}));
}

}  // namespace
}  // namespace velpra::ui
