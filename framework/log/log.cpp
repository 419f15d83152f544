/*
 * Keeps one process-wide logger pointer and one maximum level, both atomics, so any thread can log
 * without a lock. A record is tested against the level first, which costs one relaxed load, then
 * against the installed logger's own filter, and only then handed over. The level starts at Off,
 * so installing a logger delivers nothing until the level is raised too.
 */
#include "framework/log/log.h"

#include <atomic>
#include <vector>

namespace fw::log {
namespace {

std::atomic<Logger*> installed{nullptr};
std::atomic<int> max_filter{static_cast<int>(LevelFilter::Off)};

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Maps ASCII letters only and ignores the locale, so level names parse the same everywhere.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::string_view level_name(Level level) {
  switch (level) {
    case Level::Error:
      return "ERROR";
    case Level::Warn:
      return "WARN";
    case Level::Info:
      return "INFO";
    case Level::Debug:
      return "DEBUG";
    case Level::Trace:
      return "TRACE";
  }
  return "TRACE";
}

std::optional<LevelFilter> parse_level_filter(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  struct Name {
    std::string_view text;
    LevelFilter filter;
  };
  static constexpr Name kNames[] = {
      {"off", LevelFilter::Off},   {"error", LevelFilter::Error}, {"warn", LevelFilter::Warn},
      {"info", LevelFilter::Info}, {"debug", LevelFilter::Debug}, {"trace", LevelFilter::Trace},
  };
  for (const auto& name : kNames) {
    if (equals_ignoring_case(text, name.text)) return name.filter;
  }
  return std::nullopt;
}

bool passes(Level level, LevelFilter filter) {
  // Relies on both enums numbering severities alike: Warn (2) passes Info (3), Debug (4) does not,
  // and Off (0) lies below Error (1), so nothing passes it.
  return static_cast<int>(level) <= static_cast<int>(filter);
}

std::string_view display(LogError error) {
  switch (error) {
    case LogError::AlreadyInstalled:
      return "a logger is already installed";
  }
  return "a logger is already installed";
}

std::expected<void, LogError> set_logger(std::unique_ptr<Logger> logger) {
  Logger* expected = nullptr;
  // Swaps only if the pointer is still null, so of several racing callers one wins. A loser's
  // logger is still owned by the argument and is destroyed with it.
  if (!installed.compare_exchange_strong(expected, logger.get(), std::memory_order_acq_rel)) {
    return std::unexpected(LogError::AlreadyInstalled);
  }
  // Lives until the process ends: records may arrive from any thread at any time.
  static_cast<void>(logger.release());
  return {};
}

void set_max_level(LevelFilter filter) {
  max_filter.store(static_cast<int>(filter), std::memory_order_relaxed);
}

LevelFilter max_level() {
  return static_cast<LevelFilter>(max_filter.load(std::memory_order_relaxed));
}

bool enabled(Level level, std::string_view target) {
  if (!passes(level, max_level())) return false;
  Logger* logger = installed.load(std::memory_order_acquire);
  return logger != nullptr && logger->enabled(level, target);
}

void log(Level level, std::string_view target, std::string_view message) {
  if (!passes(level, max_level())) return;
  Logger* logger = installed.load(std::memory_order_acquire);
  // Asked again here because callers may come directly, without `enabled`. The pointer is loaded
  // once, so the logger that accepts the record is the one that gets it, even if a reset happens
  // in between.
  if (logger == nullptr || !logger->enabled(level, target)) return;
  logger->log(Record{level, target, message});
}

void flush() {
  if (Logger* logger = installed.load(std::memory_order_acquire)) logger->flush();
}

namespace testing {
void reset_logger() {
  // A logger may still be in use on another thread, so it is never freed; it is kept here so it
  // stays reachable.
  static auto* replaced = new std::vector<Logger*>();
  // The exchange leaves the slot null, which lets `set_logger` succeed again.
  if (Logger* old = installed.exchange(nullptr, std::memory_order_acq_rel)) replaced->push_back(old);
  set_max_level(LevelFilter::Off);
}
}  // namespace testing

}  // namespace fw::log
