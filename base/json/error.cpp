/*
 * Words the failures of a JSON read and keeps the one failure a Reader can carry. A failure enters
 * through fail or set_error, the first one sticks, and a place can be added to it once afterwards.
 * The found_text overloads describe the offending value, passing strings through quoted, and
 * invalid_type joins that description to what was expected. The message stays bare until display
 * appends the place.
 */
#include "base/json/error.h"

#include <fmt/format.h>

#include <cmath>

#include "base/json/messages.h"
#include "base/json/reader.h"
#include "base/text/float_text.h"

namespace velpra::json {

std::string Error::display() const {
  if (!position) return message;
  return fmt::format("{} at line {} column {}", message, position->line, position->column);
}

std::string quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Where char is signed, a UTF-8 byte such as 0xc3 would be negative and pass the `c < 0x20`
    // test below, so the comparisons run on the unsigned value.
    const auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\0':
        out += "\\0";
        continue;
      default:
        break;
    }
    if (c < 0x20 || c == 0x7f) {
      out += fmt::format("\\u{{{:x}}}", c);
    } else if (c == 0xc2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
      // C1 controls are not printable either.
      out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(text[i + 1]));
      ++i;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  out.push_back('"');
  return out;
}

void Reader::fail(std::string message) { set_error(std::move(message), std::nullopt); }

void Reader::set_error(std::string message, std::optional<Position> position) {
  // The first failure is kept; a later report changes neither its message nor its place.
  if (failed_) return;
  failed_ = true;
  error_.message = std::move(message);
  error_.position = position;
  located_ = position.has_value();
}

void Reader::set_position(Position position) {
  // Only a failure still without a place takes one, so calling this with no failure, or a second
  // time, changes nothing.
  if (!failed_ || located_) return;
  error_.position = position;
  located_ = true;
}

namespace detail {

std::string found_text(const Number& number) {
  switch (number.kind) {
    case Number::Kind::Unsigned:
      return fmt::format("integer `{}`", number.unsigned_value);
    case Number::Kind::Negative:
      return fmt::format("integer `{}`", number.negative_value);
    case Number::Kind::Float:
      break;
  }
  std::string digits = text::plain_decimal(number.float_value);
  // Whole values keep a ".0" so that they read as floating point.
  if (digits.find('.') == std::string::npos && std::isfinite(number.float_value)) digits += ".0";
  return fmt::format("floating point `{}`", digits);
}

std::string found_text(const Number& number, std::string_view wide_integer) {
  // An integer beyond 64 bits is held as a Float number, so its digits as written are shown
  // instead and 18446744073709551616 is still called an integer.
  if (wide_integer.empty()) return found_text(number);
  return fmt::format("integer `{}`", wide_integer);
}

std::string found_string(std::string_view text) { return "string " + quoted(text); }

std::string found_text(const Value& value) {
  struct Visit {
    std::string operator()(std::nullptr_t) const { return "null"; }
    std::string operator()(bool b) const { return b ? "boolean `true`" : "boolean `false`"; }
    std::string operator()(const Number& n) const { return found_text(n); }
    std::string operator()(const std::string& s) const { return found_string(s); }
    std::string operator()(const Array&) const { return "sequence"; }
    std::string operator()(const Object&) const { return "map"; }
  };
  return std::visit(Visit{}, value.data);
}

std::string invalid_type(std::string_view found, std::string_view expecting) {
  return fmt::format("invalid type: {}, expected {}", found, expecting);
}

}  // namespace detail
}  // namespace velpra::json
