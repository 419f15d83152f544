/*
 * Checks parse_decimal_id against a table of texts that read and texts that give none, from the
 * sign rules to the upper end of the 64-bit range.
 */
#include "base/text/decimal_id.h"

#include <gtest/gtest.h>

#include <optional>

namespace velpra::text {
namespace {

// 18446744073709551615 is 2^64 - 1; one more must give none, neither wrapping to 0 nor stopping at
// the largest value.
TEST(DecimalId, ReadsOptionalPlusThenDigitsUpToTheLargestU64) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> id;
  } cases[] = {
      {"+123", 123},
      {"123", 123},
      {"0", 0},
      {"007", 7},
      {"18446744073709551615", 18446744073709551615u},
      {"+18446744073709551615", 18446744073709551615u},
      {"18446744073709551616", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"12a", std::nullopt},
      {"-5", std::nullopt},
      {"+", std::nullopt},
      {"", std::nullopt},
      {"++1", std::nullopt},
      {"+-1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1.0", std::nullopt},
      {"0x1F", std::nullopt},
      {"\u0661", std::nullopt},  // digits of other scripts are not ASCII digits
  };
  for (const auto& c : cases) EXPECT_EQ(parse_decimal_id(c.text), c.id) << c.text;
}

}  // namespace
}  // namespace velpra::text
