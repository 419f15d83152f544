/*
 * Formats log lines and panic entries and sets up the file they go to. Set-up makes the folder,
 * rotates a large file, reads the level filter, opens the file, installs the logger and last of
 * all chains a panic hook. Records pass the level filter on their way to the file, whereas the
 * hook writes straight to it. A failure to make the folder, open the file or install the logger
 * ends set-up before the hook is touched.
 */
#include "ui-library/use/file_log.h"

#include <fmt/core.h>

#include <chrono>
#include <cstdlib>
#include <limits>
#include <memory>

#include "base/log/log_file.h"
#include "base/text/utf8.h"
#include "base/text/white_space.h"
#include "ui-library/use/storage.h"

namespace vorl::use {
namespace {

class FileLogger final : public fw::log::Logger {
 public:
  explicit FileLogger(fw::log::LevelFilter level) : level_(level) {}

  bool open(const std::filesystem::path& path) { return file_.open(path); }

  bool enabled(fw::log::Level level, std::string_view) const override {
    return fw::log::passes(level, level_);
  }

  void log(const fw::log::Record& record) override {
    // Checked here too, so a record handed over without a call to enabled is still filtered.
    if (!fw::log::passes(record.level, level_)) return;
    // Formatted before the file's lock is taken, so a panic while formatting never finds it held.
    write(format_log_line(std::chrono::system_clock::now(), record.level, record.target,
                          record.message));
  }

  void flush() override { file_.flush(); }

  // Applies no level filter, which is how a panic entry reaches the file even when the filter is
  // off.
  void write(std::string_view text) { file_.write(text); }

 private:
  fw::log::LevelFilter level_;
  // Only set-up rotates this file; a running process keeps appending to it.
  velpra::log::LogFile file_{std::numeric_limits<std::size_t>::max()};
};

}  // namespace

std::string log_time_stamp(fw::WallTime at) {
  // Floor drops the fraction towards the past: half a second before 1970 becomes -1, which the
  // next line clamps to 0.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(at.time_since_epoch()).count();
  const std::chrono::sys_seconds since{std::chrono::seconds(seconds > 0 ? seconds : 0)};
  const auto day = std::chrono::floor<std::chrono::days>(since);
  const std::chrono::year_month_day date{day};
  const std::chrono::hh_mm_ss time{since - day};
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                     time.hours().count(), time.minutes().count(), time.seconds().count());
}

std::string format_log_line(fw::WallTime at, fw::log::Level level, std::string_view target,
                            std::string_view message) {
  // The level is padded to five and followed by two spaces, so INFO has three spaces after it and
  // ERROR two, and the targets line up.
  return fmt::format("{} {:<5}  {}: {}\n", log_time_stamp(at), fw::log::level_name(level), target,
                     message);
}

std::string format_panic_entry(fw::WallTime at, const fw::diag::PanicInfo& info,
                               std::string_view backtrace) {
  return fmt::format("{} PANIC  thread '{}' at {}:{}:{}: {}\n{}\n", log_time_stamp(at),
                     info.thread_name, info.file, info.line, info.column,
                     fw::diag::message_or_default(info), backtrace);
}

fw::log::LevelFilter log_filter_from(std::optional<std::string_view> value) {
  // Invalid UTF-8 is turned away first, so trimming and parsing only see well-formed text.
  if (!value || !velpra::text::is_valid_utf8(*value)) return fw::log::LevelFilter::Info;
  return fw::log::parse_level_filter(velpra::text::trim_white_space(*value))
      .value_or(fw::log::LevelFilter::Info);
}

std::optional<std::filesystem::path> init_log(std::string_view name) {
  auto folder = storage_folder();
  if (!folder) return std::nullopt;
  return init_log_in(*folder / "logs", name);
}

std::optional<std::filesystem::path> init_log_in(const std::filesystem::path& folder,
                                                 std::string_view name) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return std::nullopt;
  const auto path = folder / (std::string(name) + ".log");
  // A missing file sets error and skips rotation, so a first start goes straight on. Exactly
  // 1,048,576 bytes stay in place; one byte more moves the file. This has to come before the open
  // below, or the logger would hold the renamed file.
  if (const auto size = std::filesystem::file_size(path, error);
      !error && size > kLogRotationSize) {
    std::filesystem::rename(path, folder / (std::string(name) + ".old.log"), error);
  }
  const char* filter = std::getenv(kLogFilterVariable);
  // A null pointer must not reach string_view's constructor, so an unset variable is passed on as
  // no value.
  const auto level =
      log_filter_from(filter != nullptr ? std::optional<std::string_view>(filter) : std::nullopt);
  auto logger = std::make_unique<FileLogger>(level);
  if (!logger->open(path)) return std::nullopt;
  // Taken before the move, which leaves the unique_ptr empty; the hook needs this pointer later.
  FileLogger* installed = logger.get();
  if (!fw::log::set_logger(std::move(logger))) return std::nullopt;
  // Set only once the logger is installed, so a refused second set-up leaves the first one's level
  // alone.
  fw::log::set_max_level(level);
  // The logger lives until the process ends, so the hook may keep it.
  auto previous = fw::diag::take_panic_hook();
  // The entry is written before the earlier hook runs, so it reaches the file even if that hook
  // doesn't return.
  fw::diag::set_panic_hook([installed, previous](const fw::diag::PanicInfo& info) {
    installed->write(
        format_panic_entry(std::chrono::system_clock::now(), info, fw::diag::capture_backtrace()));
    if (previous) previous(info);
  });
  return path;
}

}  // namespace vorl::use
