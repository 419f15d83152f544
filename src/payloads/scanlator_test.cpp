/*
 * Feeds JSON bodies, literal ones and two test data files, to the six scanlator readers and checks
 * the records that come back and the texts of the errors. Tests of readable bodies look at fields
 * of the record. The rule tables instead pass a body through outcome(), which gives "ok" or the
 * message without its position, so a row is just a body and a text. Positions have a test of their
 * own. The tests share no state and may run in any order.
 */
#include "src/payloads/scanlator.h"

#include <gtest/gtest.h>

#include "src/payloads/testing/read_result.h"

namespace velpra::payloads {
namespace {

using testing::json_text;
using testing::outcome;

// The bodies carry members the records do not name, such as "next", "url", "status" and "pages",
// so this also holds the readers to skipping them.
TEST(ScanlatorMa, ReadsListingsSeriesChaptersAndPages) {
  const auto list = parse_ma_list(
      R"({"last":true,"next":null,"results":[{"slug":"a","title":"A","cover":null,"url":"x"},
          {"slug":"b","title":"B","cover":"/c.jpg"}]})");
  ASSERT_TRUE(list) << list.error().message;
  EXPECT_TRUE(list->last);
  ASSERT_EQ(list->results.size(), 2u);
  // A null cover reads as no cover, not as an error.
  EXPECT_EQ(list->results[0].cover, std::nullopt);
  EXPECT_EQ(list->results[1].cover, "/c.jpg");

  const auto series = parse_ma_series(
      R"({"slug":"a","title":"A","description":null,"authors":["X","Y"],"status":"ongoing"})");
  ASSERT_TRUE(series) << series.error().message;
  EXPECT_EQ(series->authors, (std::vector<std::string>{"X", "Y"}));
  // "artists" is missing from the body, which leaves an empty list and does not fail the read.
  EXPECT_TRUE(series->artists.empty());
  EXPECT_EQ(series->description, std::nullopt);

  const auto chapters = parse_ma_chapters(
      R"({"last":null,"results":[{"id":7,"title":"Start","number":12,"volume":"Vol. 2",
          "groups":["G"],"pages":20},{"id":8,"number":12.5,"volume":3}]})");
  ASSERT_TRUE(chapters) << chapters.error().message;
  // A null "last" is accepted here because the field is optional; parse_ma_list refuses the same
  // null, as its "last" is a plain bool.
  EXPECT_EQ(chapters->last, std::nullopt);
  ASSERT_EQ(chapters->results.size(), 2u);
  // The body has the integer 12 here and 12.5 in the next chapter; both land in the same double.
  EXPECT_EQ(chapters->results[0].number, 12.0);
  // json_text writes the volume back as JSON, so a text keeps its quotes and can be told from the
  // bare 3 of the next chapter.
  EXPECT_EQ(json_text(chapters->results[0].volume), R"("Vol. 2")");
  EXPECT_EQ(json_text(chapters->results[1].volume), "3");
  EXPECT_EQ(chapters->results[1].title, std::nullopt);

  // The second page is an array, whose positions stand for the image and then the number.
  const auto pages = parse_ma_pages(R"({"results":[{"image":"1.jpg","number":1},["2.jpg",2]]})");
  ASSERT_TRUE(pages) << pages.error().message;
  ASSERT_EQ(pages->results.size(), 2u);
  EXPECT_EQ(pages->results[1].image, "2.jpg");
  EXPECT_EQ(pages->results[1].number, 2u);
}

// Pins when a field may be missing, null, repeated or of another type, and the words used for it.
// The last row shows that a skipped member must still be well-formed JSON: "[1,2,}" fails although
// no field wants it.
TEST(ScanlatorMa, FieldRulesAndTheirTexts) {
  struct Case {
    // A plain function pointer, so the lambdas below must stay without captures to convert to it.
    std::string (*read)(std::string_view);
    const char* body;
    const char* outcome;
  };
  const auto list = [](std::string_view b) { return outcome(parse_ma_list(b)); };
  const auto series = [](std::string_view b) { return outcome(parse_ma_series(b)); };
  // A chapter's id takes only a non-negative integer, so -1 and 1.0 both fail, one by value and
  // one by type. Its number takes integers and fractions, but not the text "12".
  const auto chapters = [](std::string_view b) { return outcome(parse_ma_chapters(b)); };
  // Page numbers are 32 bits wide: 4294967295 reads, 4294967296 is out of range, and 2.0 is
  // refused by type although its value is whole.
  const auto pages = [](std::string_view b) { return outcome(parse_ma_pages(b)); };
  // The array form fills fields by position and may stop early only where the remaining fields
  // have defaults. A chapter of four elements reads and gets no groups; three elements give
  // "invalid length 3", because the volume must hold its place even though an object may leave it
  // out. A sixth element is "trailing characters".
  const Case cases[] = {
      {list, "{}", "ok"},
      {list, R"({"last":null})", "invalid type: null, expected a boolean"},
      {list, R"({"results":null})", "invalid type: null, expected a sequence"},
      {list, R"({"results":[{"title":"A"}]})", "missing field `slug`"},
      {list, R"({"results":[{}]})", "missing field `slug`"},
      {list, R"({"results":[{"slug":"a","slug":"b","title":"A"}]})", "duplicate field `slug`"},
      {list, R"({"results":[{"slug":"a","title":"A","url":{"x":[]}}]})", "ok"},
      {list, "[true,[]]", "ok"},
      {list, "[true,[],1]", "trailing characters"},
      {list, R"({"results":[["a","A"]]})",
       "invalid length 2, expected struct MaListing with 3 elements"},
      {series, R"({"slug":"a"})", "missing field `title`"},
      {series, R"({"slug":"a","title":"A","authors":[null]})",
       "invalid type: null, expected a string"},
      {series, R"({"slug":"a","title":"A","artists":"X"})",
       "invalid type: string \"X\", expected a sequence"},
      {series, R"(["a","A",null,null])", "ok"},
      {series, R"(["a","A",null])", "invalid length 3, expected struct MaSeries with 6 elements"},
      {chapters, R"({"last":null})", "ok"},
      {chapters, R"({"results":[{"id":1,"number":"12"}]})",
       "invalid type: string \"12\", expected f64"},
      {chapters, R"({"results":[{}]})", "missing field `id`"},
      {chapters, R"({"results":[{"id":1}]})", "missing field `number`"},
      {chapters, R"({"results":[{"id":-1,"number":1}]})",
       "invalid value: integer `-1`, expected u64"},
      {chapters, R"({"results":[{"id":1.0,"number":1}]})",
       "invalid type: floating point `1.0`, expected u64"},
      {chapters, R"({"results":[{"id":1,"number":1,"volume":null}]})", "ok"},
      {chapters, R"({"results":[{"id":1,"number":1,"volume":{"a":[1]}}]})", "ok"},
      {chapters, R"({"results":[[7,null,3.5,null]]})", "ok"},
      {chapters, R"({"results":[[7,null,3.5]]})",
       "invalid length 3, expected struct MaChapter with 5 elements"},
      {chapters, R"({"results":[[7,null,3.5,null,[],1]]})", "trailing characters"},
      {pages, R"({"results":[{"image":"a","number":-1}]})",
       "invalid value: integer `-1`, expected u32"},
      {pages, R"({"results":[{"image":"a","number":2.0}]})",
       "invalid type: floating point `2.0`, expected u32"},
      {pages, R"({"results":[{"image":"a","number":4294967296}]})",
       "invalid value: integer `4294967296`, expected u32"},
      {pages, R"({"results":[{"image":"a","number":4294967295}]})", "ok"},
      {pages, R"({"results":[{"number":1}]})", "missing field `image`"},
      {pages, R"({"results":[["a"]]})", "invalid length 1, expected struct MaPage with 2 elements"},
      {pages, R"({"results":[5]})", "invalid type: integer `5`, expected struct MaPage"},
      {pages, R"({"results":[],"skipped":[1,2,}"})", "expected value"},
  };
  // The rows share this one assertion, so the streamed body is what tells which of them failed.
  for (const auto& c : cases) EXPECT_EQ(c.read(c.body), c.outcome) << c.body;
}

// The table above shows only that this body reads; here the values are checked, so that a shift by
// one position would be noticed.
TEST(ScanlatorMa, ArrayFormOfAChapterKeepsEveryPosition) {
  const auto chapters = parse_ma_chapters(R"({"results":[[7,null,3.5,null]]})");
  ASSERT_TRUE(chapters);
  const MaChapter& chapter = chapters->results.at(0);
  EXPECT_EQ(chapter.id, 7u);
  EXPECT_EQ(chapter.title, std::nullopt);
  EXPECT_EQ(chapter.number, 3.5);
  // The null in fourth place gives an empty optional, not an optional that holds a JSON null.
  EXPECT_FALSE(chapter.volume);
  EXPECT_TRUE(chapter.groups.empty());
}

TEST(ScanlatorGuya, ReadsARealSeries) {
  const auto series = parse_guya_series(testing::read_test_file("guya_series.json"));
  ASSERT_TRUE(series) << series.error().message;
  EXPECT_EQ(series->title, "Lanterns Over Kestrel Bay");
  EXPECT_EQ(series->groups.at("2"), "Night Shift");
  ASSERT_EQ(series->chapters.size(), 3u);
  // Chapters are keyed by the text of their number, so "1" and "1.5" are looked up as strings.
  // at() throws on a missing key, which fails the test instead of adding an empty chapter.
  const GuyaChapter& one = series->chapters.at("1");
  EXPECT_EQ(one.folder, "0001_kx7q2m");
  EXPECT_EQ(one.is_public, true);
  EXPECT_EQ(json_text(one.volume), R"("1")");
  EXPECT_EQ(one.groups.at("1"), (std::vector<std::string>{"01.png", "02.png", "03.png"}));
  // The half second is exact in a double, so comparing for equality is sound.
  EXPECT_EQ(one.release_date.at("2"), 1617600000.5);
  const GuyaChapter& extra = series->chapters.at("1.5");
  // This volume is a JSON number while chapter "1" has the text "1"; neither is converted to the
  // other.
  EXPECT_EQ(json_text(extra.volume), "1");
  // An unset flag stays distinct from false.
  EXPECT_EQ(extra.is_public, std::nullopt);
  EXPECT_TRUE(extra.release_date.empty());
  EXPECT_FALSE(series->chapters.at("2").volume);

  const auto listing = parse_guya_listing(testing::read_test_file("guya_listing.json"));
  ASSERT_TRUE(listing) << listing.error().message;
  ASSERT_EQ(listing->size(), 2u);
  // The title is only the map's key; GuyaListing has no field for it.
  const GuyaListing& first = listing->at("Lanterns Over Kestrel Bay");
  EXPECT_EQ(first.slug, "Lanterns-Over-Kestrel-Bay");
  EXPECT_EQ(first.last_updated, 1618000000.0);
  const GuyaListing& second = listing->at("Night Shift Oneshots");
  EXPECT_EQ(second.author, std::nullopt);
  EXPECT_EQ(second.last_updated, std::nullopt);
}

// Covers the same kind of rules for the Guya records and for the maps inside them. A map field may
// be missing or empty, but null is refused.
TEST(ScanlatorGuya, FieldRulesAndTheirTexts) {
  struct Case {
    // Picks the reader: true for the listing, false for a single series.
    bool listing;
    const char* body;
    const char* outcome;
  } cases[] = {
      {false, R"({"title":"T"})", "ok"},
      {false, R"({})", "missing field `title`"},
      {false, R"({"title":"T","chapters":null})", "invalid type: null, expected a map"},
      {false, R"({"title":"T","groups":null})", "invalid type: null, expected a map"},
      {false, R"({"title":"T","chapters":{"1":{}}})", "missing field `folder`"},
      {false, R"({"title":"T","chapters":{"1":{"folder":"f","release_date":{"1":"1600000000"}}}})",
       "invalid type: string \"1600000000\", expected f64"},
      {false, R"({"title":"T","chapters":{"1":{"folder":"f","groups":{}}}})", "ok"},
      {false, R"({"title":"T","chapters":{"1":{"folder":"f","groups":{"1":[2]}}}})",
       "invalid type: integer `2`, expected a string"},
      {false, R"({"title":"T","chapters":{"1":{"folder":"f","is_public":"yes"}}})",
       "invalid type: string \"yes\", expected a boolean"},
      {false, R"({"title":"T","chapters":{"1":[null,null,"f"]}})",
       "invalid length 3, expected struct GuyaChapter with 6 elements"},
      {false, R"({"title":"T","chapters":{"1":[null,null,"f",null]}})", "ok"},
      {false, R"({"title":"T","chapters":{"1":5}})",
       "invalid type: integer `5`, expected struct GuyaChapter"},
      {false, R"(["T"])", "invalid length 1, expected struct GuyaSeries with 7 elements"},
      {true, R"({})", "ok"},
      {true, R"([])", "invalid type: sequence, expected a map"},
      {true, R"({"A":{}})", "missing field `slug`"},
      {true, R"({"A":{"slug":"a","last_updated":"x"}})",
       "invalid type: string \"x\", expected f64"},
      {true, R"({"A":["a"]})", "invalid length 1, expected struct GuyaListing with 6 elements"},
  };
  // Records also read from arrays, but the listing is a plain map, so "[]" fails there while "{}"
  // is an empty listing. A chapter array needs its first four positions: [null,null,"f",null]
  // reads, [null,null,"f"] does not. A time stamp in quotes is not turned into a number.
  for (const auto& c : cases) {
    const std::string got =
        c.listing ? outcome(parse_guya_listing(c.body)) : outcome(parse_guya_series(c.body));
    EXPECT_EQ(got, c.outcome) << c.body;
  }
}

// Whatever fails, the text says where reading stopped.
TEST(Scanlator, EveryFailureEndsWithItsPosition) {
  // error() may be called only on a failed read, so a body placed here has to fail.
  const std::string messages[] = {
      parse_ma_list("{\n\"last\":null}").error().message,
      parse_ma_series(R"({"slug":"a"})").error().message,
      parse_ma_chapters(R"({"results":[[7,null,3.5]]})").error().message,
      parse_ma_pages(R"({"results":[{"image":"a","number":-1}]})").error().message,
      parse_guya_listing("[]").error().message,
      parse_guya_series(R"({"title":"T",)").error().message,
  };
  EXPECT_EQ(messages[0], "invalid type: null, expected a boolean at line 2 column 11");
  for (const auto& message : messages) {
    EXPECT_TRUE(std::regex_search(message, std::regex(" at line [0-9]+ column [0-9]+$")))
        << message;
  }
}

// Keys of a map are data, so a repeated one replaces the earlier entry. A repeated field of a
// record is an error instead, as the "duplicate field" row of the Ma table shows.
TEST(ScanlatorGuya, LaterKeysWin) {
  const auto series =
      parse_guya_series(R"({"title":"T","chapters":{"1":{"folder":"a"},"1":{"folder":"b"}}})");
  ASSERT_TRUE(series);
  EXPECT_EQ(series->chapters.at("1").folder, "b");
  const auto listing = parse_guya_listing(R"({"A":{"slug":"a"},"A":{"slug":"b"}})");
  ASSERT_TRUE(listing);
  EXPECT_EQ(listing->at("A").slug, "b");
}

}  // namespace
}  // namespace velpra::payloads
