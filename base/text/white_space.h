#pragma once
// White space in the Unicode sense (the White_Space property): what names, device names and number
// texts are trimmed of. The set is exactly U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F and U+3000; zero-width characters such as
// U+200B and U+FEFF are not white space.

#include <string>
#include <string_view>

namespace velpra::text {

// Whether a code point has the Unicode White_Space property.
bool is_white_space(char32_t code_point);

// The text without white space at its start and end; inner white space stays. Works on UTF-8;
// bytes that are not well-formed UTF-8 count as content, never as white space.
std::string_view trim_white_space(std::string_view text);

// The text's pieces between runs of white space, joined with one space: trimmed, no line breaks.
std::string collapse_whitespace(std::string_view text);

// The text with each control character (U+0000–U+001F, U+007F–U+009F) as one space; every other
// byte as it is.
std::string controls_as_spaces(std::string_view text);
// The text without its control characters (U+0000–U+001F, U+007F–U+009F).
std::string without_controls(std::string_view text);

}  // namespace velpra::text
