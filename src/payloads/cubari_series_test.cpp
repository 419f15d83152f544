/*
 * Checks the series document mostly as text in and text out: round_trip parses and writes again,
 * while outcome reduces a read to "ok" or its error message. Together the tests fix the key order,
 * the defaults, the handling of repeated and further keys, and the error texts.
 */
#include "src/payloads/cubari_series.h"

#include <gtest/gtest.h>

#include "src/payloads/testing/read_result.h"

namespace velpra::payloads {
namespace {

using testing::outcome;

// A failed parse comes back as text starting with "error: ", so a comparison with expected JSON
// shows the reason instead of dereferencing an empty result.
std::string round_trip(std::string_view document) {
  const auto series = parse_cubari_series(document);
  if (!series) return "error: " + series.error().message;
  return write_cubari_sync_record(*series);
}

TEST(CubariSeries, WritesEveryNamedKeyInOrder) {
  // The input names "source" first, yet "slug" leads the output: the field table sets the order,
  // not the document. The timestamp is a double, so its default is written 0.0.
  EXPECT_EQ(round_trip(R"({"source":"mangadex","slug":"abc"})"),
            R"({"slug":"abc","source":"mangadex","url":"","title":"","coverUrl":"",)"
            R"("timestamp":0.0,"chapters":[],"pinned":false})");
  // Numbers in chapters keep their kind: 2 stays an integer, while 1e2 is a float and comes back
  // as 100.0. In texts, 0x7f is written as a raw byte but 0x01 stays escaped.
  EXPECT_EQ(round_trip(R"({"slug":"s","source":"imgur","timestamp":1700000000000,"pinned":true,
                           "title":"Tab\t\"q\" \\ é/\u007f\u0001","chapters":["ch-1",2,1.5,-3,1e2]})"),
            "{\"slug\":\"s\",\"source\":\"imgur\",\"url\":\"\",\"title\":\"Tab\\t\\\"q\\\" \\\\ é/"
            "\x7f\\u0001\",\"coverUrl\":\"\",\"timestamp\":1700000000000.0,"
            "\"chapters\":[\"ch-1\",2,1.5,-3,100.0],\"pinned\":true}");
  // Elements that name no chapter stay in the sequence as they are.
  EXPECT_EQ(round_trip(R"({"slug":"s","source":"x","chapters":["12",13,null,{"a":1}]})"),
            R"({"slug":"s","source":"x","url":"","title":"","coverUrl":"","timestamp":0.0,)"
            R"("chapters":["12",13,null,{"a":1}],"pinned":false})");
}

TEST(CubariSeries, RetainsFurtherKeysAfterPinnedInFirstSeenOrder) {
  // The second "zeta" replaces the first whole, so "a" is gone, but it keeps the first one's place
  // ahead of "alpha". The same holds inside it: "c" stays before "b" and ends as 4. The "big"
  // value is the largest unsigned 64-bit integer, which a double could not hold exactly.
  EXPECT_EQ(round_trip(R"({"zeta":{"b":1,"a":[true,null,{"k":"v","k":"w"}]},"slug":"s","source":"x",
                     "alpha":1,"zeta":{"c":2,"b":3,"c":4},"big":18446744073709551615,"neg":-9})"),
            R"({"slug":"s","source":"x","url":"","title":"","coverUrl":"","timestamp":0.0,)"
            R"("chapters":[],"pinned":false,"zeta":{"c":4,"b":3},"alpha":1,)"
            R"("big":18446744073709551615,"neg":-9})");
  // A key spelled "extra" is an ordinary further key, although the struct has a member of that
  // name.
  EXPECT_EQ(round_trip(R"({"slug":"s","source":"x","extra":{"b":1,"a":2,"b":[3,{"y":1,"x":2}]}})"),
            R"({"slug":"s","source":"x","url":"","title":"","coverUrl":"","timestamp":0.0,)"
            R"("chapters":[],"pinned":false,"extra":{"b":[3,{"y":1,"x":2}],"a":2}})");
}

TEST(CubariSeries, ReadRules) {
  const auto minimal = parse_cubari_series(R"({"slug":"s","source":"x"})");
  ASSERT_TRUE(minimal);
  EXPECT_EQ(minimal->url, "");
  EXPECT_EQ(minimal->timestamp, 0.0);
  EXPECT_TRUE(minimal->chapters.empty());
  EXPECT_FALSE(minimal->pinned);
  EXPECT_TRUE(minimal->extra.empty());

  // Expected texts leave out the position that ends a parse error. A named key given twice fails
  // even with equal values, while an unnamed one may repeat. With both required keys missing,
  // "slug" is reported, the first in the table.
  struct Case {
    const char* body;
    const char* outcome;
  } cases[] = {
      {R"({"slug":"s"})", "missing field `source`"},
      {R"({"url":"u"})", "missing field `slug`"},
      {R"({"slug":"s","source":"x","title":null})", "invalid type: null, expected a string"},
      {R"({"slug":"s","source":"x","timestamp":"1"})", "invalid type: string \"1\", expected f64"},
      {R"({"slug":"s","source":"x","timestamp":null})", "invalid type: null, expected f64"},
      {R"({"slug":"s","source":"x","chapters":{}})", "invalid type: map, expected a sequence"},
      {R"({"slug":"s","source":"x","pinned":1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"slug":"s","source":"x","slug":"t"})", "duplicate field `slug`"},
      {R"({"slug":"s","source":"x","pinned":true,"pinned":true})", "duplicate field `pinned`"},
      {R"({"slug":"s","source":"x","other":1,"other":2})", "ok"},
      {R"(["s","x"])", "invalid type: sequence, expected struct CubariSeries"},
      {R"("s")", "invalid type: string \"s\", expected struct CubariSeries"},
      {R"({"slug":"s","source":"x"} {})", "trailing characters"},
      // White space around the object is no trailing text.
      {" \t\r\n{\"slug\":\"s\",\"source\":\"x\"}\r\n \t", "ok"},
      // Names match by case: "Slug" is one of the other members.
      {R"({"Slug":"s","source":"x"})", "missing field `slug`"},
      {R"({"Slug":"s","slug":"t","source":"x"})", "ok"},
      {"", "EOF while parsing a value"},
      {"{\"slug\":\"s\xff\",\"source\":\"x\"}", "invalid unicode code point"},
  };
  // The body is streamed because the rows have no names; it tells which one failed.
  for (const auto& c : cases) EXPECT_EQ(outcome(parse_cubari_series(c.body)), c.outcome) << c.body;

  EXPECT_EQ(round_trip(R"({"Slug":"s","slug":"t","source":"x"})"),
            R"({"slug":"t","source":"x","url":"","title":"","coverUrl":"","timestamp":0.0,)"
            R"("chapters":[],"pinned":false,"Slug":"s"})");
  // Both spellings must give the same double. The value is below 2^53, so it is held exactly and
  // can be compared with ==.
  const auto whole = parse_cubari_series(R"({"slug":"s","source":"x","timestamp":1700000000000})");
  const auto point = parse_cubari_series(R"({"slug":"s","source":"x","timestamp":1700000000000.0})");
  ASSERT_TRUE(whole && point);
  EXPECT_EQ(whole->timestamp, point->timestamp);
  EXPECT_EQ(whole->timestamp, 1700000000000.0);
}

TEST(CubariSeries, NonFiniteTimestampIsWrittenAsNull) {
  // JSON has no spelling for infinity, so the test sets it after a successful read.
  auto series = parse_cubari_series(R"({"slug":"s","source":"x","timestamp":1.5e300})");
  ASSERT_TRUE(series);
  series->timestamp = std::numeric_limits<double>::infinity();
  EXPECT_NE(write_cubari_sync_record(*series).find(R"("timestamp":null,)"), std::string::npos);
}

}  // namespace
}  // namespace velpra::payloads
