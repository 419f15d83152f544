/*
 * Supplies the leaf writers that the append_debug template ends in for texts and numbers. Each one
 * appends to the caller's string and leaves what is already there, so nested records build up in a
 * single buffer.
 */
#include "src/records/debug_text.h"

#include <charconv>
#include <cmath>

#include "base/text/float_text.h"

namespace velpra::records {

void append_quoted(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the test for control
    // characters below; as unsigned values, UTF-8 bytes are copied unchanged.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          out += "\\u{";
          if (byte >= 0x10) out += kHex[byte >> 4];
          out += kHex[byte & 0x0F];
          out += '}';
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

void append_integer(std::string& out, std::int64_t value) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  (void)ec;
  out.append(buf, end);
}

void append_unsigned(std::string& out, std::uint64_t value) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  (void)ec;
  out.append(buf, end);
}

void append_float(std::string& out, double value) {
  // JSON has no form for infinities or NaN, so those take the other formatter.
  out += std::isfinite(value) ? text::json_number(value) : text::plain_decimal(value);
}

// A separate overload keeps float precision: widened to double, 0.1f would need many more digits
// to read back.
void append_float(std::string& out, float value) {
  out += std::isfinite(value) ? text::json_number(value) : text::plain_decimal(value);
}

}  // namespace velpra::records
