#pragma once
// Cutting UTF-8 text by characters (code points), never inside one.

#include <cstddef>
#include <string_view>

namespace velpra::text {

// The first `limit` characters of a UTF-8 text (a continuation byte never starts one).
inline std::string_view first_code_points(std::string_view text, std::size_t limit) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (seen == limit) return text.substr(0, i);
    ++seen;
  }
  return text;
}

}  // namespace velpra::text
