#pragma once
// The log file: text appended under a size limit. Logging never fails: write errors are ignored,
// and once the limit is reached a marker line is written and everything later is dropped.

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string_view>

namespace velpra::log {

inline constexpr std::size_t kLogSizeLimit = 10'485'760;
inline constexpr std::string_view kLogLimitMarker =
    "(the log stops here: it reached its size limit)\n";

// Safe to use from any thread: one lock makes each write, its count and the marker one step.
class LogFile {
 public:
  LogFile() = default;
  // A file that stops at `limit` bytes; the maximum size_t gives one that never stops.
  explicit LogFile(std::size_t limit) : limit_(limit) {}
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  enum class Mode { Append, Empty };

  // Opens the file at path, creating it, and appending to it or emptying it first. False when it
  // cannot be opened; logging then drops its text as if no file were set up.
  bool open(const std::filesystem::path& path, Mode mode = Mode::Append);

  bool is_open();

  // Appends bytes while fewer than the limit have been written; the write that reaches the limit
  // is completed and followed by the marker line (not counted). Without a file the bytes are
  // dropped. Always reports every byte as written.
  std::size_t write(std::string_view bytes);

  void flush();

 private:
  std::mutex mutex_;
  std::FILE* file_ = nullptr;
  std::size_t written_ = 0;
  std::size_t limit_ = kLogSizeLimit;
};

// The process's log file, set up by start-up.
LogFile& process_log();

}  // namespace velpra::log
