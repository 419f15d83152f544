/*
 * Checks the exact text of log lines and panic entries, the reading of the filter variable, and
 * set-up against real files in scratch folders. Logger, panic hook and environment variable belong
 * to the whole process, so tests that set up a log in this process hold a LogSetupGuard. The panic
 * test forks instead, because the panic ends the process it happens in.
 */
#include "ui-library/use/file_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <thread>

#include "base/log/log_file.h"
#include "ui-library/testing/scratch.h"

namespace vorl::use {
namespace {

using namespace std::chrono;
using vorl::testing::read_file;
using vorl::testing::write_file;

// Builds the time from calendar parts on the system clock without a time zone, so expected stamps
// don't depend on the machine's local time.
fw::WallTime at(int y, unsigned m, unsigned d, int hh, int mm, int ss) {
  return sys_days(year(y) / month(m) / day(d)) + hours(hh) + minutes(mm) + seconds(ss);
}

// Restores the process's logger and panic hook as a test found them.
struct LogSetupGuard {
  // Taking the hook is the only way used here to read it, so the constructor puts it straight back
  // and the test starts with it in place.
  fw::diag::PanicHook hook = fw::diag::take_panic_hook();
  LogSetupGuard() {
    fw::diag::set_panic_hook(hook);
    fw::log::testing::reset_logger();
    ::unsetenv(kLogFilterVariable);
  }
  ~LogSetupGuard() {
    fw::log::testing::reset_logger();
    fw::diag::set_panic_hook(hook);
    ::unsetenv(kLogFilterVariable);
  }
};

TEST(FileLog, LinesAreLaidOutByteForByte) {
  // The 999 milliseconds show that the fraction is cut off, not rounded: the stamp must end in 08,
  // not 09.
  const auto when = at(2024, 3, 5, 6, 7, 8) + milliseconds(999);
  struct Case {
    fw::log::Level level;
    const char* line;
  };
  const Case cases[] = {
      {fw::log::Level::Error, "2024-03-05 06:07:08 ERROR  app::x: m\n"},
      {fw::log::Level::Warn, "2024-03-05 06:07:08 WARN   app::x: m\n"},
      {fw::log::Level::Info, "2024-03-05 06:07:08 INFO   app::x: m\n"},
      {fw::log::Level::Debug, "2024-03-05 06:07:08 DEBUG  app::x: m\n"},
      {fw::log::Level::Trace, "2024-03-05 06:07:08 TRACE  app::x: m\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_log_line(when, c.level, "app::x", "m"), c.line);
  EXPECT_EQ(log_time_stamp(at(1969, 12, 31, 23, 0, 0)), "1970-01-01 00:00:00");
  // With no message given, the entry must show the default text. The backtrace ends in its own
  // line feed and the entry adds another, hence the two at the end of the expected string.
  fw::diag::PanicInfo info{"worker", "a.cpp", 12, 5, std::nullopt};
  EXPECT_EQ(
      format_panic_entry(at(2024, 1, 2, 3, 4, 5), info, "   0: frame\n"),
      "2024-01-02 03:04:05 PANIC  thread 'worker' at a.cpp:12:5: (no message)\n   0: frame\n\n");
}

TEST(FileLog, TheFilterVariableNamesALevelOrGivesInfo) {
  struct Case {
    std::optional<std::string_view> value;
    fw::log::LevelFilter filter;
  };
  // One entry has multi-byte white space around warn, so trimming just ASCII would fail it.
  // Unknown, empty, badly encoded and unset values all come out as Info.
  const Case cases[] = {
      {" Debug ", fw::log::LevelFilter::Debug},
      {"off", fw::log::LevelFilter::Off},
      {"TRACE", fw::log::LevelFilter::Trace},
      {"\xC2\xA0warn\xE3\x80\x80", fw::log::LevelFilter::Warn},
      {"junk", fw::log::LevelFilter::Info},
      {"", fw::log::LevelFilter::Info},
      {"err\xff", fw::log::LevelFilter::Info},
      {std::nullopt, fw::log::LevelFilter::Info},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(log_filter_from(c.value), c.filter) << (c.value ? *c.value : "(unset)");
  }
}

TEST(FileLog, SetUpRotatesAbove1MiBAndInstallsOnce) {
  LogSetupGuard guard;
  vorl::testing::ScratchFolder folder;
  // File a sits exactly on the limit and b is one byte above it; b also has an older rotated file
  // that must be replaced.
  write_file(folder / "a.log", std::string(1'048'576, 'a'));
  write_file(folder / "b.log", std::string(1'048'577, 'b'));
  write_file(folder / "b.old.log", "older");

  ::setenv(kLogFilterVariable, " Debug ", 1);
  const auto first = init_log_in(folder.path(), "a");
  EXPECT_EQ(first, folder / "a.log");
  EXPECT_EQ(std::filesystem::file_size(folder / "a.log"), 1'048'576u) << "exactly 1 MiB stays";
  // This call is refused only at the install step, after rotation and opening. So b.old.log now
  // holds the 1,048,577 bytes and b.log exists but is empty.
  EXPECT_EQ(init_log_in(folder.path(), "b"), std::nullopt) << "a logger is installed already";
  EXPECT_EQ(std::filesystem::file_size(folder / "b.old.log"), 1'048'577u);
  EXPECT_EQ(read_file(folder / "b.log"), "");

  fw::log::debug("vorl_use::test", "seen {}", 1);
  fw::log::trace("vorl_use::test", "not seen");
  // Skips the filler that was in the file before set-up. The expression must match the whole rest,
  // so a stray trace line would fail the test as well.
  const auto text = read_file(folder / "a.log")->substr(1'048'576);
  EXPECT_TRUE(std::regex_match(
      text, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d DEBUG  vorl_use::test: seen 1\n)")))
      << text;
}

TEST(FileLog, ARunningProcessKeepsAppendingPastAnySize) {
  LogSetupGuard guard;
  vorl::testing::ScratchFolder folder;
  ASSERT_TRUE(init_log_in(folder.path(), "big"));
  const std::string block(1'048'576, 'x');
  // Eleven blocks of 1 MiB, plus their line prefixes, go far beyond the rotation size, yet they
  // must stay in one file with no limit marker.
  for (int i = 0; i < 11; ++i) fw::log::info("vorl_use::test", "{}", block);
  fw::log::info("vorl_use::test", "the last line");
  const auto text = read_file(folder / "big.log");
  ASSERT_TRUE(text.has_value());
  EXPECT_GT(text->size(), 11u * 1'048'576u);
  EXPECT_TRUE(text->ends_with("vorl_use::test: the last line\n"));
  EXPECT_EQ(text->find(velpra::log::kLogLimitMarker), std::string::npos);
}

TEST(FileLog, APanicInAnUnnamedThreadIsWrittenWithItsBacktraceEvenWhenLoggingIsOff) {
  vorl::testing::ScratchFolder folder;
  // The child leaves through the panic or _exit, so it doesn't run the destructor of the folder it
  // shares with the parent, which still has to read the log.
  const pid_t child = ::fork();
  if (child == 0) {
    ::setenv(kLogFilterVariable, "off", 1);
    // Exit code 3 means that set-up failed and 4 that the panic returned; either is a normal exit,
    // so the signal check in the parent fails.
    if (!init_log_in(folder.path(), "app")) ::_exit(3);
    // The filter is off, so this line must be missing. The expression below is anchored at both
    // ends and would not match if it were there.
    fw::log::error("vorl_use::test", "not written");
    // The thread is given no name, which is what puts <unnamed> in the entry.
    std::thread([] { fw::diag::panic("boom"); }).join();
    ::_exit(4);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the panic aborts";
  const auto text = read_file(folder / "app.log").value_or("");
  EXPECT_TRUE(std::regex_search(
      text, std::regex(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d PANIC  thread '<unnamed>' at )"
                       R"([^\n]*file_log_test\.cpp:\d+:\d+: boom\n( +\d+: [^\n]+\n)+\n$)")))
      << text;
}

}  // namespace
}  // namespace vorl::use
