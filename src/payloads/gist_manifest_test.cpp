/*
 * Checks the manifest reader on a sample file and on small bodies built around one chapter or one
 * group. Tables of bodies and expected outcomes cover required keys, null, repeats, untagged
 * values, integer bounds and the array form. Expected error texts leave out the position that ends
 * the real message.
 */
#include "src/payloads/gist_manifest.h"

#include <gtest/gtest.h>

#include <limits>

#include "src/payloads/testing/read_result.h"

namespace velpra::payloads {
namespace {

using testing::outcome;

// The chapter text goes in unchecked under the key "1", so a test can pass any JSON value there,
// even false or an array.
std::string manifest_with_chapter(std::string_view chapter) {
  return R"({"title":"T","description":"D","chapters":{"1":)" + std::string(chapter) + "}}";
}

// Nests one level deeper: the value becomes group "g" of chapter "1".
std::string manifest_with_group(std::string_view group) {
  return manifest_with_chapter(R"({"groups":{"g":)" + std::string(group) + "}}");
}

TEST(GistManifest, ReadsARealManifest) {
  const auto manifest = parse_raw_manifest(testing::read_test_file("gist_manifest.json"));
  ASSERT_TRUE(manifest) << manifest.error().message;
  EXPECT_EQ(manifest->title, "Lanterns Over Kestrel Bay");
  EXPECT_EQ(manifest->artist, "Hana Okabe");
  EXPECT_EQ(manifest->cover, "https://i.example.org/covers/kestrel.jpg");
  // Collected by walking the map, so this checks the order as well as the set of keys.
  std::vector<std::string> keys;
  for (const auto& [key, chapter] : manifest->chapters) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"1", "1.5", "2"}));

  const RawChapter& one = manifest->chapters.at("1");
  // std::get throws when another alternative is held, so this checks that the time was read as a
  // Number as well as its value.
  EXPECT_EQ(std::get<RawTimestamp::Number>(*one.last_updated), 1617500000);
  const auto& pages = std::get<RawGroup::Pages>(one.groups.at("Harbor Lights"));
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(std::get<RawPage::Url>(pages[0]), "https://i.example.org/kestrel/1/01.jpg");
  // The description is optional; a missing one would compare unequal to the text rather than fail
  // to compile or throw.
  EXPECT_EQ(std::get<RawPage::Detailed>(pages[1]).description, "Colour page");

  const RawChapter& interlude = manifest->chapters.at("1.5");
  EXPECT_EQ(interlude.volume, std::nullopt);
  EXPECT_EQ(interlude.last_updated.has_value(), false);
  // An empty array still counts as Pages, so a group with no pages is kept and not dropped.
  EXPECT_TRUE(std::get<RawGroup::Pages>(interlude.groups.at("Harbor Lights")).empty());

  const RawChapter& two = manifest->chapters.at("2");
  // Digits in quotes stay a Text; nothing turns them into a number.
  EXPECT_EQ(std::get<RawTimestamp::Text>(*two.last_updated), "1618000000");
  EXPECT_EQ(std::get<RawGroup::Link>(two.groups.at("Harbor Lights")),
            "https://cubari.example/read/api/imgur/chapter/Xy12Ab/");
}

TEST(GistManifest, FieldRulesAndTheirTexts) {
  // Null shows the difference between the two kinds of optional key: "artist" may be missing but
  // null is an error, while "cover" accepts both. Mistakes inside an untagged value lose their own
  // text: a repeated "description" in a page is reported as a RawGroup mismatch, not as a
  // duplicate field.
  struct Case {
    std::string body;
    const char* outcome;
  } cases[] = {
      {R"({"title":"T","description":"D","chapters":{}})", "ok"},
      {R"({"title":"T","chapters":{}})", "missing field `description`"},
      {R"({"chapters":{}})", "missing field `title`"},
      {R"({"title":"T","description":"D"})", "missing field `chapters`"},
      {R"({"title":"T","description":"D","chapters":{},"artist":null})",
       "invalid type: null, expected a string"},
      {R"({"title":"T","description":"D","chapters":{},"cover":null})", "ok"},
      {R"({"title":"T","description":"D","chapters":{},"author":"a","author":"a"})",
       "duplicate field `author`"},
      {R"({"title":"T","description":"D","chapters":null})", "invalid type: null, expected a map"},
      {"5", "invalid type: integer `5`, expected struct RawManifest"},
      {manifest_with_chapter(R"({"groups":{}})"), "ok"},
      {manifest_with_chapter(R"({"title":"x"})"), "missing field `groups`"},
      {manifest_with_chapter(R"({"groups":{},"last_updated":null})"), "ok"},
      {manifest_with_chapter(R"({"groups":{},"last_updated":"1618000000"})"), "ok"},
      {manifest_with_chapter(R"({"groups":{},"last_updated":"whenever"})"), "ok"},
      {manifest_with_chapter(R"({"groups":{},"last_updated":-1})"), "ok"},
      {manifest_with_chapter(R"({"groups":{},"last_updated":1.5})"),
       "data did not match any variant of untagged enum RawTimestamp"},
      {manifest_with_chapter(R"({"groups":{},"last_updated":true})"),
       "data did not match any variant of untagged enum RawTimestamp"},
      {manifest_with_chapter(R"({"groups":{},"last_updated":{}})"),
       "data did not match any variant of untagged enum RawTimestamp"},
      {manifest_with_chapter(R"({"groups":{},"volume":2})"),
       "invalid type: integer `2`, expected a string"},
      {manifest_with_chapter(R"(false)"),
       "invalid type: boolean `false`, expected struct RawChapter"},
      {manifest_with_group(R"("https://x/")"), "ok"},
      {manifest_with_group("[]"), "ok"},
      {manifest_with_group("[5]"), "data did not match any variant of untagged enum RawGroup"},
      {manifest_with_group(R"([{"description":"d"}])"),
       "data did not match any variant of untagged enum RawGroup"},
      {manifest_with_group(R"([{"src":"a","description":"d","description":"d"}])"),
       "data did not match any variant of untagged enum RawGroup"},
      {manifest_with_group(R"([{"src":"a","extra":true}])"), "ok"},
      {manifest_with_group("null"), "data did not match any variant of untagged enum RawGroup"},
  };
  for (const auto& c : cases) {
    // The body is printed on a mismatch, since the rows carry no names.
    EXPECT_EQ(outcome(parse_raw_manifest(c.body)), c.outcome) << c.body;
  }
}

TEST(GistManifest, KeyOrderRepeatsBodyBoundsAndIntegerRange) {
  // Chapter keys in byte order; a key given twice keeps the later chapter.
  const auto ordered = parse_raw_manifest(
      R"({"title":"T","description":"D","chapters":{"2":{"groups":{}},"10":{"groups":{}},)"
      R"("1":{"title":"first","groups":{}},"1":{"title":"second","groups":{}}}})");
  ASSERT_TRUE(ordered) << ordered.error().message;
  std::vector<std::string> keys;
  for (const auto& [key, chapter] : ordered->chapters) keys.push_back(key);
  // Keys compare as text, not as numbers: "10" comes before "2" because '1' is less than '2'.
  EXPECT_EQ(keys, (std::vector<std::string>{"1", "10", "2"}));
  // The later chapter replaces the earlier one, unlike a repeated record field such as "groups",
  // which is an error.
  EXPECT_EQ(ordered->chapters.at("1").title, "second");
  EXPECT_EQ(ordered->chapters.at("2").title, "");
  EXPECT_EQ(ordered->artist, "");
  EXPECT_EQ(ordered->cover, std::nullopt);

  // Pages: no description absent or null; texts kept as they came, blanks included.
  const auto pages = parse_raw_manifest(manifest_with_group(
      R"([{"src":" a ","description":null},{"src":"","extra":[1]}," b "])"));
  ASSERT_TRUE(pages) << pages.error().message;
  const auto& list = std::get<RawGroup::Pages>(pages->chapters.at("1").groups.at("g"));
  // The pages keep their order in the array, and objects and plain strings may be mixed in one
  // group. An empty "src" is accepted, since only its presence is required.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(std::get<RawPage::Detailed>(list[0]).src, " a ");
  EXPECT_EQ(std::get<RawPage::Detailed>(list[0]).description, std::nullopt);
  EXPECT_EQ(std::get<RawPage::Detailed>(list[1]).src, "");
  EXPECT_EQ(std::get<RawPage::Url>(list[2]), " b ");

  const std::string base = R"({"title":"T","description":"D","chapters":{}})";
  // The integer rows sit on the edges of the signed 64-bit range: 9223372036854775807 is read, one
  // more fits neither alternative. 1e3 is a whole number in value, but the exponent makes it a
  // float, so it does not match either.
  struct Case {
    std::string body;
    const char* outcome;
  } cases[] = {
      {" \n" + base + "\t ", "ok"},
      {base + " {}", "trailing characters"},
      {manifest_with_chapter(R"({"groups":{},"last_updated":-9223372036854775808})"), "ok"},
      {manifest_with_chapter(R"({"groups":{},"last_updated":9223372036854775807})"), "ok"},
      {manifest_with_chapter(R"({"groups":{},"last_updated":9223372036854775808})"),
       "data did not match any variant of untagged enum RawTimestamp"},
      {manifest_with_chapter(R"({"groups":{},"last_updated":1e3})"),
       "data did not match any variant of untagged enum RawTimestamp"},
      {manifest_with_chapter(R"({"groups":[]})"), "invalid type: sequence, expected a map"},
      {manifest_with_chapter(R"({"groups":{},"groups":{}})"), "duplicate field `groups`"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(parse_raw_manifest(c.body)), c.outcome) << c.body;
  }
  // The table only shows that the lowest integer is accepted; this checks that it arrives without
  // losing its value.
  const auto stamped = parse_raw_manifest(
      manifest_with_chapter(R"({"groups":{},"last_updated":-9223372036854775808})"));
  ASSERT_TRUE(stamped);
  EXPECT_EQ(std::get<RawTimestamp::Number>(*stamped->chapters.at("1").last_updated),
            std::numeric_limits<std::int64_t>::min());
}

TEST(GistManifest, ArrayFormsRowByRow) {
  // One value per field in table order, then a seventh that is one too many.
  const std::string manifest_values[] = {R"("T")", R"("D")", R"("ar")", R"("au")",
                                         "null",   "{}",     "0"};
  // Indexed by the number of elements given. The length in a message is the position of the first
  // field that could not be filled. With two elements, "artist" and "author" take their defaults
  // at positions 2 and 3, and "cover" at 4 stops the read, hence length 4. In the array form an
  // optional field must be present, if only as null.
  const char* manifest_outcomes[] = {
      "invalid length 0, expected struct RawManifest with 6 elements",
      "invalid length 1, expected struct RawManifest with 6 elements",
      "invalid length 4, expected struct RawManifest with 6 elements",
      "invalid length 4, expected struct RawManifest with 6 elements",
      "invalid length 4, expected struct RawManifest with 6 elements",
      "invalid length 5, expected struct RawManifest with 6 elements",
      "ok",
      "trailing characters",
  };
  // Runs from no elements to one too many, so manifest_outcomes needs one more entry than
  // manifest_values.
  for (std::size_t n = 0; n <= 7; ++n) {
    std::string body = "[";
    for (std::size_t i = 0; i < n; ++i) body += (i ? "," : "") + manifest_values[i];
    body += "]";
    EXPECT_EQ(outcome(parse_raw_manifest(body)), manifest_outcomes[n]) << body;
  }

  const std::string chapter_values[] = {R"("t")", "null", R"({"g":"/x"})", "null", "0"};
  // With no elements "title" takes its default and "volume" at position 1 is the first gap, so
  // zero and one element both give length 1. With three, only "last_updated" is missing, and it is
  // still demanded. A fifth element is reported as trailing characters.
  const char* chapter_outcomes[] = {
      "invalid length 1, expected struct RawChapter with 4 elements",
      "invalid length 1, expected struct RawChapter with 4 elements",
      "invalid length 2, expected struct RawChapter with 4 elements",
      "invalid length 3, expected struct RawChapter with 4 elements",
      "ok",
      "trailing characters",
  };
  // The array stands as chapter "1" of an otherwise valid manifest, so the outcome comes from the
  // chapter alone.
  for (std::size_t n = 0; n <= 5; ++n) {
    std::string chapter = "[";
    for (std::size_t i = 0; i < n; ++i) chapter += (i ? "," : "") + chapter_values[i];
    chapter += "]";
    EXPECT_EQ(outcome(parse_raw_manifest(manifest_with_chapter(chapter))), chapter_outcomes[n])
        << chapter;
  }
}

}  // namespace
}  // namespace velpra::payloads
