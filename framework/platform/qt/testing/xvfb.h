#pragma once
// An Xvfb of our own for tests of real windows: it picks a free display and tells its number when
// it is ready; the server stops when the holder goes. `display()` is empty where none could start.

#include <sys/types.h>

#include <string>

namespace fw::testing {

class Xvfb {
 public:
  Xvfb();
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace fw::testing
