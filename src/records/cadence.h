#pragma once
// How often a series releases chapters, as its release rhythm classifies it. Held in memory only.

#include <cstdint>
#include <string>

namespace velpra::records {

struct Cadence {
  enum class Kind : std::uint8_t {
    Weekly,     // about one chapter a week
    Biweekly,   // about one chapter every two weeks
    Monthly,    // about one chapter a month
    Every,      // a regular interval of `every_days` days
    Irregular,  // no regular interval; the rhythm's average interval is what is shown
  };

  Kind kind = Kind::Irregular;
  std::int64_t every_days = 0;  // Every only; 0 for the other kinds

  static constexpr Cadence weekly() { return {Kind::Weekly, 0}; }
  static constexpr Cadence biweekly() { return {Kind::Biweekly, 0}; }
  static constexpr Cadence monthly() { return {Kind::Monthly, 0}; }
  static constexpr Cadence every(std::int64_t days) { return {Kind::Every, days}; }
  static constexpr Cadence irregular() { return {Kind::Irregular, 0}; }

  friend bool operator==(const Cadence&, const Cadence&) = default;
};

// How the diagnostic text lays out a day count.
enum class DebugLayout : std::uint8_t {
  Compact,  // Every(10)
  Pretty,   // Every(, a line break, the indented count and ",", a line break, )
  Hex,      // Every(a)
};

// "Weekly", "Biweekly", "Monthly", "Irregular"; Every with its day count in parentheses.
std::string debug_text(const Cadence& cadence, DebugLayout layout = DebugLayout::Compact);

}  // namespace velpra::records
