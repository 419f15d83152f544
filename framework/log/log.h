#pragma once
// The process-wide logging facade. Code logs records (level, target, message) from any thread; one
// logger, installed once per process, decides where they go. Until a logger is installed records go
// nowhere. The maximum level is checked before a message is even formatted.

#include <fmt/core.h>

#include <expected>
#include <memory>
#include <optional>
#include <string_view>

namespace fw::log {

// Severity of a record, from the most to the least severe.
enum class Level { Error = 1, Warn, Info, Debug, Trace };

// A threshold: records more detailed than it are dropped. Off drops everything.
enum class LevelFilter { Off = 0, Error, Warn, Info, Debug, Trace };

// "ERROR", "WARN", "INFO", "DEBUG", "TRACE".
std::string_view level_name(Level level);

// "off", "error", "warn", "info", "debug" or "trace", compared ignoring ASCII case and surrounding
// white space; anything else gives nothing.
std::optional<LevelFilter> parse_level_filter(std::string_view text);

// True when a record at `level` passes `filter`.
bool passes(Level level, LevelFilter filter);

// One record. The views are valid only during the logger's call.
struct Record {
  Level level = Level::Info;
  std::string_view target;
  std::string_view message;
};

// Where records go. Called on any thread, concurrently; implementations guard their own state.
class Logger {
 public:
  virtual ~Logger() = default;
  virtual bool enabled(Level level, std::string_view target) const = 0;
  virtual void log(const Record& record) = 0;
  virtual void flush() = 0;
};

enum class LogError { AlreadyInstalled };
std::string_view display(LogError error);

// Installs the process's logger. Only the first call succeeds; the logger then lives until the
// process ends.
std::expected<void, LogError> set_logger(std::unique_ptr<Logger> logger);

// The maximum level of the facade (Off until set). Records above it are dropped before formatting.
void set_max_level(LevelFilter filter);
LevelFilter max_level();

// True when a record at this level and target would reach the logger.
bool enabled(Level level, std::string_view target);

// Hands one record to the logger, if it passes.
void log(Level level, std::string_view target, std::string_view message);

// Flushes the installed logger.
void flush();

template <class... Args>
void error(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  if (enabled(Level::Error, target)) {
    log(Level::Error, target, fmt::format(format, std::forward<Args>(args)...));
  }
}
template <class... Args>
void warn(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  if (enabled(Level::Warn, target)) {
    log(Level::Warn, target, fmt::format(format, std::forward<Args>(args)...));
  }
}
template <class... Args>
void info(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  if (enabled(Level::Info, target)) {
    log(Level::Info, target, fmt::format(format, std::forward<Args>(args)...));
  }
}
template <class... Args>
void debug(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  if (enabled(Level::Debug, target)) {
    log(Level::Debug, target, fmt::format(format, std::forward<Args>(args)...));
  }
}
template <class... Args>
void trace(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  if (enabled(Level::Trace, target)) {
    log(Level::Trace, target, fmt::format(format, std::forward<Args>(args)...));
  }
}

namespace testing {
// Forgets the installed logger (it is leaked, never freed, since other threads may still hold it)
// and sets the maximum level to Off, so that tests in one process each start without a logger.
void reset_logger();
}  // namespace testing

}  // namespace fw::log
