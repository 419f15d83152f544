/*
 * Turns a cadence into its diagnostic text: four kinds return a fixed word at once, and only the
 * interval kind goes on to format its day count for the requested layout.
 */
#include "src/records/cadence.h"

#include <charconv>

namespace velpra::records {

std::string debug_text(const Cadence& cadence, DebugLayout layout) {
  switch (cadence.kind) {
    case Cadence::Kind::Weekly:
      return "Weekly";
    case Cadence::Kind::Biweekly:
      return "Biweekly";
    case Cadence::Kind::Monthly:
      return "Monthly";
    case Cadence::Kind::Irregular:
      return "Irregular";
    // Leaves the switch, since this kind alone needs the number formatting below; the layout has
    // no effect on the others.
    case Cadence::Kind::Every:
      break;
  }
  // Large enough for each form: a 64-bit count takes at most 20 characters in decimal, sign
  // included, and 16 in hexadecimal, where -1 becomes ffffffffffffffff.
  char buf[24];
  // Hexadecimal shows the count's two's-complement bits, as hexadecimal dumps of signed
  // numbers do.
  auto [end, ec] = layout == DebugLayout::Hex
                       ? std::to_chars(buf, buf + sizeof buf,
                                       static_cast<std::uint64_t>(cadence.every_days), 16)
                       : std::to_chars(buf, buf + sizeof buf, cadence.every_days);
  (void)ec;
  // to_chars writes no terminating zero, so the length comes from the end pointer.
  const std::string_view count(buf, static_cast<std::size_t>(end - buf));
  std::string out = "Every(";
  if (layout == DebugLayout::Pretty) {
    out += "\n    ";
    out += count;
    out += ",\n";
  } else {
    out += count;
  }
  out += ')';
  return out;
}

}  // namespace velpra::records
