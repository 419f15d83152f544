#pragma once
// Keeps every event logged while it lives, in place of the sink installed before, which it
// puts back when it ends.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/log/events.h"

namespace velpra::log::testing {

struct CapturedEvent {
  Level level = Level::Info;
  std::string target;
  std::string text;  // event_text: the message and the fields
  friend bool operator==(const CapturedEvent&, const CapturedEvent&) = default;
};

class CapturedEvents {
 public:
  CapturedEvents()
      : previous_(set_event_sink([kept = kept_](const Event& event) {
          std::lock_guard lock(kept->mutex);
          kept->events.push_back({event.level, std::string(event.target), event_text(event)});
        })) {}
  ~CapturedEvents() { set_event_sink(std::move(previous_)); }
  CapturedEvents(const CapturedEvents&) = delete;
  CapturedEvents& operator=(const CapturedEvents&) = delete;

  std::vector<CapturedEvent> events() const {
    std::lock_guard lock(kept_->mutex);
    return kept_->events;
  }

 private:
  struct Kept {
    std::mutex mutex;
    std::vector<CapturedEvent> events;
  };
  std::shared_ptr<Kept> kept_ = std::make_shared<Kept>();
  EventSink previous_;
};

}  // namespace velpra::log::testing
