#pragma once
// Work for the app's idle time: what the next frames will likely need (texts shaped ahead, say),
// done between frames instead of inside them. Work waits under a key; work queued again under the
// same key replaces what waits there, which was asked for in a state that has passed. The queue
// holds a bounded number, the oldest going first. It runs in slices, each when the event loop has
// nothing else to do (input, frames and posted work go first): a slice runs work in the order it
// was queued until it has run a few or used about a millisecond. UI thread.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "framework/app/app.h"
#include "framework/time/instant.h"

namespace fw {

// Whose work it is, and which of its kinds (a scroll's sections ahead, one lane each).
struct IdleKey {
  EntityId owner{};
  std::uint32_t lane = 0;
  friend bool operator==(const IdleKey&, const IdleKey&) = default;
};

struct IdleLimits {
  std::size_t capacity = 32;
  std::size_t per_slice = 4;
  Duration slice = std::chrono::milliseconds(1);
};

using IdleWork = std::move_only_function<void(App&)>;

// Queues `work` under `key`, in place of what waits under it; past the capacity the oldest goes.
void post_idle(App& app, IdleKey key, IdleWork work);
// Drops what waits under `key`.
void drop_idle(App& app, IdleKey key);
// How much work waits.
std::size_t idle_pending(App& app);
// The bounds of the queue and its slices, for what is queued from now on.
void set_idle_limits(App& app, IdleLimits limits);

}  // namespace fw
