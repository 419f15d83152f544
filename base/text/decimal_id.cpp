#include "base/text/decimal_id.h"

#include <charconv>

namespace velpra::text {

std::optional<std::uint64_t> parse_decimal_id(std::string_view text) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  // Exactly one optional "+": what follows must start with a digit.
  if (text.empty() || text[0] < '0' || text[0] > '9') return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace velpra::text
