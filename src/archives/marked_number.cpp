/*
 * Looks at the text in front of each digit run, in the caller's order, and returns the first run
 * that a marker word leads up to.
 */
#include "src/archives/marked_number.h"

namespace velpra::archives {

std::optional<DigitRun> find_marked_number(std::string_view lower_name,
                                           std::span<const DigitRun> runs,
                                           std::span<const std::string_view> markers) {
  for (const DigitRun& run : runs) {
    std::string_view before = lower_name.substr(0, std::min(run.offset, lower_name.size()));
    while (!before.empty()) {
      const char c = before.back();
      if (c != ' ' && c != '-' && c != '.' && c != '_') break;
      before.remove_suffix(1);
    }
    // Without text in front no word can match; "-_. 7" ends here.
    if (before.empty()) continue;
    for (std::string_view word : markers) {
      if (before.ends_with(word)) return run;
    }
  }
  return std::nullopt;
}

}  // namespace velpra::archives
