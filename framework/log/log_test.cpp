/*
 * Runs the logging calls end to end and checks what arrives. The installed logger and the maximum
 * level outlive a single test, so the fixture resets them before and after each one. A capturing
 * logger copies the records it is handed into a vector owned by the test, and an argument type
 * with its own formatter counts how often it is turned into text, which makes skipped formatting
 * visible. A second test checks level names, the parsing of filter names and the comparison of
 * levels with filters.
 */
#include "framework/log/log.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fw::log {
namespace {

struct Captured {
  Level level;
  std::string target;
  std::string message;
};

class CapturingLogger final : public Logger {
 public:
  // The vector is borrowed, so it must outlive the last record logged through this logger.
  explicit CapturingLogger(std::vector<Captured>* out) : out_(out) {}
  bool enabled(Level, std::string_view target) const override { return target != "muted"; }
  void log(const Record& record) override {
    // Records may come from several threads, as the worker thread below shows, so the push is
    // guarded.
    std::lock_guard lock(mutex_);
    out_->push_back({record.level, std::string(record.target), std::string(record.message)});
  }
  void flush() override {}

 private:
  std::mutex mutex_;
  std::vector<Captured>* out_;
};

struct CountsFormatting {
  int* count;
};

}  // namespace
}  // namespace fw::log

template <>
struct fmt::formatter<fw::log::CountsFormatting> {
  constexpr auto parse(format_parse_context& ctx) { return ctx.begin(); }
  auto format(const fw::log::CountsFormatting& value, format_context& ctx) const {
    // The count lives behind a pointer because the value arrives const; the first formatting
    // writes 1.
    return fmt::format_to(ctx.out(), "{}", ++*value.count);
  }
};

namespace fw::log {
namespace {

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::reset_logger(); }
  void TearDown() override { testing::reset_logger(); }
};

TEST_F(LogTest, RecordsReachTheOneInstalledLoggerUpToTheMaximumLevel) {
  std::vector<Captured> got;
  int formatted = 0;
  info("vorl_use::storage", "before any logger {}", CountsFormatting{&formatted});
  ASSERT_TRUE(set_logger(std::make_unique<CapturingLogger>(&got)).has_value());
  auto second = set_logger(std::make_unique<CapturingLogger>(&got));
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(display(second.error()), "a logger is already installed");

  // Installing a logger does not raise the maximum level, so this record is dropped.
  info("vorl_use::storage", "max level is still off");
  set_max_level(LevelFilter::Info);
  warn("vorl_use::storage", "settings file {} does not parse", "look.json");
  info("app", "started");
  debug("app", "too detailed {}", CountsFormatting{&formatted});
  // Error passes the Info filter, so only the logger's own enabled() can turn this one down.
  error("muted", "the logger turns this target down");
  std::thread other([] { error("worker", "from {}", "another thread"); });
  other.join();

  // Of the seven records logged, the warning, "started" and the worker's remain; the join puts the
  // worker's last and lets the vector be read without the lock.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].level, Level::Warn);
  EXPECT_EQ(got[0].target, "vorl_use::storage");
  EXPECT_EQ(got[0].message, "settings file look.json does not parse");
  EXPECT_EQ(got[1].message, "started");
  EXPECT_EQ(got[2].message, "from another thread");
  // Records above the maximum level are never formatted.
  EXPECT_EQ(formatted, 0);
}

TEST_F(LogTest, LevelNamesAndFilters) {
  EXPECT_EQ(level_name(Level::Error), "ERROR");
  EXPECT_EQ(level_name(Level::Warn), "WARN");
  EXPECT_EQ(level_name(Level::Trace), "TRACE");
  struct Case {
    const char* text;
    std::optional<LevelFilter> filter;
  } cases[] = {
      {"off", LevelFilter::Off},     {" Debug ", LevelFilter::Debug},
      {"TRACE", LevelFilter::Trace}, {"\twarn\n", LevelFilter::Warn},
      {"verbose", std::nullopt},     {"", std::nullopt},
      {"in fo", std::nullopt},
  };
  // Letter case and outer whitespace are ignored, inner whitespace is not: " Debug " gives Debug,
  // "in fo" gives none.
  for (const auto& c : cases) EXPECT_EQ(parse_level_filter(c.text), c.filter) << c.text;
  EXPECT_TRUE(passes(Level::Warn, LevelFilter::Info));
  EXPECT_FALSE(passes(Level::Debug, LevelFilter::Info));
  EXPECT_FALSE(passes(Level::Error, LevelFilter::Off));
}

}  // namespace
}  // namespace fw::log
