/*
 * Checks the filter, the line format and the rotation as plain functions, then the installed
 * pipeline in child processes. Those are needed because the logger, the panic hook and the log
 * file are process-wide and a panic ends the process. A child that writes a log file gets its data
 * folder through XDG_DATA_HOME, and the parent reads the file left there, while the death-test
 * macros match the child's standard error.
 */
#include "app/start/diagnostics.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <thread>

#include "framework/diag/panic.h"
#include "src/archives/folder_scanner.h"
#include "src/storage/database.h"

namespace velpra::ui::start {
namespace {

using fw::log::Level;

std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// mkdtemp writes the chosen name over the six X's in the string itself and makes the folder. An
// empty path means failure; the tests that hand the folder to a child assert on that first.
std::filesystem::path temp_folder() {
  std::string pattern = ::testing::TempDir() + "velpra-diag-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

TEST(LogFilter, DecidesByTheMostSpecificDirective) {
  struct Case {
    std::optional<std::string_view> variable;
    Level level;
    std::string_view target;
    bool passes;
  };
  // Without a usable variable the list is "velpra=info,warn", so info decides for "velpra::x" and
  // the bare warn for "other". Rows with a bad list ask where the default and a half-read list
  // differ: "=info" taken as a bare level would pass Info for "other", the default does not.
  const Case cases[] = {
      {std::nullopt, Level::Info, "velpra::x", true},
      {std::nullopt, Level::Debug, "velpra::x", false},
      {std::nullopt, Level::Info, "other", false},
      {std::nullopt, Level::Warn, "other", true},
      {"trace", Level::Trace, "other", true},
      {"trace", Level::Trace, "velpra::ui::data", true},
      {"velpra::ui=debug,error", Level::Debug, "velpra::ui::data", true},
      {"velpra::ui=debug,error", Level::Info, "velpra::storage", false},
      {"velpra::ui=debug,error", Level::Error, "velpra::storage", true},
      {"velpra=off", Level::Error, "velpra::x", false},
      {"velpra=debug", Level::Error, "other", false},  // no bare level: nothing else passes
      {"  velpra = Debug , warn ", Level::Debug, "velpra::x", true},
      // Lists that do not parse fall back to the default, silently.
      {"loud", Level::Info, "velpra::x", true},
      {"loud", Level::Debug, "velpra::x", false},
      {"velpra=info,", Level::Info, "other", false},
      {"=info", Level::Info, "other", false},
      {"", Level::Info, "velpra::x", true},
      // A value that is not text is not read, even where its directives would parse.
      {"velpra\xff=trace,trace", Level::Trace, "other", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(filter_passes(log_filter_from(c.variable), c.level, c.target), c.passes)
        << (c.variable ? *c.variable : "(unset)") << " " << fw::log::level_name(c.level) << " "
        << c.target;
  }
  EXPECT_EQ(most_detailed_level(log_filter_from(std::nullopt)), fw::log::LevelFilter::Info);
}

TEST(LogLine, CarriesTimeLevelTargetAndMessageAndColourOnlyWhenAsked) {
  const auto when = std::chrono::sys_days(std::chrono::year(2026) / 12 / 17) +
                    std::chrono::hours(9) + std::chrono::minutes(5) + std::chrono::seconds(7) +
                    std::chrono::microseconds(42);
  const fw::log::Record record{.level = Level::Info,
                               .target = "velpra::diagnostics",
                               .message = "Velpra started version=0.3.1"};
  // The 42 microseconds are padded to six digits, and INFO to five columns, which gives the two
  // blanks after the Z.
  EXPECT_EQ(format_log_line(record, when, false),
            "2026-12-17T09:05:07.000042Z  INFO velpra::diagnostics: Velpra started "
            "version=0.3.1\n");
  const std::string coloured = format_log_line(record, when, true);
  EXPECT_NE(coloured.find("\x1b["), std::string::npos);
  EXPECT_NE(coloured.find("Velpra started version=0.3.1\n"), std::string::npos);

  EXPECT_TRUE(colour_from(std::nullopt));
  EXPECT_TRUE(colour_from(""));
  EXPECT_FALSE(colour_from("1"));
  EXPECT_TRUE(colour_from("\xff"));  // not text: colour stays on
}

TEST(LogRotation, KeepsTheFourRunsBeforeTheCurrentOne) {
  const auto folder = temp_folder() / "logs";
  {
    log::LogFile file;
    ASSERT_EQ(rotate_and_open_log(folder, file), std::nullopt);
    file.write("run 1\n");
  }
  EXPECT_TRUE(std::filesystem::exists(folder / "velpra.log"));
  EXPECT_FALSE(std::filesystem::exists(folder / "velpra.1.log"));
  // Six runs with room for five: after run 6, velpra.1.log holds run 5 and velpra.4.log holds run
  // 2, which is 6 - n, and run 1 is gone.
  for (int run = 2; run <= 6; ++run) {
    log::LogFile file;
    ASSERT_EQ(rotate_and_open_log(folder, file), std::nullopt);
    file.write("run " + std::to_string(run) + "\n");
  }
  EXPECT_EQ(read_all(folder / "velpra.log"), "run 6\n");
  for (unsigned n = 1; n <= 4; ++n)
    EXPECT_EQ(read_all(numbered_log_path(folder, n)), "run " + std::to_string(6 - n) + "\n");
  EXPECT_FALSE(std::filesystem::exists(folder / "velpra.5.log"));
  std::filesystem::remove_all(folder.parent_path());
}

TEST(LogRotation, AFolderThatCannotBeMadeIsReported) {
  const auto folder = temp_folder();
  std::ofstream(folder / "file") << "x";
  log::LogFile file;
  // "file" is a regular file, so no folder can be made below it, and the function returns before
  // it renames or opens a log.
  EXPECT_NE(rotate_and_open_log(folder / "file" / "logs", file), std::nullopt);
  EXPECT_FALSE(file.is_open());
  std::filesystem::remove_all(folder);
}

// The whole pipeline in a child process: the started line in the file, then a panic on a worker
// thread logged under "velpra::panic" before the default report.
TEST(DiagnosticsDeathTest, APanicOnAWorkerThreadIsLoggedBeforeTheReport) {
  // Made in the parent so both processes know the path; the environment variables are set in the
  // child alone.
  const auto home = temp_folder();
  ASSERT_FALSE(home.empty());
  EXPECT_DEATH(
      {
        ::setenv("XDG_DATA_HOME", home.c_str(), 1);
        ::setenv("VELPRA_LOG", "velpra=info,warn", 1);
        install_diagnostics();
        open_log_file();
        std::thread([] { fw::diag::panic("the page index ran past the end"); }).join();
      },
      "panicked at .*\n?the page index ran past the end");
  const std::string logged = read_all(home / "velpra" / "logs" / "velpra.log");
  EXPECT_NE(logged.find(" INFO velpra::diagnostics: Velpra started version=0.3.1\n"),
            std::string::npos)
      << logged;
  EXPECT_NE(logged.find("ERROR velpra::panic: panicked at "), std::string::npos) << logged;
  EXPECT_NE(logged.find("the page index ran past the end\n"), std::string::npos) << logged;
  // The file has to stay free of colour codes whether or not standard error is coloured; this test
  // does not set NO_COLOR.
  EXPECT_EQ(logged.find("\x1b["), std::string::npos);
  std::filesystem::remove_all(home);
}

// A pipeline installed before keeps serving, and the panic hook still logs into it.
TEST(DiagnosticsDeathTest, AnEarlierPipelineStaysAndStillGetsThePanicLine) {
  // Marks its lines with "earlier", so the matched output shows which logger served.
  class EarlierLogger final : public fw::log::Logger {
   public:
    bool enabled(Level, std::string_view) const override { return true; }
    void log(const fw::log::Record& record) override {
      std::fprintf(stderr, "earlier %s: %s\n", std::string(record.target).c_str(),
                   std::string(record.message).c_str());
    }
    void flush() override { std::fflush(stderr); }
  };
  // The child first drops whatever logger is in place, so its own can be set. If that fails, exit
  // code 2 still counts as a death, but the expected text is missing and the test fails.
  EXPECT_DEATH(
      {
        fw::log::testing::reset_logger();
        if (!fw::log::set_logger(std::make_unique<EarlierLogger>())) std::_Exit(2);
        fw::log::set_max_level(fw::log::LevelFilter::Trace);
        install_diagnostics();
        fw::log::info("velpra::x", "still the earlier one");
        fw::diag::panic("the page index ran past the end");
      },
      "earlier velpra::x: still the earlier one\n.*"
      "earlier velpra::panic: panicked at .*the page index ran past the end");
}

// A warning of the back end (the library scanner's) goes through the one pipeline: the same line,
// time stamp first, on standard error and in the log file.
TEST(DiagnosticsDeathTest, ABackEndWarningReachesBothLayersInOneFormat) {
  const auto home = temp_folder();
  ASSERT_FALSE(home.empty());
  std::filesystem::create_directories(home / "Library");
  // Opening the stream is enough to create a file of zero bytes, which is no readable archive and
  // so makes the scanner warn.
  std::ofstream(home / "Library" / "Empty.cbz") << "";
  // The pattern is read by both the death-test matcher and std::regex, so digits are spelled
  // [0-9]. WARN has two blanks before it, one as separator and one from the padding to five
  // columns.
  const std::string line =
      "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{6}Z  WARN velpra::archives: a "
      "library folder's series could not be saved folder=[^\n]+/Library error=[^\n]+ "
      "series=Empty\\.cbz\n";
  // NO_COLOR keeps colour codes from splitting the level and target in the matched line, and
  // without VELPRA_LOG the default filter lets the warning pass. The flush comes before the exit
  // so the parent finds the line in the file.
  EXPECT_EXIT(
      {
        ::setenv("XDG_DATA_HOME", home.c_str(), 1);
        ::setenv("NO_COLOR", "1", 1);
        ::unsetenv("VELPRA_LOG");
        install_diagnostics();
        open_log_file();
        auto db = storage::open_memory_database();
        if (!db) std::_Exit(2);
        archives::FolderScanner scanner(*db, home / "local");
        static_cast<void>(scanner.save_library_folder_series(home / "Library", false, 100));
        fw::log::flush();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), line);
  const std::string logged = read_all(home / "velpra" / "logs" / "velpra.log");
  // The prefix ties the time stamp to the start of a line.
  EXPECT_TRUE(std::regex_search(logged, std::regex("(^|\n)" + line))) << logged;
  std::filesystem::remove_all(home);
}

}  // namespace
}  // namespace velpra::ui::start
