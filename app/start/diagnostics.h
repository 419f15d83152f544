#pragma once
// The program's logging pipeline: one filter, a line on standard error and the same line in the
// run's log file, and a panic hook that logs the panic before the default report. The log file is
// for people; nothing reads it back.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/log/events.h"
#include "base/log/log_file.h"
#include "framework/log/log.h"

namespace velpra::ui::start {

// The variable that replaces the default filter, e.g. VELPRA_LOG=trace or "velpra::ui=debug,warn".
inline constexpr std::string_view kLogFilterVariable = "VELPRA_LOG";
inline constexpr std::string_view kDefaultLogFilter = "velpra=info,warn";
inline constexpr std::string_view kLogFileName = "velpra.log";
// Runs kept beside the current one: velpra.1.log (the latest) to velpra.4.log.
inline constexpr unsigned kOlderLogFiles = 4;

// A bare level applies to every target; `target=level` to targets that begin with `target`.
struct LogDirective {
  std::string target;  // empty for a bare level
  fw::log::LevelFilter level = fw::log::LevelFilter::Off;
};

struct LogFilter {
  std::vector<LogDirective> directives;
};

// Comma-separated directives; none when any of them does not parse or the list is empty.
std::optional<LogFilter> parse_log_filter(std::string_view text);

// The filter from the variable's value when it is text and parses, else the default list.
LogFilter log_filter_from(std::optional<std::string_view> variable);

// The most specific directive whose target begins the record's target decides; without one, the
// bare level; without that, nothing passes.
bool filter_passes(const LogFilter& filter, fw::log::Level level, std::string_view target);

// The most detailed level any directive lets through.
fw::log::LevelFilter most_detailed_level(const LogFilter& filter);

// Colour on standard error unless NO_COLOR holds a non-empty text.
bool colour_from(std::optional<std::string_view> no_color);

// One line: the UTC time in RFC 3339 with microseconds, the level, the target, the message and a
// line feed. With colour, the level and target carry terminal colour codes.
std::string format_log_line(const fw::log::Record& record,
                            std::chrono::system_clock::time_point when, bool colour);

// An event of the layers below the app, logged through the facade as "message name=value…".
void log_event(const log::Event& event);

// Installs the pipeline and the panic hook, reading VELPRA_LOG and NO_COLOR, and makes the
// layers below the app log into it. The first call in a process installs; later calls (and a
// logger installed before) leave it as it is.
void install_diagnostics();

// "logs" in the data folder; none without a data folder (the log then goes to standard error
// only).
std::optional<std::filesystem::path> log_folder();

// "velpra.log" for 0, "velpra.<n>.log" otherwise.
std::filesystem::path numbered_log_path(const std::filesystem::path& folder, unsigned n);

// Makes `folder`, moves the older runs' files up by one (the oldest is lost; failed renames are
// ignored) and opens an empty "velpra.log" into `file`. The I/O error's text on failure.
std::optional<std::string> rotate_and_open_log(const std::filesystem::path& folder,
                                               log::LogFile& file);

// Opens the process's log file in log_folder() and logs "Velpra started version=…". Once per
// process; a failure is logged as a warning and the program runs on without a file.
void open_log_file();

// The log file's writer: the process's log file under its size limit. Always every byte.
std::size_t write_log_bytes(std::string_view bytes);

}  // namespace velpra::ui::start
