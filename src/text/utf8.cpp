/*
 * Scans bytes by their lead byte, which sets how many continuation bytes must follow and the range
 * of the first one. The repair and the check each hold that table, and the two must agree, so that
 * valid text comes back from the repair unchanged.
 */
#include "src/text/utf8.h"

namespace velpra::text {

std::string to_valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    int needed = 0;
    unsigned char lower = 0x80, upper = 0xBF;
    if (b < 0x80) {
      out.push_back(bytes[i++]);
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      needed = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      needed = 2;
      // E0 followed by less than A0 would be an overlong form, and ED followed by more than 9F a
      // surrogate. ED A0 80 therefore stops at A0 and gives three U+FFFD, one for each byte.
      if (b == 0xE0) lower = 0xA0;
      if (b == 0xED) upper = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      needed = 3;
      if (b == 0xF0) lower = 0x90;
      if (b == 0xF4) upper = 0x8F;
    } else {
      out += kReplacement;
      ++i;
      continue;
    }
    // Only the first continuation byte has narrowed bounds; a byte out of bounds ends the
    // sequence with one U+FFFD and is read again on its own.
    std::size_t j = i + 1;
    int seen = 0;
    while (seen < needed && j < n) {
      const auto cb = static_cast<unsigned char>(bytes[j]);
      if (cb < lower || cb > upper) break;
      lower = 0x80;
      upper = 0xBF;
      ++seen;
      ++j;
    }
    if (seen == needed) {
      out.append(bytes.substr(i, j - i));
    } else {
      out += kReplacement;
    }
    // j is the first byte not taken, so E2 82 41 gives one U+FFFD and then "A".
    i = j;
  }
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    int needed = 0;
    unsigned char lower = 0x80, upper = 0xBF;
    if (b < 0x80) {
      ++i;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      needed = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      needed = 2;
      if (b == 0xE0) lower = 0xA0;
      if (b == 0xED) upper = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      needed = 3;
      if (b == 0xF0) lower = 0x90;
      // F4 90 80 80 would be 0x110000, one past the last code point.
      if (b == 0xF4) upper = 0x8F;
    } else {
      return false;
    }
    for (int k = 1; k <= needed; ++k) {
      if (i + k >= n) return false;
      const auto cb = static_cast<unsigned char>(bytes[i + k]);
      if (cb < lower || cb > upper) return false;
      lower = 0x80;
      upper = 0xBF;
    }
    i += needed + 1;
  }
  return true;
}

}  // namespace velpra::text
