#pragma once
// What only the test copy of the program reads (the release build never does): the touch layout
// switched on from the environment, so that a test of the built program sees the narrow and
// medium width classes that nothing in the program switches on.

#include <string_view>

namespace fw {
class App;
}

namespace velpra::ui::start::testing {

// "1" turns the touch layout on.
inline constexpr std::string_view kTestTouchLayoutVariable = "VELPRA_TEST_TOUCH_LAYOUT";

// Installs the touch layout when the variable says "1"; nothing otherwise.
void use_test_copy_layout(fw::App& app);

}  // namespace velpra::ui::start::testing
