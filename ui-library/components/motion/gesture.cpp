#include "ui-library/components/motion/gesture.h"

namespace vorl::motion {

void clear_ring(GestureRing& ring) {
  ring.samples.fill(std::nullopt);
  ring.next = 0;
}

void record_sample(GestureRing& ring, fw::Instant at, fw::Point position) {
  ring.samples[ring.next] = GestureSample{at, position};
  ring.next = (ring.next + 1) % ring.samples.size();
}

fw::Vec2 gesture_release_velocity(const GestureRing& ring, fw::Instant now) {
  const GestureSample* latest = nullptr;
  for (const auto& s : ring.samples) {
    if (s && (!latest || s->at > latest->at)) latest = &*s;
  }
  if (!latest) return {};
  if (fw::seconds_between(latest->at, now) > 0.05f) return {};
  const GestureSample* oldest = nullptr;
  for (const auto& s : ring.samples) {
    if (!s || fw::seconds_between(s->at, latest->at) > 0.1f) continue;
    if (!oldest || s->at < oldest->at) oldest = &*s;
  }
  float dt = fw::seconds_between(oldest->at, latest->at);
  if (dt <= 0.0001f) return {};
  return {(latest->position.x - oldest->position.x) / dt,
          (latest->position.y - oldest->position.y) / dt};
}

}  // namespace vorl::motion
