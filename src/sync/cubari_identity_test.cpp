/*
 * Checks the mapping from Cubari records to library series, the way back to keys, and the document
 * names built from keys, all with the default hosts. The gist slug that the first test turns into
 * a manifest address is the one the last test gets back from that address, so the two directions
 * are held to the same encoding.
 */
#include "src/sync/cubari_identity.h"

#include <gtest/gtest.h>

namespace velpra::sync {
namespace {

// By default the title is not blank and there is no cover, so a case sets only what it is about.
payloads::CubariSeries record(std::string source, std::string slug, std::string title = "T",
                              std::string cover = "") {
  return {.slug = std::move(slug),
          .source = std::move(source),
          .title = std::move(title),
          .cover_url = std::move(cover)};
}

// The first row pads word and slug to show that both are trimmed. The second keeps the space in
// the id but has it escaped in the address. "imgur" has a label of its own, while "mk" is labelled
// with the kind itself. Only the MangaDex rows expect numbered chapters.
TEST(CubariIdentity, SourceWordsNameTheirSeries) {
  struct Case {
    std::string_view source;
    std::string_view slug;
    std::string_view source_id, id, name, address;
    bool numbered;
  };
  for (const Case& c : {
           Case{" mangadex ", " abc ", "mangadex", "abc", "MangaDex",
                "https://mangadex.org/title/abc", true},
           Case{"md", "a b", "mangadex", "a b", "MangaDex", "https://mangadex.org/title/a%20b",
                true},
           Case{"default", "kaguya", "guya", "kaguya", "Guya",
                "https://guya.cubari.moe/read/manga/kaguya/", false},
           Case{"imgur", "x1", "cubari-proxy:imgur", "imgur:x1", "Imgur",
                "https://cubari.moe/read/imgur/x1/", false},
           Case{"mk", "s.1", "cubari-proxy:mk", "mk:s.1", "mk", "https://cubari.moe/read/mk/s.1/",
                false},
           Case{"gist", "cmF3L3Uvci9tLmpzb24", "cubari-manifest",
                "https://raw.githubusercontent.com/u/r/m.json", "Cubari",
                "https://raw.githubusercontent.com/u/r/m.json", false},
       }) {
    auto named =
        series_for_cubari_record(record(std::string(c.source), std::string(c.slug)), false);
    ASSERT_TRUE(named) << c.source;
    EXPECT_EQ(named->manga.attribution.source.text, c.source_id);
    EXPECT_EQ(named->manga.id.text, c.id);
    EXPECT_EQ(named->manga.attribution.source_name, c.name);
    EXPECT_EQ(named->manga.attribution.original_url.href(), c.address);
    EXPECT_EQ(named->numbered_chapters, c.numbered);
  }
}

TEST(CubariIdentity, SlugsAndWordsThatNameNothing) {
  // 512 bytes is the longest slug accepted; the first record of the loop below is one byte longer.
  EXPECT_TRUE(series_for_cubari_record(record("md", std::string(512, 'a')), false));
  // The slugs fail on length, emptiness or a forbidden character; the words fail on case
  // ("Mangadex"), the adult flag ("nhentai") or for being unknown ("x"). The literal with 0xC2
  // 0x85 is split because a "b" right after \x85 would be read as another hex digit of the escape.
  for (const auto& r : {record("md", std::string(513, 'a')), record("md", ""), record("md", "a?b"),
                        record("md", "a\tb"), record("md", "a/b"), record("md", ".."),
                        record("md",
                               "a\xC2\x85"
                               "b"),
                        record("Mangadex", "abc"), record("nhentai", "1"), record("x", "abc")}) {
    EXPECT_FALSE(series_for_cubari_record(r, false)) << r.source << " " << r.slug;
  }
  // The same record was refused above, so only the flag makes the difference.
  auto adult = series_for_cubari_record(record("nhentai", "1"), true);
  ASSERT_TRUE(adult);
  EXPECT_EQ(adult->manga.attribution.source.text, "cubari-proxy:nhentai");
}

TEST(CubariIdentity, TitleFallsBackToSlugAndCoverMustBeHttps) {
  // The http address is well formed, so the cover is dropped for its scheme alone, and the series
  // is still named.
  auto blank = series_for_cubari_record(record("md", "abc", "  ", "http://c.example/x.png"), false);
  ASSERT_TRUE(blank);
  EXPECT_EQ(blank->manga.title, "abc");
  EXPECT_FALSE(blank->manga.cover);
  // The padded cover address would be lost if it were not trimmed before parsing.
  auto kept =
      series_for_cubari_record(record("md", "abc", " Sea ", " https://c.example/x.png "), false);
  EXPECT_EQ(kept->manga.title, "Sea");
  EXPECT_EQ(kept->manga.cover->href(), "https://c.example/x.png");
}

TEST(CubariIdentity, LibrarySeriesBackToKeys) {
  // Sets only the two fields that cubari_record_key reads.
  auto manga = [](std::string source, std::string id) {
    records::Manga m;
    m.attribution.source = {std::move(source)};
    m.id = {std::move(id)};
    return m;
  };
  EXPECT_EQ(cubari_record_key(manga("mangadex", "abc")), (CubariRecordKey{"mangadex", "abc"}));
  EXPECT_EQ(cubari_record_key(manga("cubari-proxy:mk", "mk:s.1")), (CubariRecordKey{"mk", "s.1"}));
  auto gist =
      cubari_record_key(manga("cubari-manifest", "https://raw.githubusercontent.com/u/r/m.json"));
  ASSERT_TRUE(gist);
  EXPECT_EQ(*gist, (CubariRecordKey{"gist", "cmF3L3Uvci9tLmpzb24"}));
  // The query is no part of the slug, so this key names the manifest without it.
  EXPECT_EQ(
      cubari_record_key(manga("cubari-manifest", "https://raw.githubusercontent.com/m.json?v=2")),
      (CubariRecordKey{"gist", "cmF3L20uanNvbg"}));
  // Each fails for its own reason: the id has another kind than the source, the source has no
  // written form, the manifest lies on neither known host.
  for (const auto& m : {manga("cubari-proxy:mk", "imgur:x"), manga("guya", "kaguya"),
                        manga("cubari-manifest", "https://example.com/m.json")}) {
    EXPECT_FALSE(cubari_record_key(m)) << m.id.text;
  }
  EXPECT_EQ(cubari_document_name({"mangadex", "abc"}), "mangadex-abc");
  EXPECT_EQ(cubari_document_name({"series", "k"}), "default-k");
  // Only the first space is replaced; the second stays in the name.
  EXPECT_EQ(cubari_document_name({"a b c", "k"}), "a_b c-k");
}

}  // namespace
}  // namespace velpra::sync
