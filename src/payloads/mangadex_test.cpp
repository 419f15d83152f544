/*
 * Pins down how MangaDex answers are read, both for whole sample files and for small bodies
 * written in place. The sample tests look at the values that reach the structs, while the rule
 * tests run tables of bodies through a parse function and compare the outcome text, "ok" or the
 * error. Attribute rules are tested inside a minimal envelope made by single_manga or
 * single_chapter, so they take the same path as a real answer. The error texts are part of what is
 * tested, including the struct names and element counts in them.
 */
#include "src/payloads/mangadex.h"

#include <gtest/gtest.h>

#include "base/json/json.h"

#include "src/payloads/testing/read_result.h"

namespace velpra::payloads {
namespace {

using testing::json_text;
using testing::outcome;

// The attributes are pasted in as raw JSON without quoting or checking. That lets a case pass an
// array, a bare number or broken text, and the failure then comes from the reader under test.
std::string single_manga(std::string_view attributes) {
  return R"({"data":{"id":"m","type":"manga","attributes":)" + std::string(attributes) + "}}";
}

std::string single_chapter(std::string_view attributes) {
  return R"({"data":{"id":"c","type":"chapter","attributes":)" + std::string(attributes) + "}}";
}

TEST(MangaDexEnvelope, ReadsASearchPage) {
  const auto page =
      parse_api_collection<MangaEntity>(testing::read_test_file("mangadex_search.json"));
  // An ASSERT leaves the test at once, which keeps the dereferences below from touching a result
  // that holds an error.
  ASSERT_TRUE(page) << page.error().message;
  EXPECT_EQ(page->offset, 40u);
  EXPECT_EQ(page->total, 187u);
  ASSERT_EQ(page->data.size(), 2u);

  const MangaEntity& first = page->data[0];
  EXPECT_EQ(first.id, "4f1c2a9e-7b3d-4c5e-9a1b-2d3e4f5a6b7c");
  const MangaAttributes& a = first.attributes;
  EXPECT_EQ(a.title.at("en"), "Lanterns Over Kestrel Bay");
  ASSERT_EQ(a.alt_titles.size(), 3u);
  EXPECT_EQ(a.alt_titles[1].at("ja-ro"), "Kestrel-wan no Akari");
  EXPECT_EQ(a.description.size(), 2u);
  EXPECT_EQ(a.content_rating, "safe");
  EXPECT_EQ(a.original_language, "ja");
  ASSERT_TRUE(a.links);
  // Link values keep their JSON type, so a string is written back with its quotes. A null link
  // stays in the map as an entry, as "engtl" shows, and is not the same as a missing key.
  EXPECT_EQ(json_text(a.links->at("mal")), R"("98765")");
  EXPECT_EQ(json_text(a.links->at("engtl")), "null");
  ASSERT_EQ(a.tags.size(), 2u);
  EXPECT_EQ(a.tags[1].attributes.name.at("en"), "Long Strip");

  ASSERT_EQ(first.relationships.size(), 4u);
  EXPECT_EQ(first.relationships[0].type, "author");
  // The comparison covers the first 22 characters, exactly the length of the expected text, so
  // whatever follows the name in the attributes is left unchecked.
  EXPECT_EQ(json_text(first.relationships[0].attributes).substr(0, 22),
            R"({"name":"Mori Tsubasa")");
  EXPECT_EQ(first.relationships[2].type, "cover_art");
  // A relationship kind that the header does not list is kept like the others. Its attributes read
  // as null, which is also what a missing "attributes" key gives.
  EXPECT_EQ(first.relationships[3].type, "creator");
  EXPECT_EQ(json_text(first.relationships[3].attributes), "null");

  const MangaAttributes& b = page->data[1].attributes;
  EXPECT_EQ(b.title.at("ja-ro"), "Yoru no Shosai");
  // A series without links leaves the optional unset, whereas tags and relationships have no unset
  // state and come out as empty lists.
  EXPECT_FALSE(b.links);
  EXPECT_TRUE(b.tags.empty());
  EXPECT_TRUE(page->data[1].relationships.empty());
}

TEST(MangaDexEnvelope, ReadsASeriesAChapterFeedAndAnImageServerAnswer) {
  const auto manga = parse_api_single<MangaEntity>(testing::read_test_file("mangadex_manga.json"));
  ASSERT_TRUE(manga) << manga.error().message;
  EXPECT_EQ(manga->data.attributes.content_rating, "erotica");
  // Written back without quotes: this link came as a number and is not turned into text.
  EXPECT_EQ(json_text(manga->data.attributes.links->at("al")), "123456");
  EXPECT_EQ(manga->data.relationships.back().type, "manga");

  const auto feed =
      parse_api_collection<ChapterEntity>(testing::read_test_file("mangadex_feed.json"));
  ASSERT_TRUE(feed) << feed.error().message;
  ASSERT_EQ(feed->data.size(), 3u);
  const ChapterAttributes& first = feed->data[0].attributes;
  EXPECT_EQ(first.chapter, "1");
  EXPECT_EQ(first.title, "The Lamp Room");
  EXPECT_EQ(first.volume, "1");
  EXPECT_EQ(first.pages, 24u);
  EXPECT_EQ(first.readable_at, "2021-04-03T12:00:00+00:00");
  // A chapter hosted elsewhere still reads as a full entity. It has an external URL and 0 pages,
  // so a page count of 0 is a valid value and not a sign of a failed read.
  const ChapterAttributes& external = feed->data[1].attributes;
  EXPECT_EQ(external.external_url, "https://example.org/official/kestrel/10-5");
  EXPECT_EQ(external.pages, 0u);
  EXPECT_EQ(external.volume, std::nullopt);
  EXPECT_EQ(external.title, std::nullopt);
  // The chapter number may be missing altogether, so code that uses it has to cope with nullopt.
  const ChapterAttributes& unavailable = feed->data[2].attributes;
  EXPECT_TRUE(unavailable.is_unavailable);
  EXPECT_EQ(unavailable.chapter, std::nullopt);

  const auto at_home = parse_at_home_response(testing::read_test_file("mangadex_at_home.json"));
  ASSERT_TRUE(at_home) << at_home.error().message;
  EXPECT_EQ(at_home->base_url.href(), "https://cmdxd98sb0x3yprd.mangadex.network/aBcDeF0123/");
  EXPECT_EQ(at_home->chapter.hash, "3303dd03ac8d27452cce3f2a882e94b2");
  EXPECT_EQ(at_home->chapter.data.size(), 2u);
  EXPECT_EQ(at_home->chapter.data_saver.size(), 2u);
}

// The entity and attribute readers read one value where the input stands, on their own as
// inside an envelope.
TEST(MangaDexEnvelope, EntityAndAttributeReadersReadOneValue) {
  // read_text passes the target on as a void pointer, so the cast inside the lambda must name the
  // very type whose address is given here. A mismatch would compile and write into the wrong
  // object.
  ChapterEntity chapter;
  // This is the array form of an entity, with the id first and the attributes second. The
  // relationships in third place are left off and default to an empty list.
  const auto read_chapter = json::detail::read_text(
      R"(["c1",{"chapter":"10.5","volume":null,"pages":20}])", &chapter,
      [](json::Reader& in, void* out) {
        return parse_api_entity(in, *static_cast<ChapterEntity*>(out));
      });
  ASSERT_TRUE(read_chapter) << read_chapter.error().display();
  EXPECT_EQ(chapter.id, "c1");
  EXPECT_EQ(chapter.attributes.chapter, "10.5");
  EXPECT_EQ(chapter.attributes.pages, 20u);

  MangaAttributes series;
  const auto read_series = json::detail::read_text(
      R"({"title":{"en":"A"},"tags":[{"attributes":{"name":{"en":"Long Strip"}}}]})", &series,
      [](json::Reader& in, void* out) {
        return parse_manga_attributes(in, *static_cast<MangaAttributes*>(out));
      });
  ASSERT_TRUE(read_series) << read_series.error().display();
  EXPECT_EQ(series.title.at("en"), "A");
  EXPECT_EQ(series.tags.at(0).attributes.name.at("en"), "Long Strip");

  // The array holds one element. The title may be left off but the volume may not, so the reader
  // gives up at position 2 and reports that as the length. Column 6 is the closing bracket of
  // ["12"].
  ChapterAttributes short_form;
  const auto refused = json::detail::read_text(
      R"(["12"])", &short_form, [](json::Reader& in, void* out) {
        return parse_chapter_attributes(in, *static_cast<ChapterAttributes*>(out));
      });
  ASSERT_FALSE(refused);
  // The full text with its position is compared here; the tables further down expect the message
  // without it.
  EXPECT_EQ(refused.error().display(),
            "invalid length 2, expected struct ChapterAttributes with 7 elements at line 1 "
            "column 6");
}

TEST(MangaDexEnvelope, EntityAndRelationshipRules) {
  // The envelope's own "result" and "response" keys have no place in the struct and are skipped,
  // and empty attributes are enough for a valid entity.
  const auto plain = parse_api_single<MangaEntity>(
      R"({"result":"ok","response":"entity","data":{"id":"a1","type":"manga","attributes":{}}})");
  ASSERT_TRUE(plain) << plain.error().message;
  EXPECT_EQ(plain->data.id, "a1");
  EXPECT_TRUE(plain->data.attributes.title.empty());
  EXPECT_TRUE(plain->data.relationships.empty());

  // Here the entity sits in the envelope as an array while the envelope itself is an object, so
  // the two forms can be mixed by level. The numeric name passes because relationship attributes
  // are kept raw.
  const auto kept = parse_api_single<ChapterEntity>(
      R"({"data":["c1",{},[{"id":"g1","type":"scanlation_group","attributes":{"name":5}}]]})");
  ASSERT_TRUE(kept) << kept.error().message;
  EXPECT_EQ(kept->data.id, "c1");
  EXPECT_EQ(json_text(kept->data.relationships.at(0).attributes), R"({"name":5})");

  struct Case {
    // A std::string and not a pointer, because some rows are built at run time by single_manga and
    // by appending to its result. A pointer into such a temporary would dangle once the table is
    // set up.
    std::string body;
    const char* outcome;
  } cases[] = {
      {single_manga("{}"), "ok"},
      {R"({"data":{"id":"a1","type":"chapter","attributes":{}}})", "ok"},
      {R"({"data":{"id":"a1","type":"manga"}})", "missing field `attributes`"},
      {R"({"data":{"type":"manga"}})", "missing field `id`"},
      {R"({"data":{"id":5,"attributes":{}}})", "invalid type: integer `5`, expected a string"},
      {R"({"data":{"id":"a","id":"b","attributes":{}}})", "duplicate field `id`"},
      {R"({"data":{"id":"a","attributes":{},"relationships":null}})",
       "invalid type: null, expected a sequence"},
      {R"({"data":{"id":"a","attributes":{},"relationships":[]}})", "ok"},
      {R"({"data":{"id":"a","attributes":{},"relationships":[{"id":"g1"}]}})",
       "missing field `type`"},
      {R"({"data":{"id":"a","attributes":{},"relationships":[{"id":"g1","type":"creator"}]}})",
       "ok"},
      {R"({"data":{"id":"a","attributes":{},"relationships":[["g1","author"]]}})", "ok"},
      {R"({"data":{"id":"a","attributes":{},"relationships":[["g1"]]}})",
       "invalid length 1, expected struct Relationship with 3 elements"},
      {R"({"data":true})", "invalid type: boolean `true`, expected struct ApiEntity"},
      {R"({"data":["c1"]})", "invalid length 1, expected struct ApiEntity with 3 elements"},
      {R"({"result":"ok"})", "missing field `data`"},
      {R"([])", "invalid length 0, expected struct ApiSingle with 1 element"},
      {R"({"data":{"id":"a","attributes":{}},"data":{"id":"a","attributes":{}}})",
       "duplicate field `data`"},
      {single_manga("{}") + " x", "trailing characters"},
      {single_manga("{}") + " \n", "ok"},
      {single_manga(R"({"title":{"en":"A"},"x":[1,2,{"y":null}]})"), "ok"},
      {single_manga(R"({"title":{"en":"A"},"x":[1,2,}})"), "expected value"},
  };
  // When several required keys are missing the first in table order is named: {"type":"manga"}
  // lacks both id and attributes and reports id. A repeated key is an error even if both values
  // agree. Unknown keys may hold any valid JSON, but their content is still parsed, so the stray
  // comma in [1,2,} fails. After the value white space is allowed and other text is not.
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(parse_api_single<MangaEntity>(c.body)), c.outcome) << c.body;
  }
}

TEST(MangaDexEnvelope, CollectionRules) {
  struct Case {
    const char* body;
    const char* outcome;
  } cases[] = {
      {R"({"data":[],"offset":0,"total":0})", "ok"},
      {R"({"data":[],"total":0})", "missing field `offset`"},
      {R"({"offset":0})", "missing field `data`"},
      {R"({"data":[],"offset":0})", "missing field `total`"},
      {R"({"data":null,"offset":0,"total":0})", "invalid type: null, expected a sequence"},
      {R"({"data":[],"offset":-1,"total":0})", "invalid value: integer `-1`, expected usize"},
      {R"({"data":[],"offset":0,"total":10.0})",
       "invalid type: floating point `10.0`, expected usize"},
      {R"({"data":[],"offset":0,"total":1e1})",
       "invalid type: floating point `10.0`, expected usize"},
      {R"({"data":[],"offset":0,"offset":0,"total":0})", "duplicate field `offset`"},
      {R"({"data":[{"id":"a","attributes":{}},{"attributes":{}}],"offset":0,"total":2})",
       "missing field `id`"},
      {R"([[],0,0])", "ok"},
      {R"([[],0])", "invalid length 2, expected struct ApiCollection with 3 elements"},
      {R"([[],0,0,0])", "trailing characters"},
      {R"({"data":[],"offset":0,"total":0,"limit":10,"result":"ok","response":"collection"})",
       "ok"},
  };
  for (const auto& c : cases) {
    // Offset and total must be written as whole numbers: 10.0 and 1e1 are refused although both
    // equal 10, and -1 is the right type with a value out of range. One entity without an id fails
    // the whole page, so a caller gets no partial list. A fourth element in the array form counts
    // as trailing characters, not as a wrong length.
    EXPECT_EQ(outcome(parse_api_collection<MangaEntity>(c.body)), c.outcome) << c.body;
  }
}

TEST(MangaDexAttributes, SeriesAttributeRules) {
  const auto read = [](std::string_view attributes) {
    return parse_api_single<MangaEntity>(single_manga(attributes));
  };
  // Puts several tolerant cases into one body: a repeated language key, links of three JSON types,
  // null for optional members, and a tag that has no attributes.
  const auto twice = read(R"({"title":{"en":"A","en":"B"},"altTitles":[{"en":"X"},{"ja":"Y"}],
                              "links":{"mal":"12345","al":99,"raw":null},
                              "contentRating":null,"originalLanguage":null,
                              "tags":[{"id":"t1","type":"tag","attributes":{"name":{"en":"Long Strip"},"group":"format"}},
                                      {"id":"t2"}]})");
  ASSERT_TRUE(twice) << twice.error().message;
  const MangaAttributes& a = twice->data.attributes;
  // Repeated keys are treated differently by kind. In a map the later value replaces the earlier,
  // so "en" ends as "B" with one entry, whereas a repeated struct field such as "title" is an
  // error in the table below.
  EXPECT_EQ(a.title.size(), 1u);
  EXPECT_EQ(a.title.at("en"), "B");
  ASSERT_EQ(a.alt_titles.size(), 2u);
  EXPECT_EQ(a.alt_titles[1].at("ja"), "Y");
  ASSERT_TRUE(a.links);
  EXPECT_EQ(json_text(a.links->at("mal")), R"("12345")");
  EXPECT_EQ(json_text(a.links->at("al")), "99");
  EXPECT_EQ(json_text(a.links->at("raw")), "null");
  // Null and a missing key both end as nullopt here, so the two cannot be told apart after
  // reading.
  EXPECT_EQ(a.content_rating, std::nullopt);
  EXPECT_EQ(a.original_language, std::nullopt);
  ASSERT_EQ(a.tags.size(), 2u);
  EXPECT_EQ(a.tags[0].attributes.name.at("en"), "Long Strip");
  // The tag stays in the list with an empty name map. Looking up its name with at() would throw,
  // so a caller should search with find.
  EXPECT_TRUE(a.tags[1].attributes.name.empty());

  struct Case {
    const char* attributes;
    const char* outcome;
  } cases[] = {
      {R"({"title":null})", "invalid type: null, expected a map"},
      {R"({"links":null,"contentRating":null})", "ok"},
      {R"({"altTitles":[null]})", "invalid type: null, expected a map"},
      {R"({"altTitles":null})", "invalid type: null, expected a sequence"},
      {R"({"description":{"en":null}})", "invalid type: null, expected a string"},
      {R"({"tags":null})", "invalid type: null, expected a sequence"},
      {R"({"tags":[5]})", "invalid type: integer `5`, expected struct ApiTag"},
      {R"({"tags":[{"attributes":{"name":null}}]})", "invalid type: null, expected a map"},
      {R"({"tags":[{"attributes":{},"attributes":{}}]})", "duplicate field `attributes`"},
      {R"({"tags":[[{"name":{"en":"x"}}]]})", "ok"},
      {R"({"title":{},"title":{}})", "duplicate field `title`"},
      {R"({"originalLanguage":"ja","originalLanguage":"ja"})",
       "duplicate field `originalLanguage`"},
      {R"([{},[],{},null,null,null,[]])", "ok"},
      {R"([{},[],{},null,null,null,[],1])", "trailing characters"},
      {R"([])", "ok"},
      {R"(7)", "invalid type: integer `7`, expected struct MangaAttributes"},
  };
  // Null is accepted for the optional members and refused for maps, lists and the strings inside
  // them. The array form takes up to seven elements, one for each field, and may stop early as
  // every one has a default; the eighth in the row ending in 1 is reported as trailing characters.
  for (const auto& c : cases) EXPECT_EQ(outcome(read(c.attributes)), c.outcome) << c.attributes;
}

TEST(MangaDexAttributes, ChapterAttributeRules) {
  const auto read = [](std::string_view attributes) {
    return parse_api_single<ChapterEntity>(single_chapter(attributes));
  };
  // In the object form nothing is required, not even the chapter number and the volume, which the
  // array form insists on.
  const auto empty = read("{}");
  ASSERT_TRUE(empty);
  const ChapterAttributes& e = empty->data.attributes;
  EXPECT_EQ(e.chapter, std::nullopt);
  EXPECT_EQ(e.title, std::nullopt);
  EXPECT_EQ(e.volume, std::nullopt);
  EXPECT_EQ(e.external_url, std::nullopt);
  EXPECT_FALSE(e.is_unavailable);
  EXPECT_EQ(e.pages, 0u);
  EXPECT_EQ(e.readable_at, std::nullopt);

  // The shortest array form that is accepted: it ends with the volume, and the four fields after
  // it keep their defaults. The null in the middle stands for the title.
  const auto array = read(R"(["12", null, "1"])");
  ASSERT_TRUE(array) << array.error().message;
  EXPECT_EQ(array->data.attributes.chapter, "12");
  EXPECT_EQ(array->data.attributes.volume, "1");

  struct Case {
    const char* attributes;
    const char* outcome;
  } cases[] = {
      {R"({"chapter":"10.5","pages":20})", "ok"},
      {R"({"chapter":10.5})", "invalid type: floating point `10.5`, expected a string"},
      {R"({"chapter":12})", "invalid type: integer `12`, expected a string"},
      {R"({"pages":null})", "invalid type: null, expected u32"},
      {R"({"pages":-3})", "invalid value: integer `-3`, expected u32"},
      {R"({"pages":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"pages":20.5})", "invalid type: floating point `20.5`, expected u32"},
      {R"({"isUnavailable":null})", "invalid type: null, expected a boolean"},
      {R"({"externalUrl":null,"readableAt":null,"title":null,"volume":null,"chapter":null})", "ok"},
      {R"({"readableAt":"a","readableAt":"b"})", "duplicate field `readableAt`"},
      {R"([])", "invalid length 0, expected struct ChapterAttributes with 7 elements"},
      {R"(["12"])", "invalid length 2, expected struct ChapterAttributes with 7 elements"},
      {R"(["12",null,"1",null,false,3,null])", "ok"},
      {R"(["12",null,"1",null,false,3,null,0])", "trailing characters"},
      {R"("x")", "invalid type: string \"x\", expected struct ChapterAttributes"},
  };
  // "invalid value" marks a whole number out of range, such as -3 or 4294967296, which is one
  // above the largest u32. "invalid type" marks another kind of value, such as 20.5 or null. The
  // chapter number has to be text, so a bare 12 is refused. An empty array fails at position 0,
  // the chapter, while ["12"] gets past the optional title and fails at 2.
  for (const auto& c : cases) EXPECT_EQ(outcome(read(c.attributes)), c.outcome) << c.attributes;
}

TEST(MangaDexAtHome, Rules) {
  const auto answer = parse_at_home_response(
      R"({"result":"ok","baseUrl":"https://uploads.example.org","chapter":{"hash":"h1"}})");
  ASSERT_TRUE(answer) << answer.error().message;
  // The parsed URL is normalised: an address without a path gains the slash, so href() need not
  // equal the text that was sent.
  EXPECT_EQ(answer->base_url.href(), "https://uploads.example.org/");
  EXPECT_EQ(answer->chapter.hash, "h1");
  // Both page lists may be missing and are then empty, so a successful answer does not promise any
  // pages.
  EXPECT_TRUE(answer->chapter.data.empty());
  EXPECT_TRUE(answer->chapter.data_saver.empty());

  struct Case {
    const char* body;
    const char* outcome;
  } cases[] = {
      {R"({"result":"ok","baseUrl":"https://u.example"})", "missing field `chapter`"},
      {R"({"result":"ok"})", "missing field `baseUrl`"},
      {R"({"baseUrl":"https://u.example","chapter":{"hash":"h","data":["1.png",2]}})",
       "invalid type: integer `2`, expected a string"},
      {R"({"baseUrl":"https://u.example","chapter":{"hash":"h","dataSaver":null}})",
       "invalid type: null, expected a sequence"},
      {R"({"baseUrl":"https://u.example","chapter":{"data":[]}})", "missing field `hash`"},
      {R"({"baseUrl":5,"chapter":{"hash":"h"}})",
       "invalid type: integer `5`, expected a string representing an URL"},
      {R"({"baseUrl":"page.png","chapter":{"hash":"h"}})",
       "relative URL without a base: \"page.png\""},
      {R"({"baseUrl":"https://exa mple.org","chapter":{"hash":"h"}})",
       "invalid domain character: \"https://exa mple.org\""},
      {R"({"baseUrl":"https://u.example:99999","chapter":{"hash":"h"}})",
       "invalid port number: \"https://u.example:99999\""},
      {R"(["https://u.example",["h",[],[]]])", "ok"},
      {R"(["https://u.example"])",
       "invalid length 1, expected struct AtHomeResponse with 2 elements"},
      {R"(["https://u.example",[]])",
       "invalid length 0, expected struct AtHomeChapter with 3 elements"},
  };
  // URL failures surface as ordinary read errors, with the refused text quoted after the reason. A
  // relative address has nothing to be resolved against, and 99999 is above the highest port,
  // 65535. The array row shows both levels in array form, where the inner array must start with
  // the hash.
  for (const auto& c : cases)
    EXPECT_EQ(outcome(parse_at_home_response(c.body)), c.outcome) << c.body;
}

TEST(MangaDexAuth, TokenAndStatusAnswers) {
  // Expiry, refresh token and token type are unknown keys to TokenResponse and are dropped, so
  // they cannot be had from the result.
  const auto token = parse_token_response(
      R"({"access_token":"eyJ.a.b","expires_in":900,"refresh_token":"r","token_type":"Bearer"})");
  ASSERT_TRUE(token) << token.error().message;
  EXPECT_EQ(token->access_token, "eyJ.a.b");
  EXPECT_EQ(outcome(parse_token_response(R"({"token_type":"Bearer"})")),
            "missing field `access_token`");
  EXPECT_EQ(outcome(parse_token_response(R"([])")),
            "invalid length 0, expected struct TokenResponse with 1 element");

  const auto statuses = parse_status_response(
      R"({"result":"ok","statuses":{"m1":"reading","m2":"completed","m1":"dropped"}})");
  ASSERT_TRUE(statuses) << statuses.error().message;
  // "m1" appears twice, and the later "dropped" replaces "reading", so two entries remain from
  // three pairs.
  EXPECT_EQ(statuses->statuses.size(), 2u);
  EXPECT_EQ(statuses->statuses.at("m1"), "dropped");
  // A missing "statuses" key means an empty map, while an explicit null is an error, both for the
  // map itself and for a single status word.
  EXPECT_EQ(outcome(parse_status_response("{}")), "ok");
  EXPECT_EQ(outcome(parse_status_response(R"({"statuses":null})")),
            "invalid type: null, expected a map");
  EXPECT_EQ(outcome(parse_status_response(R"({"statuses":{"m1":null}})")),
            "invalid type: null, expected a string");
}

}  // namespace
}  // namespace velpra::payloads
