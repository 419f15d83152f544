#pragma once
// A file log for apps of this library: one text file per log name in the "logs" folder of the
// settings folder, a level filter from the environment variable VORL_LOG, the process's logger for
// the logging facade, and a panic hook that writes every panic with a stack backtrace into the same
// file before the earlier hook runs. Set up once per process, before the app starts.
//
// A line: "YYYY-MM-DD HH:MM:SS" (UTC), a space, the level name padded to 5, two spaces, the target,
// ": ", the message, a line feed. A panic: the time stamp, " PANIC  thread '<name>' at
// <file>:<line>:<column>: <message>", a line feed, the backtrace and a line feed. At set-up a file
// larger than 1 MiB becomes "<name>.old.log" (replacing an older one) and a new file starts.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "framework/diag/panic.h"
#include "framework/log/log.h"
#include "framework/time/instant.h"

namespace vorl::use {

inline constexpr const char* kLogFilterVariable = "VORL_LOG";
inline constexpr std::uintmax_t kLogRotationSize = 1'048'576;

// "YYYY-MM-DD HH:MM:SS" in UTC, whole seconds; a time before 1970 gives 1970-01-01 00:00:00.
std::string log_time_stamp(fw::WallTime at);

std::string format_log_line(fw::WallTime at, fw::log::Level level, std::string_view target,
                            std::string_view message);
std::string format_panic_entry(fw::WallTime at, const fw::diag::PanicInfo& info,
                               std::string_view backtrace);

// The filter a value of VORL_LOG names: "off", "error", "warn", "info", "debug" or "trace", in any
// ASCII letter case, with white space around it; info for anything else or no value.
fw::log::LevelFilter log_filter_from(std::optional<std::string_view> value);

// Sets up the log under the default settings folder (storage.h); the path of the log file, or
// nothing when there is no folder, the file cannot be opened, or a logger is already installed
// (the file is then made, and possibly rotated, but receives nothing).
std::optional<std::filesystem::path> init_log(std::string_view name);

// The same in a given folder (made when missing).
std::optional<std::filesystem::path> init_log_in(const std::filesystem::path& folder,
                                                 std::string_view name);

}  // namespace vorl::use
