#include "ui-library/components/listbox/keys.h"

#include <algorithm>

namespace vorl::components {

// g++ 12 takes the highlighted index read here for uninitialised where it
// inlines std::variant or std::optional (a false alarm of its -O2 flow analysis).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
std::optional<std::size_t> highlight_for_key(std::string_view key,
                                             std::optional<std::size_t> current,
                                             std::size_t count, bool loop) {
  if (count == 0) return std::nullopt;
  if (current && *current >= count) current.reset();
  const std::size_t last = count - 1;
  if (key == "up") {
    if (!current) return last;
    if (*current > 0) return *current - 1;
    return loop ? last : 0;
  }
  if (key == "down") {
    if (!current) return 0;
    if (*current < last) return *current + 1;
    return loop ? 0 : last;
  }
  if (key == "home" || key == "pageup") return 0;
  if (key == "end" || key == "pagedown") return last;
  return std::nullopt;
}
#pragma GCC diagnostic pop

}  // namespace vorl::components
