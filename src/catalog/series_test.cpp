/*
 * Checks the records built from identifiers alone, with the default hosts and no page involved.
 * Accepted identifiers are followed into the id, source and address; refused ones sit right at the
 * edge of the rules.
 */
#include "src/catalog/series.h"

#include <gtest/gtest.h>

#include "src/crypto/base64.h"

namespace velpra::catalog {
namespace {

TEST(CatalogSeries, MangaKatanaSeriesFromSlug) {
  auto m = mangakatana_series("one-piece.17", "One Piece", "https://mangakatana.com/imgs/c.jpg");
  ASSERT_TRUE(m);
  // The expected token is encoded from the address with its closing slash, while the record's own
  // address below has none.
  EXPECT_EQ(m->id.text,
            "mangakatana:" + crypto::base64_encode("https://mangakatana.com/manga/one-piece.17/",
                                                   crypto::Base64Variant::StandardUnpadded));
  EXPECT_EQ(m->attribution.source.text, "cubari-proxy:mangakatana");
  EXPECT_EQ(m->attribution.source_name, "MangaKatana");
  EXPECT_EQ(m->attribution.original_url.href(), "https://mangakatana.com/manga/one-piece.17");
  EXPECT_EQ(m->title, "One Piece");
  EXPECT_EQ(m->cover->href(), "https://mangakatana.com/imgs/c.jpg");
  EXPECT_TRUE(m->description.empty());
  EXPECT_FALSE(m->format);
}

TEST(CatalogSeries, MangaKatanaRefusesBadSlugsAndForeignCovers) {
  // 200 bytes is the longest slug accepted; the loop below starts with 201. "é" fails because its
  // bytes lie outside ASCII.
  EXPECT_TRUE(mangakatana_series(std::string(200, 'a'), "t", ""));
  for (std::string slug : {std::string(201, 'a'), std::string(), std::string("a b"),
                           std::string("a/b"), std::string("é")}) {
    EXPECT_FALSE(mangakatana_series(slug, "t", "")) << slug;
  }
  // In order: another host, not https, relative, and empty. Each loses the cover but must keep the
  // series.
  for (std::string_view cover :
       {"https://cdn.example/c.jpg", "http://mangakatana.com/c.jpg", "/imgs/c.jpg", ""}) {
    auto m = mangakatana_series("s", "t", cover);
    ASSERT_TRUE(m);
    EXPECT_FALSE(m->cover) << cover;
  }
}

TEST(CatalogSeries, WeebCentralSeriesById) {
  auto m = weebcentral_series("01J76XY7E9FNDZ1DBBM6PBJPFK", "Blue", "https://cdn.example/c.webp");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->id.text, "weebcentral:01J76XY7E9FNDZ1DBBM6PBJPFK");
  EXPECT_EQ(m->attribution.source.text, "cubari-proxy:weebcentral");
  EXPECT_EQ(m->attribution.source_name, "WeebCentral");
  EXPECT_EQ(m->attribution.original_url.href(),
            "https://weebcentral.com/series/01J76XY7E9FNDZ1DBBM6PBJPFK");
  EXPECT_EQ(m->cover->href(), "https://cdn.example/c.webp");
  // The last character is cut off, leaving 25; the next line restores the length of 26 with a "-",
  // so there the character check alone refuses it.
  EXPECT_FALSE(weebcentral_series("01J76XY7E9FNDZ1DBBM6PBJPF", "x", ""));
  EXPECT_FALSE(weebcentral_series("01J76XY7E9FNDZ1DBBM6PBJPF-", "x", ""));
}

}  // namespace
}  // namespace velpra::catalog
