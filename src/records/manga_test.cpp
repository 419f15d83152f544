/*
 * Checks the JSON form of a series: what is accepted, how it is written back, and the exact text
 * and position of refusals. One table of cases drives two tests, the first reading each input as
 * text and the second comparing that read with one from a parsed value. The remaining tests cover
 * a form of the format that only parsed values take, the named readers at work inside a longer
 * text, and a round trip of a series built in code.
 */
#include "src/records/manga.h"

#include <gtest/gtest.h>

#include <string>

namespace velpra::records {
namespace {

// Already compact and normalised, so a successful read writes it back byte for byte and the
// expected texts can reuse it. Its length, 79 characters, is part of several expected columns.
constexpr std::string_view kAttribution =
    R"({"source":"md","source_name":"MangaDex","original_url":"https://x.example/t/1"})";

// A series object with the given members between "id" and "attribution".
std::string series(std::string_view middle) {
  // `middle` must be empty or end in a comma, because "attribution" follows it directly. The id
  // part takes columns 1 to 10, so `middle` starts at column 11.
  return std::string(R"({"id":"1",)") + std::string(middle) + R"("attribution":)" +
         std::string(kAttribution) + "}";
}

// With this in front, the next key starts at column 70: 10 characters for the id part and 59 for
// these.
constexpr std::string_view kBase =
    R"("title":"T","description":"D","authors":["a"],"artists":[],)";

// What reading gives: the series written back, or the failure's text.
std::string outcome(const std::expected<Manga, json::Error>& read) {
  // Written JSON begins with a brace, so it cannot be mistaken for a failure. Comparing it also
  // shows normalised URLs and the nulls of absent fields.
  return read ? manga_to_json(*read) : "error: " + read.error().display();
}

struct Case {
  std::string name;
  std::string input;
  std::string want;  // the series written back, or "error: " and the message
  bool tree = true;  // the same input also read from a parsed value
};

std::vector<Case> cases() {
  const std::string plain = series(kBase);
  // Cover and format are null here although `plain` lacks both keys, since every key is written.
  const std::string written =
      R"({"id":"1","title":"T","description":"D","authors":["a"],"artists":[],"cover":null,)"
      R"("format":null,"attribution":)" +
      std::string(kAttribution) + "}";
  const std::string array8 =
      R"(["1","T","D",["a"],[],null,null,)" + std::string(kAttribution) + "]";
  // A missing key is noticed only at the closing brace: without the description that is column 10
  // + 38 + 14 + 79 + 1 = 142. The first missing field in declaration order is named, so title is
  // reported before artists. A second "title" is refused at the end of the key, column 29, before
  // its value is read. In the array of six the format takes its default and the attribution, at
  // index 7, is missing, hence "length 7"; in the array of five the cover, at index 5, is missing.
  return {
      {"no cover and no format read as absent", plain, written},
      {"null cover and format read as absent",
       series(std::string(kBase) + R"("cover":null,"format":null,)"), written},
      {"missing description", series(R"("title":"T","authors":[],"artists":[],)"),
       "error: missing field `description` at line 1 column 142"},
      {"empty cover text", series(std::string(kBase) + R"("cover":"",)"),
       "error: relative URL without a base: \"\" at line 1 column 79"},
      {"relative cover", series(std::string(kBase) + R"("cover":"cover.jpg",)"),
       "error: relative URL without a base: \"cover.jpg\" at line 1 column 88"},
      {"format in another case", series(std::string(kBase) + R"("format":"Manga",)"),
       "error: unknown variant `Manga`, expected one of `manga`, `webtoon`, `comic` at line 1 "
       "column 85"},
      {"format as a tagged unit", series(std::string(kBase) + R"("format":{"webtoon":null},)"),
       R"({"id":"1","title":"T","description":"D","authors":["a"],"artists":[],"cover":null,)"
       R"("format":"webtoon","attribution":)" +
           std::string(kAttribution) + "}"},
      {"null description",
       series(R"("title":"T","description":null,"authors":[],"artists":[],)"),
       "error: invalid type: null, expected a string at line 1 column 40"},
      {"null authors", series(R"("title":"T","description":"","authors":null,"artists":[],)"),
       "error: invalid type: null, expected a sequence at line 1 column 53"},
      {"unknown key skipped and dropped",
       series(std::string(kBase) + R"("extra":{"a":[1,{"b":null}]},)"), written},
      {"same key twice", series(R"("title":"T","title":"T","description":"","authors":[],)"),
       "error: duplicate field `title` at line 1 column 29"},
      {"missing title and artists", series(R"("description":"","authors":[],)"),
       "error: missing field `title` at line 1 column 134"},
      {"cover normalised", series(std::string(kBase) + R"("cover":"HTTPS://EXAMPLE.COM",)"),
       R"({"id":"1","title":"T","description":"D","authors":["a"],"artists":[],)"
       R"("cover":"https://example.com/","format":null,"attribution":)" +
           std::string(kAttribution) + "}"},
      {"escapes survive",
       series(R"("title":"q\"b\\c\nd\u001fé/","description":"","authors":[],"artists":[],)"),
       R"({"id":"1","title":"q\"b\\c\nd\u001fé/","description":"","authors":[],"artists":[],)"
       R"("cover":null,"format":null,"attribution":)" +
           std::string(kAttribution) + "}"},
      {"array of eight", array8, written},
      {"array of seven", R"(["1","T","D",["a"],[],null,null])",
       "error: invalid length 7, expected struct Manga with 8 elements at line 1 column 32"},
      {"array of six", R"(["1","T","D",["a"],[],null])",
       "error: invalid length 7, expected struct Manga with 8 elements at line 1 column 27"},
      {"array of five", R"(["1","T","D",["a"],[]])",
       "error: invalid length 5, expected struct Manga with 8 elements at line 1 column 22"},
      {"empty array", "[]",
       "error: invalid length 0, expected struct Manga with 8 elements at line 1 column 2"},
      {"a number", "5", "error: invalid type: integer `5`, expected struct Manga at line 1 column 1"},
      {"null", "null", "error: invalid type: null, expected struct Manga at line 1 column 4"},
      {"attribution without source",
       R"({"id":"1","title":"","description":"","authors":[],"artists":[],)"
       R"("attribution":{"source_name":"x","original_url":"https://x.example/"}})",
       "error: missing field `source` at line 1 column 133"},
      {"short attribution array",
       R"({"id":"1","title":"","description":"","authors":[],"artists":[],)"
       R"("attribution":["md","x"]})",
       "error: invalid length 2, expected struct Attribution with 3 elements at line 1 column 88"},
      {"relative original url",
       R"({"id":"1","title":"","description":"","authors":[],"artists":[],)"
       R"("attribution":["md","x","/t/1"]})",
       "error: relative URL without a base: \"/t/1\" at line 1 column 94"},
      {"followed by a line feed", plain + "\n", written, false},
      {"followed by a second value", plain + " {}",
       "error: trailing characters at line 1 column 165", false},
      {"array of nine", R"(["1","T","D",["a"],[],null,null,)" + std::string(kAttribution) + ",1]",
       "error: trailing characters at line 1 column 113", false},
  };
}

TEST(Manga, ReadsAndWritesByTheTable) {
  for (const auto& c : cases()) {
    EXPECT_EQ(outcome(manga_from_json(c.input)), c.want) << c.name;
  }
}

// The reader of parsed values agrees with the reader of text, messages but for the position.
TEST(Manga, ValueReaderAgreesWithTextReader) {
  for (const auto& c : cases()) {
    // The cases with text or an element after the complete series are checked by the text reader
    // alone.
    if (!c.tree) continue;
    // Both copies of a repeated key must survive the parse, or the "same key twice" case could not
    // fail in the value reader as it does in the text reader.
    auto tree = json::parse(c.input, json::Duplicates::Kept);
    ASSERT_TRUE(tree) << c.name;
    auto from_text = manga_from_json(c.input);
    auto from_value = manga_from_value(*tree);
    ASSERT_EQ(from_text.has_value(), from_value.has_value()) << c.name;
    if (from_text) {
      EXPECT_EQ(*from_text, *from_value) << c.name;
    } else {
      EXPECT_EQ(from_value.error().message, from_text.error().message) << c.name;
      EXPECT_FALSE(from_value.error().position) << c.name;
    }
  }
}

TEST(Manga, ParsedValuesAlsoTakeAnEmptyObjectAsTheFormatsUnit) {
  const std::string text = series(std::string(kBase) + R"("format":{"comic":{}},)");
  auto from_value = manga_from_value(*json::parse(text));
  ASSERT_TRUE(from_value);
  EXPECT_EQ(from_value->format, MangaFormat::Comic);
  // The same characters read as text are refused: there the unit's content has to be null.
  EXPECT_FALSE(manga_from_json(text));
}

// The named readers read one value where the reader stands and leave it after that value.
TEST(Manga, NamedReadersReadOneValueAndLeaveTheReaderAfterIt) {
  struct Read {
    Manga manga;
    Attribution attribution;
    bool last = false;
  } read;
  const std::string text = "[" + series(kBase) + ",\n" + std::string(kAttribution) + ", true]";
  const auto done = json::detail::read_text(text, &read, [](json::Reader& in, void* out) {
    auto& r = *static_cast<Read*>(out);
    bool more = false;
    // The chain stops at the first step that fails. Each value needs a next_element before it,
    // which also passes the comma and any whitespace, and end_array then takes the closing
    // bracket.
    return in.begin_array("a sequence") && in.next_element(more) && parse_manga(in, r.manga) &&
           in.next_element(more) && parse_attribution(in, r.attribution) &&
           in.next_element(more) && in.read_bool(r.last, "a boolean") && in.end_array();
  });
  ASSERT_TRUE(done) << done.error().display();
  EXPECT_EQ(read.manga.title, "T");
  EXPECT_EQ(read.attribution.source_name, "MangaDex");
  // It started as false, so true shows that the reader stood right after the attribution.
  EXPECT_TRUE(read.last);

  Manga manga;
  const auto refused =
      json::detail::read_text("[1,\n[\"1\"]]", &manga, [](json::Reader& in, void* out) {
        bool more = false;
        std::uint64_t first = 0;
        return in.begin_array("a sequence") && in.next_element(more) &&
               json::Codec<std::uint64_t>::read(in, first) && in.next_element(more) &&
               parse_manga(in, *static_cast<Manga*>(out));
      });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(),
            "invalid length 1, expected struct Manga with 8 elements at line 2 column 5");
}

TEST(Manga, WrittenSeriesReadsBackEqual) {
  Manga m;
  m.id = {"x\u001fy"};
  m.title = "Title \"quoted\" \\ back\nslash \xe2\x80\x94 \xf0\x9f\x93\x96";
  m.authors = {"A", ""};
  m.cover = *url::parse("file:///home/u/My%20Manga/cover.png");
  m.format = MangaFormat::Webtoon;
  m.attribution = {{"local"}, "Local", *url::parse("file:///home/u/My%20Manga")};
  const std::string text = manga_to_json(m);
  EXPECT_NE(text.find(R"("id":"x\u001fy")"), std::string::npos);
  // A raw literal: it looks for a backslash followed by an n, not for a line feed.
  EXPECT_NE(text.find(R"(back\nslash)"), std::string::npos);
  EXPECT_EQ(manga_from_json(text), m);
  // Starting from a non-empty string shows that write_manga appends and does not replace.
  std::string appended = "[";
  write_manga(m, appended);
  EXPECT_EQ(appended, "[" + text);
}

}  // namespace
}  // namespace velpra::records
