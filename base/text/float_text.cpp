/*
 * Writes floating-point values as decimal text. shortest_digits splits what std::to_chars gives
 * into digits and point position, and the text functions lay them out again, fixed through
 * append_fixed or with an exponent through layout_exponent. These functions answer non-finite
 * values before taking digits, because the letters of "inf" or "nan" would be copied as digits;
 * shortest_decimal leaves that to its caller.
 */
#include "base/text/float_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace velpra::text {
namespace {

// The shortest round-trip digits of a value, trailing zeros dropped, and the point's place, read
// in place from std::to_chars's scientific form (which without a precision gives them).
struct Digits {
  // A double needs at most 17 significant digits to read back and a float 9, so 32 is enough for
  // finite values.
  char digits[32];
  int count = 0;
  int point = 0;
  bool negative = false;
};

// F stays float for a float: 0.1f gives the digit "1", but widened to double it would give
// "10000000149011612".
template <class F>
Digits shortest_digits(F value) {
  char buf[64];
  const char* end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific).ptr;
  Digits d;
  const char* p = buf;
  // The sign is taken from the text, not from value < 0, so that -0.0 keeps it.
  if (*p == '-') {
    d.negative = true;
    ++p;
  }
  for (; p < end && *p != 'e'; ++p) {
    if (*p != '.') d.digits[d.count++] = *p;
  }
  int exponent = 0;
  if (p < end) {
    const char* from = p + 1;
    // std::from_chars accepts a minus sign but no plus.
    if (*from == '+') ++from;
    std::from_chars(from, end, exponent);
  }
  // Trailing zeros carry no information ("1e+02" has none, but "0e+00" does).
  while (d.count > 1 && d.digits[d.count - 1] == '0') --d.count;
  // Scientific form has one digit before the point and 0.d1..dn has none, hence the 1 added: 12.5
  // is 1.25e+01 and gives "125" and 2.
  d.point = d.count == 1 && d.digits[0] == '0' ? 1 : exponent + 1;
  return d;
}

template <class F>
ShortestDecimal shortest_of(F value) {
  const Digits d = shortest_digits(value);
  return {d.negative, std::string(d.digits, static_cast<std::size_t>(d.count)), d.point};
}

void append_fixed(std::string_view digits, int point, bool negative, bool point_zero,
                  std::string& out) {
  if (negative) out.push_back('-');
  const int n = static_cast<int>(digits.size());
  // The digits "125" give 0.0125 with point -1, 12.5 with point 2 and 12500 with point 5.
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (point >= n) {
    out += digits;
    out.append(static_cast<std::size_t>(point - n), '0');
    if (point_zero) out += ".0";
  } else {
    out += digits.substr(0, static_cast<std::size_t>(point));
    out.push_back('.');
    out += digits.substr(static_cast<std::size_t>(point));
  }
}

std::string layout_fixed(const ShortestDecimal& d, bool point_zero) {
  std::string s;
  append_fixed(d.digits, d.point, d.negative, point_zero, s);
  return s;
}

std::string layout_exponent(const ShortestDecimal& d) {
  std::string s;
  if (d.negative) s.push_back('-');
  s.push_back(d.digits[0]);
  if (d.digits.size() > 1) {
    s.push_back('.');
    s.append(d.digits, 1, std::string::npos);
  }
  s.push_back('e');
  s += std::to_string(d.point - 1);
  return s;
}

template <class F>
std::string json_of(F value, int max_point) {
  if (!std::isfinite(value)) return "null";
  ShortestDecimal d = shortest_of(value);
  // 1e-5 has point -4 and stays fixed, 1e-6 has point -5 and takes an exponent. At the top, 1e15
  // has point 16, the last one that stays fixed for a double.
  if (d.point > -5 && d.point <= max_point) return layout_fixed(d, true);
  return layout_exponent(d);
}

}  // namespace

ShortestDecimal shortest_decimal(double value) { return shortest_of(value); }
ShortestDecimal shortest_decimal(float value) { return shortest_of(value); }

std::string plain_decimal(double value) {
  std::string out;
  append_plain_decimal(value, out);
  return out;
}

void append_plain_decimal(double value, std::string& out) {
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
    return;
  }
  // Laid out from the digits in place: a long table of numbers is written without a string a
  // number.
  const Digits d = shortest_digits(value);
  append_fixed(std::string_view(d.digits, static_cast<std::size_t>(d.count)), d.point, d.negative,
               false, out);
}

std::string json_number(double value) { return json_of(value, 16); }
std::string json_number(float value) { return json_of(value, 13); }

std::string fixed_json_number(float value) {
  if (!std::isfinite(value)) return "null";
  return layout_fixed(shortest_of(value), true);
}

}  // namespace velpra::text
