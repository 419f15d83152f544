#include "base/text/white_space.h"

#include <cstddef>
#include <string>

namespace velpra::text {
namespace {

// Every white-space code point is at most three bytes long in UTF-8, so a decoder for one to three
// byte sequences is all trimming needs; anything else is never white space.
constexpr char32_t kNotWhite = 0xFFFFFFFF;

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The code point of the well-formed sequence that fills `bytes` exactly, or kNotWhite.
char32_t decode_exact(std::string_view bytes) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  switch (bytes.size()) {
    case 1:
      return b(0) < 0x80 ? b(0) : kNotWhite;
    case 2:
      if (b(0) < 0xC2 || b(0) > 0xDF || !is_continuation(b(1))) return kNotWhite;
      return (char32_t{b(0)} & 0x1F) << 6 | (b(1) & 0x3F);
    case 3: {
      if ((b(0) & 0xF0) != 0xE0 || !is_continuation(b(1)) || !is_continuation(b(2))) {
        return kNotWhite;
      }
      const char32_t cp =
          (char32_t{b(0)} & 0x0F) << 12 | (char32_t{b(1)} & 0x3F) << 6 | (b(2) & 0x3F);
      return cp >= 0x800 ? cp : kNotWhite;  // overlong forms are not characters
    }
    default:
      return kNotWhite;
  }
}

std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  return 0;  // four-byte or malformed: never white space
}

// Byte length of the white-space character that starts the text, or 0.
std::size_t white_at_start(std::string_view text) {
  if (text.empty()) return 0;
  const std::size_t n = sequence_length(static_cast<unsigned char>(text[0]));
  if (n == 0 || n > text.size()) return 0;
  return is_white_space(decode_exact(text.substr(0, n))) ? n : 0;
}

// Byte length of the white-space character that ends the text, or 0.
std::size_t white_at_end(std::string_view text) {
  std::size_t n = 1;
  while (n <= 3 && n <= text.size()) {
    const auto b = static_cast<unsigned char>(text[text.size() - n]);
    if (!is_continuation(b)) break;
    ++n;
  }
  if (n > 3 || n > text.size()) return 0;
  return is_white_space(decode_exact(text.substr(text.size() - n))) ? n : 0;
}

}  // namespace

bool is_white_space(char32_t c) {
  if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
  switch (c) {
    case 0x0085:
    case 0x00A0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::string_view trim_white_space(std::string_view text) {
  while (const std::size_t n = white_at_start(text)) text.remove_prefix(n);
  while (const std::size_t n = white_at_end(text)) text.remove_suffix(n);
  return text;
}

std::string collapse_whitespace(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool gap = false;
  while (!text.empty()) {
    if (const std::size_t n = white_at_start(text)) {
      gap = !out.empty();
      text.remove_prefix(n);
      continue;
    }
    if (gap) out.push_back(' ');
    gap = false;
    out.push_back(text.front());
    text.remove_prefix(1);
  }
  return out;
}

namespace {

// The text with each control character (U+0000–U+001F, U+007F–U+009F) replaced by `with`.
std::string replace_controls(std::string_view text, std::string_view with) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) {
      out += with;
    } else if (byte == 0xC2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      out += with;  // U+0080–U+009F, two bytes
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::string controls_as_spaces(std::string_view text) { return replace_controls(text, " "); }

std::string without_controls(std::string_view text) { return replace_controls(text, ""); }

}  // namespace velpra::text
