/*
 * Checks the conversions from MangaDex answers to library records without a network. Entities come
 * from three places: small builders in code, inline JSON run through the real payload parsers
 * where the shape of the attributes matters, and fixture files for whole answers. The table tests
 * loop over their cases and most print the case's input or expected value on failure. Results are
 * asserted present before they are dereferenced, so a parse failure ends the test with a message
 * instead of a crash.
 */
#include "base/testing/testdata_dir.h"
#include "src/mangadex/build.h"

#include <gtest/gtest.h>

#include "base/json/json.h"

#include <fstream>
#include <iterator>
#include <span>

namespace velpra::mangadex {
namespace {

using payloads::ChapterEntity;

// Stream buffer iterators copy every byte, white space included. A file that cannot be opened
// reads as an empty text, which shows up as a failure where the caller asserts on the parsed
// answer.
std::string read_fixture(const char* name) {
  std::ifstream in(VELPRA_TESTDATA_DIR + "/payloads/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Ten pages by default, since an entry without pages is left out of the result. An empty group
// adds no relationship at all, which is how the "Unknown group" fallback is reached.
ChapterEntity chapter(std::string id, std::optional<std::string> number, std::string group,
                      std::uint32_t pages = 10) {
  ChapterEntity e;
  e.id = std::move(id);
  e.attributes.chapter = std::move(number);
  e.attributes.pages = pages;
  if (!group.empty()) {
    payloads::Relationship r{.id = "g", .type = "scanlation_group"};
    r.attributes = json::Value(json::Object{{"name", json::Value(group.c_str())}});
    e.relationships.push_back(std::move(r));
  }
  return e;
}

// std::get throws when the variant holds another alternative, so group pages of the wrong kind
// fail the test.
std::string adapter_path(const records::GroupPages& pages) {
  return std::get<records::GroupPages::AdapterPath>(pages);
}

// "5" and "5.0" are the same number and must end up as one chapter with two groups. The oneshots
// arrive with b before a, so their expected order shows that ties are settled by id and not by
// feed order.
TEST(ChaptersFromFeed, FoldsGroupsLeavesOutUnreadableAndOrders) {
  std::vector<ChapterEntity> feed = {
      chapter("id-5a", "5", "Alpha"),
      chapter("id-oneshot-b", std::nullopt, "Beta"),
      chapter("id-5b", "5.0", "Beta"),
      chapter("id-12", "12", ""),
      chapter("id-empty", "3", "Alpha", 0),
      chapter("id-oneshot-a", std::nullopt, "Alpha"),
      chapter("id-2", "2", "Alpha"),
  };
  // Numbers 3, 4 and 6 each have one reason to be left out: no pages, an external address, and
  // being unavailable. None of them may appear among the expected ids.
  feed.push_back(chapter("id-ext", "4", "Alpha"));
  feed.back().attributes.external_url = "https://example.org/4";
  feed.push_back(chapter("id-gone", "6", "Alpha"));
  feed.back().attributes.is_unavailable = true;
  feed[0].attributes.readable_at = "2021-04-03T14:00:00+02:00";

  auto chapters = chapters_from_feed(feed);
  std::vector<std::string> ids;
  for (const auto& c : chapters) ids.push_back(c.id.text);
  EXPECT_EQ(ids, (std::vector<std::string>{"ch-2", "ch-5", "ch-12", "id-oneshot-a", "id-oneshot-b"}));
  const auto& five = chapters[1];
  EXPECT_EQ(five.number, "5");
  ASSERT_EQ(five.groups.size(), 2u);
  EXPECT_EQ(adapter_path(five.groups.at("Alpha")), "id-5a");
  EXPECT_EQ(adapter_path(five.groups.at("Beta")), "id-5b");
  // 14:00 at +02:00 is 12:00 UTC: day 18720 since 1970 times 86400, plus 43200 seconds.
  EXPECT_EQ(five.published_at_unix, 1617451200);
  // "id-12" was built without a group relationship.
  EXPECT_EQ(chapters[2].groups.begin()->first, "Unknown group");
  EXPECT_EQ(chapters[3].number, "Oneshot");
}

// The group is the "name" text of the first scanlation group; any other shape of that first
// relationship's attributes names no group, and later groups are not looked at.
TEST(ChaptersFromFeed, TheGroupIsTheNameOfTheFirstScanlationGroup) {
  // An empty name is still a text and is kept as the group; a number, missing attributes or an
  // array instead of an object fall back to "Unknown group". In the last case the uploader comes
  // first but is of another type, so it is passed over.
  struct Case {
    const char* relationships;
    const char* group;
  } cases[] = {
      {R"([{"id":"g1","type":"scanlation_group","attributes":{"name":"Alpha"}}])", "Alpha"},
      {R"([{"id":"g1","type":"scanlation_group","attributes":{"name":""}}])", ""},
      {R"([{"id":"g1","type":"scanlation_group","attributes":{"name":5}},
           {"id":"g2","type":"scanlation_group","attributes":{"name":"Beta"}}])",
       "Unknown group"},
      {R"([{"id":"g1","type":"scanlation_group"},
           {"id":"g2","type":"scanlation_group","attributes":{"name":"Beta"}}])",
       "Unknown group"},
      {R"([{"id":"g1","type":"scanlation_group","attributes":["name","Alpha"]}])",
       "Unknown group"},
      {R"([{"id":"u1","type":"user","attributes":{"name":"Uploader"}},
           {"id":"g2","type":"scanlation_group","attributes":{"name":"Beta"}}])",
       "Beta"},
  };
  for (const auto& c : cases) {
    // The relationships are spliced into an otherwise readable chapter, so the group is all that
    // differs between cases.
    const auto single = payloads::parse_api_single<ChapterEntity>(
        std::string(R"({"data":{"id":"c1","attributes":{"chapter":"1","pages":3},"relationships":)") +
        c.relationships + "}}");
    ASSERT_TRUE(single) << single.error().message;
    const auto chapters = chapters_from_feed(std::span(&single->data, 1));
    ASSERT_EQ(chapters.size(), 1u);
    ASSERT_EQ(chapters[0].groups.size(), 1u);
    EXPECT_EQ(chapters[0].groups.begin()->first, c.group) << c.relationships;
  }
}

// Every author and artist with a name text, in list order; the cover from the first cover
// relationship that has a file name.
TEST(MangaFromEntity, NamesAndCoverFromTheRelationships) {
  // Each kind of unusable entry appears once: "a2" has no attributes, "a4" has a null name and
  // "k0" has a number for its file name. "k2" is usable but comes after "k1", so it must not
  // replace the cover.
  const auto single = payloads::parse_api_single<payloads::MangaEntity>(R"({"data":{"id":"m1",
      "attributes":{"title":{"en":"T"}},"relationships":[
        {"id":"a1","type":"author","attributes":{"name":"First"}},
        {"id":"a2","type":"author"},
        {"id":"x1","type":"artist","attributes":{"name":"Drawer"}},
        {"id":"a3","type":"author","attributes":{"name":"Second"}},
        {"id":"a4","type":"author","attributes":{"name":null}},
        {"id":"k0","type":"cover_art","attributes":{"fileName":7}},
        {"id":"k1","type":"cover_art","attributes":{"fileName":"one.jpg"}},
        {"id":"k2","type":"cover_art","attributes":{"fileName":"two.jpg"}}]}})");
  ASSERT_TRUE(single) << single.error().message;
  const auto m = manga_from_entity(single->data, Hosts{});
  EXPECT_EQ(m.authors, (std::vector<std::string>{"First", "Second"}));
  EXPECT_EQ(m.artists, (std::vector<std::string>{"Drawer"}));
  ASSERT_TRUE(m.cover);
  EXPECT_EQ(m.cover->href(), "https://uploads.mangadex.org/covers/m1/one.jpg");
}

TEST(MangaFromEntity, ReadsTheDocumentedSearchAnswer) {
  auto page = payloads::parse_api_collection<payloads::MangaEntity>(read_fixture("mangadex_search.json"));
  ASSERT_TRUE(page);
  Hosts hosts;
  auto m = manga_from_entity(page->data[0], hosts);
  EXPECT_EQ(m.title, "Lanterns Over Kestrel Bay");
  EXPECT_EQ(m.authors, (std::vector<std::string>{"Mori Tsubasa"}));
  EXPECT_EQ(m.format, records::MangaFormat::Webtoon);
  EXPECT_EQ(m.attribution.source.text, "mangadex");
  EXPECT_EQ(m.attribution.source_name, "MangaDex");
  EXPECT_EQ(m.attribution.original_url.href(),
            "https://mangadex.org/title/4f1c2a9e-7b3d-4c5e-9a1b-2d3e4f5a6b7c");
  ASSERT_TRUE(m.cover);
  EXPECT_TRUE(m.cover->href().starts_with(
      "https://uploads.mangadex.org/covers/4f1c2a9e-7b3d-4c5e-9a1b-2d3e4f5a6b7c/"));
  EXPECT_EQ(mal_id_from_links(page->data[0].attributes), 98765u);
  auto second = manga_from_entity(page->data[1], hosts);
  EXPECT_EQ(second.title, "Yoru no Shosai");

  // The blank "en" gives no title, and neither does the first alternative map with its empty "de";
  // the second one supplies "Titre". Once the alternatives are cleared, "Untitled" is left.
  payloads::MangaEntity bare;
  bare.id = "x";
  bare.attributes.title = {{"en", "  "}};
  bare.attributes.alt_titles = {{{"de", ""}}, {{"fr", "Titre"}}};
  EXPECT_EQ(manga_from_entity(bare, hosts).title, "Titre");
  bare.attributes.alt_titles.clear();
  EXPECT_EQ(manga_from_entity(bare, hosts).title, "Untitled");
  // With no tags and no original language there is nothing to derive a format from.
  EXPECT_FALSE(manga_from_entity(bare, hosts).format);
}

// The title map yields "en" when it has it, else "ja-ro", else another entry; the entry taken
// yields nothing when blank, and the further titles are tried next.
TEST(MangaFromEntity, PicksTheTitleByLanguage) {
  struct Case {
    payloads::LanguageMap title;
    const char* expected;
  } cases[] = {
      {{{"en", "English"}, {"ja-ro", "Romaji"}, {"de", "Deutsch"}}, "English"},
      {{{"ja-ro", "Romaji"}, {"de", "Deutsch"}}, "Romaji"},
      {{{"en", " "}, {"ja-ro", "Romaji"}}, "Further"},
      {{{"ja-ro", ""}, {"de", "Deutsch"}}, "Further"},
      {{{"fr", " "}, {"de", "Deutsch"}}, "Deutsch"},
      {{}, "Further"},
  };
  for (const auto& c : cases) {
    payloads::MangaEntity entity;
    entity.id = "x";
    entity.attributes.title = c.title;
    // The one alternative title makes it visible when the main map gave nothing: a blank "en"
    // yields "Further" although "Romaji" stands beside it.
    entity.attributes.alt_titles = {{{"ko", "Further"}}};
    EXPECT_EQ(manga_from_entity(entity, Hosts{}).title, c.expected) << c.expected;
  }
}

TEST(MalIdFromLinks, TextOrNonNegativeInteger) {
  struct Case {
    json::Value value;
    std::optional<std::uint64_t> id;
  };
  // "18446744073709551616" is one more than the largest 64-bit value and must give none rather
  // than wrap round to 0. The negative integer and the fraction are numbers but not of the
  // unsigned kind.
  const Case cases[] = {
      {json::Value(" +123 "), 123},
      {json::Value(json::Number::of(std::uint64_t{77})), 77},
      {json::Value("0"), std::nullopt},
      {json::Value("12a"), std::nullopt},
      {json::Value("18446744073709551616"), std::nullopt},
      {json::Value(json::Number::of(std::int64_t{-4})), std::nullopt},
      {json::Value(json::Number::of(1.5)), std::nullopt},
  };
  for (const auto& c : cases) {
    payloads::MangaAttributes a;
    a.links = std::unordered_map<std::string, json::Value>{{"mal", c.value}};
    EXPECT_EQ(mal_id_from_links(a), c.id) << json::write(c.value);
  }
  // A series without links at all, as opposed to one whose "mal" entry is unusable.
  EXPECT_EQ(mal_id_from_links(payloads::MangaAttributes{}), std::nullopt);
}

TEST(PageUrls, FullQualityElseReducedElseAnError) {
  auto answer = payloads::parse_at_home_response(read_fixture("mangadex_at_home.json"));
  ASSERT_TRUE(answer);
  auto full = page_urls(*answer);
  ASSERT_TRUE(full);
  EXPECT_TRUE(full->at(0).href().starts_with(
      "https://cmdxd98sb0x3yprd.mangadex.network/aBcDeF0123/data/3303dd03ac8d27452cce3f2a882e94b2/1-"));
  // The same answer is emptied step by step, so the order of the checks matters: without
  // full-quality files the reduced ones are used, and without either the error text is returned.
  answer->chapter.data.clear();
  auto saver = page_urls(*answer);
  ASSERT_TRUE(saver);
  EXPECT_NE(saver->at(0).href().find("/data-saver/3303dd03ac8d27452cce3f2a882e94b2/1-"),
            std::string::npos);
  answer->chapter.data_saver.clear();
  EXPECT_EQ(page_urls(*answer).error(), "MangaDex returned no readable page files");
}

TEST(FollowStatus, WordsToStatuses) {
  EXPECT_EQ(follow_status("re_reading"), FollowStatus::Reading);
  EXPECT_EQ(follow_status("plan_to_read"), FollowStatus::Planned);
  EXPECT_EQ(follow_status("on_hold"), FollowStatus::OnHold);
  // Capitalised on purpose: the words are matched with their case.
  EXPECT_EQ(follow_status("Reading"), FollowStatus::None);
  EXPECT_TRUE(is_adult_rating("erotica"));
  EXPECT_FALSE(is_adult_rating("suggestive"));
}

}  // namespace
}  // namespace velpra::mangadex
