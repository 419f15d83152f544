#pragma once
// Checking and repairing UTF-8: texts that come from outside (database columns, file paths) are
// checked before they are used as text.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velpra::text {

// Where a text stops being well-formed UTF-8 (RFC 3629: no overlong forms, no surrogates,
// nothing above U+10FFFF). `error_length` is the length of the bad sequence, or none when the
// text ends inside a sequence that could still have been completed.
struct Utf8Error {
  std::size_t valid_up_to = 0;
  std::optional<std::size_t> error_length;
};

// None when the whole text is well-formed.
std::optional<Utf8Error> check_utf8(std::string_view bytes);

// The error's text: "invalid utf-8 sequence of 1 bytes from index 5" or
// "incomplete utf-8 byte sequence from index 5".
std::string describe(const Utf8Error& error);

// True when the whole text is well-formed.
inline bool is_valid_utf8(std::string_view bytes) { return !check_utf8(bytes).has_value(); }

// The text with every ill-formed sequence replaced by U+FFFD, one per maximal bad subpart, as the
// Encoding Standard's decoder does (a BOM is kept).
std::string to_valid_utf8(std::string_view bytes);

// The bytes as well-formed UTF-8 that reads back to exactly them (file names, which Linux keeps
// as bytes): each byte of an ill-formed sequence and each "%" become "%" and two upper-case
// hexadecimal digits, the rest stays. Well-formed text without a "%" is its own escape.
std::string escape_ill_formed(std::string_view bytes);

// The bytes an escape_ill_formed text stands for. A "%" without two hexadecimal digits after it
// stays as it is.
std::string unescape_ill_formed(std::string_view text);

// A name's bytes as text that names it the way earlier versions did whenever they could: a
// well-formed name stays exactly as it is, any other is escape_ill_formed.
std::string name_text(std::string_view bytes);

// The bytes a name_text stands for: the unescaped bytes when the text is the escape of an
// ill-formed name, else the text itself. (A well-formed name that is itself spelled like such an
// escape cannot be told from it.)
std::string name_bytes(std::string_view text);

}  // namespace velpra::text
