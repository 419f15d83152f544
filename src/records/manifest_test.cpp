/*
 * Checks the stored form of a manifest, mostly through a table of inputs paired with the text
 * written back or the failure's message and position. Most inputs wrap one chapter in a fixed
 * series, so the cases differ only in the part under test. Two further tests read a chapter on its
 * own and take a manifest built in code through write, read and write again. The expected columns
 * depend on the lengths of the shared pieces, so changing one of those shifts many of them.
 */
#include "src/records/manifest.h"

#include <gtest/gtest.h>

#include <string>

namespace velpra::records {
namespace {

// Every key is present, in order and normalised, so a read writes it back unchanged. It is 186
// characters long.
constexpr std::string_view kSeries =
    R"({"id":"1","title":"T","description":"","authors":[],"artists":[],"cover":null,)"
    R"("format":null,"attribution":{"source":"md","source_name":"MangaDex",)"
    R"("original_url":"https://x.example/t/1"}})";

// A manifest whose only chapter is `chapter`.
std::string with_chapter(std::string_view chapter) {
  // The chapter starts at column 209, after 9 characters up to the series, 186 for the series
  // itself and 13 for the "chapters" key with its comma, colon and opening bracket.
  return R"({"manga":)" + std::string(kSeries) + R"(,"chapters":[)" + std::string(chapter) +
         "]}";
}

// A valid first page, 52 characters long, placed ahead of a relative address to show that one bad
// page fails the whole manifest.
constexpr std::string_view kPage = R"({"url":"https://i.example/1.png","description":null})";

std::string outcome(const std::expected<ParsedManifest, json::Error>& read) {
  return read ? write_stored_manifest(*read) : "error: " + read.error().display();
}

TEST(StoredManifest, ReadsAndWritesByTheTable) {
  // What a chapter becomes when volume and time are left out: both are written as null, and the
  // empty groups object stays.
  const std::string full_chapter =
      R"({"id":"c1","number":"1","title":"","volume":null,"groups":{},"published_at_unix":null})";
  // Some rules the table fixes: groups must be given even when empty, while volume and time may be
  // missing from an object. A repeated group name keeps its later value, unlike a repeated field
  // of a series, which is refused. A group object holds exactly one tag. Times are signed 64-bit
  // integers, so -1 is taken, 1.5 is refused, and 9223372036854775808 is refused for being one
  // above the largest value.
  struct Case {
    std::string name;
    std::string input;
    std::string want;  // the manifest written back, or "error: " and the message
  } cases[] = {
      {"no chapters", R"({"manga":)" + std::string(kSeries) + R"(,"chapters":[]})",
       R"({"manga":)" + std::string(kSeries) + R"(,"chapters":[]})"},
      {"chapter without volume and time", with_chapter(R"({"id":"c1","number":"1","title":"","groups":{}})"),
       with_chapter(full_chapter)},
      {"chapter without groups", with_chapter(R"({"id":"c1","number":"1","title":""})"),
       "error: missing field `groups` at line 1 column 243"},
      {"groups in name order, a repeat keeps the later",
       with_chapter(R"({"id":"c1","number":"1","title":"","groups":{"b":{"AdapterPath":"/p/b"},)"
                    R"("a":{"Direct":[]},"b":{"AdapterPath":"/p/b2"}}})"),
       with_chapter(R"({"id":"c1","number":"1","title":"","volume":null,"groups":)"
                    R"({"a":{"Direct":[]},"b":{"AdapterPath":"/p/b2"}},"published_at_unix":null})")},
      {"empty group name is a name",
       with_chapter(R"({"id":"c1","number":"1","title":"","groups":{"":{"Direct":[]}}})"),
       with_chapter(R"({"id":"c1","number":"1","title":"","volume":null,"groups":)"
                    R"({"":{"Direct":[]}},"published_at_unix":null})")},
      {"two variants in one group",
       with_chapter(R"({"id":"c1","number":"1","title":"","groups":{"g":{"Direct":[],"AdapterPath":"x"}}})"),
       "error: invalid value: map, expected map with a single key at line 1 column 283"},
      {"variant as a bare string",
       with_chapter(R"({"id":"c1","number":"1","title":"","groups":{"g":"Direct"}})"),
       "error: invalid type: unit variant, expected newtype variant at line 1 column 265"},
      {"unknown variant",
       with_chapter(R"({"id":"c1","number":"1","title":"","groups":{"g":{"Pages":[]}}})"),
       "error: unknown variant `Pages`, expected `Direct` or `AdapterPath` at line 1 column 265"},
      {"time before the epoch",
       with_chapter(R"({"id":"c1","number":"1","title":"","groups":{},"published_at_unix":-1})"),
       with_chapter(R"({"id":"c1","number":"1","title":"","volume":null,"groups":{},)"
                    R"("published_at_unix":-1})")},
      {"time with a fraction",
       with_chapter(R"({"id":"c1","number":"1","title":"","groups":{},"published_at_unix":1.5})"),
       "error: invalid type: floating point `1.5`, expected i64 at line 1 column 278"},
      {"time beyond 64 bits",
       with_chapter(R"({"id":"c1","number":"1","title":"","groups":{},)"
                    R"("published_at_unix":9223372036854775808})"),
       "error: invalid value: integer `9223372036854775808`, expected i64 at line 1 column 294"},
      {"number as text", with_chapter(R"({"id":"c1","number":"10.5","title":"","groups":{}})"),
       with_chapter(R"({"id":"c1","number":"10.5","title":"","volume":null,"groups":{},)"
                    R"("published_at_unix":null})")},
      {"number as a number", with_chapter(R"({"id":"c1","number":10.5,"title":"","groups":{}})"),
       "error: invalid type: floating point `10.5`, expected a string at line 1 column 232"},
      {"relative page url",
       with_chapter(R"({"id":"c1","number":"1","title":"","groups":{"g":{"Direct":[)" +
                    std::string(kPage) + R"(,{"url":"2.png"}]}}})"),
       "error: relative URL without a base: \"2.png\" at line 1 column 335"},
      {"page url normalised, caption absent, extra keys dropped",
       with_chapter(R"({"id":"c1","number":"1","title":"","x":1,"groups":{"g":{"Direct":[)"
                    R"({"url":"HTTPS://I.EXAMPLE/1.png","y":[]},["https://i.example/2.png","two"]]}}})"),
       with_chapter(R"({"id":"c1","number":"1","title":"","volume":null,"groups":{"g":{"Direct":[)"
                    R"({"url":"https://i.example/1.png","description":null},)"
                    R"({"url":"https://i.example/2.png","description":"two"}]}},)"
                    R"("published_at_unix":null})")},
      {"chapter as an array of six",
       with_chapter(R"(["c1","1","","v2",{},7])"),
       with_chapter(R"({"id":"c1","number":"1","title":"","volume":"v2","groups":{},)"
                    R"("published_at_unix":7})")},
      {"chapter as an array of five", with_chapter(R"(["c1","1","",null,{}])"),
       "error: invalid length 5, expected struct Chapter with 6 elements at line 1 column 229"},
      {"chapter as an array of seven", with_chapter(R"(["c1","1","",null,{},null,1])"),
       "error: trailing characters at line 1 column 235"},
      {"missing manga and chapters", R"({"other":[]})",
       "error: missing field `manga` at line 1 column 12"},
      {"missing chapters", R"({"manga":)" + std::string(kSeries) + "}",
       "error: missing field `chapters` at line 1 column 196"},
      {"null chapters", R"({"manga":)" + std::string(kSeries) + R"(,"chapters":null})",
       "error: invalid type: null, expected a sequence at line 1 column 211"},
      {"followed by a line feed", R"({"manga":)" + std::string(kSeries) + R"(,"chapters":[]})" + "\n",
       R"({"manga":)" + std::string(kSeries) + R"(,"chapters":[]})"},
      {"followed by a second value",
       R"({"manga":)" + std::string(kSeries) + R"(,"chapters":[]} [])",
       "error: trailing characters at line 1 column 212"},
  };
  // Columns can be traced from the chapter's start. The chapter without groups is 35 characters
  // long and its closing brace is where the missing key is noticed: 208 + 35 = 243. The array of
  // five is 21 long and fails at its closing bracket: 208 + 21 = 229.
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(parse_stored_manifest(c.input)), c.want) << c.name;
  }
}

TEST(StoredManifest, AnEmptyArrayIsNoChapter) {
  // Read on its own, a chapter has positions counted from its own text, so column 2 is the closing
  // bracket. An empty array must fail and not give a default chapter.
  auto chapter = json::read<Chapter>("[]");
  ASSERT_FALSE(chapter);
  EXPECT_EQ(chapter.error().display(),
            "invalid length 0, expected struct Chapter with 6 elements at line 1 column 2");
}

TEST(StoredManifest, WrittenReadAndWrittenAgainIsByteIdentical) {
  ParsedManifest m;
  m.manga.id = {"s1"};
  m.manga.title = "Series \"One\"\n";
  m.manga.attribution = {{"cubari-proxy:imgur"}, "Imgur", *url::parse("https://imgur.com/a/x")};
  Chapter c1;
  c1.id = {"c1"};
  c1.number = "1.5";
  c1.title = "Start";
  c1.volume = "1";
  // One day before the epoch, so the sign has to survive the round trip.
  c1.published_at_unix = -86'400;
  Page p;
  // The space becomes %20 when the URL is parsed, before anything is written, so the address read
  // back equals this one.
  p.url = *url::parse("https://i.example/a b.png");
  p.description = "caption \u00e9";
  // Added before "a group" but written after it, because the map orders its names. The same page
  // twice must come back as two pages.
  c1.groups["z group"] = GroupPages{GroupPages::Direct{p, p}};
  c1.groups["a group"] = GroupPages{GroupPages::AdapterPath{"/proxy/api/imgur/chapter/x"}};
  // Only the id is set, so an empty number and title, absent volume and time, and no groups are
  // carried through as well.
  Chapter c2;
  c2.id = {"c2"};
  m.chapters = {c1, c2};

  const std::string first = write_stored_manifest(m);
  auto read = parse_stored_manifest(first);
  // Stops the test on a failed read, since the lines below dereference the result.
  ASSERT_TRUE(read) << read.error().display();
  EXPECT_EQ(*read, m);
  // Equal structs alone would not show equal text; this second write compares the bytes, so
  // storing a manifest again after reading it leaves its text unchanged.
  EXPECT_EQ(write_stored_manifest(*read), first);
  EXPECT_NE(first.find(R"("groups":{"a group":{"AdapterPath":)"), std::string::npos);
  EXPECT_NE(first.find(R"("url":"https://i.example/a%20b.png")"), std::string::npos);
}

}  // namespace
}  // namespace velpra::records
