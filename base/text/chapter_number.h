#pragma once
// Chapter numbers as the library compares them. Sources write the same number many ways
// ("12.50 ", "12.5", "1.25e1"); the canonical text makes them one key.

#include <optional>
#include <string>
#include <string_view>

namespace velpra::text {

// Reads the whole text as a 64-bit float: an optional sign ("+" or "-"), digits with an optional
// fraction (at least one digit on either side of the point: "1.", ".5"), an optional exponent
// ("e" or "E", optional sign, digits); or the words "inf", "infinity" and "nan" in any letter case
// after an optional sign. No white space, hexadecimal, digit separators or other digits. Values
// beyond the range read as infinity, values below the smallest as zero, both with their sign.
std::optional<double> parse_f64(std::string_view text);

// parse_f64 without the words: only the decimal notation reads ("inf" and "nan" do not).
std::optional<double> parse_decimal_f64(std::string_view text);

// The value a chapter list orders by: the whole number text read by parse_f64, or `fallback`
// when it does not read (each list says which: the largest finite value, +inf or -inf).
double chapter_number_key(std::string_view number, double fallback);

// The IEEE 754 total order: -NaN, -inf, negative values, -0, +0, positive values, +inf, +NaN,
// NaNs further by payload. Every pair of values compares, so sorts by it are well defined.
bool total_order_less(double a, double b);

// The canonical chapter number: the text trimmed of white space, read by parse_f64 and, when
// finite, written back as the shortest decimal that reads as the same value, without exponent
// and without a fraction on whole values ("12.50 " gives "12.5", "1e2" "100", "01" "1").
// None when the text does not read or reads as infinite or not a number.
std::optional<std::string> canonical_chapter_number(std::string_view text);

}  // namespace velpra::text
