#pragma once
// The logging interface of every layer below the app: an event with a level, a target (the module
// path of the code that logs, such as "velpra::archives"), a message and named fields. The
// program's start-up installs the sink that takes events into its one logging pipeline (standard
// error and the log file, in one line format); until a sink is installed events go nowhere. So no
// module formats log lines or writes the log file itself.

#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace velpra::log {

// From the most to the least severe.
enum class Level { Error = 1, Warn, Info, Debug, Trace };

struct Field {
  std::string_view name;
  std::string_view value;
};

// The views are valid only during the sink's call.
struct Event {
  Level level = Level::Info;
  std::string_view target;
  std::string_view message;
  std::span<const Field> fields;
};

// The message, then each field as " name=value", in order.
std::string event_text(const Event& event);

// Called on any thread, concurrently, with every event.
using EventSink = std::function<void(const Event& event)>;

// Installs the process's sink and gives back the one it replaces (empty for none).
EventSink set_event_sink(EventSink sink);

// Hands the event to the installed sink, if there is one.
void emit(const Event& event);

inline void emit(Level level, std::string_view target, std::string_view message,
                 std::initializer_list<Field> fields = {}) {
  emit(Event{level, target, message, std::span<const Field>(fields.begin(), fields.size())});
}
inline void warn(std::string_view target, std::string_view message,
                 std::initializer_list<Field> fields = {}) {
  emit(Level::Warn, target, message, fields);
}
inline void info(std::string_view target, std::string_view message,
                 std::initializer_list<Field> fields = {}) {
  emit(Level::Info, target, message, fields);
}

}  // namespace velpra::log
