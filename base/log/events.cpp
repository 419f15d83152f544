#include "base/log/events.h"

#include <memory>
#include <mutex>

namespace velpra::log {
namespace {

struct Installed {
  std::mutex mutex;
  std::shared_ptr<const EventSink> sink;
};

Installed& installed() {
  static Installed* kept = new Installed;  // never freed: events may arrive while the process ends
  return *kept;
}

}  // namespace

std::string event_text(const Event& event) {
  std::string text(event.message);
  for (const Field& field : event.fields) {
    text += ' ';
    text += field.name;
    text += '=';
    text += field.value;
  }
  return text;
}

EventSink set_event_sink(EventSink sink) {
  auto next = sink ? std::make_shared<const EventSink>(std::move(sink)) : nullptr;
  auto& held = installed();
  std::lock_guard lock(held.mutex);
  std::swap(held.sink, next);
  return next ? *next : EventSink{};
}

void emit(const Event& event) {
  std::shared_ptr<const EventSink> sink;
  {
    auto& held = installed();
    std::lock_guard lock(held.mutex);
    sink = held.sink;
  }
  // Called outside the lock, so a sink may itself log or replace the sink.
  if (sink) (*sink)(event);
}

}  // namespace velpra::log
