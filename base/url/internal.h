#pragma once
// Shared by the URL module's own source files only; not part of its interface.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/text/utf8.h"
#include "base/url/percent_encoding.h"
#include "base/url/url.h"

namespace velpra::url::internal {

// A set of byte values.
struct ByteSet {
  std::array<std::uint64_t, 4> bits{};
  constexpr bool has(unsigned char b) const { return (bits[b >> 6] >> (b & 63)) & 1; }
  constexpr ByteSet& add(unsigned char b) {
    bits[b >> 6] |= std::uint64_t{1} << (b & 63);
    return *this;
  }
  constexpr ByteSet& add(std::string_view bytes) {
    for (char c : bytes) add(static_cast<unsigned char>(c));
    return *this;
  }
};

const ByteSet& byte_set(PercentEncodeSet set);

// The address when `input` is an http or https address already written exactly as the parser
// writes it (the parse's shortcut); none for anything else.
std::optional<Url> canonical_web_url(std::string_view input);

// Appends the byte, as "%XX" when it is in `set`.
inline void append_encoded_byte(std::string& out, unsigned char b, const ByteSet& set) {
  if (!set.has(b)) {
    out.push_back(static_cast<char>(b));
    return;
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  out.push_back('%');
  out.push_back(kHex[b >> 4]);
  out.push_back(kHex[b & 15]);
}

// Appends `bytes`, each byte in `set` as "%XX" (and spaces as '+' when asked).
void append_encoded(std::string& out, std::string_view bytes, const ByteSet& set,
                    bool space_as_plus = false);

using text::to_valid_utf8;

constexpr bool is_ascii_alpha(int c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
constexpr bool is_ascii_digit(int c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_hex_digit(int c) {
  return is_ascii_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}
constexpr int hex_value(int c) { return is_ascii_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }
constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// A parsed host in its serialised form ("example.com", "1.2.3.4", "[::1]").
struct Host {
  HostKind kind = HostKind::None;
  std::string text;
};

// The host parser: `input` is the host text of a URL, still percent-encoded; opaque hosts are
// those of schemes that are not special.
std::expected<Host, UrlError> parse_host(std::string_view input, bool opaque);

}  // namespace velpra::url::internal
