/*
 * Reads and writes name-value lists in form encoding. Both directions work on one name or value at
 * a time, so separators inside them stay escaped and cannot split a pair. Text is repaired to
 * valid UTF-8 after decoding on the way in and before encoding on the way out.
 */
#include "base/url/form_urlencoded.h"

#include <algorithm>

#include "base/url/internal.h"

namespace velpra::url::form_urlencoded {
namespace {

std::string decode_part(std::string_view bytes) {
  std::string spaced(bytes);
  // This must come before percent-decoding: "%2B" then still decodes to a real '+', not to a
  // space.
  std::ranges::replace(spaced, '+', ' ');
  return percent_decode_utf8(spaced);
}

}  // namespace

Pairs parse(std::string_view text) {
  Pairs pairs;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('&', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view piece = text.substr(start, end - start);
    start = end + 1;
    if (piece.empty()) continue;
    // Only the first '=' separates: "a==b" gives "a" and "=b". A lone "=" is not an empty piece
    // and gives a pair of empty strings.
    const std::size_t eq = piece.find('=');
    if (eq == std::string_view::npos) {
      pairs.emplace_back(decode_part(piece), std::string());
    } else {
      pairs.emplace_back(decode_part(piece.substr(0, eq)), decode_part(piece.substr(eq + 1)));
    }
  }
  return pairs;
}

namespace {

// Appends `text` encoded; ASCII needs no UTF-8 repair, which would copy it.
void append_part(std::string& out, std::string_view text) {
  const auto& set = internal::byte_set(PercentEncodeSet::FormUrlencoded);
  const bool ascii = std::ranges::all_of(
      text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) {
    internal::append_encoded(out, text, set, true);
  } else {
    internal::append_encoded(out, internal::to_valid_utf8(text), set, true);
  }
}

}  // namespace

std::string encode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_part(out, text);
  return out;
}

std::string serialize(const Pairs& pairs) {
  std::size_t size = 0;
  // The 2 covers '=' and '&'; escapes can still make the text grow past this.
  for (const auto& [name, value] : pairs) size += name.size() + value.size() + 2;
  std::string out;
  out.reserve(size);
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (i > 0) out.push_back('&');
    append_part(out, pairs[i].first);
    out.push_back('=');
    append_part(out, pairs[i].second);
  }
  return out;
}

}  // namespace velpra::url::form_urlencoded
