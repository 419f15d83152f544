#include "base/text/case_mapping.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>

namespace velpra::text {

std::string uppercase_first(std::string_view text) {
  if (text.empty()) return std::string();
  int32_t end = 0;
  UChar32 c = 0;
  U8_NEXT(text.data(), end, static_cast<int32_t>(text.size()), c);
  if (c < 0) return std::string(text);
  icu::UnicodeString first(c);
  first.toUpper(icu::Locale::getRoot());
  std::string out;
  out.reserve(text.size() + 2);
  first.toUTF8String(out);
  out.append(text.substr(static_cast<std::size_t>(end)));
  return out;
}

namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string ascii_lowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

bool equals_ascii_case_insensitive(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

namespace {

bool is_ascii(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The whole text mapped by ICU's full, language-independent rules.
template <class F>
std::string map_case(std::string_view text, F map) {
  std::string out;
  icu::UnicodeString wide = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  map(wide);
  wide.toUTF8String(out);
  return out;
}

}  // namespace

bool append_lowercase_per_character(std::string_view text, std::string& out) {
  const std::size_t start = out.size();
  out.reserve(start + text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      out.push_back(ascii_lower(text[i]));
      continue;
    }
    // Only a capital sigma (U+03A3) depends on its neighbours, and only U+0130 maps to two
    // characters.
    bool simple = b >= 0xC2 && b <= 0xDF && i + 1 < text.size();
    char32_t lowered[3] = {0, 0, 0};
    if (simple) {
      const auto c = static_cast<unsigned char>(text[i + 1]);
      const char32_t cp = (static_cast<char32_t>(b & 0x1F) << 6) | (c & 0x3F);
      simple = (c & 0xC0) == 0x80 && cp != 0x130 && cp != 0x3A3 &&
               lowercase_code_point(cp, lowered) == 1 && lowered[0] >= 0x80 && lowered[0] <= 0x7FF;
    }
    if (!simple) {
      out.resize(start);
      return false;
    }
    out.push_back(static_cast<char>(0xC0 | (lowered[0] >> 6)));
    out.push_back(static_cast<char>(0x80 | (lowered[0] & 0x3F)));
    ++i;
  }
  return true;
}

void append_lowercase(std::string_view text, std::string& out) {
  if (append_lowercase_per_character(text, out)) return;
  out += map_case(text, [](icu::UnicodeString& s) { s.toLower(icu::Locale::getRoot()); });
}

std::string lowercase(std::string_view text) {
  std::string out;
  append_lowercase(text, out);
  return out;
}

std::size_t lowercase_code_point(char32_t code_point, char32_t (&out)[3]) {
  // U+0130 is the one character whose unconditional full lower-case mapping differs from the
  // simple one (SpecialCasing.txt); the conditional ones need context a lone character lacks.
  if (code_point == 0x130) {
    out[0] = 0x69;
    out[1] = 0x307;
    return 2;
  }
  out[0] = static_cast<char32_t>(u_tolower(static_cast<UChar32>(code_point)));
  return 1;
}

std::string uppercase(std::string_view text) {
  if (is_ascii(text)) {
    std::string out(text);
    for (char& c : out) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
  }
  return map_case(text, [](icu::UnicodeString& s) { s.toUpper(icu::Locale::getRoot()); });
}

}  // namespace velpra::text
