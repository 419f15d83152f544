/*
 * Feeds pasted texts through the parser with the default hosts and compares the complete results,
 * covering each kind of target and the messages for links that open nothing. Nothing is fetched,
 * so ids are taken as the link writes them, even those a later lookup refuses.
 */
#include "app/links/pasted_link.h"

#include <gtest/gtest.h>

namespace velpra::ui::links {
namespace {

constexpr std::string_view kUuid = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";

TEST(PastedLink, ReadsEachKindOfLinkAndWordsWhatItCannotOpen) {
  const std::string uuid(kUuid);
  struct Case {
    std::string text;
    bool adult;
    PastedLink link;
  };
  // Names the key "foo" from the link, so it has no constant in the header to match, unlike the
  // other messages in the table.
  const std::string cannot_read =
      "Velpra cannot read foo links yet. Cubari manifests, MangaDex and the sources listed in "
      "Explore work.";
  // In the Cubari rows a trailing slash adds no empty chapter, the letter case of "AbC" is kept,
  // and the key "mk" stays as written in both source and series. The two nhentai rows differ only
  // in the adult flag, so the flag alone decides between message and series.
  const Case cases[] = {
      {"", false, PastedLinkError{"Paste a link first."}},
      {" \t\n ", false, PastedLinkError{"Paste a link first."}},
      {"  https://mangadex.org/title/abc-1/some-name  ", false, PastedSeries{"mangadex", "abc-1"}},
      {"https://www.mangadex.org/chapter/" + uuid + "/3", false, PastedMangaDexChapter{uuid}},
      // Any id after "chapter" is looked up; the lookup turns away one that is no chapter id.
      {"https://mangadex.org/chapter/..%2F..%2Fauth", false,
       PastedMangaDexChapter{"..%2F..%2Fauth"}},
      {"https://mangadex.org/chapter/abc?x=1", false, PastedMangaDexChapter{"abc"}},
      {"https://mangadex.org/title", false,
       PastedLinkError{"This MangaDex link names no title or chapter."}},
      // An empty segment is no id: the series would be asked for as "manga/", the site's list.
      {"https://mangadex.org/title/", false,
       PastedLinkError{"This MangaDex link names no title or chapter."}},
      {"https://mangadex.org/user/me", false,
       PastedLinkError{"This MangaDex link names no title or chapter."}},
      {"https://cubari.moe/read/imgur/AbC/", false,
       PastedSeries{"cubari-proxy:imgur", "imgur:AbC"}},
      {"https://cubari.moe/read/imgur/abc/1/3/", false,
       PastedChapter{"cubari-proxy:imgur", "imgur:abc", "1", 3}},
      {"https://cubari.moe/read/imgur/abc/1/x/", false,
       PastedChapter{"cubari-proxy:imgur", "imgur:abc", "1", std::nullopt}},
      {"https://cubari.moe/read/imgur/abc/1/+3/", false,
       PastedChapter{"cubari-proxy:imgur", "imgur:abc", "1", 3}},
      {"https://cubari.moe/read/mk/abc/", false, PastedSeries{"cubari-proxy:mk", "mk:abc"}},
      {"https://cubari.moe/read/mangadex/abc-1/", false, PastedSeries{"mangadex", "abc-1"}},
      {"https://cubari.moe/read/md/abc-1/7/2/", false, PastedMangaDexChapter{"7"}},
      {"https://cubari.moe/read/nhentai/123/", false,
       PastedLinkError{"This source is adult-only. Turn on adult content in Settings to open it."}},
      {"https://cubari.moe/read/nhentai/123/", true,
       PastedSeries{"cubari-proxy:nhentai", "nhentai:123"}},
      {"https://cubari.moe/read/foo/x/", false, PastedLinkError{cannot_read}},
      {"https://cubari.moe/read/imgur/", false, PastedLinkError{"The link names no series."}},
  };
  for (const auto& c : cases) {
    // Comparing variants also compares which alternative they hold, so a series returned in place
    // of an error fails here.
    EXPECT_EQ(parse_pasted_link(c.text, c.adult), c.link) << c.text;
  }
  // This message is worded by the Cubari reader, so the test checks only what the parser adds: a
  // capital first letter and a full stop at the end.
  const auto other = parse_pasted_link("hello there", false);
  ASSERT_TRUE(std::holds_alternative<PastedLinkError>(other));
  const std::string& message = std::get<PastedLinkError>(other).message;
  EXPECT_EQ(message.front(), 'T');
  EXPECT_EQ(message.back(), '.');
}

}  // namespace
}  // namespace velpra::ui::links
