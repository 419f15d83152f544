#include "base/text/case_mapping.h"

#include <cstdint>
#include <cstring>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>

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

namespace {

// The lower-case letter of each two-byte character (U+0080 to U+07FF) whose full mapping is a
// single two-byte character; 0 for the others. Worked out once, so a search over thousands of
// accented labels does not ask the Unicode tables again for every letter.
const std::array<char16_t, 0x800>& two_byte_lower() {
  static const std::array<char16_t, 0x800> table = [] {
    std::array<char16_t, 0x800> t{};
    for (char32_t cp = 0x80; cp < 0x800; ++cp) {
      // Only a capital sigma depends on its neighbours, and only U+0130 maps to two characters.
      if (cp == 0x130 || cp == 0x3A3) continue;
      char32_t lowered[3];
      if (lowercase_code_point(cp, lowered) != 1) continue;
      if (lowered[0] >= 0x80 && lowered[0] <= 0x7FF) t[cp] = static_cast<char16_t>(lowered[0]);
    }
    return t;
  }();
  return table;
}

}  // namespace

namespace {

// Eight ASCII bytes lower-cased at once: a byte from 'A' to 'Z' gains 0x20. No sum carries into
// the next byte, since every byte is below 0x80.
std::uint64_t ascii_lower8(std::uint64_t x) {
  constexpr std::uint64_t kOnes = 0x0101010101010101, kHigh = kOnes * 0x80;
  const std::uint64_t at_least_a = x + kOnes * (0x80 - 'A');
  const std::uint64_t above_z = x + kOnes * (0x7F - 'Z');
  return x | ((at_least_a & ~above_z & kHigh) >> 2);
}

}  // namespace

bool append_lowercase_per_character(std::string_view text, std::string& out) {
  const std::array<char16_t, 0x800>& table = two_byte_lower();
  const std::size_t start = out.size();
  // Written in place: every character handled here keeps its length.
  out.resize(start + text.size());
  char* to = out.data() + start;
  constexpr std::uint64_t kHigh = 0x8080808080808080;
  for (std::size_t i = 0; i < text.size();) {
    if (i + 8 <= text.size()) {
      std::uint64_t eight;
      std::memcpy(&eight, text.data() + i, 8);
      if ((eight & kHigh) == 0) {
        eight = ascii_lower8(eight);
        std::memcpy(to, &eight, 8);
        to += 8;
        i += 8;
        continue;
      }
    }
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      *to++ = ascii_lower(text[i]);
      ++i;
      continue;
    }
    char32_t lowered = 0;
    if (b >= 0xC2 && b <= 0xDF && i + 1 < text.size()) {
      const auto c = static_cast<unsigned char>(text[i + 1]);
      if ((c & 0xC0) == 0x80) lowered = table[(static_cast<char32_t>(b & 0x1F) << 6) | (c & 0x3F)];
    }
    if (lowered == 0) {
      out.resize(start);
      return false;
    }
    *to++ = static_cast<char>(0xC0 | (lowered >> 6));
    *to++ = static_cast<char>(0x80 | (lowered & 0x3F));
    i += 2;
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
