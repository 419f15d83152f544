#include "base/text/chapter_number.h"

#include <charconv>
#include <compare>
#include <cmath>
#include <cstdint>
#include <limits>

#include "base/text/float_text.h"
#include "base/text/white_space.h"

namespace velpra::text {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool equals_ignoring_ascii_case(std::string_view text, std::string_view lower_word) {
  if (text.size() != lower_word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower_word[i]) return false;
  }
  return true;
}

// What a well-formed decimal (after its sign) tells about its size: the position of its first
// non-zero digit relative to the point, shifted by the exponent. Only its sign is used, to tell
// overflow from underflow when std::from_chars reports a value out of range.
struct DecimalShape {
  bool valid = false;
  std::int64_t magnitude = 0;
};

DecimalShape scan_decimal(std::string_view s) {
  constexpr std::int64_t kCap = 1'000'000'000;  // far beyond any double; keeps sums from wrapping
  DecimalShape shape;
  std::size_t i = 0;
  std::size_t digits = 0;
  // Integer digits from the first non-zero one on; or, for values below 1, minus the zeros
  // between the point and the first non-zero digit.
  std::int64_t leading = 0;
  bool seen_nonzero = false;
  while (i < s.size() && is_digit(s[i])) {
    if (s[i] != '0') seen_nonzero = true;
    if (seen_nonzero && leading < kCap) ++leading;
    ++i;
    ++digits;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_digit(s[i])) {
      if (!seen_nonzero) {
        if (s[i] != '0') {
          seen_nonzero = true;
        } else if (leading > -kCap) {
          --leading;
        }
      }
      ++i;
      ++digits;
    }
  }
  if (digits == 0) return shape;
  std::int64_t exponent = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    if (i == s.size()) return shape;
    while (i < s.size() && is_digit(s[i])) {
      if (exponent < kCap) exponent = exponent * 10 + (s[i] - '0');
      ++i;
    }
    if (negative) exponent = -exponent;
  }
  if (i != s.size()) return shape;
  shape.valid = true;
  shape.magnitude = leading + exponent;
  return shape;
}

}  // namespace

std::optional<double> parse_f64(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  const double sign = negative ? -1.0 : 1.0;
  if (equals_ignoring_ascii_case(text, "inf") || equals_ignoring_ascii_case(text, "infinity")) {
    return sign * std::numeric_limits<double>::infinity();
  }
  if (equals_ignoring_ascii_case(text, "nan")) {
    return std::copysign(std::numeric_limits<double>::quiet_NaN(), sign);
  }
  const DecimalShape shape = scan_decimal(text);
  if (!shape.valid) return std::nullopt;
  double value = 0.0;
  const auto [end, ec] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    value = shape.magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc{} || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return sign * value;
}

std::optional<double> parse_decimal_f64(std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
  if (!scan_decimal(digits).valid) return std::nullopt;
  return parse_f64(text);
}

double chapter_number_key(std::string_view number, double fallback) {
  return parse_f64(number).value_or(fallback);
}

bool total_order_less(double a, double b) { return std::strong_order(a, b) < 0; }

std::optional<std::string> canonical_chapter_number(std::string_view text) {
  const std::optional<double> value = parse_f64(trim_white_space(text));
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return plain_decimal(*value);
}

}  // namespace velpra::text
