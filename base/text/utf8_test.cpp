/*
 * Checks how UTF-8 is validated, repaired and escaped, and that cutting by code points keeps
 * characters whole. Tables of byte strings run through the functions, and the escape tests also go
 * back to the starting bytes, since a name must survive the round trip.
 */
#include "base/text/utf8.h"

#include <gtest/gtest.h>

#include "base/text/code_points.h"

namespace velpra::text {
namespace {

// The reported length covers only bytes that could begin a valid sequence. After ED the next byte
// may be at most 9F, so ED A0 80 fails with length 1, while E2 82 is a good start and the "x"
// after it gives length 2. The same two bytes at the end of the text count as incomplete, with no
// length.
TEST(Utf8, FindsTheFirstIllFormedSequence) {
  struct Case {
    std::string bytes;
    std::optional<std::string> error;
  } cases[] = {
      {"", std::nullopt},
      {"plain ASCII", std::nullopt},
      {"\xC3\xA9t\xC3\xA9 \xF0\x9F\x93\x9A", std::nullopt},
      {"a\xFF", "invalid utf-8 sequence of 1 bytes from index 1"},
      {"ab\xC0\xAF", "invalid utf-8 sequence of 1 bytes from index 2"},     // overlong
      {"\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},   // surrogate
      {"\xF4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // above U+10FFFF
      {"\xE2\x82x", "invalid utf-8 sequence of 2 bytes from index 0"},
      {"ok\xE2\x82", "incomplete utf-8 byte sequence from index 2"},
  };
  for (const auto& c : cases) {
    const auto error = check_utf8(c.bytes);
    EXPECT_EQ(error ? std::optional(describe(*error)) : std::nullopt, c.error) << c.bytes;
  }
}

TEST(Utf8, LossyFormReplacesEachBadSubpart) {
  // The literals are split because a hexadecimal escape takes every hex digit after it, and "b" is
  // one.
  EXPECT_EQ(to_valid_utf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(to_valid_utf8("\xE2\x82x"), "\xEF\xBF\xBDx");
  // A sequence cut by the end gets one replacement character for both its bytes, not one for each.
  EXPECT_EQ(to_valid_utf8("end\xF0\x9F"), "end\xEF\xBF\xBD");
  EXPECT_EQ(to_valid_utf8("\xC3\xA9"), "\xC3\xA9");
}

TEST(CodePoints, FirstCodePointsNeverCutsACharacter) {
  EXPECT_EQ(first_code_points("caf\xC3\xA9s", 4), "caf\xC3\xA9");
  // The limit counts code points, so four bytes are kept for a limit of 1.
  EXPECT_EQ(first_code_points("\xF0\x9F\x98\x80x", 1), "\xF0\x9F\x98\x80");
  EXPECT_EQ(first_code_points("abc", 3), "abc");
  EXPECT_EQ(first_code_points("abc", 0), "");
}

TEST(Utf8, TellsWellFormedTextFromEveryKindOfMalformedSequence) {
  struct Case {
    std::string_view bytes;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain", true},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", true},
      {"\xC3", false},              // cut short
      {"\xC0\xAF", false},          // overlong
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // past U+10FFFF
      {"\xFF", false},
      {"\xE2\x82", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << ::testing::PrintToString(std::string(c.bytes));
    // Repair changes a text exactly when it is ill-formed, so comparing the result with the input
    // must agree with the validity flag.
    EXPECT_EQ(to_valid_utf8(c.bytes) == c.bytes, c.valid);
  }
}

// Reading back works because "%" is escaped as well: "%E9" becomes "%25E9", which cannot be taken
// for the byte E9.
TEST(Utf8, EscapeOfIllFormedBytesReadsBackToThem) {
  struct Case {
    std::string bytes;
    std::string escaped;
  } cases[] = {
      {"", ""},
      {"/home/a/Nana 2.cbz", "/home/a/Nana 2.cbz"},
      {"/b/caf\xC3\xA9 \xF0\x9F\x93\x9A", "/b/caf\xC3\xA9 \xF0\x9F\x93\x9A"},
      {"/b/caf\xE9 latin1.cbz", "/b/caf%E9 latin1.cbz"},
      {"100%.cbz", "100%25.cbz"},
      {"%E9", "%25E9"},
      {"\xE2\x82x", "%E2%82x"},       // a cut sequence, byte by byte
      {"ok\xE2\x82", "ok%E2%82"},     // cut by the end
      {"\xED\xA0\x80", "%ED%A0%80"},  // a surrogate
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    const std::string escaped = escape_ill_formed(c.bytes);
    EXPECT_EQ(escaped, c.escaped) << c.bytes;
    EXPECT_TRUE(is_valid_utf8(escaped)) << c.bytes;
    EXPECT_EQ(unescape_ill_formed(escaped), c.bytes) << c.escaped;
  }
  // Every byte value, alone and after each other one.
  for (int a = 0; a < 256; ++a) {
    // Steps of 17 give 16 second bytes, 00, 11, 22 up to FF, so every value of either hex digit
    // occurs.
    for (int b = 0; b < 256; b += 17) {
      const std::string bytes{static_cast<char>(a), static_cast<char>(b)};
      ASSERT_EQ(unescape_ill_formed(escape_ill_formed(bytes)), bytes) << a << " " << b;
    }
  }
  // A "%" that starts no escape is kept.
  EXPECT_EQ(unescape_ill_formed("50% off %4"), "50% off %4");
  // Lower-case digits are read too, though escaping writes only upper-case ones.
  EXPECT_EQ(unescape_ill_formed("%e9%zz"), "\xE9%zz");
}

TEST(Utf8, NameTextKeepsWellFormedNamesAndEscapesTheRest) {
  struct Case {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"Vol 1.cbz", "Vol 1.cbz"},
      {"100% done", "100% done"},        // well-formed: stays, "%" and all
      {"Vol%201.cbz", "Vol%201.cbz"},    // well-formed and escape-like, still itself
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"caf\xE9 100%", "caf%E9 100%25"},  // ill-formed: every "%" escaped too
      {"a\xFF", "a%FF"},
      {"a\xFE", "a%FE"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(name_text(c.bytes), c.text) << c.bytes;
    // "Vol%201.cbz" would unescape to "Vol 1.cbz", which is well-formed, so name_bytes returns the
    // text untouched.
    EXPECT_EQ(name_bytes(name_text(c.bytes)), c.bytes) << c.text;
  }
  // Texts that are no escape of an ill-formed name read as themselves.
  for (const std::string_view text : {"50%", "%C3%A9", "%e9", "caf%E9 100%"}) {
    // "%C3%A9" unescapes to well-formed bytes, and "%e9" would be escaped again as "%E9", which
    // differs from the text. In the last one the bare "%" would come back as "%25".
    EXPECT_EQ(name_bytes(text), text);
  }
}

}  // namespace
}  // namespace velpra::text
