/*
 * Checks which route changes keep a view and which build a new one, by resolving pairs of routes
 * and comparing their nodes level by level. It also pins the page keys to exact numbers and covers
 * the reader's title.
 */
#include "app/routes/route_chain.h"

#include <gtest/gtest.h>

namespace velpra::ui {
namespace {

// A depth past the end of either chain gives false, and the short circuit keeps the index from
// reading past it.
bool same_views(const std::vector<RouteNode>& a, const std::vector<RouteNode>& b,
                std::size_t depth) {
  return depth < a.size() && depth < b.size() && a[depth].same_view(b[depth]);
}

// Neither the route nor ReaderSeries carries a chapter, so chapter1 and chapter2 come from equal
// input; the test shows that equal series give equal keys.
TEST(RouteChain, ReaderKeepsItsViewWithinOneSeries) {
  auto chapter1 = resolve_route_chain(Route::Reader{}, {"md", "series-1"});
  auto chapter2 = resolve_route_chain(Route::Reader{}, {"md", "series-1"});
  auto other = resolve_route_chain(Route::Reader{}, {"md", "series-2"});
  // Joined end to end, "md" with "series-1" and "mds" with "eries-1" both read "mdseries-1", so
  // the keys differ only if the hash marks where each id ends.
  auto shifted = resolve_route_chain(Route::Reader{}, {"mds", "eries-1"});
  // A failed ASSERT leaves the test, so the indexing below cannot touch an empty chain.
  ASSERT_EQ(chapter1.size(), 1u);
  EXPECT_EQ(chapter1[0].role, RouteNodeRole::Reader);
  ASSERT_TRUE(chapter1[0].loader_key);
  EXPECT_TRUE(same_views(chapter1, chapter2, 0));
  EXPECT_FALSE(same_views(chapter1, other, 0));
  EXPECT_FALSE(same_views(chapter1, shifted, 0));
  EXPECT_EQ(chapter1[0].series->series_id, "series-1");
}

TEST(RouteChain, PagesShareTheShellAndUnmatchedPathsGetTheirOwnView) {
  auto library = resolve_route_chain(Route::Page{PageRoute::Library}, {});
  auto history = resolve_route_chain(Route::Page{PageRoute::History}, {});
  ASSERT_EQ(library.size(), 2u);
  EXPECT_EQ(library[0].role, RouteNodeRole::Shell);
  EXPECT_FALSE(library[0].loader_key);
  EXPECT_TRUE(same_views(library, history, 0));
  EXPECT_FALSE(same_views(library, history, 1));
  EXPECT_EQ(history[1].page, PageRoute::History);

  auto a = resolve_route_chain(Route::Unmatched{"/x"}, {});
  auto b = resolve_route_chain(Route::Unmatched{"/y"}, {});
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].fixed_title, "Page not found");
  // Unmatched nodes have no loader key, so the difference must come from the path in the identity
  // key.
  EXPECT_FALSE(same_views(a, b, 0));
  EXPECT_FALSE(same_views(a, library, 0));
}

// A page's key is the FNV-1a 64 of its kind's byte followed by three zero bytes.
TEST(RouteChain, APageIsKeyedByItsKindAsFourLittleEndianBytes) {
  // The keys are literals, so changing the hash or moving an enum entry fails here: Bookmarks is
  // number 5, and another position would change the first hashed byte.
  const std::pair<PageRoute, std::uint64_t> cases[] = {
      {PageRoute::Home, 0x4d25767f9dce13f5},
      {PageRoute::Bookmarks, 0x2d401a55eec16520},
      {PageRoute::Stats, 0x0d301e6ef1629ad3},
      {PageRoute::Series, 0xad002ab9f9463bec},
  };
  for (const auto& [kind, key] : cases) {
    // Each kind is given the series, but the identity key does not include it. That is why even
    // the series page has one fixed number here.
    const auto chain = resolve_route_chain(Route::Page{kind}, {"md", "m1"});
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[1].identity_key, key) << static_cast<int>(kind);
  }
}

TEST(RouteChain, EachSeriesGetsItsOwnPageAndReaderKeysCloseEveryId) {
  const Route series_page = Route::Page{PageRoute::Series};
  auto one = resolve_route_chain(series_page, {"md", "m1"});
  auto again = resolve_route_chain(series_page, {"md", "m1"});
  auto other = resolve_route_chain(series_page, {"md", "m2"});
  ASSERT_EQ(one.size(), 2u);
  ASSERT_TRUE(one[1].loader_key);
  EXPECT_TRUE(same_views(one, again, 1));
  EXPECT_FALSE(same_views(one, other, 1));
  EXPECT_TRUE(same_views(one, other, 0)) << "the shell stays";
  // Each id is closed by its own byte, so moving a letter across the boundary is another key.
  for (const Route& route : {series_page, Route(Route::Reader{})}) {
    auto ab_c = resolve_route_chain(route, {"ab", "c"});
    auto a_bc = resolve_route_chain(route, {"a", "bc"});
    // back() is the node with the loader in both chains: the page behind the shell, or the reader
    // alone.
    EXPECT_NE(ab_c.back().loader_key, a_bc.back().loader_key);
  }
}

TEST(RouteChain, ReaderTitleNamesTheChapterWhenKnown) {
  EXPECT_EQ(reader_title("Blame!", "Ch. 3"), "Blame! \xE2\x80\x93 Ch. 3");
  EXPECT_EQ(reader_title("Blame!", std::nullopt), "Blame!");
}

}  // namespace
}  // namespace velpra::ui
