#pragma once
// An X server of a test's own (Xvfb) on a display it picks at random and has seen answer, ended
// with the holder. Its display is empty when no Xvfb could start.

#include <sys/types.h>

#include <string>

namespace fw::testing {

class Xvfb {
 public:
  Xvfb();
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  // ":N", or empty.
  const std::string& display() const { return display_; }

 private:
  void start(int number);

  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace fw::testing
