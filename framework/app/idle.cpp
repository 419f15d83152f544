/*
 * Keeps keyed work in a queue held as an app global and runs it in short slices. Posting work asks
 * the app for one idle turn; that turn runs a slice inside an update, then asks for another if
 * work remains. A flag keeps a single turn outstanding.
 */
#include "framework/app/idle.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <utility>

namespace fw {
namespace {

struct Queued {
  IdleKey key;
  IdleWork work;
};

struct IdleQueue {
  std::deque<Queued> queued;
  IdleLimits limits;
  bool turn_posted = false;
};

void run_slice(App& app);

void post_turn(App& app, IdleQueue& queue) {
  if (queue.turn_posted || queue.queued.empty()) return;
  queue.turn_posted = true;
  app.post_idle([weak = app.weak_from_this()] {
    auto alive = weak.lock();
    if (!alive || alive->shutting_down()) return;
    alive->update([](App& a) { run_slice(a); });
  });
}

void run_slice(App& app) {
  auto* queue = app.try_global<IdleQueue>();
  if (!queue) return;
  // Cleared before any work runs, so work that queues more can post the next turn itself.
  queue->turn_posted = false;
  const Instant ends = saturating_add(app.now(), queue->limits.slice);
  // Time is checked only between pieces, so one long piece can overrun the slice.
  for (std::size_t ran = 0; ran < queue->limits.per_slice && app.now() < ends; ++ran) {
    // Looked up again after each piece of work, which may queue more.
    queue = app.try_global<IdleQueue>();
    if (!queue || queue->queued.empty()) return;
    // Taken off the queue before it runs, since it may queue or drop entries itself.
    IdleWork work = std::move(queue->queued.front().work);
    queue->queued.pop_front();
    work(app);
  }
  if ((queue = app.try_global<IdleQueue>())) post_turn(app, *queue);
}

}  // namespace

void post_idle(App& app, IdleKey key, IdleWork work) {
  auto& queue = app.global_or_default<IdleQueue>();
  std::erase_if(queue.queued, [&](const Queued& q) { return q.key == key; });
  // Lowered limits trim the queue only here; at capacity zero this empties it.
  while (!queue.queued.empty() && queue.queued.size() >= queue.limits.capacity) {
    queue.queued.pop_front();
  }
  if (queue.limits.capacity == 0) return;
  queue.queued.push_back(Queued{key, std::move(work)});
  post_turn(app, queue);
}

void drop_idle(App& app, IdleKey key) {
  if (auto* queue = app.try_global<IdleQueue>()) {
    std::erase_if(queue->queued, [&](const Queued& q) { return q.key == key; });
  }
}

std::size_t idle_pending(App& app) {
  const auto* queue = app.try_global<IdleQueue>();
  return queue ? queue->queued.size() : 0;
}

void set_idle_limits(App& app, IdleLimits limits) {
  app.global_or_default<IdleQueue>().limits = limits;
}

}  // namespace fw
