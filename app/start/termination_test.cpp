#include "app/start/termination.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "app/settings/persisted.h"
#include "framework/app/application.h"
#include "framework/platform/qt/testing/offscreen.h"
#include "ui-library/use/storage.h"

namespace velpra::ui::start {
namespace {

constexpr const char* kFolderVariable = "VELPRA_TERMINATION_TEST_FOLDER";

// A settings change is still waiting for its delayed write when SIGTERM arrives: the program
// quits as if its window closed, the value is on disk and the exit status is 0.
TEST(TerminationDeathTest, SigtermWritesPendingSettingsAndExitsCleanly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child runs this body again from the start: it finds the folder the parent made.
  if (std::getenv(kFolderVariable) == nullptr) {
    std::string pattern = ::testing::TempDir() + "velpra-term-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    ::setenv(kFolderVariable, pattern.c_str(), 1);
  }
  const std::filesystem::path folder = std::getenv(kFolderVariable);
  EXPECT_EXIT(
      {
        block_termination_signals();
        const int status =
            fw::run_application(fw::testing::offscreen_platform(), [&](fw::App& app) {
              vorl::use::set_storage_folder(app, folder);
              quit_on_termination_signals(app);
              settings::incognito_setting(app).set(true, app);
              ::kill(::getpid(), SIGTERM);
            });
        // Straight out: the static Qt platform of the test program is not for exit handlers.
        std::_Exit(status);
      },
      ::testing::ExitedWithCode(0), "");
  std::ifstream file(folder / "incognito.json");
  const std::string stored(std::istreambuf_iterator<char>(file), {});
  EXPECT_EQ(stored, "true");
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace velpra::ui::start
