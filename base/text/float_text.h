#pragma once
// Decimal text of floating-point numbers: the shortest digits that read back as the same value,
// laid out either with no exponent at all (chapter numbers, values quoted in messages) or the
// way JSON numbers are written (fixed in the usual range, exponent outside it).

#include <string>

namespace velpra::text {

// The shortest digit string d1..dn and the point position such that the value is
// 0.d1..dn × 10^point (so 12.5 gives "125" and 2). Zero gives "0" and 1. Finite values only.
struct ShortestDecimal {
  bool negative = false;
  std::string digits;
  int point = 0;
};
ShortestDecimal shortest_decimal(double value);
ShortestDecimal shortest_decimal(float value);

// The shortest text without exponent that reads back as the same value: 100, 0.1, 12.5, -0.
// Whole values have no fraction part. Non-finite values give "inf", "-inf" or "NaN".
std::string plain_decimal(double value);
// The same text appended to `out`.
void append_plain_decimal(double value, std::string& out);

// JSON number text: fixed notation, with ".0" on whole values, for values from 1e-5 up to below
// 1e16 (f64) or 1e13 (f32); outside that "1.5e20" or "1e-7" (no plus sign, no padding).
// Non-finite values give "null".
std::string json_number(double value);
std::string json_number(float value);

// JSON number text in fixed notation at every size: the shortest digits that read back as the
// same 32-bit float, ".0" on whole values (256.0, 15.5, 100000000000000000000.0, 0.000001).
// Non-finite values give "null".
std::string fixed_json_number(float value);

}  // namespace velpra::text
