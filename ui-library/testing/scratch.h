#pragma once
// Small fixtures for tests that touch files and logs (header only, so every layer's tests can use
// them): a private temporary folder, whole-file
// reads and writes, and a logger that keeps what it is given.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/log/log.h"

namespace vorl::testing {

// A new empty folder (mkdtemp, mode 0700) removed with everything in it when the fixture goes.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// The file's bytes, or nothing when it cannot be read.
std::optional<std::string> read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view bytes);

struct LoggedRecord {
  fw::log::Level level;
  std::string target;
  std::string message;
};

// Installs (in place of any earlier one) a logger that keeps every record at every level, and
// forgets it again when the fixture goes.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LoggedRecord> records() const;
  std::vector<std::string> messages() const;
};

// ---------------------------------------------------------------------------------------------
// Implementation.

namespace detail {

struct Kept {
  std::mutex mutex;
  std::vector<LoggedRecord> records;
};

inline Kept& kept() {
  static Kept k;
  return k;
}

class KeepingLogger final : public fw::log::Logger {
 public:
  bool enabled(fw::log::Level, std::string_view) const override { return true; }
  void log(const fw::log::Record& record) override {
    std::lock_guard lock(kept().mutex);
    kept().records.push_back(
        {record.level, std::string(record.target), std::string(record.message)});
  }
  void flush() override {}
};

}  // namespace detail

inline ScratchFolder::ScratchFolder() {
  auto base = std::filesystem::temp_directory_path() / "vorl-test-XXXXXX";
  std::string pattern = base.string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  path_ = pattern;
}

inline ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

inline std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline LogCapture::LogCapture() {
  fw::log::testing::reset_logger();
  {
    std::lock_guard lock(detail::kept().mutex);
    detail::kept().records.clear();
  }
  static_cast<void>(fw::log::set_logger(std::make_unique<detail::KeepingLogger>()));
  fw::log::set_max_level(fw::log::LevelFilter::Trace);
}

inline LogCapture::~LogCapture() { fw::log::testing::reset_logger(); }

inline std::vector<LoggedRecord> LogCapture::records() const {
  std::lock_guard lock(detail::kept().mutex);
  return detail::kept().records;
}

inline std::vector<std::string> LogCapture::messages() const {
  std::vector<std::string> out;
  for (auto& r : records()) out.push_back(r.message);
  return out;
}

}  // namespace vorl::testing
