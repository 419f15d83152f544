// Records declared through the reflection layer, and the failure texts of reading them from
// text and from a parsed tree.
#include "base/json/codec.h"

#include <gtest/gtest.h>

namespace test_records {

enum class Format { Manga, Webtoon, Comic };
enum class Background { System, Light, Dark };
// The count of texts shapes the unknown-variant message: two give "expected `a` or `b`", a single
// one as in Lone gives "expected `only`", and three or more give "expected one of" with a list.
enum class Pair { A, B };
enum class Lone { Only };

struct Detailed {
  std::string src;
  // The field entry carries no Absence::Default, yet {"src":"a"} reads: an optional whose key is
  // absent is left empty. It is written back as "description":null, not dropped.
  std::optional<std::string> description;
  bool operator==(const Detailed&) const = default;
};

// Untagged: a link text, or a detailed page.
struct Page : std::variant<std::string, Detailed> {
  using variant::variant;
};

// Externally tagged: pages given directly, a path to fetch them from, or nothing.
struct Group : std::variant<std::vector<Detailed>, std::string, std::monostate> {
  using variant::variant;
};

struct Series {
  std::string slug;
  std::string title;
  std::string description;
  std::vector<std::string> tags;
  std::uint32_t count = 0;
  std::optional<std::string> cover;
  std::optional<Format> format;
  // The map sorts keys by bytes, not by number, so "1", "10" and "2" are written in that order
  // whatever order the input had.
  std::map<std::string, Group> chapters;
  bool operator==(const Series&) const = default;
};

struct Single {
  std::string name;
  bool operator==(const Single&) const = default;
};

// Gives each numeric width and container form one field. All of them may be absent, so a failure
// case can spell out a single key and fail on that key alone.
struct Widths {
  std::uint8_t u8 = 0;
  std::uint16_t u16 = 0;
  std::uint32_t u32 = 0;
  std::uint64_t u64 = 0;
  // Same C++ type as u64. The json::Usize argument in the field table is what makes failures say
  // "expected usize" instead of "expected u64".
  std::uint64_t usize = 0;
  std::int8_t i8 = 0;
  std::int16_t i16 = 0;
  std::int32_t i32 = 0;
  std::int64_t i64 = 0;
  // A number outside float's range is refused rather than turned into infinity: -1e39 lies beyond
  // the limit of about 3.4e38 and fails as an invalid value.
  float f32 = 0;
  // Integers are accepted here, and a whole value is written with a fraction: 1700000000000 comes
  // back as 1700000000000.0.
  double f64 = 0;
  Background background = Background::System;
  std::vector<Page> pages;
  std::unordered_map<std::string, Pair> pairs;
  std::optional<Lone> lone;
  velpra::json::Value raw;
  std::string code;
  velpra::json::Object props;
  bool operator==(const Widths&) const = default;
};

// Keeps the keys it does not name.
struct Sync {
  std::string slug;
  double timestamp = 0;
  bool pinned = false;
  // Filled through unknown_keys in kSync, not through a field entry. A repeated unknown key holds
  // one place, that of its first appearance, with the value of its last.
  velpra::json::Object extra;
  bool operator==(const Sync&) const = default;
};

// Sets the body's keys aside as written, repeats included.
struct Envelope {
  std::uint32_t v = 0;
  velpra::json::Object body;
};

}  // namespace test_records

using namespace test_records;
namespace json = velpra::json;

// The codecs are declared before the tables that mention these types and defined further down,
// because each definition names a table that must exist by then. A new record needs both halves.
VELPRA_JSON_CODEC(Format);
VELPRA_JSON_CODEC(Background);
VELPRA_JSON_CODEC(Pair);
VELPRA_JSON_CODEC(Lone);
VELPRA_JSON_CODEC(Detailed);
VELPRA_JSON_CODEC(Page);
VELPRA_JSON_CODEC(Group);
VELPRA_JSON_CODEC(Series);
VELPRA_JSON_CODEC(Single);
VELPRA_JSON_CODEC(Widths);
VELPRA_JSON_CODEC(Sync);
VELPRA_JSON_CODEC(Envelope);

namespace test_records {
namespace {

using json::Absence;

// A custom form with its own expectation text and failure, as a URL field has.
struct UpperText {
  static bool read(json::Reader& in, std::string& out) {
    // The phrase passed in ends up after "expected" in a type failure, so {"code":1} gives
    // "invalid type: integer `1`, expected an upper-case string". That failure is passed on
    // unchanged.
    if (!in.read_string(out, "an upper-case string")) return false;
    // The test is for the absence of ASCII lower-case letters, so an empty string, digits and
    // punctuation all pass.
    if (out.find_first_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos) return true;
    // Quoting escapes the value again for the message: the text Ab"c is reported as "Ab\"c".
    in.fail("not upper case: " + json::quoted(out));
    // Gives the custom failure its place in the text. For {"code":"Ab\"c"} that is column 15, the
    // closing quote; FailureTextsOnBothPaths requires a position from every text read and none
    // from a tree.
    in.locate_error();
    return false;
  }
  // Writes without checking the case. The default empty string goes out as "" and passes read
  // again.
  static void write(json::Writer& w, const std::string& value) { w.string(value); }
};

// The order here is the order in which the unknown-variant message lists the texts.
constexpr json::EnumText<Format> kFormatTexts[] = {
    {Format::Manga, "manga"}, {Format::Webtoon, "webtoon"}, {Format::Comic, "comic"}};
constexpr json::Enum<Format> kFormat{kFormatTexts};

// The entry without kAlias is the one written; aliases are accepted when reading. "gray" reads as
// Background::Dark and is written as "dark". The failure text groups the texts by value and sorts
// them within each group, so Dark's appear as `black`, `dark`, `gray` although the table has them
// in another order.
constexpr json::EnumText<Background> kBackgroundTexts[] = {
    {Background::System, "system"},
    {Background::Light, "light"},
    {Background::Dark, "dark"},
    {Background::System, "theme", json::kAlias},
    {Background::Light, "white", json::kAlias},
    {Background::Dark, "gray", json::kAlias},
    {Background::Dark, "black", json::kAlias},
};
constexpr json::Enum<Background> kBackground{kBackgroundTexts};

constexpr json::EnumText<Pair> kPairTexts[] = {{Pair::A, "a"}, {Pair::B, "b"}};
constexpr json::Enum<Pair> kPair{kPairTexts};
constexpr json::EnumText<Lone> kLoneTexts[] = {{Lone::Only, "only"}};
constexpr json::Enum<Lone> kLone{kLoneTexts};

constexpr json::Field kDetailedFields[] = {
    json::field<&Detailed::src>("src"),
    json::field<&Detailed::description>("description"),
};
// struct_variant changes the expectation to "struct variant Page::Detailed" where a plain record
// says "struct Series". The name is used verbatim in that text.
constexpr json::Record<Detailed> kDetailed{.name = "Page::Detailed",
                                           .fields = kDetailedFields,
                                           .struct_variant = true,
                                           .array_form = false};

// When no alternative fits, the reasons of the single attempts are dropped. {"src":"a","src":"a"}
// therefore reports that no variant of Page matched, not a duplicate field.
constexpr json::Untagged<Page> kPage{"Page"};

// The index ties each tag to a position in the variant, so reordering Group's alternatives means
// changing these numbers. The monostate alternative reads from "Missing" or {"Missing":null} and
// is written as the bare string; "Direct" without a value is refused because it has to carry one.
constexpr json::Alternative<Group> kGroupAlternatives[] = {
    json::alternative<Group, 0>("Direct"),
    json::alternative<Group, 1>("AdapterPath"),
    json::alternative<Group, 2>("Missing"),
};
constexpr json::Tagged<Group> kGroup{kGroupAlternatives};

// The order fixes both the written key order and the positions of the array form. In an array a
// missing position needs Absence::Default, which cover lacks although it is optional: ["s","t"]
// fills positions 2 to 4 with defaults and stops at cover with "invalid length 5". Six elements
// get past cover and format and stop at chapters with "invalid length 7".
constexpr json::Field kSeriesFields[] = {
    json::field<&Series::slug>("slug"),
    json::field<&Series::title>("title"),
    json::field<&Series::description>("description", Absence::Default),
    json::field<&Series::tags>("tags", Absence::Default),
    json::field<&Series::count>("count", Absence::Default),
    json::field<&Series::cover>("cover"),
    json::field<&Series::format>("format", Absence::Default),
    json::field<&Series::chapters>("chapters"),
};
constexpr json::Record<Series> kSeries{.name = "Series", .fields = kSeriesFields};

constexpr json::Field kSingleFields[] = {json::field<&Single::name>("name")};
constexpr json::Record<Single> kSingle{.name = "Single", .fields = kSingleFields};

// Each entry has Absence::Default, so both {} and [] read as Widths{}. Adding one without it
// breaks those checks and most of the single-key failure cases. The second template argument on
// usize and code replaces the form that the member's type would otherwise get.
constexpr json::Field kWidthsFields[] = {
    json::field<&Widths::u8>("u8", Absence::Default),
    json::field<&Widths::u16>("u16", Absence::Default),
    json::field<&Widths::u32>("u32", Absence::Default),
    json::field<&Widths::u64>("u64", Absence::Default),
    json::field<&Widths::usize, json::Usize>("usize", Absence::Default),
    json::field<&Widths::i8>("i8", Absence::Default),
    json::field<&Widths::i16>("i16", Absence::Default),
    json::field<&Widths::i32>("i32", Absence::Default),
    json::field<&Widths::i64>("i64", Absence::Default),
    json::field<&Widths::f32>("f32", Absence::Default),
    json::field<&Widths::f64>("f64", Absence::Default),
    json::field<&Widths::background>("background", Absence::Default),
    json::field<&Widths::pages>("pages", Absence::Default),
    json::field<&Widths::pairs>("pairs", Absence::Default),
    json::field<&Widths::lone>("lone", Absence::Default),
    json::field<&Widths::raw>("raw", Absence::Default),
    json::field<&Widths::code, UpperText>("code", Absence::Default),
    json::field<&Widths::props>("props", Absence::Default),
};
constexpr json::Record<Widths> kWidths{.name = "Widths", .fields = kWidthsFields};

constexpr json::Field kSyncFields[] = {
    json::field<&Sync::slug>("slug"),
    json::field<&Sync::timestamp>("timestamp", Absence::Default),
    json::field<&Sync::pinned>("pinned", Absence::Default),
};
// Keeping unknown keys also rules out the array form, since positions carry no keys: [] fails with
// "invalid type: sequence, expected struct Sync". The repeat rule for named keys still holds, so a
// second slug is a duplicate field and does not land in extra.
constexpr json::Record<Sync> kSync{
    .name = "Sync", .fields = kSyncFields, .unknown_keys = &Sync::extra};

constexpr json::Field kEnvelopeFields[] = {json::field<&Envelope::v>("v")};
// Kept stores each repeat as its own entry, where kSync merges them. A record read later from body
// can then still report the duplicate.
constexpr json::Record<Envelope> kEnvelope{.name = "Envelope",
                                           .fields = kEnvelopeFields,
                                           .unknown_keys = &Envelope::body,
                                           .unknown_duplicates = json::Duplicates::Kept};

}  // namespace
}  // namespace test_records

// These stand outside both namespaces and after the tables, whose names are reachable through the
// using directive above.
VELPRA_JSON_DEFINE_CODEC(Format, kFormat)
VELPRA_JSON_DEFINE_CODEC(Background, kBackground)
VELPRA_JSON_DEFINE_CODEC(Pair, kPair)
VELPRA_JSON_DEFINE_CODEC(Lone, kLone)
VELPRA_JSON_DEFINE_CODEC(Detailed, kDetailed)
VELPRA_JSON_DEFINE_CODEC(Page, kPage)
VELPRA_JSON_DEFINE_CODEC(Group, kGroup)
VELPRA_JSON_DEFINE_CODEC(Series, kSeries)
VELPRA_JSON_DEFINE_CODEC(Single, kSingle)
VELPRA_JSON_DEFINE_CODEC(Widths, kWidths)
VELPRA_JSON_DEFINE_CODEC(Sync, kSync)
VELPRA_JSON_DEFINE_CODEC(Envelope, kEnvelope)

namespace velpra::json {
namespace {

// Reads `text` as T from text and from its parsed tree (repeated keys kept, so that the tree
// reader sees them as the text reader does).
struct Target {
  // Erases the record type so that one table can hold cases for different types. The lambdas
  // capture nothing, which lets them convert to plain function pointers.
  const char* name;
  std::expected<void, Error> (*from_text)(std::string_view);
  std::expected<void, Error> (*from_tree)(const Value&);
};

template <class T>
Target target(const char* name) {
  return Target{
      name,
      [](std::string_view text) -> std::expected<void, Error> {
        // The value read is thrown away; the table is about the error, and an empty expected
        // stands for a read that succeeded.
        auto r = read<T>(text);
        if (!r) return std::unexpected(r.error());
        return {};
      },
      [](const Value& tree) -> std::expected<void, Error> {
        // The argument's type picks the overload: a Value is walked as a tree, while the string
        // view above goes through the text reader.
        auto r = read<T>(tree);
        if (!r) return std::unexpected(r.error());
        return {};
      },
  };
}

const Target kSeriesT = target<Series>("Series");
const Target kSingleT = target<Single>("Single");
const Target kWidthsT = target<Widths>("Widths");
const Target kSyncT = target<Sync>("Sync");
const Target kPageT = target<Page>("Page");
const Target kPagesT = target<std::vector<Page>>("vector<Page>");
const Target kGroupT = target<Group>("Group");
const Target kDetailedT = target<Detailed>("Detailed");
// A bare map without any record around it, to show that the same texts come from element types:
// 256 under "b" fails with "expected u8".
const Target kOrderedT = target<std::map<std::string, std::uint8_t>>("map<u8>");

// The two markers differ in kind: one points at an empty text, the other is null. The loop has to
// test for null before it looks at the first character.
constexpr const char* kSameAsText = "";
constexpr const char* kNotParsed = nullptr;  // the text is not JSON: no tree to read

struct FailureCase {
  const Target* target;
  // Owns its characters because the nesting cases are built by concatenation. In {"x": followed by
  // 127 opening brackets, the object and the arrays make 128 levels, and the failure falls on the
  // last bracket, column 5 + 127 = 132.
  std::string text;
  const char* message;
  const char* tree_message = kSameAsText;
  // Columns count from 1. A wrong scalar is placed at its last character: {"u8":300} gives 9. A
  // wrong array or object is placed just before its bracket: {"name":[1]} gives 8, the colon. A
  // repeated key is placed at its closing quote, before its value is read, and a missing field at
  // the closing brace.
  int column = 0;  // pinned where serde's place is unambiguous; 0: only "has a position"
};

// Every failure text of the reading rules, from text and from the tree.
const FailureCase kFailures[] = {
    // Missing and repeated keys.
    {&kSeriesT, R"({"title":"t","chapters":{}})", "missing field `slug`", kSameAsText, 27},
    {&kSeriesT, R"({"slug":"s","chapters":{}})", "missing field `title`", kSameAsText, 26},
    {&kSeriesT, "{}", "missing field `slug`", kSameAsText, 2},
    {&kSingleT, R"({"name":"a","name":"a"})", "duplicate field `name`", kSameAsText, 18},
    {&kSyncT, R"({"slug":"a","x":1,"slug":"b"})", "duplicate field `slug`"},
    // What was found, named.
    {&kSingleT, R"({"name":null})", "invalid type: null, expected a string", kSameAsText, 12},
    {&kSingleT, R"({"name":true})", "invalid type: boolean `true`, expected a string"},
    {&kSingleT, R"({"name":-1})", "invalid type: integer `-1`, expected a string"},
    {&kSingleT, R"({"name":5})", "invalid type: integer `5`, expected a string", kSameAsText, 9},
    {&kSingleT, R"({"name":2.5e1})", "invalid type: floating point `25.0`, expected a string"},
    {&kSingleT, R"({"name":[1]})", "invalid type: sequence, expected a string", kSameAsText, 8},
    {&kSingleT, R"({"name":{}})", "invalid type: map, expected a string"},
    {&kWidthsT, R"({"u32":12.0})", "invalid type: floating point `12.0`, expected u32"},
    {&kWidthsT, R"({"u64":"12"})", R"(invalid type: string "12", expected u64)"},
    {&kWidthsT, R"({"u64":"a\"b\\c\n"})", R"(invalid type: string "a\"b\\c\n", expected u64)"},
    {&kWidthsT, R"({"f64":"1"})", R"(invalid type: string "1", expected f64)"},
    {&kWidthsT, R"({"f32":null})", "invalid type: null, expected f32"},
    {&kWidthsT, R"({"f32":-1e39})",
     "invalid value: floating point `-1000000000000000000000000000000000000000.0`, expected f32"},
    {&kSeriesT, R"({"slug":"s","title":"t","tags":{},"chapters":{}})",
     "invalid type: map, expected a sequence"},
    {&kSeriesT, R"({"slug":"s","title":"t","tags":[1],"chapters":{}})",
     "invalid type: integer `1`, expected a string"},
    {&kSeriesT, R"({"slug":"s","title":"t","chapters":[]})",
     "invalid type: sequence, expected a map"},
    {&kSeriesT, "5", "invalid type: integer `5`, expected struct Series", kSameAsText, 1},
    {&kSeriesT, "null", "invalid type: null, expected struct Series"},
    {&kSeriesT, R"("x")", R"(invalid type: string "x", expected struct Series)"},
    {&kSyncT, "[]", "invalid type: sequence, expected struct Sync"},
    {&kDetailedT, "5", "invalid type: integer `5`, expected struct variant Page::Detailed"},
    // Integers out of their width.
    {&kWidthsT, R"({"u8":300})", "invalid value: integer `300`, expected u8", kSameAsText, 9},
    {&kWidthsT, R"({"u8":-1})", "invalid value: integer `-1`, expected u8"},
    {&kWidthsT, R"({"u16":65536})", "invalid value: integer `65536`, expected u16"},
    {&kWidthsT, R"({"u32":-1})", "invalid value: integer `-1`, expected u32"},
    {&kWidthsT, R"({"u32":4294967296})", "invalid value: integer `4294967296`, expected u32"},
    {&kWidthsT, R"({"u32":2.0})", "invalid type: floating point `2.0`, expected u32"},
    {&kWidthsT, R"({"u64":-1})", "invalid value: integer `-1`, expected u64"},
    // An integer written beyond 64 bits is out of range, not of the wrong type; a parsed tree
    // holds it as a float and has lost its digits.
    {&kWidthsT, R"({"u64":18446744073709551616})",
     "invalid value: integer `18446744073709551616`, expected u64",
     "invalid type: floating point `18446744073709552000.0`, expected u64", 27},
    {&kWidthsT, R"({"u8":-18446744073709551617})",
     "invalid value: integer `-18446744073709551617`, expected u8",
     "invalid type: floating point `-18446744073709552000.0`, expected u8"},
    {&kWidthsT, R"({"i64":-9223372036854775809})",
     "invalid value: integer `-9223372036854775809`, expected i64",
     "invalid type: floating point `-9223372036854776000.0`, expected i64"},
    {&kWidthsT, R"({"u32":184467440737095516160000})",
     "invalid value: integer `184467440737095516160000`, expected u32",
     "invalid type: floating point `184467440737095500000000.0`, expected u32"},
    {&kSingleT, R"({"name":18446744073709551616})",
     "invalid type: integer `18446744073709551616`, expected a string",
     "invalid type: floating point `18446744073709552000.0`, expected a string"},
    {&kWidthsT, R"({"u64":18446744073709551616.0})",
     "invalid type: floating point `18446744073709552000.0`, expected u64"},
    {&kWidthsT, R"({"u64":1e3})", "invalid type: floating point `1000.0`, expected u64"},
    {&kWidthsT, R"({"usize":-1})", "invalid value: integer `-1`, expected usize"},
    {&kWidthsT, R"({"usize":0.5})", "invalid type: floating point `0.5`, expected usize"},
    {&kWidthsT, R"({"i8":128})", "invalid value: integer `128`, expected i8"},
    {&kWidthsT, R"({"i8":-129})", "invalid value: integer `-129`, expected i8"},
    {&kWidthsT, R"({"i16":-32769})", "invalid value: integer `-32769`, expected i16"},
    {&kWidthsT, R"({"i32":2147483648})", "invalid value: integer `2147483648`, expected i32"},
    {&kWidthsT, R"({"i64":9223372036854775808})",
     "invalid value: integer `9223372036854775808`, expected i64"},
    {&kWidthsT, R"({"code":1})", "invalid type: integer `1`, expected an upper-case string"},
    {&kWidthsT, R"({"code":"Ab\"c"})", R"(not upper case: "Ab\"c")", kSameAsText, 15},
    {&kWidthsT, R"({"props":null})", "invalid type: null, expected a map"},
    {&kOrderedT, R"({"a":1,"b":256})", "invalid value: integer `256`, expected u8"},
    {&kOrderedT, "[]", "invalid type: sequence, expected a map"},
    // The array form.
    {&kSeriesT, "[]", "invalid length 0, expected struct Series with 8 elements", kSameAsText, 2},
    {&kSeriesT, R"(["s","t"])", "invalid length 5, expected struct Series with 8 elements"},
    {&kSeriesT, R"(["s","t","d",[],1,null])",
     "invalid length 7, expected struct Series with 8 elements"},
    {&kSingleT, "[]", "invalid length 0, expected struct Single with 1 element"},
    {&kSingleT, R"(["a","b"])", "trailing characters",
     "invalid length 2, expected fewer elements in array", 6},
    {&kSeriesT, R"(["s","t","d",[],1,null,null,{},9])", "trailing characters",
     "invalid length 9, expected fewer elements in array"},
    {&kSingleT, R"(["a",])", "trailing comma", kNotParsed, 6},
    {&kSingleT, R"(["a" "b"])", "trailing characters", kNotParsed, 6},
    // Enumerations.
    {&kSeriesT, R"({"slug":"s","title":"t","format":"Manga","chapters":{}})",
     "unknown variant `Manga`, expected one of `manga`, `webtoon`, `comic`", kSameAsText, 40},
    {&kSeriesT, R"({"slug":"s","title":"t","format":{"Manga":null},"chapters":{}})",
     "unknown variant `Manga`, expected one of `manga`, `webtoon`, `comic`"},
    {&kSeriesT, R"({"slug":"s","title":"t","format":{"manga":1},"chapters":{}})",
     "invalid type: integer `1`, expected unit"},
    {&kSeriesT, R"({"slug":"s","title":"t","format":{"manga":null,"comic":null},"chapters":{}})",
     "invalid value: map, expected map with a single key"},
    {&kSeriesT, R"({"slug":"s","title":"t","format":{},"chapters":{}})",
     "invalid value: map, expected map with a single key"},
    {&kSeriesT, R"({"slug":"s","title":"t","format":3,"chapters":{}})",
     "invalid type: integer `3`, expected variant identifier"},
    {&kWidthsT, R"({"pairs":{"x":"c"}})", "unknown variant `c`, expected `a` or `b`"},
    {&kWidthsT, R"({"lone":"x"})", "unknown variant `x`, expected `only`"},
    {&kWidthsT, R"({"background":"Dark"})",
     "unknown variant `Dark`, expected one of `system`, `theme`, `light`, `white`, `black`, "
     "`dark`, `gray`"},
    {&kGroupT, R"("Direct")", "invalid type: unit variant, expected newtype variant"},
    {&kGroupT, R"({"Direct":[],"AdapterPath":"x"})",
     "invalid value: map, expected map with a single key"},
    {&kGroupT, R"({"Nope":1})",
     "unknown variant `Nope`, expected one of `Direct`, "
     "`AdapterPath`, `Missing`"},
    {&kGroupT, R"({"AdapterPath":5})", "invalid type: integer `5`, expected a string"},
    // Untagged.
    {&kPageT, "true", "data did not match any variant of untagged enum Page", kSameAsText, 4},
    {&kPageT, R"({"src":"a","src":"a"})", "data did not match any variant of untagged enum Page"},
    {&kPagesT, R"(["a", 5])", "data did not match any variant of untagged enum Page", kSameAsText,
     8},
    {&kPagesT, "{}", "invalid type: map, expected a sequence"},
    // Syntax, also inside values a record skips.
    {&kSeriesT, "{\"slug\":", "EOF while parsing a value", kNotParsed, 8},
    {&kSeriesT, R"({"slug" "s"})", "expected `:`", kNotParsed, 9},
    {&kSingleT, R"({"a"})", "expected `:`", kNotParsed, 5},
    {&kSingleT, R"({"name":"a"} x)", "trailing characters", kNotParsed, 14},
    {&kSingleT, R"({"name":"a","other":[1,{"k":tru}]})", "expected ident", kNotParsed},
    {&kSingleT, R"({"name":"a","other":[1,]})", "trailing comma", kNotParsed},
    {&kSingleT, "{\"x\":" + std::string(127, '[') + std::string(127, ']') + "}",
     "recursion limit exceeded", kNotParsed, 132},
    {&kWidthsT, "{\"raw\":" + std::string(127, '[') + std::string(127, ']') + "}",
     "recursion limit exceeded", kNotParsed, 134},
};

TEST(JsonRecords, FailureTextsOnBothPaths) {
  for (const FailureCase& c : kFailures) {
    SCOPED_TRACE(std::string(c.target->name) + " " + c.text);
    auto from_text = c.target->from_text(c.text);
    // Fatal, because the next line asks for the error, which a successful read does not have.
    ASSERT_FALSE(from_text);
    EXPECT_EQ(from_text.error().message, c.message);
    ASSERT_TRUE(from_text.error().position);
    EXPECT_EQ(from_text.error().position->line, 1u);
    if (c.column != 0) {
      // Comparing the whole display text checks message, line and column at once, along with the
      // wording that joins them.
      EXPECT_EQ(from_text.error().display(),
                std::string(c.message) + " at line 1 column " + std::to_string(c.column));
    }
    if (c.tree_message == kNotParsed) continue;
    // Repeats must survive parsing. With them merged, {"name":"a","name":"a"} would become a valid
    // Single and the tree read would succeed.
    auto tree = parse(c.text, Duplicates::Kept);
    ASSERT_TRUE(tree) << tree.error().display();
    auto from_tree = c.target->from_tree(*tree);
    ASSERT_FALSE(from_tree);
    EXPECT_EQ(from_tree.error().message, *c.tree_message == '\0' ? c.message : c.tree_message);
    // A tree holds no text places, so its errors have no position and their display is the bare
    // message.
    EXPECT_FALSE(from_tree.error().position);
    EXPECT_EQ(from_tree.error().display(), from_tree.error().message);
  }
}

TEST(JsonRecords, ErrorsCarryLineAndColumn) {
  // The column restarts after each newline: on the third line two spaces, "title", a colon and a
  // space take up 11 columns, so the 7 is at column 12.
  auto r = read<Series>("{\n  \"slug\": \"s\",\n  \"title\": 7\n}");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(),
            "invalid type: integer `7`, expected a string at line 3 column 12");
}

// Reads from the text and from its tree must agree; returns the record read from text.
template <class T>
T read_both(std::string_view text) {
  auto from_text = read<T>(text);
  // The checks in this helper are non-fatal since gtest's ASSERT macros need a function returning
  // void. The streamed error is evaluated when the check fails, not on success.
  EXPECT_TRUE(from_text) << from_text.error().display();
  auto tree = parse(text, Duplicates::Kept);
  EXPECT_TRUE(tree);
  auto from_tree = read<T>(*tree);
  EXPECT_TRUE(from_tree) << from_tree.error().display();
  // An empty record lets the calling test go on and fail its own comparisons too.
  if (!from_text || !from_tree) return T{};
  EXPECT_TRUE(*from_text == *from_tree);
  return *from_text;
}

TEST(JsonRecords, ObjectAndArrayFormsReadAlike) {
  // One input mixes several allowances: keys out of declaration order, an unknown key with nested
  // content, a repeated map key "2", and unit variants both as a string and as an object holding
  // null.
  const Series s = read_both<Series>(
      R"({"chapters":{"2":"Missing","10":{"AdapterPath":"/p"},"1":{"Direct":[{"src":"a"}]},)"
      R"("2":{"Missing":null}},"unknown":[1,{"deep":[null]}],"title":"T \"q\"",)"
      R"("slug":"s","format":{"webtoon":null},"cover":null})");
  EXPECT_EQ(s.title, "T \"q\"");
  EXPECT_EQ(s.format, Format::Webtoon);
  EXPECT_FALSE(s.cover);
  EXPECT_EQ(s.description, "");
  // Every key written, in declaration order; map keys in byte order.
  const std::string written = write(s);
  EXPECT_EQ(written, R"({"slug":"s","title":"T \"q\"","description":"","tags":[],"count":0,)"
                     R"("cover":null,"format":"webtoon","chapters":{"1":{"Direct":[{"src":"a",)"
                     R"("description":null}]},"10":{"AdapterPath":"/p"},"2":"Missing"}})");
  // Written text has to read back to an equal record, so a change to the writer alone shows up
  // here.
  EXPECT_EQ(read_both<Series>(written), s);
  // The array form: fields by position; missing trailing fields with a default take it.
  EXPECT_EQ(read_both<Series>(R"(["s","T \"q\"","",[],0,null,"webtoon",)"
                              R"({"1":{"Direct":[{"src":"a"}]},"10":{"AdapterPath":"/p"},)"
                              R"("2":"Missing"}])")
                .chapters.size(),
            3u);
  const Widths defaults = read_both<Widths>("[]");
  EXPECT_EQ(defaults, Widths{});
  EXPECT_EQ(read_both<Widths>("{}"), Widths{});
}

TEST(JsonRecords, FieldFormsReadAndWriteBack) {
  // The integers sit on the edge of their widths, one step inside the values that kFailures
  // expects to be refused, such as 65535 here against 65536 there.
  const Widths w = read_both<Widths>(
      R"({"u8":255,"u16":65535,"u32":4294967295,"u64":18446744073709551615,"usize":7,)"
      R"("i8":-128,"i16":-32768,"i32":-2147483648,"i64":-9223372036854775808,"f32":0.1,)"
      R"("f64":1700000000000,"background":"gray","pages":["a",{"src":"b","x":1}],)"
      R"("pairs":{"k":"b"},"lone":{"only":null},"raw":{"n":[1,-2,1.5,1e2],"n":{"b":1,"a":2,"b":3}},)"
      R"("props":{"z":1,"a":[{"y":1,"x":2,"y":3}],"z":1e2}})");
  EXPECT_EQ(w.background, Background::Dark);
  ASSERT_EQ(w.pages.size(), 2u);
  EXPECT_EQ(std::get<0>(w.pages[0]), "a");
  EXPECT_EQ(std::get<1>(w.pages[1]).src, "b");
  // Repeats inside raw and props are merged at every depth, even from a tree that kept them. The
  // second "n" replaces the array, and its own b:1, a:2, b:3 becomes {"b":3,"a":2}. In props, "z"
  // keeps its first place but takes 1e2, written as 100.0.
  EXPECT_EQ(write(w),
            R"({"u8":255,"u16":65535,"u32":4294967295,"u64":18446744073709551615,"usize":7,)"
            R"("i8":-128,"i16":-32768,"i32":-2147483648,"i64":-9223372036854775808,"f32":0.1,)"
            R"("f64":1700000000000.0,"background":"dark","pages":["a",{"src":"b",)"
            R"("description":null}],"pairs":{"k":"b"},"lone":"only","raw":{"n":{"b":3,"a":2}},)"
            R"("code":"","props":{"z":100.0,"a":[{"y":3,"x":2}]}})");
}

TEST(JsonRecords, UnitVariantTakesAnEmptyObjectOnlyFromATree) {
  // The text reader wants null after the variant name, while the tree reader also takes an empty
  // object. This is why read_both, which demands agreement, is not used here.
  const char* text = R"({"lone":{"only":{}}})";
  auto tree = parse(text);
  ASSERT_TRUE(tree);
  auto from_tree = read<Widths>(*tree);
  ASSERT_TRUE(from_tree) << from_tree.error().display();
  EXPECT_EQ(from_tree->lone, Lone::Only);
  auto from_text = read<Widths>(text);
  ASSERT_FALSE(from_text);
  // Column 16 is the colon before the inner brace, since a wrong map is placed ahead of its
  // opening character.
  EXPECT_EQ(from_text.error().display(), "invalid type: map, expected unit at line 1 column 16");
}

TEST(JsonRecords, UnknownKeysAreKeptAndWrittenBack) {
  const Sync s = read_both<Sync>(
      R"({"n":{"b":1,"a":2,"b":3},"slug":"s","e":1e2,"x":[1,-2,1.5,"t"],"timestamp":1700000000000,)"
      R"("y":null,"e":false})");
  // Six unknown entries would be five with distinct places counted wrongly; the keys n, e, x and y
  // make four, because the second "e" overwrites the first where it stands.
  ASSERT_EQ(s.extra.size(), 4u);
  // Named fields come first in declaration order, then the unknown keys in order of first
  // appearance. pinned was absent from the input and is still written.
  EXPECT_EQ(write(s), R"({"slug":"s","timestamp":1700000000000.0,"pinned":false,"n":{"b":3,"a":2},)"
                      R"("e":false,"x":[1,-2,1.5,"t"],"y":null})");
  EXPECT_EQ(write_indented(read_both<Sync>(R"({"slug":"s","o":{}})")),
            "{\n  \"slug\": \"s\",\n  \"timestamp\": 0.0,\n  \"pinned\": false,\n"
            "  \"o\": {}\n}");
}

TEST(JsonRecords, KeptKeysLetALaterReadSeeRepeats) {
  auto envelope = read<Envelope>(R"({"name":"a","v":1,"name":"b"})");
  ASSERT_TRUE(envelope) << envelope.error().display();
  EXPECT_EQ(envelope->v, 1u);
  // Both "name" entries are there although "v" stood between them; "v" itself was taken by its
  // field.
  ASSERT_EQ(envelope->body.size(), 2u);
  auto body = read<Single>(Value(envelope->body));
  ASSERT_FALSE(body);
  // The second read works from a Value, so the message has no line or column even though the
  // envelope came from text.
  EXPECT_EQ(body.error().display(), "duplicate field `name`");

  // Collecting unknown keys does not soften the rule for named ones: "name" goes to the body, and
  // the absent v still fails.
  auto missing = read<Envelope>(R"({"name":"a"})");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "missing field `v`");
}

TEST(JsonRecords, OrderedMapsHoldKeysInByteOrderAndTakeTheLaterValue) {
  // Unlike a record, a map accepts a repeated key: "2" is first 1 and ends as 5. "é" sorts last
  // because its UTF-8 bytes are higher than those of the ASCII digits.
  auto m = read<std::map<std::string, std::uint8_t>>(R"({"2":1,"10":2,"1":3,"é":4,"2":5})");
  ASSERT_TRUE(m);
  EXPECT_EQ(write(*m), R"({"1":3,"10":2,"2":5,"é":4})");
}

}  // namespace
}  // namespace velpra::json
