#include "base/text/float_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace velpra::text {
namespace {

// std::to_chars in scientific form without a precision gives the shortest round-trip digits.
template <class F>
ShortestDecimal shortest_of(F value) {
  char buf[64];  // room for the terminator atoi needs
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  (void)ec;
  *end = '\0';
  ShortestDecimal out;
  const char* p = buf;
  if (*p == '-') {
    out.negative = true;
    ++p;
  }
  while (p < end && *p != 'e') {
    if (*p != '.') out.digits.push_back(*p);
    ++p;
  }
  int exponent = 0;
  if (p < end) exponent = std::atoi(p + 1);
  // Trailing zeros carry no information ("1e+02" has none, but "0e+00" does).
  while (out.digits.size() > 1 && out.digits.back() == '0') out.digits.pop_back();
  out.point = out.digits == "0" ? 1 : exponent + 1;
  return out;
}

std::string layout_fixed(const ShortestDecimal& d, bool point_zero) {
  std::string s;
  if (d.negative) s.push_back('-');
  const int n = static_cast<int>(d.digits.size());
  if (d.point <= 0) {
    s += "0.";
    s.append(static_cast<size_t>(-d.point), '0');
    s += d.digits;
  } else if (d.point >= n) {
    s += d.digits;
    s.append(static_cast<size_t>(d.point - n), '0');
    if (point_zero) s += ".0";
  } else {
    s.append(d.digits, 0, static_cast<size_t>(d.point));
    s.push_back('.');
    s.append(d.digits, static_cast<size_t>(d.point), std::string::npos);
  }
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
  if (d.point > -5 && d.point <= max_point) return layout_fixed(d, true);
  return layout_exponent(d);
}

}  // namespace

ShortestDecimal shortest_decimal(double value) { return shortest_of(value); }
ShortestDecimal shortest_decimal(float value) { return shortest_of(value); }

std::string plain_decimal(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  return layout_fixed(shortest_of(value), false);
}

std::string json_number(double value) { return json_of(value, 16); }
std::string json_number(float value) { return json_of(value, 13); }

}  // namespace velpra::text
