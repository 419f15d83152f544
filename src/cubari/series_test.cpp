/*
 * Checks how Cubari data becomes library manifests, from the words that name proxy kinds up to
 * whole series. Gist manifests start from a JSON fixture or a small struct, proxy series from
 * structs built in place, and both end as a parsed manifest whose ids, links, times and chapter
 * order are compared. The remaining tests cover the pieces on their own: kind aliases and labels,
 * chapter order, and the rule for which chapter endpoints are accepted.
 */
#include "base/testing/testdata_dir.h"
#include "src/cubari/series.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "src/cubari/kinds.h"

namespace velpra::cubari {
namespace {

// A file that cannot be opened gives an empty string, not an error, so the caller has to check
// what it parses from it.
std::string fixture(const char* name) {
  std::ifstream file(VELPRA_TESTDATA_DIR + "/cubari/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

// Dereferences the result unchecked, so the text must be a valid address.
url::Url parsed(std::string_view text) { return *url::parse(text); }

// Keeps the manifest's order, so one comparison checks both which chapters are present and how
// they are sorted.
std::vector<std::string> numbers(const records::ParsedManifest& m) {
  std::vector<std::string> out;
  for (const auto& c : m.chapters) out.push_back(c.number);
  return out;
}

TEST(CubariKinds, AliasesResolveAndLabelsNameKinds) {
  struct Case {
    std::string_view word;
    std::optional<std::string_view> kind;
    std::string_view label;
  };
  // An alias resolves to its kind but keeps itself as the label, so "mk" is labelled "mk" while
  // "mangakatana" is labelled "MangaKatana". Case matters: "Imgur" is no kind, and a word without
  // a kind is its own label.
  for (const Case& c : {
           Case{"mk", "mangakatana", "mk"},
           Case{"wc", "weebcentral", "wc"},
           Case{"weeb-central", "weebcentral", "weeb-central"},
           Case{"imagechest", "imgchest", "imagechest"},
           Case{"imgur", "imgur", "Imgur"},
           Case{"imgchest", "imgchest", "ImageChest"},
           Case{"catbox", "catbox", "Catbox"},
           Case{"reddit", "reddit", "Reddit"},
           Case{"imgbox", "imgbox", "imgbox"},
           Case{"imgbb", "imgbb", "imgBB"},
           Case{"dynasty", "dynasty", "Dynasty Scans"},
           Case{"nhentai", "nhentai", "NHentai"},
           Case{"mangadventure", "mangadventure", "MangAdventure"},
           Case{"weebcentral", "weebcentral", "WeebCentral"},
           Case{"mangakatana", "mangakatana", "MangaKatana"},
           Case{"Imgur", std::nullopt, "Imgur"},
           Case{"gist", std::nullopt, "gist"},
           Case{"", std::nullopt, ""},
       }) {
    EXPECT_EQ(proxy_kind_of_source(c.word), c.kind) << c.word;
    EXPECT_EQ(proxy_kind_label(c.word), c.label) << c.word;
  }
}

TEST(CubariOrder, NumbersAsFloatsUnreadableFirstTiesKeepOrder) {
  std::vector<records::Chapter> chapters;
  // "extra" and "" cannot be read and go first. "inf" and "nan" do read as floats and go last, in
  // that order. "2" and "2.0" are equal, as are "10" and "1e1", and each pair stays in input
  // order, which an unstable sort would not guarantee.
  for (const char* n : {"10", "2", "nan", "1.5", "extra", "1e1", "inf", "", "2.0"}) {
    chapters.push_back(records::Chapter{.id = {n}, .number = n});
  }
  order_chapters(chapters);
  std::vector<std::string> ids;
  for (const auto& c : chapters) ids.push_back(c.id.text);
  EXPECT_EQ(ids, (std::vector<std::string>{"extra", "", "1.5", "2", "2.0", "10", "1e1", "inf",
                                           "nan"}));
}

TEST(GistManifestRecords, FixtureBecomesOrderedSeries) {
  auto raw = payloads::parse_raw_manifest(fixture("gist_manifest.json"));
  ASSERT_TRUE(raw.has_value());
  auto address = parsed("https://raw.example.org/u/gist/raw/series.json");
  auto m = manifest_from_gist(*raw, address, Hosts{});
  ASSERT_TRUE(m.has_value()) << sources::display(m.error());
  EXPECT_EQ(numbers(*m), (std::vector<std::string>{"extra", "1.5", "2", "10", "1e1", "inf"}));
  // The address the manifest was loaded from serves as the series id and also as the original
  // link.
  EXPECT_EQ(m->manga.id.text, address.href());
  EXPECT_EQ(m->manga.attribution.source.text, "cubari-manifest");
  EXPECT_EQ(m->manga.attribution.source_name, "Cubari");
  EXPECT_EQ(m->manga.attribution.original_url, address);
  EXPECT_EQ(m->manga.authors, std::vector<std::string>{"Mina Ko"});
  EXPECT_TRUE(m->manga.artists.empty());
  ASSERT_TRUE(m->manga.cover.has_value());

  // The indexes used from here on follow the order checked above: 1 is "1.5", 2 is "2", 3 is "10"
  // and 4 is "1e1".
  const auto& one_five = m->chapters[1];
  EXPECT_EQ(one_five.id.text, "1.5");
  EXPECT_EQ(one_five.published_at_unix, std::nullopt);  // "soon" is no decimal integer
  const auto& pages = std::get<records::GroupPages::Direct>(one_five.groups.at("Tide"));
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].description, "splash");

  const auto& two = m->chapters[2];
  EXPECT_EQ(two.volume, "1");
  EXPECT_EQ(two.published_at_unix, 1700000000);
  // std::get throws when the group holds direct pages, so this also checks that the link was kept
  // as a link.
  EXPECT_EQ(std::get<records::GroupPages::AdapterPath>(two.groups.at("Tide")),
            "https://cubari.moe/read/api/imgur/chapter/abc/");
  EXPECT_EQ(m->chapters[3].published_at_unix, 1700000100);
  // A foreign endpoint stays a link; fetching it is what refuses it.
  EXPECT_EQ(std::get<records::GroupPages::AdapterPath>(m->chapters[4].groups.at("Other")),
            "https://elsewhere.example.org/chapter/9/");
}

TEST(GistManifestRecords, BlankTitleOrDescriptionIsRefused) {
  // White space alone counts as blank, and one blank text of the two is enough for a refusal.
  for (auto [title, description] : {std::pair{" \t", "text"}, std::pair{"Title", ""}}) {
    payloads::RawManifest raw{.title = title, .description = description};
    auto m = manifest_from_gist(raw, parsed("https://example.org/m.json"), Hosts{});
    ASSERT_FALSE(m.has_value());
    EXPECT_EQ(sources::display(m.error()),
              "source response was invalid: the manifest has no title or description");
  }
}

TEST(ChapterEndpoint, RelativeResolvesOnCubariOtherHostsAreRefused) {
  Hosts hosts;
  auto relative = resolve_chapter_endpoint("/read/api/imgur/chapter/x/", hosts);
  ASSERT_TRUE(relative.has_value());
  EXPECT_EQ(relative->href(), "https://cubari.moe/read/api/imgur/chapter/x/");
  EXPECT_TRUE(resolve_chapter_endpoint("https://cubari.moe/read/api/a/", hosts).has_value());
  // Three ways to leave the Cubari origin: another host, an address starting with "//" that looks
  // like a path but replaces the host, and the right host over http.
  for (const char* foreign : {"https://evil.example/read/api/a/", "//evil.example/x",
                              "http://cubari.moe/read/api/a/"}) {
    auto r = resolve_chapter_endpoint(foreign, hosts);
    ASSERT_FALSE(r.has_value()) << foreign;
    EXPECT_EQ(r.error(), "chapter endpoint is not hosted by Cubari");
  }
}

TEST(ProxySeriesRecords, AliasKeptGroupsNamedAndLatestReleaseTime) {
  payloads::ProxySeries s{.slug = "abc",
                          .title = "Shore",
                          .description = "d",
                          .author = "A",
                          .artist = "",
                          .groups = {{"1", "Tide Scans"}},
                          .cover = "http://insecure.example/c.jpg"};
  // Group "1" has a name in the series' group table and is filed under "Tide Scans"; "9" has none
  // and keeps its key. The release time is the latest usable one: 90, given as text, beats the
  // number 50, while "1e9" would be greater than both and is left out.
  s.chapters["3"] = payloads::ProxyChapter{
      .title = "Three",
      .groups = {{"1", payloads::ProxyGroup::Pages{"https://i.example/1.png"}},
                 {"9", payloads::ProxyGroup::Link{"/read/api/mk/chapter/3/"}}},
      .release_date = {{"1", std::int64_t{50}}, {"9", std::string("90")}, {"x", std::string("1e9")}}};
  // A chapter without groups still appears in the manifest.
  s.chapters["1"] = payloads::ProxyChapter{.title = "One"};
  auto m = manifest_from_proxy_series(s, "mk", "abc", Hosts{});
  ASSERT_TRUE(m.has_value()) << sources::display(m.error());
  EXPECT_EQ(m->manga.id.text, "mk:abc");
  EXPECT_EQ(m->manga.attribution.source.text, "cubari-proxy:mk");
  EXPECT_EQ(m->manga.attribution.source_name, "mk");
  EXPECT_EQ(m->manga.attribution.original_url.href(), "https://cubari.moe/read/mk/abc/");
  EXPECT_EQ(m->manga.cover, std::nullopt);  // not https
  EXPECT_EQ(numbers(*m), (std::vector<std::string>{"1", "3"}));
  const auto& three = m->chapters[1];
  EXPECT_TRUE(three.groups.contains("Tide Scans"));
  // The relative link of the record has been made absolute on the Cubari host.
  EXPECT_EQ(std::get<records::GroupPages::AdapterPath>(three.groups.at("9")),
            "https://cubari.moe/read/api/mk/chapter/3/");
  EXPECT_EQ(three.published_at_unix, 90);
}

TEST(ProxySeriesRecords, BadPageLinkFailsTheSeries) {
  payloads::ProxySeries s{.slug = "a", .title = "t"};
  // One unreadable page link refuses the whole series instead of dropping the page or chapter,
  // unlike an unsuitable cover, which is merely left out.
  s.chapters["1"] =
      payloads::ProxyChapter{.groups = {{"g", payloads::ProxyGroup::Pages{"not a url"}}}};
  auto m = manifest_from_proxy_series(s, "imgur", "a", Hosts{});
  ASSERT_FALSE(m.has_value());
  EXPECT_EQ(sources::display(m.error()),
            "source response was invalid: a page link is not a valid address");
}

}  // namespace
}  // namespace velpra::cubari
