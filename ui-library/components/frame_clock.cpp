/*
 * Computes the ticks left until a vertical blank; the instant comes straight from the animation
 * clock.
 */
#include "ui-library/components/frame_clock.h"

#include "framework/animation/clock.h"

namespace vorl::components {

std::optional<std::int64_t> vblank_wait_ticks(std::int64_t counter, std::int64_t vblank,
                                              std::int64_t period, std::int64_t frequency) {
  if (counter < 0 || frequency <= 0) return std::nullopt;
  if (period < frequency / 1000 || period <= 0) return std::nullopt;
  if (vblank > counter) return (vblank - counter) % period;
  // With counter 1050, blank 1000 and period 16, 50 % 16 is 2, so 14 ticks remain.
  return period - ((counter - vblank) % period);
}

fw::Instant next_vblank_time(fw::App& app) { return fw::animation_now(app); }

}  // namespace vorl::components
