#pragma once
// A program a test starts and polls while its own event loop runs (an AT-SPI script reading the
// test's window): its standard output is kept for when it has finished.

#include <sys/types.h>

#include <string>
#include <vector>

namespace fw::testing {

struct ChildProcess {
  pid_t pid = -1;
  int out = -1;
  int status = -1;  // the exit status once finished; 128 when it did not exit normally

  // Starts argv[0] (looked up on the path) with the arguments.
  bool start(const std::vector<std::string>& argv);
  // Whether it has ended; never blocks.
  bool finished();
  // Everything it wrote, read to the end; once.
  std::string output();
};

}  // namespace fw::testing
