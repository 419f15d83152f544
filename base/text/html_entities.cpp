/*
 * Decodes HTML entities in one left-to-right pass, after removing tags if asked to. What the pass
 * has written is not looked at again, so decoded text cannot form a new entity. When stripping,
 * tags go first, so "&lt;i&gt;" becomes "<i>" and stays as text; white space is collapsed last,
 * over the spaces that tags and entities left.
 */
#include "base/text/html_entities.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <utility>

#include "base/text/white_space.h"

namespace velpra::text {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kNamed = {{
    {"&nbsp;", " "},
    {"&quot;", "\""},
    {"&#39;", "'"},
    {"&lt;", "<"},
    {"&gt;", ">"},
    {"&amp;", "&"},
}};

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Expects a valid code point, which numeric_reference has checked. U+00E9 takes the two-byte
// branch: 0xE9 >> 6 is 3, giving 0xC3, and the low six bits 0x29 give 0xA9.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// A numeric reference at the start of `text` ("&#233;" or "&#xE9;"): its length and character.
std::pair<std::size_t, char32_t> numeric_reference(std::string_view text) {
  // A length of 0 means no reference; the caller then keeps the "&" as text.
  if (!text.starts_with("&#")) return {0, 0};
  std::size_t pos = 2;
  int base = 10;
  if (pos < text.size() && (text[pos] == 'x' || text[pos] == 'X')) {
    base = 16;
    ++pos;
  }
  const std::size_t end = text.find(';', pos);
  // At most 8 digits, so even FFFFFFFF in base 16 fits the 32-bit value.
  if (end == std::string_view::npos || end == pos || end - pos > 8) return {0, 0};
  std::uint32_t value = 0;
  const auto [ptr, ec] = std::from_chars(text.data() + pos, text.data() + end, value, base);
  // std::from_chars stops at the first character that is no digit of the base, so the pointer
  // check refuses "&#12a;".
  if (ec != std::errc() || ptr != text.data() + end) return {0, 0};
  // 0xD800 to 0xDFFF are surrogates, which UTF-8 may not encode, and 0x10FFFF is the last code
  // point.
  if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return {0, 0};
  return {end + 1, static_cast<char32_t>(value)};
}

std::string decode_entities(std::string_view text, bool numeric) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const std::size_t amp = text.find('&');
    out.append(text.substr(0, amp));
    if (amp == std::string_view::npos) break;
    text.remove_prefix(amp);
    std::size_t used = 0;
    for (const auto& [name, value] : kNamed) {
      if (text.starts_with(name)) {
        out.append(value);
        used = name.size();
        break;
      }
    }
    if (used == 0 && numeric) {
      const auto [length, cp] = numeric_reference(text);
      if (length > 0) append_utf8(out, cp);
      used = length;
    }
    // Stepping over the "&" alone keeps the loop moving: "&copy;" goes out as "&", then "copy;" is
    // copied as plain text.
    if (used == 0) {
      out.push_back('&');
      used = 1;
    }
    text.remove_prefix(used);
  }
  return out;
}

std::string strip_tags(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    const bool opens_tag = c == '<' && i + 1 < text.size() &&
                           (is_ascii_letter(text[i + 1]) || text[i + 1] == '/' ||
                            text[i + 1] == '!' || text[i + 1] == '?');
    if (!opens_tag) {
      out.push_back(c);
      ++i;
      continue;
    }
    // The space keeps words apart where a tag stood between them: "a<br/>b" gives "a b".
    out.push_back(' ');
    const std::size_t close = text.find('>', i);
    if (close == std::string_view::npos) break;
    i = close + 1;
  }
  return out;
}

}  // namespace

std::string decode_html_entities(std::string_view text, HtmlTags tags) {
  if (tags == HtmlTags::Keep) return decode_entities(text, true);
  return collapse_whitespace(decode_entities(strip_tags(text), false));
}

}  // namespace velpra::text
