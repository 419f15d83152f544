/*
 * Pins down the observable behaviour of the JSON engine: which number kind a text gets, how
 * repeated keys are treated, the exact wording and place of failures, the nesting limit, and both
 * output layouts. Most tests go through parse and compare either the tree or the text that write
 * makes from it, so a reader and a writer fault can show up in the same test. A few drive a Writer
 * directly where a Value would hide the case.
 */
#include "base/json/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velpra::json {
namespace {

// A text that parses unexpectedly gives "(parsed)", which shows up as a plain mismatch instead of
// an access to an error that is not there.
std::string error_of(std::string_view text) {
  auto v = parse(text);
  return v ? std::string("(parsed)") : v.error().display();
}

TEST(JsonParse, NumbersKeepTheirLexicalKind) {
  using K = Number::Kind;
  struct Case {
    const char* text;
    K kind;
    // Compared as a double, which cannot tell neighbouring limits apart: 18446744073709551615 and
    // 18446744073709551616 both round to 2^64, so `kind` is what separates those rows.
    double value;
  } cases[] = {
      {"0", K::Unsigned, 0},
      {"-0", K::Unsigned, 0},  // no fraction or exponent: the integer 0
      {"18446744073709551615", K::Unsigned, 18446744073709551615.0},
      {"18446744073709551616", K::Float, 18446744073709551616.0},
      {"-1", K::Negative, -1},
      {"-9223372036854775808", K::Negative, -9223372036854775808.0},
      {"-9223372036854775809", K::Float, -9223372036854775809.0},
      {"1.0", K::Float, 1},
      {"1e3", K::Float, 1000},
      {"-2.5E-1", K::Float, -0.25},
      {"1e-400", K::Float, 0},
      {"123456789012345678901234567890", K::Float, 123456789012345678901234567890.0},
  };
  for (const Case& c : cases) {
    auto v = parse(c.text);
    ASSERT_TRUE(v) << c.text << ": " << v.error().display();
    const Number* n = v->as_number();
    ASSERT_NE(n, nullptr) << c.text;
    EXPECT_EQ(n->kind, c.kind) << c.text;
    EXPECT_EQ(n->to_double(), c.value) << c.text;
  }
  // The exact 64-bit values are checked on the integer members, since the double comparison above
  // would accept a value that is off by one.
  EXPECT_EQ(parse("18446744073709551615")->as_number()->unsigned_value,
            std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(parse("-9223372036854775808")->as_number()->negative_value,
            std::numeric_limits<std::int64_t>::min());
}

TEST(JsonParse, ObjectsMergeOrKeepRepeatedKeys) {
  const char* text = R"({"a":1,"b":{"x":1,"x":2},"a":3})";
  auto merged = parse(text);
  ASSERT_TRUE(merged);
  // A repeated key keeps its first place and takes its last value, in nested objects too: `a`
  // stays ahead of `b` but holds 3.
  EXPECT_EQ(write(*merged), R"({"a":3,"b":{"x":2}})");
  auto kept = parse(text, Duplicates::Kept);
  ASSERT_TRUE(kept);
  EXPECT_EQ(write(*kept), text);

  // Past the size where merging uses an index, the rule is the same.
  std::string many = "{";
  // Writes k0 to k39, each with a comma after it, so that the second k3 can follow directly. The
  // result must still have 40 members, with k3 at index 3.
  for (int i = 0; i < 40; ++i) many += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  many += R"("k3":"last"})";
  auto big = parse(many);
  ASSERT_TRUE(big);
  ASSERT_EQ(big->as_object()->size(), 40u);
  EXPECT_EQ(*big->find("k3"), Value("last"));
  EXPECT_EQ(big->as_object()->at(3).key, "k3");
}

TEST(JsonParse, StringsDecodeEscapesAndCheckUtf8) {
  // In a raw literal the escapes reach the parser undecoded. The pair d83d de00 gives 0x10000 +
  // 0x3d * 0x400 + 0x200 = 0x1F600, and the last é arrives as plain UTF-8 bytes.
  auto v = parse(R"("a\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00é")");
  ASSERT_TRUE(v) << v.error().display();
  EXPECT_EQ(*v->as_string(), "a\"\\/\b\f\n\r\t\u00e9\U0001F600\u00e9");
  // 0xff never occurs in UTF-8, and in the next check the lead byte 0xc3 is followed by the
  // closing quote instead of a continuation byte.
  EXPECT_FALSE(parse("\"\xff\""));
  EXPECT_FALSE(parse("\"\xc3\""));
  EXPECT_FALSE(parse("\"\xed\xa0\x80\""));  // an encoded surrogate
}

TEST(JsonParse, SyntaxErrorsNameThePlace) {
  // A column is the count of bytes taken on the line, the offending one included: `[1,]` fails at
  // its fourth byte. A newline starts again from 0, so an end of text right after it reports
  // column 0.
  struct Case {
    std::string text;
    const char* error;
  } cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {R"({"a":1,})", "trailing comma at line 1 column 8"},
      {R"({"a" 1})", "expected `:` at line 1 column 6"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {R"("\x")", "invalid escape at line 1 column 3"},
      {R"("\u12G4")", "invalid escape at line 1 column 7"},
      {R"("\ud800")", "unexpected end of hex escape at line 1 column 8"},
      {R"("\ude00")", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"a\x01\"",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 "
       "column 3"},
      {"[1] x", "trailing characters at line 1 column 5"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"trux", "expected ident at line 1 column 4"},
      {"\n  [", "EOF while parsing a list at line 2 column 3"},
      {"{\"a\":1\n", "EOF while parsing an object at line 2 column 0"},
      {"01", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.e3", "invalid number at line 1 column 3"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"1e400", "number out of range at line 1 column 5"},
      {"[x]", "expected value at line 1 column 2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_of(c.text), c.error) << c.text;
    // Checking without building meets the same failure, but for what only matters to text
    // that is kept: the range of numbers and the pairing of escaped surrogates.
    auto checked = validate(c.text);
    if (c.text != "1e400" && c.text.find("\\ud") == std::string::npos) {
      ASSERT_FALSE(checked) << c.text;
      EXPECT_EQ(checked.error().display(), c.error) << c.text;
    }
  }
}

TEST(JsonParse, NestingStopsAtTheRecursionLimit) {
  auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(parse(nested(127)));
  EXPECT_TRUE(validate(nested(127)));
  // The 128th bracket is refused as it is opened, hence column 128.
  EXPECT_EQ(error_of(nested(128)), "recursion limit exceeded at line 1 column 128");
  // With no closing brackets at all, the same failure shows that reading stops at the limit and
  // never goes on to the end of the text.
  const std::string deep(100000, '[');
  EXPECT_EQ(error_of(deep), "recursion limit exceeded at line 1 column 128");
  EXPECT_EQ(validate(deep).error().display(), "recursion limit exceeded at line 1 column 128");
}

TEST(JsonWrite, StringsAreEscapedMinimally) {
  const char raw[] = "q\" b\\ /\b\f\n\r\t\x01\x1f\x7f é";
  Value v(std::string(raw, sizeof raw - 1));
  // The slash, 0x7f and é pass through unescaped. The raw literal ends before 0x7f because that
  // byte needs an escape of the C++ source.
  EXPECT_EQ(write(v), R"("q\" b\\ /\b\f\n\r\t\u0001\u001f)"
                      "\x7f é\"");
  EXPECT_EQ(write(Value(std::string("\0", 1))), R"("\u0000")");
}

TEST(JsonWrite, NumbersKeepTheirKind) {
  // Whole floats keep ".0" so that they read back as Float, -0.0 keeps its sign, and NaN, which
  // JSON cannot express, becomes null.
  EXPECT_EQ(write(Value(Array{Value(std::uint64_t{18446744073709551615u}), Value(std::int64_t{-5}),
                              Value(1700000000000.0), Value(0.1), Value(1e300), Value(std::nan("")),
                              Value(-0.0)})),
            "[18446744073709551615,-5,1700000000000.0,0.1,1e300,null,-0.0]");
  Writer w;
  // The float overload has to find the shortest digits for a float; widened to double first, 0.1f
  // would show as 0.10000000149011612.
  w.number(0.1f);
  EXPECT_EQ(w.text(), "0.1");
  Writer w15;
  w15.number(15.0f);
  EXPECT_EQ(w15.text(), "15.0");
}

TEST(JsonWrite, IndentedLayout) {
  auto v = parse(R"({"a":1,"list":[true,null],"empty":{},"none":[],"o":{"k":"v"}})");
  ASSERT_TRUE(v);
  EXPECT_EQ(write_indented(*v),
            "{\n"
            "  \"a\": 1,\n"
            "  \"list\": [\n"
            "    true,\n"
            "    null\n"
            "  ],\n"
            "  \"empty\": {},\n"
            "  \"none\": [],\n"
            "  \"o\": {\n"
            "    \"k\": \"v\"\n"
            "  }\n"
            "}");
  EXPECT_EQ(write_indented(Value(Object{})), "{}");
  EXPECT_EQ(write_indented(Value(true)), "true");
  // Starting one level deep: members at two indents, the closing brace at one.
  EXPECT_EQ(write_indented(*parse(R"({"k":1})"), "  ", 1), "{\n    \"k\": 1\n  }");
}

// Containers nested past the depth the writer keeps without a list of its own: every level keeps
// its own "anything written yet", on the way in and on the way back out.
TEST(JsonWrite, DeepNestingKeepsEachLevelsCommas) {
  // With the empty array inside, levels + 1 arrays are open at once. The largest case, 101, stays
  // under the limit of 127, so the indented text can be parsed back below.
  for (const int levels : {63, 64, 65, 66, 100}) {
    SCOPED_TRACE(levels);
    // [1,[1,[ ... [1,[]] ... ],2],2]: an entry before and after each inner array.
    Writer compact;
    Writer pretty = Writer::indented("\t", 0);
    for (Writer* w : {&compact, &pretty}) {
      for (int i = 0; i < levels; ++i) {
        w->begin_array();
        w->integer(1);
      }
      // The innermost array closes without an entry, yet its parent must still put a comma before
      // the 2 that follows.
      w->begin_array();
      w->end_array();
      for (int i = 0; i < levels; ++i) {
        w->integer(2);
        w->end_array();
      }
    }
    // For two levels this builds `[1,[1,[],2],2]`.
    std::string want;
    for (int i = 0; i < levels; ++i) want += "[1,";
    want += "[]";
    for (int i = 0; i < levels; ++i) want += ",2]";
    EXPECT_EQ(compact.text(), want);
    auto back = parse(pretty.text());
    ASSERT_TRUE(back) << back.error().display();
    // Parsing the indented text and writing it compactly checks its commas without spelling out
    // the whitespace.
    EXPECT_EQ(write(*back), want);
    // The empty array lies inside `levels` arrays and so is indented by that many tabs, as is the
    // 2 after it.
    const std::string tabs(static_cast<std::size_t>(levels), '\t');
    EXPECT_NE(pretty.text().find("\n" + tabs + "[],\n" + tabs + "2\n"), std::string::npos)
        << "the innermost empty array and the entry after it, at the deepest indent";
    EXPECT_TRUE(pretty.text().ends_with("\t2\n]"));
  }
}

TEST(JsonWrite, ParsedTextWritesBackUnchanged) {
  // Already in the compact form the writer produces, with no whitespace and no repeated keys;
  // otherwise an unchanged round trip could not be expected.
  const char* text =
      R"({"s":"x\ny","n":[0,-1,2.5,1e-7,100.0],"b":[true,false,null],"o":{"z":{},"a":[]}})";
  auto v = parse(text);
  ASSERT_TRUE(v);
  EXPECT_EQ(write(*v), text);
  auto again = parse(write_indented(*v));
  ASSERT_TRUE(again);
  // Trees are compared here, so the indented layout may differ in whitespace only and must keep
  // number kinds and member order.
  EXPECT_EQ(*again, *v);
}

}  // namespace
}  // namespace velpra::json
