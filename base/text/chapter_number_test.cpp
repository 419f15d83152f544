/*
 * Pins how chapter number texts are read, rewritten and ordered. Tables of texts go through
 * parse_f64, parse_decimal_f64 and canonical_chapter_number, which differ in trimming and in how
 * they treat the words for infinity and NaN. The last test ties chapter_number_key to
 * total_order_less, since a key can be a NaN, which plain < could not place. One test changes the
 * process locale and puts it back at its end.
 */
#include "base/text/chapter_number.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace velpra::text {
namespace {

// Texts that round to the same double must give the same text:
// 0.1000000000000000055511151231257827 reads as the double nearest 0.1 and comes out as 0.1, and
// the 30-digit integer keeps 17 significant digits and fills up with zeros. Too small an exponent
// gives a zero that keeps its sign, too large a one gives none.
TEST(ChapterNumber, CanonicalTextOfNumberTexts) {
  struct Case {
    std::string text;
    std::optional<std::string> canonical;
  } cases[] = {
      {"12.50 ", "12.5"},
      {"12.5", "12.5"},
      {"1.25e1", "12.5"},
      {"1e2", "100"},
      {"01", "1"},
      {"1.0", "1"},
      {"0.10", "0.1"},
      {"\u3000 7.50\u00A0\n", "7.5"},
      {"+5", "5"},
      {"-3", "-3"},
      {"-0", "-0"},
      {"1.", "1"},
      {".5", "0.5"},
      {"-.5", "-0.5"},
      {"1.e1", "10"},
      {"1E-2", "0.01"},
      {"1e+2", "100"},
      {"0.1000000000000000055511151231257827", "0.1"},
      {"123456789012345678901234567890", "123456789012345680000000000000"},
      {"1e-400", "0"},
      {"-1e-400", "-0"},
      {"1e-99999999999999999999", "0"},
      {"0e99999999999999999999", "0"},
      {"5e-324", "0." + std::string(323, '0') + "5"},
      {"1e400", std::nullopt},
      {"-1e400", std::nullopt},
      {"1e99999999999999999999", std::nullopt},
      {"inf", std::nullopt},
      {"-Infinity", std::nullopt},
      {"NaN", std::nullopt},
      {"Extra", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(canonical_chapter_number(c.text), c.canonical) << c.text;
}

TEST(ChapterNumber, RefusesTextsOutsideTheNumberGrammar) {
  // No text here may be wrong merely for white space at its ends, because canonical_chapter_number
  // trims that and would accept it.
  const char* texts[] = {".",      "-",       "+",     "+-1",    "--1",   "1e",
                         "1e+",    "e5",      ".e5",   "0x10",   "1_000", "1,5",
                         "1 2",    "12a",     "ch-1",  "nan(1)", "infin", "infinityy",
                         "\u0661", "1\u200B", "1.2.3", "1e5.0",  "++1"};
  for (const char* t : texts) {
    EXPECT_EQ(parse_f64(t), std::nullopt) << t;
    EXPECT_EQ(parse_decimal_f64(t), std::nullopt) << t;
    EXPECT_EQ(canonical_chapter_number(t), std::nullopt) << t;
  }
}

TEST(ChapterNumber, TheDecimalReadingLeavesTheWordsOut) {
  for (const char* t : {"inf", "-Infinity", "nan", "+NAN"}) {
    EXPECT_EQ(parse_decimal_f64(t), std::nullopt) << t;
  }
  EXPECT_EQ(parse_decimal_f64("-12.5e1"), -125.0);
  // A decimal too large for a double still reads, as infinity; it is the spelled-out word that is
  // refused.
  EXPECT_EQ(parse_decimal_f64("1e400"), std::numeric_limits<double>::infinity());
}

TEST(ChapterNumber, ParseReadsTheWordsForInfinityAndNotANumber) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(parse_f64("inf"), kInf);
  EXPECT_EQ(parse_f64("+INF"), kInf);
  EXPECT_EQ(parse_f64("-Infinity"), -kInf);
  EXPECT_EQ(parse_f64("1e400"), kInf);
  EXPECT_EQ(parse_f64("-1e400"), -kInf);
  for (const char* t : {"nan", "NaN", "-nAn", "+NAN"}) {
    // NaN is unequal even to itself, so EXPECT_EQ could not check it.
    const std::optional<double> v = parse_f64(t);
    ASSERT_TRUE(v.has_value()) << t;
    EXPECT_TRUE(std::isnan(*v)) << t;
  }
  // parse_f64 itself does not trim; the canonical number does.
  EXPECT_EQ(parse_f64(" 1"), std::nullopt);
  // -0.0 == 0.0 holds, so the sign of an underflowed value has to be read from its sign bit.
  EXPECT_TRUE(std::signbit(*parse_f64("-1e-400")));
}

TEST(ChapterNumber, ReadsAlikeUnderAProcessLocaleWithADecimalComma) {
  // The UI toolkit sets the process locale from the environment; reading must not follow it.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  // A null result means the locale could not be set and the old one is still in force; the checks
  // then run under that.
  const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  constexpr double kInf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(parse_f64("+2"), 2.0);
  EXPECT_EQ(parse_f64("1.5"), 1.5);
  // With a decimal comma in force, a reader that follows the locale, such as strtod, would take
  // this as 1.5.
  EXPECT_EQ(parse_f64("1,5"), std::nullopt);
  EXPECT_EQ(parse_f64("INFINITY"), kInf);
  EXPECT_EQ(parse_f64("Inf"), kInf);
  const std::optional<double> underflow = parse_f64("1e-400");
  ASSERT_TRUE(underflow);
  EXPECT_EQ(*underflow, 0.0);
  EXPECT_FALSE(std::signbit(*underflow));
  for (const char* t : {"", "-", "1e", " 1", "1 ", "0x10", "nan(123)"}) {
    EXPECT_EQ(parse_f64(t), std::nullopt) << t;
  }
  // The locale belongs to the whole process, so tests that run later would inherit it.
  std::setlocale(LC_ALL, before.c_str());
  if (!german) GTEST_LOG_(INFO) << "de_DE.UTF-8 is not installed; read under " << before;
}

TEST(ChapterNumber, KeysAndTheTotalOrder) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(chapter_number_key("Extra", -kInf), -kInf);
  // Keys are not trimmed, so the leading space makes the fallback 7.0 the key.
  EXPECT_EQ(chapter_number_key(" 3", 7.0), 7.0);
  EXPECT_EQ(chapter_number_key("3", 7.0), 3.0);
  // A negative NaN sorts first of all, a positive one last; -0 before +0.
  const double minus_nan = chapter_number_key("-nan", 0.0);
  EXPECT_TRUE(std::isnan(minus_nan) && std::signbit(minus_nan));
  EXPECT_TRUE(total_order_less(minus_nan, -kInf));
  EXPECT_TRUE(total_order_less(kInf, chapter_number_key("nan", 0.0)));
  EXPECT_TRUE(total_order_less(-0.0, 0.0));
  EXPECT_FALSE(total_order_less(0.0, -0.0));
  EXPECT_FALSE(total_order_less(1.0, 1.0));
}

}  // namespace
}  // namespace velpra::text
