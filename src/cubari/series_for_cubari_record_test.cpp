/*
 * Checks the mapping between Cubari series records and library series in both directions. Records
 * are built from a few strings, resolved, and flattened to four texts, so that each rule shows up
 * in a plain comparison. The reverse direction starts from library series that hold just a source
 * id and a series id. The expected addresses come from the default hosts, since no test passes its
 * own.
 */
#include "src/cubari/series_for_cubari_record.h"

#include <gtest/gtest.h>

#include "src/crypto/base64.h"

namespace velpra::cubari {
namespace {

payloads::CubariSeries record(std::string source, std::string slug, std::string title = "",
                              std::string cover = "") {
  payloads::CubariSeries r;
  r.source = std::move(source);
  r.slug = std::move(slug);
  r.title = std::move(title);
  r.cover_url = std::move(cover);
  return r;
}

struct Named {
  std::string source_id;
  std::string id;
  std::string source_name;
  std::string original;
};

// Copies the texts out, so the result does not depend on the resolved series staying alive. Adult
// sources are allowed unless a test asks otherwise.
std::optional<Named> named(const payloads::CubariSeries& r, bool adult = true) {
  auto s = series_for_cubari_record(r, adult);
  if (!s) return std::nullopt;
  return Named{s->manga.attribution.source.text, s->manga.id.text, s->manga.attribution.source_name,
               std::string(s->manga.attribution.original_url.href())};
}

TEST(SeriesForCubariRecord, SourceWordsAndSlugs) {
  auto md = named(record(" mangadex ", " abc "));
  ASSERT_TRUE(md);
  EXPECT_EQ(md->source_id, "mangadex");
  EXPECT_EQ(md->id, "abc");
  EXPECT_EQ(md->original, "https://mangadex.org/title/abc");
  EXPECT_TRUE(series_for_cubari_record(record("md", "abc"), false)->numbered_chapters);
  // Source words match by exact case, although the spaces around them are trimmed.
  EXPECT_FALSE(named(record("Mangadex", "abc")));
  EXPECT_TRUE(named(record("md", std::string(512, 'a'))));
  EXPECT_FALSE(named(record("md", std::string(513, 'a'))));
  // The bytes C2 85 are U+0085 in UTF-8, a control character outside ASCII. The literal is split
  // there because "b" is a hex digit and would otherwise become part of the escape.
  for (std::string bad : {"a?b", "a\tb", "a/b", "a#b", "a\\b", ".", "..", "", "a\xC2\x85" "b", "a\x7f" "b"}) {
    EXPECT_FALSE(named(record("md", bad))) << bad;
  }
  EXPECT_TRUE(named(record("md", "a b")));
  auto guya = named(record("series", "Kaguya"));
  ASSERT_TRUE(guya);
  EXPECT_EQ(guya->source_id, "guya");
  EXPECT_EQ(guya->original, "https://guya.cubari.moe/read/manga/Kaguya/");
  EXPECT_FALSE(named(record("nhentai", "1"), false));
  auto adult = named(record("nhentai", "1"), true);
  ASSERT_TRUE(adult);
  EXPECT_EQ(adult->source_id, "cubari-proxy:nhentai");
  // An alias is kept as written in the source id, series id, name and address; it is not replaced
  // by the kind it stands for.
  auto alias = named(record("mk", "x"));
  ASSERT_TRUE(alias);
  EXPECT_EQ(alias->source_id, "cubari-proxy:mk");
  EXPECT_EQ(alias->id, "mk:x");
  EXPECT_EQ(alias->source_name, "mk");
  EXPECT_EQ(alias->original, "https://cubari.moe/read/mk/x/");
  EXPECT_FALSE(named(record("somewhere", "x")));
}

TEST(SeriesForCubariRecord, TitleCoverAndGist) {
  // A title of spaces alone counts as missing, and a cover that is not https is dropped without
  // refusing the record.
  auto s = series_for_cubari_record(record("md", "slug", "  ", "http://c.example/a.png"), true);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->manga.title, "slug");
  EXPECT_FALSE(s->manga.cover);
  // The first segment of the decoded slug picks the host, and the rest becomes the path on it.
  auto raw = named(record("gist", crypto::base64_encode("raw/u/r/main/m.json",
                                                        crypto::Base64Variant::UrlSafeUnpadded)));
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->source_id, "cubari-manifest");
  EXPECT_EQ(raw->id, "https://raw.githubusercontent.com/u/r/main/m.json");
  // A slug that does not decode still names a series: it becomes a path on git.io, with its space
  // percent-encoded.
  EXPECT_EQ(named(record("gist", "not base64!"))->id, "https://git.io/not%20base64!");
}

TEST(RecordNameForSeries, ExpressibleSeries) {
  auto manga_of = [](std::string source, std::string id) {
    records::Manga m;
    m.attribution.source.text = std::move(source);
    m.id.text = std::move(id);
    return m;
  };
  EXPECT_EQ(record_name_for_series(manga_of("mangadex", "u-1")), (RecordName{"mangadex", "u-1"}));
  EXPECT_EQ(record_name_for_series(manga_of("cubari-proxy:imgur", "imgur:abc")),
            (RecordName{"imgur", "abc"}));
  // The prefix of the series id has to agree with the kind in the source id.
  EXPECT_FALSE(record_name_for_series(manga_of("cubari-proxy:imgur", "reddit:abc")));
  auto gist = record_name_for_series(
      manga_of("cubari-manifest", "https://gist.githubusercontent.com/u/1/raw/m.json?x=1"));
  ASSERT_TRUE(gist);
  EXPECT_EQ(gist->source, "gist");
  EXPECT_EQ(*crypto::base64_decode(gist->slug, crypto::Base64Variant::UrlSafeUnpadded),
            "gist/u/1/raw/m.json");
  EXPECT_FALSE(record_name_for_series(manga_of("cubari-manifest", "https://other.example/m.json")));
  // The mapping is not symmetric: "series" leads to a guya series, but a guya series has no record
  // name.
  EXPECT_FALSE(record_name_for_series(manga_of("guya", "x")));
  EXPECT_EQ(cubari_document_name("mangadex", "u-1"), "mangadex-u-1");
  EXPECT_EQ(cubari_document_name("series", "k"), "default-k");
  EXPECT_EQ(cubari_document_name("", "k"), "default-k");
  EXPECT_EQ(cubari_document_name("a b c", "k"), "a_b c-k");
}

}  // namespace
}  // namespace velpra::cubari
