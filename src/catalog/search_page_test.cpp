/*
 * Checks search addresses and page reading together: each address built is also the base against
 * which the page's links resolve. Stored pages stand in for the sites, so nothing is fetched. The
 * last test separates the pages that may be empty from those that must be reported as changed.
 */
#include "base/testing/testdata_dir.h"
#include "src/catalog/search_page.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace velpra::catalog {
namespace {

// A file that cannot be opened yields "", since the iterator of a failed stream equals the end
// iterator. For WeebCentral that would read as an empty result, so the tests also check the item
// count or the error text.
std::string fixture(const char* name) {
  std::ifstream file(VELPRA_TESTDATA_DIR + "/catalog/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

// Gives "read" on success, so a page wrongly accepted shows up as a plain text mismatch instead of
// an access to an error that is not there.
std::string changed_text(const std::expected<CatalogResults, sources::SourceError>& read) {
  return read ? "read" : sources::display(read.error());
}

TEST(CatalogSearchPage, WeebCentralResults) {
  // The outer blanks must go while the inner one becomes "+", and page 2 must ask for offset 32.
  const auto page = *search_page_url(CatalogSite::WeebCentral, " blue harbor ", 2);
  EXPECT_EQ(page.href(),
            "https://weebcentral.com/search/data?text=blue+harbor&sort=Best+Match&order=Descending"
            "&display_mode=Full+Display&limit=32&offset=32");
  auto read = read_search_page(CatalogSite::WeebCentral, fixture("weebcentral_search.html"), page);
  ASSERT_TRUE(read) << sources::display(read.error());
  ASSERT_EQ(read->items.size(), 2u);
  const auto& blue = read->items[0];
  EXPECT_EQ(blue.id.text, "weebcentral:01J76XYCPSY3C4BNPBRY8JMCBE");
  EXPECT_EQ(blue.title, "Blue Harbor");
  EXPECT_EQ(blue.attribution.source.text, "cubari-proxy:weebcentral");
  EXPECT_EQ(blue.attribution.source_name, "WeebCentral");
  // This cover is on another host than the site: WeebCentral covers need https but not the site's
  // own host.
  EXPECT_EQ(blue.cover->href(),
            "https://temp.compsci88.com/cover/fallback/01J76XYCPSY3C4BNPBRY8JMCBE.jpg");
  const auto& tom = read->items[1];
  EXPECT_EQ(tom.title, "Tom & Jerry's Harbor");
  EXPECT_EQ(tom.attribution.original_url.href(),
            "https://weebcentral.com/series/01J76XYE6Y0XH8S4TJMPMZ8VQK");
  EXPECT_EQ(tom.cover->href(),
            "https://weebcentral.com/static/covers/01J76XYE6Y0XH8S4TJMPMZ8VQK.jpg");
  EXPECT_TRUE(read->more);
}

TEST(CatalogSearchPage, MangaKatanaResults) {
  const auto page = *search_page_url(CatalogSite::MangaKatana, "harbor", 1);
  EXPECT_EQ(page.href(), "https://mangakatana.com/page/1?search=harbor&search_by=book_name");
  auto read = read_search_page(CatalogSite::MangaKatana, fixture("mangakatana_search.html"), page);
  ASSERT_TRUE(read) << sources::display(read.error());
  ASSERT_EQ(read->items.size(), 2u);
  // Just the prefix, 12 characters long, is compared; the rest of the id is the encoded address,
  // which the series tests check.
  EXPECT_EQ(read->items[0].id.text.substr(0, 12), "mangakatana:");
  EXPECT_EQ(read->items[0].attribution.original_url.href(),
            "https://mangakatana.com/manga/blue-harbor.12345");
  EXPECT_EQ(read->items[0].cover->href(), "https://mangakatana.com/imgs/cover/blue-harbor.jpg");
  EXPECT_EQ(read->items[1].title, "Harbor & Lights");
  EXPECT_FALSE(read->items[1].cover);  // not on MangaKatana's own host
  EXPECT_TRUE(read->more);
}

TEST(CatalogSearchPage, EmptyResultsAndChangedPages) {
  const auto wc = *search_page_url(CatalogSite::WeebCentral, "x", 1);
  const auto mk = *search_page_url(CatalogSite::MangaKatana, "x", 1);
  // An empty MangaKatana page passes because it still holds the list container.
  auto empty = read_search_page(CatalogSite::MangaKatana, fixture("mangakatana_empty.html"), mk);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->items.empty());
  EXPECT_FALSE(empty->more);
  // White space alone counts as an empty fragment for WeebCentral, which has no marker to miss.
  auto nothing = read_search_page(CatalogSite::WeebCentral, " \n", wc);
  ASSERT_TRUE(nothing);
  EXPECT_TRUE(nothing->items.empty());

  // The part before the colon is added by `sources::display`; the rest is `kPageChangedText`.
  const std::string changed = "source response was invalid: the site's page has changed";
  EXPECT_EQ(changed_text(read_search_page(CatalogSite::MangaKatana,
                                          fixture("mangakatana_changed.html"), mk)),
            changed);
  EXPECT_EQ(changed_text(read_search_page(CatalogSite::WeebCentral,
                                          fixture("weebcentral_changed.html"), wc)),
            changed);
  // Results whose links no longer lead to series pages.
  EXPECT_EQ(
      changed_text(read_search_page(
          CatalogSite::MangaKatana,
          R"(<div id="book_list"><div class="item"><h3 class="title"><a href="/book/x">X</a></h3></div></div>)",
          mk)),
      changed);
}

}  // namespace
}  // namespace velpra::catalog
