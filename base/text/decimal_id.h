#pragma once
// Numeric ids that outside services give as text (list-server candidates' external ids).

#include <cstdint>
#include <optional>
#include <string_view>

namespace velpra::text {

// The whole text read as an unsigned 64-bit decimal: an optional leading "+", then one or more
// ASCII digits and nothing else ("+123" and "007" read; "12a", "-5", "+", " 1" and
// "18446744073709551616" do not). None when the text is not such a number.
std::optional<std::uint64_t> parse_decimal_id(std::string_view text);

}  // namespace velpra::text
