#pragma once
// Timers ordered by deadline, then by the order they were added. Not thread-safe: the owner guards
// it.

#include <map>
#include <optional>
#include <unordered_map>
#include <utility>

#include "framework/platform/platform.h"

namespace fw::platform {

class TimerQueue {
 public:
  TimerId add(Instant deadline, Runnable work) {
    TimerId id = next_id_++;
    timers_.emplace(std::make_pair(deadline, id), std::move(work));
    deadlines_.emplace(id, deadline);
    return id;
  }

  // Takes a timer out; its work is handed back so that it is destroyed outside the owner's lock.
  Runnable cancel(TimerId id) {
    auto found = deadlines_.find(id);
    if (found == deadlines_.end()) return nullptr;
    auto timer = timers_.find(std::make_pair(found->second, id));
    deadlines_.erase(found);
    if (timer == timers_.end()) return nullptr;
    auto work = std::move(timer->second);
    timers_.erase(timer);
    return work;
  }

  // Takes out the earliest timer if its deadline is not after `now`.
  std::optional<Runnable> pop_due(Instant now) {
    if (timers_.empty() || timers_.begin()->first.first > now) return std::nullopt;
    auto first = timers_.begin();
    deadlines_.erase(first->first.second);
    auto work = std::move(first->second);
    timers_.erase(first);
    return work;
  }

  std::optional<Instant> next_deadline() const {
    if (timers_.empty()) return std::nullopt;
    return timers_.begin()->first.first;
  }

  std::size_t size() const { return timers_.size(); }

  // Empties the queue, handing the work back.
  std::map<std::pair<Instant, TimerId>, Runnable> take_all() {
    deadlines_.clear();
    return std::exchange(timers_, {});
  }

 private:
  std::map<std::pair<Instant, TimerId>, Runnable> timers_;
  std::unordered_map<TimerId, Instant> deadlines_;
  TimerId next_id_ = 1;
};

}  // namespace fw::platform
