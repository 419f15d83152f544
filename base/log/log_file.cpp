/*
 * Writes log text through one C stream; the methods that touch file_ and written_ take mutex_
 * first, the destructor does not.
 */
#include "base/log/log_file.h"

namespace velpra::log {

LogFile::~LogFile() {
  if (file_ != nullptr) std::fclose(file_);
}

bool LogFile::open(const std::filesystem::path& path, Mode mode) {
  std::lock_guard lock(mutex_);
  // Opened before the old stream is closed, so a failure leaves file_ and written_ as they were.
  std::FILE* f = std::fopen(path.c_str(), mode == Mode::Empty ? "wb" : "ab");
  if (f == nullptr) return false;
  if (file_ != nullptr) std::fclose(file_);
  file_ = f;
  written_ = 0;
  return true;
}

bool LogFile::is_open() {
  std::lock_guard lock(mutex_);
  return file_ != nullptr;
}

std::size_t LogFile::write(std::string_view bytes) {
  std::lock_guard lock(mutex_);
  if (file_ == nullptr || written_ >= limit_) return bytes.size();
  written_ += bytes.size();
  std::fwrite(bytes.data(), 1, bytes.size(), file_);
  // The check at the top turns away later writes, so the marker appears at most once per open.
  if (written_ >= limit_) {
    std::fwrite(kLogLimitMarker.data(), 1, kLogLimitMarker.size(), file_);
  }
  std::fflush(file_);
  return bytes.size();
}

void LogFile::flush() {
  std::lock_guard lock(mutex_);
  if (file_ != nullptr) std::fflush(file_);
}

LogFile& process_log() {
  static LogFile log;
  return log;
}

}  // namespace velpra::log
