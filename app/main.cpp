// The velpra program. Its full start-up (single instance, log, data folder, window) lands with the
// start-up work; until then it only reports what it is.
#include <fmt/core.h>

#include <cstring>

#include "base/version.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      fmt::print("velpra {}\n", velpra::kProgramVersion);
      return 0;
    }
  }
  fmt::print("Velpra {}: the reader window is not built yet.\n", velpra::kProgramVersion);
  return 0;
}
