#pragma once
// Case mapping of UTF-8 text by the Unicode rules that do not depend on a language (full mappings,
// so one character may become several: 'ß' upper-cases to "SS").

#include <string>
#include <string_view>

namespace velpra::text {

// The text with its first character in upper case and the rest unchanged. Ill-formed UTF-8 at the
// start is left as it is; the empty text stays empty.
std::string uppercase_first(std::string_view text);

}  // namespace velpra::text
