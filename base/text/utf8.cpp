#include "base/text/utf8.h"

#include <fmt/format.h>

#include <cstdint>
#include <cstring>

namespace velpra::text {
namespace {

// The length of the well-formed sequence at the start of bytes, or, when there is none, the
// length of the maximal subpart that a valid sequence could start with (0 means the first byte
// cannot start one at all). `complete` is false when bytes end inside a viable sequence.
struct Sequence {
  std::size_t length = 0;
  bool valid = false;
  bool complete = true;
};

Sequence next_sequence(std::string_view s, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  const std::uint8_t lead = byte(i);
  if (lead < 0x80) return {1, true, true};
  std::size_t need = 0;
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return {1, false, true};
  }
  std::size_t k = 1;
  for (; k <= need; ++k) {
    if (i + k >= s.size()) return {k, false, false};
    const std::uint8_t b = byte(i + k);
    const std::uint8_t lo = k == 1 ? low : 0x80;
    const std::uint8_t hi = k == 1 ? high : 0xBF;
    if (b < lo || b > hi) return {k, false, true};
  }
  return {need + 1, true, true};
}

// The index of the first byte at or after i that is not ASCII, eight bytes at a time: most text
// here (addresses, identifiers, stored records) is ASCII throughout.
std::size_t skip_ascii(std::string_view s, std::size_t i) {
  while (i + 8 <= s.size()) {
    std::uint64_t word;
    std::memcpy(&word, s.data() + i, 8);
    if ((word & 0x8080808080808080ULL) != 0) break;
    i += 8;
  }
  while (i < s.size() && static_cast<std::uint8_t>(s[i]) < 0x80) ++i;
  return i;
}

}  // namespace

std::optional<Utf8Error> check_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    i = skip_ascii(bytes, i);
    if (i == bytes.size()) break;
    const Sequence seq = next_sequence(bytes, i);
    if (!seq.valid) {
      Utf8Error error{i, std::nullopt};
      if (seq.complete) error.error_length = seq.length;
      return error;
    }
    i += seq.length;
  }
  return std::nullopt;
}

std::string describe(const Utf8Error& error) {
  if (error.error_length) {
    return fmt::format("invalid utf-8 sequence of {} bytes from index {}", *error.error_length,
                       error.valid_up_to);
  }
  return fmt::format("incomplete utf-8 byte sequence from index {}", error.valid_up_to);
}

std::string to_valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t kept = 0;  // start of the well-formed run not yet copied
  std::size_t i = 0;
  while (i < bytes.size()) {
    i = skip_ascii(bytes, i);
    if (i == bytes.size()) break;
    const Sequence seq = next_sequence(bytes, i);
    if (!seq.valid) {
      out.append(bytes.substr(kept, i - kept));
      out.append("\xEF\xBF\xBD");
      kept = i + seq.length;
    }
    i += seq.length;
  }
  out.append(bytes.substr(kept));
  return out;
}

std::string escape_ill_formed(std::string_view bytes) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size());
  const auto escape = [&](char c) {
    const auto b = static_cast<std::uint8_t>(c);
    out.push_back('%');
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0xF]);
  };
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<std::uint8_t>(bytes[i]);
    if (lead < 0x80) {
      if (lead == '%') {
        escape(bytes[i]);
      } else {
        out.push_back(bytes[i]);
      }
      ++i;
      continue;
    }
    const Sequence seq = next_sequence(bytes, i);
    if (seq.valid) {
      out.append(bytes.substr(i, seq.length));
    } else {
      for (std::size_t k = 0; k < seq.length; ++k) escape(bytes[i + k]);
    }
    i += seq.length;
  }
  return out;
}

std::string unescape_ill_formed(std::string_view text) {
  const auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::string name_text(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  return escape_ill_formed(bytes);
}

std::string name_bytes(std::string_view text) {
  if (text.find('%') == std::string_view::npos) return std::string(text);
  std::string bytes = unescape_ill_formed(text);
  if (!is_valid_utf8(bytes) && escape_ill_formed(bytes) == text) return bytes;
  return std::string(text);
}

}  // namespace velpra::text
