/*
 * Pins the JSON form of a series record in both directions: the exact text written, the result of
 * reading good and bad input, and a full round trip. Fetched documents go through
 * parse_series_document, which needs a `v` and hands it back as the version, while local copies go
 * through parse_series_record, which passes over `v`. Most expectations are whole strings, so key
 * order and error wording are part of what is checked. One table runs the same bodies through both
 * readers to keep their rules alike.
 */
#include "src/sync/series_document.h"

#include <gtest/gtest.h>

namespace velpra::sync {
namespace {

// The members of a record with nothing set, without the enclosing braces, in the order the writer
// gives them. Results are compared as text, so a new key or another order in the writer has to be
// followed here.
constexpr std::string_view kEmptyBody =
    R"("source":"","manga":"","series":null,"library":null,"history":null,"progress":null,)"
    R"("read":{},"bookmarks":[],"shelves":[])";

// Puts the members behind `"v":1` in one object: `"read":{}` becomes `{"v":1,"read":{}}`. The
// comma is written regardless, so the body must hold at least one member.
std::string document(std::string_view body) { return "{\"v\":1," + std::string(body) + "}"; }

// What reading a document gives: its version and body written back, or the failure's text.
std::string outcome(const std::expected<Versioned<SeriesRecord>, json::Error>& read) {
  // The prefixes keep both kinds of result apart in one string, so a table row needs a single
  // expected text whether it succeeds or fails.
  if (!read) return "error: " + read.error().display();
  return "v" + std::to_string(read->version) + " " + write_series_record(read->body);
}

TEST(SeriesDocument, RecordOfOnlyIdsWritesEveryKey) {
  SeriesRecord r;
  r.source = "md";
  r.manga = "x";
  const std::string body =
      R"({"source":"md","manga":"x","series":null,"library":null,"history":null,)"
      R"("progress":null,"read":{},"bookmarks":[],"shelves":[]})";
  EXPECT_EQ(write_series_record(r), body);
  // A document is the record with `"v":1,` as its first member. substr(1) drops the record's
  // opening brace, because the literal in front already brings one.
  EXPECT_EQ(write_series_document(r), "{\"v\":1," + body.substr(1));
}

// Failures around `v` and the outer object carry a line and column. Failures inside the body carry
// none, since the body is read from values that are already parsed.
TEST(SeriesDocument, ReadsByTheTable) {
  const std::string empty = "{" + std::string(kEmptyBody) + "}";
  // A column is that of the last character read: in `{"v":-1}` the digit is the seventh character,
  // so the error names column 7. A missing `v` is known only at the closing brace, which is column
  // 15 of `{"source":"md"}`. The number 4294967296 is one above the largest u32, so it must fail
  // and not wrap to 0.
  struct Case {
    std::string name;
    std::string input;
    std::string want;
  } cases[] = {
      {"only v", R"({"v":1})", "v1 " + empty},
      {"v anywhere", R"({"source":"md","v":1})",
       std::string("v1 ") + R"({"source":"md","manga":"","series":null,"library":null,"history":null,)"
               R"("progress":null,"read":{},"bookmarks":[],"shelves":[]})"},
      {"later version reads", R"({"v":2})", "v2 " + empty},
      {"without v", R"({"source":"md"})", "error: missing field `v` at line 1 column 15"},
      {"v twice", R"({"v":1,"v":1})", "error: duplicate field `v` at line 1 column 10"},
      {"v negative", R"({"v":-1})", "error: invalid value: integer `-1`, expected u32 at line 1 column 7"},
      {"v with a fraction", R"({"v":1.5})",
       "error: invalid type: floating point `1.5`, expected u32 at line 1 column 8"},
      {"v beyond 32 bits", R"({"v":4294967296})",
       "error: invalid value: integer `4294967296`, expected u32 at line 1 column 15"},
      {"v as text", R"({"v":"1"})",
       "error: invalid type: string \"1\", expected u32 at line 1 column 8"},
      {"an array", R"([1])", "error: invalid type: sequence, expected struct Document at line 1 column 0"},
      {"body key twice", R"({"v":1,"read":{},"read":{}})", "error: duplicate field `read`"},
      {"unknown nested key dropped", R"({"v":1,"x":{"y":[1,{"z":null}]}})", "v1 " + empty},
      {"read id twice keeps the later", document(R"("read":{"c1":5,"c1":7})"),
       std::string("v1 ") + R"({"source":"","manga":"","series":null,"library":null,"history":null,)"
               R"("progress":null,"read":{"c1":7},"bookmarks":[],"shelves":[]})"},
      {"shelves made unique and ordered", document(R"("shelves":["b","a","b"])"),
       std::string("v1 ") + R"({"source":"","manga":"","series":null,"library":null,"history":null,)"
               R"("progress":null,"read":{},"bookmarks":[],"shelves":["a","b"]})"},
      {"page beyond 32 bits", document(R"("progress":{"page":4294967296})"),
       "error: invalid value: integer `4294967296`, expected u32"},
      {"page negative", document(R"("bookmarks":[{"page":-1}])"),
       "error: invalid value: integer `-1`, expected u32"},
      {"negative creation time", document(R"("bookmarks":[{"chapter":"c","created_at":-5}])"),
       std::string("v1 ") + R"({"source":"","manga":"","series":null,"library":null,"history":null,)"
               R"("progress":null,"read":{},"bookmarks":[{"chapter":"c","page":0,"created_at":-5}],)"
               R"("shelves":[]})"},
      {"empty library object", document(R"("library":{})"),
       std::string("v1 ") + R"({"source":"","manga":"","series":null,)"
               R"("library":{"status":"","favorite":false,"pinned":false,"added_at":0},)"
               R"("history":null,"progress":null,"read":{},"bookmarks":[],"shelves":[]})"},
      {"null library", document(R"("library":null)"), "v1 " + empty},
      {"record as an array", document(R"("history":["c","Ch. 1"])"),
       std::string("v1 ") + R"({"source":"","manga":"","series":null,"library":null,)"
               R"("history":{"chapter":"c","label":"Ch. 1","pinned":false,"updated_at":0},)"
               R"("progress":null,"read":{},"bookmarks":[],"shelves":[]})"},
      {"record array too long", document(R"("library":["reading",true,false,0,1])"),
       "error: invalid length 5, expected fewer elements in array"},
      {"time as text", document(R"("library":{"added_at":"5"})"),
       "error: invalid type: string \"5\", expected i64"},
      {"null string", document(R"("source":null)"),
       "error: invalid type: null, expected a string"},
      {"digits are no boolean", document(R"("library":{"pinned":1})"),
       "error: invalid type: integer `1`, expected a boolean"},
      {"bad series", document(R"("series":{"id":"1"})"), "error: missing field `title`"},
  };
  // EXPECT_EQ lets the remaining rows run after a mismatch, and the row's name tells which one
  // failed.
  for (const auto& c : cases) EXPECT_EQ(outcome(parse_series_document(c.input)), c.want) << c.name;
}

// A record may also come as an array of its fields in order, where fields past the end of the
// array keep their defaults. With no elements at all, that leaves the default record.
TEST(SeriesDocument, AnEmptyArrayIsARecordOfDefaults) {
  EXPECT_EQ(json::read<LibraryRecord>("[]"), LibraryRecord{});
  EXPECT_EQ(json::read<SeriesRecord>(" [] "), SeriesRecord{});
}

TEST(SeriesDocument, LocalCopySkipsV) {
  auto whole = parse_series_record(R"({"v":1,"source":"md","manga":"x"})");
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->source, "md");
  EXPECT_EQ(whole->manga, "x");
  // A repeated key fails even when both values are equal and empty. Inside `read` the rule
  // differs: a repeated chapter id is accepted there and the later time wins.
  auto twice = parse_series_record(R"({"read":{},"read":{}})");
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error().message, "duplicate field `read`");
}

// A local copy is read from text, a fetched document from parsed values: both readers agree
// on every body rule, failures included (their positions aside). A surplus array value fails
// in both, as the text reader's syntax error "trailing characters" and the value reader's
// invalid length.
TEST(SeriesDocument, TextAndValueReadersAgree) {
  struct Case {
    std::string_view body;
    // False where both readers must fail but word it differently. The row that uses it gives five
    // elements to a library record of four fields.
    bool same_message = true;
  } cases[] = {
      {R"("read":{"c1":5,"c1":7,"a":-1})"},
      {R"("shelves":["b","a","b"])"},
      {R"("library":{},"history":["c","Ch. 1"],"progress":null)"},
      {R"("bookmarks":[{"chapter":"c","page":4294967295,"created_at":-5},["d",1]])"},
      {R"("x":{"y":[1,{"z":null}]},"source":"md")"},
      {R"("series":{"id":"1"})"},
      {R"("library":{"pinned":true,"pinned":false})"},
      {R"("library":["reading",true,false,0,1])", false},
      {R"("progress":{"page":-1})"},
      {R"("bookmarks":[{"created_at":1.5}])"},
      {R"("read":{"c":"5"})"},
      {R"("shelves":[1])"},
      {R"("manga":null)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    // The same members reach the text reader bare and the value reader behind a `v`, which only
    // the second one needs.
    const auto from_text = parse_series_record("{" + std::string(c.body) + "}");
    const auto from_values = parse_series_document(document(c.body));
    // Stops the test if just one reader fails, because the branches below look at the first result
    // alone before they use the value or error of both.
    ASSERT_EQ(from_text.has_value(), from_values.has_value());
    if (from_text) {
      EXPECT_EQ(*from_text, from_values->body);
    } else if (c.same_message) {
      // Compares the bare message, as display() would add the line and column that only the text
      // reader knows.
      EXPECT_EQ(from_text.error().message, from_values.error().message);
    }
  }
}

// The field writers write their key and value into the object at hand; the nested records'
// readers read from a parsed value or from where a reader stands.
TEST(SeriesDocument, FieldWritersAndNestedRecordReaders) {
  json::Writer out;
  out.begin_object();
  write_library_record(out, LibraryRecord{"reading", true, false, 5});
  // The shelves come out sorted although they are given as b, a. The keys, by contrast, appear in
  // the order of these calls, so a caller that needs the record's usual key order has to make the
  // calls in that order.
  write_shelves_field(out, {"b", "a"});
  write_progress_record(out, std::nullopt);
  // Chapter ids are ordered as text, not by number: "c10" comes before "c2" because '1' sorts
  // before '2'.
  write_read_chapters(out, {{"c2", -5}, {"c10", 7}});
  out.end_object();
  EXPECT_EQ(out.take(),
            R"({"library":{"status":"reading","favorite":true,"pinned":false,"added_at":5},)"
            R"("shelves":["a","b"],"progress":null,"read":{"c10":7,"c2":-5}})");

  EXPECT_EQ(library_record_from_value(*json::parse("{}")), LibraryRecord{});
  // The five elements fill the five fields by position, so the order of the fields is part of the
  // format.
  EXPECT_EQ(progress_record_from_value(*json::parse(R"(["c",1,2,3,"d"])")),
            (ProgressRecord{"c", 1, 2, 3, "d"}));
  // The page is one above the u32 maximum of 4294967295. The error text ends after the message,
  // since a parsed value has no position to report.
  const auto wide = bookmark_record_from_value(*json::parse(R"(["c",4294967296])"));
  ASSERT_FALSE(wide);
  EXPECT_EQ(wide.error().display(), "invalid value: integer `4294967296`, expected u32");
  // Null is not a record to this reader, although `"library":null` in a document reads as an
  // absent record. A caller that allows null has to deal with it before calling.
  EXPECT_FALSE(history_record_from_value(*json::parse("null")));

  HistoryRecord history;
  // The record travels as a void pointer, so the cast in the callback must name the very type
  // whose address is passed here. The unknown key `x` is skipped together with its array.
  const auto read = json::detail::read_text(
      R"({"label":"Ch. 1","x":[1]})", &history, [](json::Reader& in, void* record) {
        return parse_history_record(in, *static_cast<HistoryRecord*>(record));
      });
  ASSERT_TRUE(read) << read.error().display();
  EXPECT_EQ(history.label, "Ch. 1");
}

TEST(SeriesDocument, FullRecordRoundTrips) {
  SeriesRecord r;
  r.source = "mangadex";
  r.manga = "abc";
  records::Manga m;
  m.id = {"abc"};
  m.title = "T";
  m.attribution = {{"mangadex"}, "MangaDex", *url::parse("https://mangadex.org/title/abc")};
  r.series = m;
  r.library = LibraryRecord{"on_hold", true, false, 1700};
  r.history = HistoryRecord{"c2", "Ch. 2", true, 1800};
  r.progress = ProgressRecord{"c2", 3, 20, 1900, "dev1"};
  // A negative time has to survive the trip as well, so one chapter carries -1.
  r.read = {{"c1", 1600}, {"c2", -1}};
  r.bookmarks = {{"c2", 4, 1950}, {"c1", 0, 10}};
  r.shelves = {"Favourites", "To read"};
  const std::string text = write_series_document(r);
  auto back = parse_series_document(text);
  ASSERT_TRUE(back) << back.error().display();
  EXPECT_TRUE(applies(*back));
  EXPECT_EQ(back->body, r);
  // Writing what was read must give the same bytes again, which shows that the text is stable as
  // well as the values.
  EXPECT_EQ(write_series_document(back->body), text);
  // Cutting the seven characters `{"v":1,` and putting the brace back must leave exactly the local
  // form.
  EXPECT_EQ("{" + text.substr(std::string(R"({"v":1,)").size()), write_series_record(r));
}

}  // namespace
}  // namespace velpra::sync
