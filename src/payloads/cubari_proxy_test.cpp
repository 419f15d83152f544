/*
 * Checks the two parsers on a stored document, on small bodies built in place and on tables of
 * bodies with their expected outcome. Two helpers wrap a chapter or group value in the smallest
 * valid series, so that a case shows only the part it is about. `outcome` turns a result into "ok"
 * or the error text without its position; the position has a test of its own at the end.
 */
#include "src/payloads/cubari_proxy.h"

#include <gtest/gtest.h>

#include "src/payloads/testing/read_result.h"

namespace velpra::payloads {
namespace {

using testing::outcome;

// A series document around one chapter value.
std::string series_with_chapter(std::string_view chapter) {
  // The value is spliced in as raw JSON, so a caller can pass a wrong type as easily as a valid
  // chapter.
  return R"({"slug":"s","title":"T","chapters":{"1":)" + std::string(chapter) + "}}";
}

// A series document around one group value of one chapter.
std::string series_with_group(std::string_view group) {
  // For the value `[]` the whole body is
  // `{"slug":"s","title":"T","chapters":{"1":{"groups":{"g":[]}}}}`.
  return series_with_chapter(R"({"groups":{"g":)" + std::string(group) + "}}");
}

TEST(ProxySeries, ReadsARealSeriesDocument) {
  const auto series = parse_proxy_series(testing::read_test_file("cubari_proxy_series.json"));
  // This has to be an ASSERT: the lines below read through `series`, which holds no value after a
  // failure.
  ASSERT_TRUE(series) << series.error().message;
  EXPECT_EQ(series->slug, "aHR0cHM6Ly9leGFtcGxlLm9yZy9nYWxsZXJ5L2tlc3RyZWw");
  EXPECT_EQ(series->author, "Mori Tsubasa");
  EXPECT_EQ(series->cover, "https://i.example.org/covers/kestrel.jpg");
  ASSERT_EQ(series->groups.size(), 2u);
  EXPECT_EQ(series->groups.begin()->first, "1");
  EXPECT_EQ(series->groups.begin()->second, "Harbor Lights");

  std::vector<std::string> keys;
  for (const auto& [key, chapter] : series->chapters) keys.push_back(key);
  // Keys compare as text, so "10" comes before "2".
  EXPECT_EQ(keys, (std::vector<std::string>{"1", "10", "2"}));

  const ProxyChapter& first = series->chapters.at("1");
  EXPECT_EQ(first.title, "The Lamp Room");
  EXPECT_EQ(first.volume, std::nullopt);
  // `std::get` throws when the other alternative is held, so each of these calls also checks which
  // form was read.
  const auto& pages = std::get<ProxyGroup::Pages>(first.groups.at("1"));
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(std::get<ProxyPage::Url>(pages[0]), "https://i.example.org/kestrel/1/01.jpg");
  EXPECT_EQ(std::get<ProxyPage::Detailed>(pages[1]).description, std::nullopt);
  EXPECT_EQ(std::get<ProxyPage::Detailed>(pages[2]).src, "https://i.example.org/kestrel/1/03.jpg");
  // An empty array still counts as pages, not as a link.
  EXPECT_TRUE(std::get<ProxyGroup::Pages>(first.groups.at("2")).empty());
  EXPECT_EQ(std::get<ProxyTimestamp::Number>(first.release_date.at("1")), 1617500000);
  // A text that is no time is no error; it is kept unchanged.
  EXPECT_EQ(std::get<ProxyTimestamp::Text>(first.release_date.at("2")), "not a time");

  const ProxyChapter& second = series->chapters.at("2");
  EXPECT_EQ(second.volume, "1");
  EXPECT_EQ(std::get<ProxyGroup::Link>(second.groups.at("1")), "/proxy/api/imgur/chapter/Xy12Ab/");
  const auto& detailed = std::get<ProxyPage::Detailed>(
      std::get<ProxyGroup::Pages>(series->chapters.at("10").groups.at("2"))[1]);
  EXPECT_EQ(detailed.description, "Spread, left half");
}

// Repeated keys are accepted in maps, in contrast to repeated fields of a record, which fail with
// "duplicate field".
TEST(ProxySeries, KeysComeInByteOrderAndLaterValuesWin) {
  const auto series = parse_proxy_series(
      R"({"slug":"s","title":"T","groups":{"b":"1","a":"2","b":"3"},"chapters":{
          "2":{"groups":{}},"10":{"groups":{}},"1":{"title":"first","groups":{}},
          "1":{"title":"second","groups":{"y":"l","x":[],"y":"m"},
               "release_date":{"2":1,"10":2,"1":3,"1":4}}}})");
  ASSERT_TRUE(series) << series.error().message;
  std::string order;
  for (const auto& [key, chapter] : series->chapters) order += key + ";";
  EXPECT_EQ(order, "1;10;2;");
  EXPECT_EQ(series->groups, (std::map<std::string, std::string>{{"a", "2"}, {"b", "3"}}));
  const ProxyChapter& one = series->chapters.at("1");
  // The later chapter "1" replaces the earlier one as a whole.
  EXPECT_EQ(one.title, "second");
  // "y" is written first in the body, but "x" sorts before it.
  EXPECT_EQ(one.groups.begin()->first, "x");
  EXPECT_EQ(std::get<ProxyGroup::Link>(one.groups.at("y")), "m");
  std::string times;
  for (const auto& [key, time] : one.release_date) {
    times += key + "=" + std::to_string(std::get<ProxyTimestamp::Number>(time)) + ";";
  }
  // The body gives the keys as 2, 10, 1, 1 with the values 1, 2, 3, 4. Sorting puts "1" first, and
  // its later value 4 replaces 3.
  EXPECT_EQ(times, "1=4;10=2;2=1;");
}

// Fields with a default may be missing but not null, whereas `cover` accepts null because it is
// optional. Unknown fields are skipped, yet their content must still be valid JSON: `[1,}` fails
// with "expected value". After the document only white space may follow. A release time must fit a
// signed 64-bit integer, so 9223372036854775808, one past the maximum, matches no variant; neither
// does 1e9, although its value is whole.
TEST(ProxySeries, FieldRulesAndTheirTexts) {
  struct Case {
    // An owning string, because many of the bodies are built by the helpers above.
    std::string body;
    const char* outcome;
  } cases[] = {
      // The series record.
      {R"({"slug":"s","title":"T","chapters":{}})", "ok"},
      {R"({"title":"T","chapters":{}})", "missing field `slug`"},
      {R"({"chapters":{}})", "missing field `slug`"},
      {R"({"slug":"s","title":"T"})", "missing field `chapters`"},
      {R"({"slug":"s","title":"T","chapters":{},"description":null})",
       "invalid type: null, expected a string"},
      {R"({"slug":"s","title":"T","chapters":{},"author":null})",
       "invalid type: null, expected a string"},
      {R"({"slug":"s","title":"T","chapters":{},"artist":5})",
       "invalid type: integer `5`, expected a string"},
      {R"({"slug":"s","title":"T","chapters":{},"groups":null})",
       "invalid type: null, expected a map"},
      {R"({"slug":"s","title":"T","chapters":[]})", "invalid type: sequence, expected a map"},
      {R"({"slug":"s","title":"T","chapters":{},"cover":null})", "ok"},
      {R"({"slug":"s","slug":"s","title":"T","chapters":{}})", "duplicate field `slug`"},
      {R"("s")", "invalid type: string \"s\", expected struct ProxySeries"},
      {R"(true)", "invalid type: boolean `true`, expected struct ProxySeries"},
      {R"({"slug":"s","title":"T","chapters":{},"extra":{"deep":[1,{"x":null}]}})", "ok"},
      {R"({"slug":"s","title":"T","chapters":{},"extra":[1,}})", "expected value"},
      {R"({"slug":"s","title":"T","chapters":{}} x)", "trailing characters"},
      {"{\"slug\":\"s\",\"title\":\"T\",\"chapters\":{}} \t\r\n", "ok"},
      // The chapter record.
      {series_with_chapter(R"({"groups":{}})"), "ok"},
      {series_with_chapter(R"({"title":"a","title":"b","groups":{}})"), "duplicate field `title`"},
      {series_with_chapter(R"({"title":"a"})"), "missing field `groups`"},
      {series_with_chapter(R"({"groups":{},"volume":1})"),
       "invalid type: integer `1`, expected a string"},
      {series_with_chapter(R"({"groups":{},"title":null})"),
       "invalid type: null, expected a string"},
      {series_with_chapter(R"({"groups":{},"release_date":null})"),
       "invalid type: null, expected a map"},
      {series_with_chapter(R"({"groups":{},"extra":{"any":"thing"}})"), "ok"},
      {series_with_chapter("5"), "invalid type: integer `5`, expected struct ProxyChapter"},
      // Groups and pages.
      {series_with_group(R"("")"), "ok"},
      {series_with_group("[]"), "ok"},
      {series_with_group("null"), "data did not match any variant of untagged enum ProxyGroup"},
      {series_with_group("5"), "data did not match any variant of untagged enum ProxyGroup"},
      {series_with_group("{}"), "data did not match any variant of untagged enum ProxyGroup"},
      {series_with_group(R"([{"src":"a","extra":[1]}])"), "ok"},
      {series_with_group(R"([{"description":"d"}])"),
       "data did not match any variant of untagged enum ProxyGroup"},
      {series_with_group(R"([{"src":null}])"),
       "data did not match any variant of untagged enum ProxyGroup"},
      {series_with_group(R"([{"src":"a","src":"b"}])"),
       "data did not match any variant of untagged enum ProxyGroup"},
      {series_with_group(R"(["a",5])"),
       "data did not match any variant of untagged enum ProxyGroup"},
      {series_with_group(R"([{"src":"a","description":5}])"),
       "data did not match any variant of untagged enum ProxyGroup"},
      // Release times.
      {series_with_chapter(R"({"groups":{},"release_date":{"g":-1600000000}})"), "ok"},
      {series_with_chapter(R"({"groups":{},"release_date":{"g":"soon"}})"), "ok"},
      {series_with_chapter(R"({"groups":{},"release_date":{"g":-9223372036854775808}})"), "ok"},
      {series_with_chapter(R"({"groups":{},"release_date":{"g":9223372036854775808}})"),
       "data did not match any variant of untagged enum ProxyTimestamp"},
      {series_with_chapter(R"({"groups":{},"release_date":{"g":1.5}})"),
       "data did not match any variant of untagged enum ProxyTimestamp"},
      {series_with_chapter(R"({"groups":{},"release_date":{"g":1e9}})"),
       "data did not match any variant of untagged enum ProxyTimestamp"},
      {series_with_chapter(R"({"groups":{},"release_date":{"g":null}})"),
       "data did not match any variant of untagged enum ProxyTimestamp"},
      {series_with_chapter(R"({"groups":{},"release_date":{"g":[1]}})"),
       "data did not match any variant of untagged enum ProxyTimestamp"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(parse_proxy_series(c.body)), c.outcome) << c.body;
  }
}

// A record may also come as an array with its fields in table order. Elements missing at the end
// are filled from defaults until a field without one is reached, and the error gives the index of
// that field as the length.
TEST(ProxySeries, ArrayFormsTakeDefaultsOnlyWhereTheyHaveThem) {
  // One value for each of the eight fields, in order, and a ninth that is one too many.
  const std::string series_values[] = {R"("slug")", R"("title")", R"("desc")",
                                       R"("auth")", R"("art")",   R"({"1":"G"})",
                                       "null",      "{}",         "0"};
  // The index is the number of elements given. With two, description, author, artist and groups
  // take their defaults, and reading stops at `cover`, index 6, hence "invalid length 6". With
  // seven only `chapters`, index 7, is missing.
  const char* series_outcomes[] = {
      "invalid length 0, expected struct ProxySeries with 8 elements",
      "invalid length 1, expected struct ProxySeries with 8 elements",
      "invalid length 6, expected struct ProxySeries with 8 elements",
      "invalid length 6, expected struct ProxySeries with 8 elements",
      "invalid length 6, expected struct ProxySeries with 8 elements",
      "invalid length 6, expected struct ProxySeries with 8 elements",
      "invalid length 6, expected struct ProxySeries with 8 elements",
      "invalid length 7, expected struct ProxySeries with 8 elements",
      "ok",
      "trailing characters",
  };
  for (std::size_t n = 0; n <= 9; ++n) {
    std::string body = "[";
    // A comma goes before each element but the first.
    for (std::size_t i = 0; i < n; ++i) body += (i ? "," : "") + series_values[i];
    body += "]";
    EXPECT_EQ(outcome(parse_proxy_series(body)), series_outcomes[n]) << body;
  }

  // Four field values and two surplus ones.
  const std::string chapter_values[] = {R"("title")", R"("2")", R"({"g":"/x"})",
                                        R"({"g":1})", "0",      "0"};
  // An empty array already reports length 1, because `title` has a default and `volume`, at index
  // 1, has none. Two elements stop at `groups`, index 2, and from three on only `release_date` is
  // left, which has a default.
  const char* chapter_outcomes[] = {
      "invalid length 1, expected struct ProxyChapter with 4 elements",
      "invalid length 1, expected struct ProxyChapter with 4 elements",
      "invalid length 2, expected struct ProxyChapter with 4 elements",
      "ok",
      "ok",
      "trailing characters",
      "trailing characters",
  };
  for (std::size_t n = 0; n <= 6; ++n) {
    std::string chapter = "[";
    for (std::size_t i = 0; i < n; ++i) chapter += (i ? "," : "") + chapter_values[i];
    chapter += "]";
    const auto series = parse_proxy_series(series_with_chapter(chapter));
    EXPECT_EQ(outcome(series), chapter_outcomes[n]) << chapter;
    // Three elements leave out `release_date`, which then comes back as an empty map.
    if (n == 3) {
      EXPECT_TRUE(series->chapters.at("1").release_date.empty());
    }
  }

  // All eight elements are given, so a shift in the field order would show up in the values
  // checked below.
  const auto full = parse_proxy_series(R"(["s","t","d","au","ar",{"1":"G"},null,{}])");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->artist, "ar");
  EXPECT_EQ(full->cover, std::nullopt);
  EXPECT_EQ(full->groups.at("1"), "G");
}

// Both page forms may be mixed in one list, and the order of the array is kept.
TEST(ProxyPageList, ReadsPagesInOrder) {
  const auto pages = parse_proxy_page_list(R"(["a",{"src":"b","description":"d"},{"src":"c"}])");
  ASSERT_TRUE(pages) << pages.error().message;
  ASSERT_EQ(pages->size(), 3u);
  EXPECT_EQ(std::get<ProxyPage::Url>((*pages)[0]), "a");
  EXPECT_EQ(std::get<ProxyPage::Detailed>((*pages)[1]).description, "d");
  EXPECT_EQ(std::get<ProxyPage::Detailed>((*pages)[2]).src, "c");

  // The pages that fail here name `ProxyPage`, while the same mistakes inside a group name
  // `ProxyGroup`. The body must be a single array: an object, a string or a second array after the
  // first is refused.
  struct Case {
    const char* body;
    const char* outcome;
  } cases[] = {
      {"[]", "ok"},
      {R"(["a",5])", "data did not match any variant of untagged enum ProxyPage"},
      {R"([{"src":"a","src":"a"}])", "data did not match any variant of untagged enum ProxyPage"},
      {"[null]", "data did not match any variant of untagged enum ProxyPage"},
      {R"({"pages":[]})", "invalid type: map, expected a sequence"},
      {R"("a")", "invalid type: string \"a\", expected a sequence"},
      {R"(["a"] ["b"])", "trailing characters"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(outcome(parse_proxy_page_list(c.body)), c.outcome) << c.body;
}

TEST(ProxyPageList, ErrorsCarryThePosition) {
  const auto pages = parse_proxy_page_list("[\"a\",\n 5]");
  ASSERT_FALSE(pages);
  // The reported column is 3, one past the 5, where the closing bracket stands.
  EXPECT_EQ(pages.error().message,
            "data did not match any variant of untagged enum ProxyPage at line 2 column 3");
}

}  // namespace
}  // namespace velpra::payloads
