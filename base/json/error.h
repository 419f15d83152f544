#pragma once
// The failure of a JSON read: one message text and, for text input, where reading stopped.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velpra::json {

// Line and column counted from 1; the column counts bytes, not characters.
struct Position {
  std::uint32_t line = 1;
  std::uint32_t column = 0;
  bool operator==(const Position&) const = default;
};

// A read failure. `message` is the bare text ("missing field `slug`"); `position` is set for
// every failure met while reading JSON text and never for one met in a parsed value tree.
struct Error {
  std::string message;
  std::optional<Position> position;
  bool operator==(const Error&) const = default;

  // The message followed by " at line L column C" when there is a position.
  std::string display() const;
};

// A text in double quotes with backslash escapes, as failure messages quote texts:
// `"`, `\` and the controls \t \r \n \0 get a backslash, other controls show as \u{1f}.
// Custom codecs use it for their own messages (a URL that does not parse, for one).
std::string quoted(std::string_view text);

}  // namespace velpra::json
