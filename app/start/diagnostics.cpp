/*
 * Turns log records into lines for standard error and the run's log file, with one filter deciding
 * which records pass. Installing reads the environment, sets the logger with its maximum level and
 * chains a panic hook; opening the log file is a separate step that rotates the older runs and
 * reports through the pipeline, so it belongs after installing. Events of the lower layers and
 * panics enter through the same facade and so meet the same filter and format. The log file is
 * process-wide state, shared by the logger and the opening step.
 */
#include "app/start/diagnostics.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <system_error>

#include "base/log/events.h"
#include "base/text/utf8.h"
#include "base/text/white_space.h"
#include "base/version.h"
#include "framework/diag/panic.h"
#include "src/storage/location.h"

namespace velpra::ui::start {
namespace {

using fw::log::Level;
using fw::log::LevelFilter;

constexpr std::string_view kTarget = "velpra::diagnostics";
constexpr std::string_view kPanicTarget = "velpra::panic";

// The view points into the process's environment, so it holds only until the variable is changed.
// A variable that is set but empty gives an empty view, not none.
std::optional<std::string_view> environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string_view(value);
}

std::string_view colour_of(Level level) {
  switch (level) {
    case Level::Error:
      return "\x1b[31m";
    case Level::Warn:
      return "\x1b[33m";
    case Level::Info:
      return "\x1b[32m";
    case Level::Debug:
      return "\x1b[34m";
    case Level::Trace:
      return "\x1b[35m";
  }
  return "";
}

// Standard error and the log file, behind one filter.
class PipelineLogger final : public fw::log::Logger {
 public:
  PipelineLogger(LogFilter filter, bool colour) : filter_(std::move(filter)), colour_(colour) {}

  bool enabled(Level level, std::string_view target) const override {
    return filter_passes(filter_, level, target);
  }

  // Checks the filter again because the facade's maximum level is coarser: for "velpra=info,warn"
  // that level is Info, which admits an Info record of "other" that the filter refuses.
  void log(const fw::log::Record& record) override {
    if (!enabled(record.level, record.target)) return;
    const auto now = std::chrono::system_clock::now();
    const std::string plain = format_log_line(record, now, false);
    // Both lines share one time, and the file gets the plain one even when standard error is
    // coloured.
    const std::string shown = colour_ ? format_log_line(record, now, true) : plain;
    std::fwrite(shown.data(), 1, shown.size(), stderr);
    write_log_bytes(plain);
  }

  void flush() override {
    std::fflush(stderr);
    log::process_log().flush();
  }

 private:
  LogFilter filter_;
  bool colour_;
};

Level facade_level(log::Level level) {
  switch (level) {
    case log::Level::Error:
      return Level::Error;
    case log::Level::Warn:
      return Level::Warn;
    case log::Level::Info:
      return Level::Info;
    case log::Level::Debug:
      return Level::Debug;
    case log::Level::Trace:
      return Level::Trace;
  }
  return Level::Trace;
}

}  // namespace

void log_event(const log::Event& event) {
  const Level level = facade_level(event.level);
  // Asked first, so a refused event costs no text.
  if (!fw::log::enabled(level, event.target)) return;
  fw::log::log(level, event.target, log::event_text(event));
}

// Splits at the commas and gives up the whole list at the first bad part. A trailing comma, as in
// "velpra=info,", leaves an empty last part that is no level, so that list is refused too.
std::optional<LogFilter> parse_log_filter(std::string_view text) {
  LogFilter filter;
  while (true) {
    const auto comma = text.find(',');
    const std::string_view part = text::trim_white_space(text.substr(0, comma));
    const auto equals = part.find('=');
    LogDirective directive;
    std::string_view level_text = part;
    // "velpra = Debug" gives the target "velpra" and the level text " Debug"; the blank before the
    // level is left to the level parser.
    if (equals != std::string_view::npos) {
      directive.target = std::string(text::trim_white_space(part.substr(0, equals)));
      level_text = part.substr(equals + 1);
      if (directive.target.empty()) return std::nullopt;
    }
    const auto level = fw::log::parse_level_filter(level_text);
    if (!level) return std::nullopt;
    directive.level = *level;
    filter.directives.push_back(std::move(directive));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return filter;
}

LogFilter log_filter_from(std::optional<std::string_view> variable) {
  if (variable && text::is_valid_utf8(*variable)) {
    if (auto parsed = parse_log_filter(*variable)) return std::move(*parsed);
  }
  // Dereferenced without a check, so kDefaultLogFilter has to stay a list that parses.
  return *parse_log_filter(kDefaultLogFilter);
}

bool filter_passes(const LogFilter& filter, Level level, std::string_view target) {
  const LogDirective* chosen = nullptr;
  for (const auto& d : filter.directives) {
    // A plain text prefix: "velpra" also matches "velprax". A bare level has an empty target,
    // which matches everything with length 0 and so loses to a named match.
    if (!target.starts_with(d.target)) continue;
    // The longest matching target wins; among equals, the later directive.
    if (chosen == nullptr || d.target.size() >= chosen->target.size()) chosen = &d;
  }
  return chosen != nullptr && fw::log::passes(level, chosen->level);
}

// Relies on LevelFilter being ordered from Off up to the most detailed level: "velpra=info,warn"
// gives Info, and an empty filter gives Off.
LevelFilter most_detailed_level(const LogFilter& filter) {
  LevelFilter most = LevelFilter::Off;
  for (const auto& d : filter.directives) most = std::max(most, d.level);
  return most;
}

bool colour_from(std::optional<std::string_view> no_color) {
  // A value that is not text says nothing, so colour stays on.
  return !no_color || no_color->empty() || !text::is_valid_utf8(*no_color);
}

std::string format_log_line(const fw::log::Record& record,
                            std::chrono::system_clock::time_point when, bool colour) {
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(when.time_since_epoch()).count();
  const std::time_t seconds = std::time_t(micros / 1'000'000);
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  const auto fraction = ((micros % 1'000'000) + 1'000'000) % 1'000'000;
  const std::string_view level = fw::log::level_name(record.level);
  if (colour) {
    return fmt::format(
        "{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z {}{:>5}\x1b[0m \x1b[2m{}:\x1b[0m {}\n",
        utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
        fraction, colour_of(record.level), level, record.target, record.message);
  }
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z {:>5} {}: {}\n",
                     utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min,
                     utc.tm_sec, fraction, level, record.target, record.message);
}

void install_diagnostics() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The back end's events join the same pipeline, whichever logger serves it.
    log::set_event_sink(&log_event);
    auto filter = log_filter_from(environment(kLogFilterVariable.data()));
    const auto level = most_detailed_level(filter);
    auto logger =
        std::make_unique<PipelineLogger>(std::move(filter), colour_from(environment("NO_COLOR")));
    // A pipeline installed before stays, with its own level; the panic hook is installed either
    // way and logs through whichever pipeline is in place.
    if (fw::log::set_logger(std::move(logger))) fw::log::set_max_level(level);
    // Taken out before the new hook is set and kept alive by it, so the panic can be passed on.
    auto previous = std::make_shared<fw::diag::PanicHook>(fw::diag::take_panic_hook());
    fw::diag::set_panic_hook([previous](const fw::diag::PanicInfo& info) {
      fw::log::error(kPanicTarget, "panicked at {}:{}:{}: {}", info.file, info.line, info.column,
                     fw::diag::message_or_default(info));
      // Flushed before the earlier hook runs, since that hook may end the process.
      fw::log::flush();
      if (*previous) (*previous)(info);
    });
  });
}

std::optional<std::filesystem::path> log_folder() {
  auto folder = storage::data_folder();
  if (!folder) return std::nullopt;
  return *folder / "logs";
}

std::filesystem::path numbered_log_path(const std::filesystem::path& folder, unsigned n) {
  if (n == 0) return folder / kLogFileName;
  return folder / fmt::format("velpra.{}.log", n);
}

std::optional<std::string> rotate_and_open_log(const std::filesystem::path& folder,
                                               log::LogFile& file) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return error.message();
  // Goes from the oldest down, so a name is free before it is needed: 3 replaces 4, then 2 becomes
  // 3, 1 becomes 2 and the last run becomes 1. Counting up, the first rename would overwrite
  // velpra.1.log and the same file would then travel on to velpra.4.log.
  for (unsigned n = kOlderLogFiles; n >= 1; --n) {
    std::error_code ignored;  // a missing or busy older file is no reason to stop
    std::filesystem::rename(numbered_log_path(folder, n - 1), numbered_log_path(folder, n),
                            ignored);
  }
  // The failure text comes from errno, so no other call may come between the open and reading it.
  if (!file.open(numbered_log_path(folder, 0), log::LogFile::Mode::Empty))
    return std::error_code(errno, std::generic_category()).message();
  return std::nullopt;
}

void open_log_file() {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  auto& file = log::process_log();
  // Checked under the mutex, so of two calls at once the second finds the file open and does not
  // rotate away the log just begun.
  if (file.is_open()) return;
  const auto folder = log_folder();
  if (!folder) return;
  if (auto failure = rotate_and_open_log(*folder, file)) {
    fw::log::warn(kTarget, "the log file can't be written error={}", *failure);
    return;
  }
  fw::log::info(kTarget, "Velpra started version={}", kProgramVersion);
}

std::size_t write_log_bytes(std::string_view bytes) { return log::process_log().write(bytes); }

}  // namespace velpra::ui::start
