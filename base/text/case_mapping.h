#pragma once
// Case mapping of UTF-8 text by the Unicode rules that do not depend on a language (full mappings,
// so one character may become several: 'ß' upper-cases to "SS").

#include <cstddef>
#include <string>
#include <string_view>

namespace velpra::text {

// The text with its first character in upper case and the rest unchanged. Ill-formed UTF-8 at the
// start is left as it is; the empty text stays empty.
std::string uppercase_first(std::string_view text);

// The whole text in lower case. Ill-formed UTF-8 comes out as U+FFFD, so the length may change.
std::string lowercase(std::string_view text);

// The whole text in upper case ("ß" becomes "SS"). Ill-formed UTF-8 comes out as U+FFFD.
std::string uppercase(std::string_view text);

// Appends `text` lower-cased to `out` when every character is ASCII or a two-byte one whose
// mapping is a single two-byte character (accented Latin, Greek, Cyrillic): there the full mapping
// is the per-character one. Otherwise gives false and leaves `out` as it was.
bool append_lowercase_per_character(std::string_view text, std::string& out);

// Appends `lowercase(text)` to `out`.
void append_lowercase(std::string_view text, std::string& out);

// The full lower-case mapping of one code point (up to three code points) written to `out`;
// gives how many were written.
std::size_t lowercase_code_point(char32_t code_point, char32_t (&out)[3]);

// The text with only the ASCII letters lowercased; every other byte unchanged.
std::string ascii_lowercase(std::string_view text);

// Whether the texts are equal when ASCII letters are compared without their case.
bool equals_ascii_case_insensitive(std::string_view a, std::string_view b);

}  // namespace velpra::text
