#pragma once
// What only the test copy of the program reads (the release build never does): the delay of the
// weekly backup's first check, from the environment, so that a test of the built program meets
// that check without waiting two minutes.

#include <string_view>

namespace fw {
class App;
}

namespace velpra::ui::backup::testing {

// Whole milliseconds from launch to the first weekly check.
inline constexpr std::string_view kTestFirstBackupCheckVariable = "VELPRA_TEST_FIRST_BACKUP_CHECK_MS";

// Sets the app's WeeklyFirstCheck from that variable. Nothing when it is unset or not a whole
// number of milliseconds.
void use_test_copy_backups(fw::App& app);

}  // namespace velpra::ui::backup::testing
