/*
 * Pins how reader settings are keyed, adjusted to a series, compared, and read from and written to
 * JSON. Most JSON checks turn a read into one string through outcome, either the record rewritten
 * as compact text or the error with its position, so a single comparison covers acceptance,
 * defaults and refusals. Expected records are made by editing the default's own compact text,
 * which leaves the full default to be pinned in one place, the golden file. The tests share no
 * state and can run in any order.
 */
#include "base/testing/testdata_dir.h"
#include "src/settings/reader_settings.h"

#include "base/json/codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace velpra::settings {
namespace {

using records::MangaFormat;

TEST(ReaderSettings, TitleKeyJoinsTheIdsWithTheUnitSeparator) {
  // The literal is split because a hex escape takes every hex digit that follows: written as one
  // piece, a, b and c would become part of the escape.
  EXPECT_EQ(title_settings_key("local", "abc"), std::string("local\x1f" "abc"));
  EXPECT_EQ(title_settings_key(" a", ""), std::string(" a\x1f"));
  // Without a separator both pairs would join to "abc" and two different titles would share one
  // settings entry.
  EXPECT_NE(title_settings_key("ab", "c"), title_settings_key("a", "bc"));
}

// Manga turns a webtoon mode into paged but leaves vertical alone, and always sets right to left.
// Webtoon sets the mode and keeps the direction. Comic goes to paged and left to right. With no
// format, or with match_series off, both values stay as the user chose them.
TEST(ReaderSettings, SeriesAdjustmentChangesOnlyModeAndDirection) {
  struct Case {
    bool match_series;
    std::optional<MangaFormat> format;
    ReaderMode mode;
    ReadingDirection direction;
    ReaderMode want_mode;
    ReadingDirection want_direction;
  } cases[] = {
      {true, MangaFormat::Manga, ReaderMode::Webtoon, ReadingDirection::LeftToRight,
       ReaderMode::Paged, ReadingDirection::RightToLeft},
      {true, MangaFormat::Manga, ReaderMode::Vertical, ReadingDirection::LeftToRight,
       ReaderMode::Vertical, ReadingDirection::RightToLeft},
      {true, MangaFormat::Webtoon, ReaderMode::Paged, ReadingDirection::RightToLeft,
       ReaderMode::Webtoon, ReadingDirection::RightToLeft},
      {true, MangaFormat::Comic, ReaderMode::Webtoon, ReadingDirection::RightToLeft,
       ReaderMode::Paged, ReadingDirection::LeftToRight},
      {true, std::nullopt, ReaderMode::Webtoon, ReadingDirection::RightToLeft,
       ReaderMode::Webtoon, ReadingDirection::RightToLeft},
      {false, MangaFormat::Manga, ReaderMode::Webtoon, ReadingDirection::LeftToRight,
       ReaderMode::Webtoon, ReadingDirection::LeftToRight},
  };
  for (const auto& c : cases) {
    ReaderSettings s;
    s.match_series = c.match_series;
    s.mode = c.mode;
    s.direction = c.direction;
    s.page_gap = 40;
    s.filter.sepia = true;
    // The expectation is a copy of the input with two fields replaced, so comparing whole records
    // also proves that the gap, the sepia flag and all other compared fields pass through
    // unchanged.
    ReaderSettings want = s;
    want.mode = c.want_mode;
    want.direction = c.want_direction;
    EXPECT_EQ(adjust_for_series(s, c.format), want) << debug_text(s);
  }
}

TEST(ReaderSettings, EqualityCoversTheFilter) {
  ReaderSettings a;
  ReaderSettings b;
  EXPECT_EQ(a, b);
  b.filter.brightness = -5;
  EXPECT_NE(a, b);
  EXPECT_NE(debug_text(b).find("filter: PageFilter { brightness: -5,"), std::string::npos);
}

}  // namespace
}  // namespace velpra::settings

namespace velpra::settings {
namespace {

// Binary mode keeps the bytes as stored, so line endings are compared exactly. A file that cannot
// be opened reads as an empty string and shows up as a failed comparison.
std::string golden(const char* name) {
  std::ifstream in(VELPRA_TESTDATA_DIR + "/settings/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A plain ReaderSettings converts to a successful result, which is how the default record's text
// is obtained from the same function.
std::string outcome(const std::expected<ReaderSettings, json::Error>& read) {
  if (!read) return "error: " + read.error().display();
  std::string out;
  write_reader_settings(*read, out);
  return out;
}

// Compact record text with one key's value replaced.
std::string replaced(std::string text, std::string_view key, std::string_view value) {
  // The quotes and the colon make the marker match a whole key, not part of a longer one. The key
  // must occur in the text, and its first occurrence is the one changed.
  const std::string marker = "\"" + std::string(key) + "\":";
  const auto at = text.find(marker) + marker.size();
  // The old value ends at the next comma or closing brace, so this suits plain values only. In
  // "dim":5,"x" the replaced span is just 5; the brace covers the last field of an object.
  const auto end = text.find_first_of(",}", at);
  return text.replace(at, end - at, value);
}

// The search ignores nesting, so a field of the filter such as sepia is named the same way as a
// top-level one.
std::string default_with(std::string_view key, std::string_view value) {
  return replaced(outcome(ReaderSettings{}), key, value);
}

TEST(ReaderSettingsJson, DefaultIndentedEqualsTheGoldenFile) {
  std::string out;
  write_reader_settings_pretty(ReaderSettings{}, out);
  EXPECT_EQ(out, golden("reader-settings.json"));
  // The text has no final newline, so 34 line breaks make 35 lines.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n') + 1, 35);
  // A failed read compares unequal to any record, so this needs no separate check for success.
  EXPECT_EQ(reader_settings_from_json(out), ReaderSettings{});
}

// Error columns point at the last character of the offending token: in the case of the width 256,
// the digits fill columns 23 to 25 and the error says 25. A repeated key is refused at its closing
// quote, column 22, before its second value is read.
TEST(ReaderSettingsJson, ReadsAndRefusesByTheTable) {
  const std::string defaults = outcome(ReaderSettings{});
  struct Case {
    std::string name;
    std::string input;
    // Either the complete compact record, so that fields absent from the input are checked for
    // their defaults, or "error: " and the message.
    std::string want;
  } cases[] = {
      {"empty object", "{}", defaults},
      {"empty array", "[]", defaults},
      {"one key", R"({"mode": "webtoon"})", default_with("mode", "\"webtoon\"")},
      {"unknown and other-case keys skipped", R"({"Mode":"webtoon","later":{"x":[1]}})",
       defaults},
      {"white reads as light", R"({"background":"white"})",
       default_with("background", "\"light\"")},
      {"gray reads as dark", R"({"background":"gray"})", default_with("background", "\"dark\"")},
      {"black reads as dark", R"({"background":"black"})", default_with("background", "\"dark\"")},
      {"theme reads as system", R"({"background":"theme"})", defaults},
      {"tagged unit", R"({"fit":{"stretch_width":null}})",
       default_with("fit", "\"stretch_width\"")},
      {"dim the panel never offers", R"({"dim":255})", default_with("dim", "255")},
      {"lowest brightness", R"({"filter":{"brightness":-128}})",
       default_with("brightness", "-128")},
      {"filter keeps other fields", R"({"filter":{"sepia":true}})",
       default_with("sepia", "true")},
      {"array of two", R"(["vertical","right_to_left"])",
       replaced(default_with("mode", "\"vertical\""), "direction", "\"right_to_left\"")},
      {"width beyond u8", R"({"max_width_percent": 256})",
       "error: invalid value: integer `256`, expected u8 at line 1 column 25"},
      {"negative gap", R"({"page_gap": -1})",
       "error: invalid value: integer `-1`, expected u16 at line 1 column 15"},
      {"dim with a fraction", R"({"dim": 12.5})",
       "error: invalid type: floating point `12.5`, expected u8 at line 1 column 12"},
      {"brightness below i8", R"({"filter":{"brightness":-129}})",
       "error: invalid value: integer `-129`, expected i8 at line 1 column 28"},
      {"null filter", R"({"filter": null})",
       "error: invalid type: null, expected struct PageFilter at line 1 column 15"},
      {"number for a flag", R"({"split_wide": 1})",
       "error: invalid type: integer `1`, expected a boolean at line 1 column 16"},
      {"same key twice", R"({"mode":"paged","mode":"paged"})",
       "error: duplicate field `mode` at line 1 column 22"},
      {"mode in another case", R"({"mode":"Paged"})",
       "error: unknown variant `Paged`, expected one of `paged`, `vertical`, `webtoon` at line 1 "
       "column 15"},
      {"unknown background", R"({"background":"sepia"})",
       "error: unknown variant `sepia`, expected one of `system`, `theme`, `light`, `white`, "
       "`black`, `dark`, `gray` at line 1 column 21"},
      {"unknown direction", R"({"direction":"up"})",
       "error: unknown variant `up`, expected `left_to_right` or `right_to_left` at line 1 "
       "column 17"},
      {"null record", "null",
       "error: invalid type: null, expected struct ReaderSettings at line 1 column 4"},
      {"array longer than the record",
       R"(["paged","left_to_right","limit_all","single",true,100,16,3,true,false,80,)"
       R"(120,true,true,true,true,true,true,true,true,120,"system",false,false,0,0,{},1])",
       "error: trailing characters at line 1 column 151"},
      {"text after the record", "{} x", "error: trailing characters at line 1 column 4"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(reader_settings_from_json(c.input)), c.want) << c.name;
  }
}

TEST(ReaderSettingsJson, TitleMapKeepsTheLaterEntryAndWritesKeysInByteOrder) {
  const std::string key = title_settings_key("local", "abc");
  // The raw string hands the parser the six-character JSON escape, which must decode to the single
  // separator byte in key. The space after the closing brace checks that trailing blanks are
  // accepted.
  auto map = parse_reader_settings_by_title(
      R"({"zz":{},"local\u001fabc":{"dim":5},"local\u001fabc":{"dim":10}} )");
  ASSERT_TRUE(map) << map.error().display();
  ASSERT_EQ(map->size(), 2U);
  EXPECT_EQ(map->at(key).dim, 10);
  const std::string compact = json::write(*map);
  // The entry comes first although "zz" led the input, and the separator is written back as an
  // escape. The comma searched for next shows that "zz" follows another entry.
  EXPECT_TRUE(compact.starts_with(R"({"local\u001fabc":{"mode":"paged")")) << compact;
  EXPECT_NE(compact.find(R"(,"zz":{"mode")"), std::string::npos);
  EXPECT_EQ(json::write_indented(ReaderSettingsByTitle{}), "{}");

  // One bad value fails the whole map, even though the entry before it is valid.
  auto bad = parse_reader_settings_by_title(R"({"a":{},"b":{"dim":-1}})");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, "invalid value: integer `-1`, expected u8");
  // A single record may be written as an array, but the map may not.
  auto not_map = parse_reader_settings_by_title("[]");
  ASSERT_FALSE(not_map);
  EXPECT_EQ(not_map.error().message, "invalid type: sequence, expected a map");
}

TEST(ReaderSettingsJson, MapValuesAreIndentedOneLevelDeeper) {
  ReaderSettingsByTitle map;
  map["a"] = ReaderSettings{};
  const std::string text = json::write_indented(map);
  EXPECT_TRUE(text.starts_with("{\n  \"a\": {\n    \"mode\": \"paged\",\n")) << text;
  // Each level adds two spaces: the title key has two, the record's fields four and the filter's
  // fields six. Here invert closes the filter, which in turn closes the record.
  EXPECT_TRUE(text.ends_with("\n      \"invert\": false\n    }\n  }\n}")) << text;
}

}  // namespace
}  // namespace velpra::settings
