#pragma once
// Engine-internal: the texts failures are made of. Not part of the public API.

#include <string>
#include <string_view>

#include "base/json/reader.h"
#include "base/json/value.h"

namespace velpra::json::detail {

// "integer `5`", "integer `-1`", "floating point `12.0`".
std::string found_text(const Number& number);
// As above for a number read from text: `wide_integer` holds the digits of an integer written
// beyond 64 bits (see Reader::wide_integer), which is named as the integer it was written as.
std::string found_text(const Number& number, std::string_view wide_integer);
// As above, and "null", "boolean `true`", "string \"a\"", "sequence", "map".
std::string found_text(const Value& value);
std::string found_string(std::string_view text);
// An integer in the range of u64, failing with texts that name `expecting`.
bool read_unsigned(Reader& in, std::uint64_t& out, std::string_view expecting);
// "invalid type: FOUND, expected EXPECTING".
std::string invalid_type(std::string_view found, std::string_view expecting);

inline constexpr std::string_view kEofValue = "EOF while parsing a value";
inline constexpr std::string_view kEofList = "EOF while parsing a list";
inline constexpr std::string_view kEofObject = "EOF while parsing an object";
inline constexpr std::string_view kEofString = "EOF while parsing a string";
inline constexpr std::string_view kExpectedColon = "expected `:`";
inline constexpr std::string_view kExpectedListCommaOrEnd = "expected `,` or `]`";
inline constexpr std::string_view kExpectedObjectCommaOrEnd = "expected `,` or `}`";
inline constexpr std::string_view kExpectedIdent = "expected ident";
inline constexpr std::string_view kExpectedValue = "expected value";
inline constexpr std::string_view kInvalidEscape = "invalid escape";
inline constexpr std::string_view kInvalidNumber = "invalid number";
inline constexpr std::string_view kNumberOutOfRange = "number out of range";
inline constexpr std::string_view kInvalidCodePoint = "invalid unicode code point";
inline constexpr std::string_view kControlCharacter =
    "control character (\\u0000-\\u001F) found while parsing a string";
inline constexpr std::string_view kKeyMustBeString = "key must be a string";
inline constexpr std::string_view kLoneSurrogate = "lone leading surrogate in hex escape";
inline constexpr std::string_view kEndOfHexEscape = "unexpected end of hex escape";
inline constexpr std::string_view kTrailingComma = "trailing comma";
inline constexpr std::string_view kTrailingCharacters = "trailing characters";
inline constexpr std::string_view kRecursionLimit = "recursion limit exceeded";

}  // namespace velpra::json::detail
