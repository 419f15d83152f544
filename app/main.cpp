// The velpra program: diagnostics, the single-instance guard (a later start hands its arguments
// to the running one), the log file. The window and the rest of the start-up land with the
// component library's launcher; until then the program says so and ends.
#include <fmt/core.h>

#include <cstring>
#include <span>
#include <variant>

#include "app/start/diagnostics.h"
#include "app/start/entry.h"
#include "base/version.h"

int main(int argc, char** argv) {
  using namespace velpra::ui::start;
  const std::span<const char* const> arguments(argv, std::size_t(argc));
  for (const char* argument : arguments.subspan(1)) {
    if (std::strcmp(argument, "--version") == 0) {
      fmt::print("velpra {}\n", velpra::kProgramVersion);
      return 0;
    }
  }
  install_diagnostics();
  const auto role = settle_instance_guard(has_restart_flag(arguments), real_guard_calls(kAppId));
  if (std::holds_alternative<vorl::use::HandedOver>(role)) return 0;
  open_log_file();
  fmt::print("Velpra {}: the reader window is not built yet.\n", velpra::kProgramVersion);
  return 0;
}
