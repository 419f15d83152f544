#pragma once
// A D-Bus of a test's own: a dbus-daemon with no services to start, ended with the holder. Its
// address is empty when no dbus-daemon could start.

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace fw::testing {

class PrivateBus {
 public:
  PrivateBus();
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  const std::string& address() const { return address_; }

 private:
  std::filesystem::path folder_;
  std::string address_;
  pid_t pid_ = 0;
};

}  // namespace fw::testing
