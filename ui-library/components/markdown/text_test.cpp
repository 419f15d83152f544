/*
 * Checks copy_without_ranges with a small table of spans and ranges, and word_boundaries with the
 * cases of the Unicode word-break file and a few written-out strings. The Unicode cases are read
 * from a system file, turned into UTF-8 by wb_utf8 and compared as byte offsets. Where that file
 * can't be opened the test is skipped, and then only the written-out strings exercise
 * word_boundaries.
 */
#include "ui-library/components/markdown/text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace vorl::components {
namespace {

TEST(CopyWithoutRanges, LeavesRangesOutAndClipsThem) {
  struct Case {
    const char* text;
    std::vector<ByteRange> ranges;
    std::size_t start, end;
    const char* expected;
  };
  const Case cases[] = {
      {"abcdef", {}, 0, 6, "abcdef"},
      {"abcdef", {{1, 2}, {4, 5}}, 0, 6, "acdf"},
      {"abcdef", {{1, 2}, {4, 5}}, 2, 4, "cd"},      // ranges outside the span
      {"abcdef", {{0, 3}}, 1, 5, "de"},              // clipped at the start
      {"abcdef", {{3, 9}}, 1, 5, "bc"},              // clipped at the end
      {"abcdef", {{1, 2}}, 4, 2, ""},                // an empty span
      {"ab\u00a0cd\u00a0ef", {{2, 4}, {6, 8}}, 0, 10, "abcdef"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(copy_without_ranges(c.text, c.ranges, c.start, c.end), c.expected) << c.text;
  }
}

// Encodes one code point as UTF-8, so that the offsets built from it count bytes: U+00E9 gives
// 0xC0 | 3 and 0x80 | 0x29, the two bytes C3 A9. It does not check for surrogates or values past
// U+10FFFF.
std::string wb_utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  return out;
}

// Every case of the Unicode word-break test file, in byte offsets.
TEST(WordBoundaries, AgreeWithTheUnicodeTestFile) {
  std::ifstream in("/usr/share/unicode/auxiliary/WordBreakTest.txt");
  if (!in) GTEST_SKIP() << "Debian's unicode-data is not installed";
  std::string line;
  std::size_t cases = 0, failures = 0;
  while (std::getline(in, line)) {
    // Without a '#', find gives npos and substr keeps the whole line.
    line = line.substr(0, line.find('#'));
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    std::istringstream words(line);
    std::string word, text;
    std::vector<std::size_t> expected;
    while (words >> word) {
      if (word == "\xc3\xb7") {  // ÷
        // The text built so far ends where the break is, so its size is the break's offset: "÷
        // 0061 × 0308 ÷" expects {0, 3}, one byte for the letter and two for the mark.
        expected.push_back(text.size());
      } else if (word != "\xc3\x97") {  // ×
        text += wb_utf8(static_cast<char32_t>(std::stoul(word, nullptr, 16)));
      }
    }
    ++cases;
    const auto got = word_boundaries(text);
    if (got != expected) {
      ++failures;
      ADD_FAILURE() << "case " << line;
    }
  }
  // Pins the number of cases read, since a truncated or empty file would otherwise pass with no
  // failures.
  EXPECT_EQ(cases, 1823u);
  EXPECT_EQ(failures, 0u);
}

TEST(WordBoundaries, MultiByteTextAndColons) {
  EXPECT_EQ(word_boundaries(""), (std::vector<std::size_t>{0}));
  // "é" is two bytes, "日本" six, the emoji four.
  EXPECT_EQ(word_boundaries("caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80!"),
            (std::vector<std::size_t>{0, 5, 6, 12, 13, 17, 18}));
  // A colon between letters joins them into one word (0 to 3), but between digits it stands alone
  // (6 to 7).
  EXPECT_EQ(word_boundaries("a:b 10:30"), (std::vector<std::size_t>{0, 3, 4, 6, 7, 9}));
}

}  // namespace
}  // namespace vorl::components
