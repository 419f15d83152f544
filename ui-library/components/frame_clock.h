#pragma once
// The frame clock: when the next frame reaches the screen. Qt 6.4 on Linux exposes no compositor
// timing, so the instant is the animation clock's now (what a failed query gives) and Qt's update
// requests pace the frames; the arithmetic is kept for a platform that can feed it.

#include <cstdint>
#include <optional>

#include "framework/app/app.h"
#include "framework/time/instant.h"

namespace vorl::components {

// Counter ticks from `counter` until the next vertical blank, given the last blank and the
// refresh period (all in ticks of `frequency` per second); none when the values cannot be used
// (a negative counter, no frequency, or a period under a millisecond). A counter exactly on a
// blank waits a whole period.
std::optional<std::int64_t> vblank_wait_ticks(std::int64_t counter, std::int64_t vblank,
                                              std::int64_t period, std::int64_t frequency);

// The instant of the next vertical blank on the animation clock.
fw::Instant next_vblank_time(fw::App& app);

}  // namespace vorl::components
