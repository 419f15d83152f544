/*
 * Checks the exact text of each layout: JSON numbers for double and float, fixed JSON numbers and
 * plain decimals. Texts are compared whole, so the sign of -0.0 and the ".0" on whole values count
 * too.
 */
#include "base/text/float_text.h"

#include <gtest/gtest.h>

#include <limits>

namespace velpra::text {
namespace {

// The pairs 1e15 and 1e16, and 0.00001 and 0.000001, stand on either side of the switches between
// fixed and exponent notation.
TEST(FloatText, JsonNumberLayouts) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {1700000000000.0, "1700000000000.0"},
      {15.0, "15.0"},
      {0.1, "0.1"},
      {12.5, "12.5"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {-1.5, "-1.5"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {1.5e20, "1.5e20"},
      {0.0001, "0.0001"},
      {0.00001, "0.00001"},
      {0.000001, "1e-6"},
      {1.234e-7, "1.234e-7"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::infinity(), "null"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(json_number(c.value), c.text) << c.text;
}

// The f suffix picks the float overload, whose fixed range ends earlier: 1e13f takes the exponent,
// while 1e13 as a double would give "10000000000000.0".
TEST(FloatText, JsonNumberOfF32UsesItsOwnShortestDigits) {
  EXPECT_EQ(json_number(0.1f), "0.1");
  EXPECT_EQ(json_number(15.0f), "15.0");
  EXPECT_EQ(json_number(1e12f), "1000000000000.0");
  EXPECT_EQ(json_number(1e13f), "1e13");
}

// 1e13f is "1e13" in json_number but spelled out here. denorm_min is about 1.4e-45, yet the single
// digit 1 is enough to read it back, so that is all its text shows after the zeros.
TEST(FloatText, FixedJsonNumberNeverTakesAnExponent) {
  struct Case {
    float value;
    const char* text;
  } cases[] = {
      {256.0f, "256.0"},
      {15.5f, "15.5"},
      {0.1f, "0.1"},
      {-0.0f, "-0.0"},
      {1e13f, "10000000000000.0"},
      {1e20f, "100000000000000000000.0"},
      {-1.5e20f, "-150000000000000000000.0"},
      {std::numeric_limits<float>::max(), "340282350000000000000000000000000000000.0"},
      {0.000001f, "0.000001"},
      {1.25e-7f, "0.000000125"},
      {std::numeric_limits<float>::denorm_min(),
       "0.000000000000000000000000000000000000000000001"},
      {std::numeric_limits<float>::infinity(), "null"},
      {std::numeric_limits<float>::quiet_NaN(), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(fixed_json_number(c.value), c.text) << c.text;
}

// 1e21 has the one digit "1" and point 22, so 21 zeros are filled in.
TEST(FloatText, PlainDecimalHasNoExponentAndNoFractionOnWholeValues) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {100.0, "100"}, {1.0, "1"},      {12.5, "12.5"},         {0.1, "0.1"},
      {-0.0, "-0"},   {0.0, "0"},      {1e-7, "0.0000001"},    {1e21, "1000000000000000000000"},
      {-3.25, "-3.25"}, {std::numeric_limits<double>::infinity(), "inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(plain_decimal(c.value), c.text) << c.text;
}

}  // namespace
}  // namespace velpra::text
