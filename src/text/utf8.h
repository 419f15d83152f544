#pragma once
// Well-formed UTF-8: checking it, and making any byte string into it.

#include <string>
#include <string_view>

namespace velpra::text {

// True when `bytes` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// The text with each ill-formed UTF-8 sequence replaced by U+FFFD, the way the Encoding
// Standard's UTF-8 decoder does (a BOM is kept).
std::string to_valid_utf8(std::string_view bytes);

}  // namespace velpra::text
