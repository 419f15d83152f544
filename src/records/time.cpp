/*
 * Turns a clock instant into whole Unix seconds, flooring first and then clamping negatives to
 * zero; the current time goes the same way.
 */
#include "src/records/time.h"

namespace velpra::records {

std::int64_t unix_seconds(std::chrono::system_clock::time_point instant) {
  const auto seconds =
      std::chrono::floor<std::chrono::seconds>(instant.time_since_epoch()).count();
  return seconds < 0 ? 0 : static_cast<std::int64_t>(seconds);
}

std::int64_t unix_now_seconds() { return unix_seconds(std::chrono::system_clock::now()); }

}  // namespace velpra::records
