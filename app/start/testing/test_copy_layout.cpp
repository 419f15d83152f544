/*
 * Turns one environment variable into a layout global on the app.
 */
#include "app/start/testing/test_copy_layout.h"

#include <cstdlib>
#include <string>

#include "framework/app/app.h"
#include "ui-library/components/layout/breakpoints.h"

namespace velpra::ui::start::testing {

void use_test_copy_layout(fw::App& app) {
  // NOLINTNEXTLINE(concurrency-mt-unsafe): read at launch only
  const char* value = std::getenv(std::string(kTestTouchLayoutVariable).c_str());
  // Only the exact text "1" counts: "true", "01" or an empty value leave the layout alone.
  if (value == nullptr || std::string_view(value) != "1") return;
  app.set_global(vorl::components::ResponsiveLayout{1});
}

}  // namespace velpra::ui::start::testing
